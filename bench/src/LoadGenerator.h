// Load generator for the certification protocol: N game-server connections,
// each from its own loopback source address (127.0.x.y, bound before the
// connect so the service sees N distinct game servers), each pipelining
// logins with unique keys and matching every reply by its key, mixed with
// logoffs, password checks, mail queries and logins with a wrong password.
// Every connection owns a disjoint share of the accounts and never has two
// requests of one account in flight, because the service drops (and never
// answers) a login of an account that its billing worker still holds.
//
// Closed loop by default (each connection keeps `window` requests in flight);
// with a rate the requests are paced and latency is measured from the time a
// request was due, so a stalled service cannot hide its stall.
// Targets must lie in 127.0.0.0/8; the run is bounded by `duration` + `drain`.
// RunLoad blocks the calling thread and starts `threads` threads of its own.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "Histogram.h"
#include "ProcStat.h"

namespace bench {

enum LoadOp { kOpLogin, kOpWrongPassword, kOpLogoff, kOpCheck, kOpMail, kOpCount };
const char* LoadOpName(int op);

struct LoadConfig {
  uint32_t target = 0x0100007F;  // 127.0.0.1, network order
  uint16_t port = 9999;
  int connections = 100;
  int threads = 4;
  int window = 16;         // requests in flight per connection (closed loop; cap when paced)
  double rate = 0;         // requests per second over all connections; 0 = as fast as replies come
  double warmup = 1.0;     // seconds not counted
  double duration = 10.0;  // measured seconds after the warm-up
  double drain = 3.0;      // seconds to wait for outstanding replies at the end
  // Weights of the request mix (any scale). A logoff of an account that is
  // not logged in becomes a login.
  int weight[kOpCount] = {60, 10, 15, 10, 5};
  int accounts = 100000;  // accounts 0 .. accounts-1 exist in the service's database
  int accountBase = 0;
  std::string accountFormat = "user%06d";   // printf form of an account name (one %d)
  std::string passwordFormat = "pass%06d";  // printf form of its password (one %d)
  std::string wrongPassword = "wrong-pass";
  // Source addresses: connection i uses 127.<sourceSecond>.<third>.<last>,
  // counting from 127.<sourceSecond>.<sourceThird>.2, last octet 2..251.
  int sourceSecond = 0;
  int sourceThird = 0;
  // Reference mode: every reply code counts as right and no kicks are expected.
  bool lenient = false;
  // The generator's threads look for replies without sleeping. On loopback a
  // reply that wakes a sleeping peer costs the sender the wake-up (an
  // inter-processor interrupt, dear in a virtual machine); a game server on
  // its own machine pays that itself.
  bool spin = false;
  // Before the load: hold this many extra sessions through re-sync batches
  // (names from fillFormat), spread over the connections.
  int fillUsers = 0;
  std::string fillFormat = "fill%07d";
  int servicePid = 0;  // CPU and memory of this process are reported
  uint32_t seed = 1;
  double connectTimeout = 5.0;
  // Pause between two connects (0: one right after the other).
  int connectGapUs = 0;
};

struct LoadResult {
  int connected = 0;          // connections that were established
  int connectFailed = 0;      // refused or timed out at connect
  int closedByPeer = 0;       // established and then closed by the service
  double connectSeconds = 0;  // time to establish all connections
  uint64_t sent[kOpCount] = {};
  uint64_t answered[kOpCount] = {};  // replies with the expected code, in the window
  uint64_t wrongCode[kOpCount] = {};
  uint64_t busy = 0;  // logins refused with 101 (billing queue full)
  uint64_t kicksExpected = 0, kicksReceived = 0;
  uint64_t protocolErrors = 0;  // unknown keys or types, missing kicks, ...
  uint64_t unanswered = 0;      // still in flight after the drain
  std::string firstError;
  double seconds = 0;           // length of the measured window
  double loginsPerSecond = 0;   // accepted logins (code 0) per second
  double repliesPerSecond = 0;  // all replies per second
  CHistogram latency[kOpCount];
  CHistogram all;
  CHistogram late;            // paced: how late requests were put out
  CHistogram loginFromIssue;  // paced: logins from being put out to their reply
  double fillSeconds = 0;     // time the re-sync fill took (0 without fill)
  uint64_t fillSent = 0;
  // The service over the measured window (when a pid was given).
  bool serviceSampled = false;
  double serviceCpuSeconds = 0;
  uint64_t serviceRssKiB = 0, servicePeakRssKiB = 0, serviceRssAfterFillKiB = 0;
  std::vector<ThreadCpu> serviceThreads;
  // The generator's own CPU over the measured window, in percent of its
  // threads: near 100 it, not the server, sets the pace.
  double generatorCpuPercent = 0;
};

// A storm: every connection's connect started at once, as game servers
// reconnect after a restart of the service, each sending one login as soon
// as it is connected. Bounded by `duration` seconds.
struct StormResult {
  int started = 0;
  int connected = 0;
  int answered = 0;               // logins answered (any code)
  double lastConnectSeconds = 0;  // from the first connect to the last one established
  double allAnsweredSeconds = 0;  // from the first connect to the last answer (0 when not all were)
};
bool RunStorm(const LoadConfig& config, StormResult& result, std::ostream& log);
void PrintStormReport(const StormResult& result, std::ostream& out);

// Runs one load; false only when the configuration is unusable (a target
// outside loopback, no connection at all). The log gets progress lines.
bool RunLoad(const LoadConfig& config, LoadResult& result, std::ostream& log);

// Human-readable report, and one "key=value" line per figure for scripts.
void PrintReport(const LoadConfig& config, const LoadResult& result, std::ostream& out);

// The source address of connection `i` (network order).
uint32_t SourceAddress(const LoadConfig& config, int i);
// A game server's connection from `source` to `target`:`port` (addresses in
// network order), blocking for at most sendTimeoutSeconds per send while it
// connects, then non-blocking with Nagle off. A receive buffer of
// recvBuffer bytes is asked before the connect when it is above 0. The
// descriptor, or -1.
int ConnectFrom(uint32_t source, uint32_t target, uint16_t port, int sendTimeoutSeconds, int recvBuffer = 0);
// The printf form with one integer conversion (%d, %0Nd, %Nd) and no other
// conversion; guards the formats taken from the command line.
bool IsSafeIntFormat(const std::string& format);
std::string FormatName(const std::string& format, int n);

}  // namespace bench
