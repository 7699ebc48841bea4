// Hostile game servers for the benchmark's fault phase, run beside the
// paced load of the well-behaved ones (gatrion_load --attack):
//   - non-readers: a small receive buffer, logins pipelined at a steady
//     rate, not one reply read; each connects again as soon as the service
//     drops it. For every drop the report gives how long after the moment
//     its socket stopped taking bytes (the last time its receive queue grew,
//     or its connect when nothing ever came) the service ended it, and for
//     a connection still open at the end how long it had been stopped.
//   - flooders: logins of their own accounts (64 each) pipelined as fast as
//     their socket takes them, every reply read and thrown away.
// Each connection comes from a source address of its own (as LoadConfig's),
// every target lies in 127.0.0.0/8, and the run ends after `duration`.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

namespace bench {

struct AttackConfig {
  enum Kind { kNonReader, kFlooder };
  Kind kind = kNonReader;
  uint32_t target = 0x0100007F;  // 127.0.0.1, network order
  uint16_t port = 9999;
  int connections = 8;
  double duration = 20;
  // Logins per second over all connections; 0: as fast as the sockets take them.
  double rate = 0;
  int recvBuffer = 1024;  // non-readers: the receive buffer asked for before the connect
  int accountsEach = 64;
  int accountBase = 0;  // connection i uses accounts base + 64 i ..
  std::string accountFormat = "user%06d";
  std::string passwordFormat = "pass%06d";
  int sourceSecond = 0;
  int sourceThird = 0;
};

struct AttackResult {
  int connects = 0;
  int connectFailed = 0;
  int drops = 0;  // connections the service ended
  // Non-readers: from the moment the socket stopped taking bytes to the drop.
  double worstDropSeconds = 0;
  double sumDropSeconds = 0;
  int open = 0;                 // connections open at the end
  double worstOpenSeconds = 0;  // of those, the longest time stopped
  uint64_t requestsSent = 0;
  uint64_t bytesReceived = 0;
  double seconds = 0;
};

// False only when the configuration is unusable.
bool RunAttack(const AttackConfig& config, AttackResult& result, std::ostream& log);
// A report and one "result.key=value" line per figure.
void PrintAttackReport(const AttackConfig& config, const AttackResult& result, std::ostream& out);

}  // namespace bench
