// Stand-in for a game server's remote-control side and its debug output.
// Remote control: operator tools connect to the port of the server's "@"
// entry, log in with an operator account (checked against the accounts it was
// given; any account when none were given) and get the 2-byte login reply;
// every notice, PK mode, scenario action, listen and shutdown is recorded and
// logged. A shutdown ends the remote-control side only (listener and
// connections); the data side and the debug output go on.
// Debug output: every connection on the debug port receives, unframed, the
// plain-text lines of the stand-in's own small scenario engine, which "runs"
// each received scenario action one step per ';'-separated part.
// The wire is read by byte offsets of its own, apart from the tool's records,
// so a mistake on either side shows in the tests.
// One server thread owns the sockets; every public method may be called from
// any thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace testpeers {

struct RemoteAccount {
  std::string name;
  std::string password;
};

struct RemoteOptions {
  enum Fault {
    kNoFault = 0,
    kRefuseLogin,      // every login is answered "refused" (result 1)
    kCloseMidMessage,  // an accepted login gets the first byte of its reply, then the close
    kUnknownType,      // an accepted login's reply is followed by a byte of an unknown type
  };
  std::string address = "127.0.0.1";
  long port = 6110;                     // remote-control port; 0 any free port, -1 none
  long debugPort = 5559;                // debug output port; 0 any free port, -1 none
  std::vector<RemoteAccount> accounts;  // none: every account is admitted
  Fault fault = kNoFault;
  long heartbeatMs = 0;  // nonzero: the engine says it is idle this often
};

// One message as the stand-in understood it.
struct RemoteEvent {
  enum Kind { kLogin, kLoginRefused, kMent, kPkMode, kScenario, kListen, kShutdown, kUnknown };
  Kind kind;
  int connection;            // counts accepted connections from 1
  bool loggedIn;             // whether that connection was logged in when it came
  std::string account;       // login: the account (the password is never kept)
  std::string text;          // notice or scenario action text (CP949)
  int32_t mode = 0;          // PK mode
  std::vector<uint8_t> raw;  // the whole message as received
};

class RemoteControlServer {
 public:
  using LogFn = std::function<void(const std::string&)>;

  RemoteControlServer() = default;
  ~RemoteControlServer() { Stop(); }
  RemoteControlServer(const RemoteControlServer&) = delete;
  RemoteControlServer& operator=(const RemoteControlServer&) = delete;

  // Log lines (UTF-8) go to log; may be empty.
  void SetLog(LogFn log);
  // Listens on both ports (each may be switched off) and starts the thread.
  // False with a message in *error when a port cannot be had or the address
  // is not a loopback one.
  bool Start(const RemoteOptions& options, std::string* error);
  void Stop();

  uint16_t Port() const { return m_port; }
  uint16_t DebugPort() const { return m_debugPort; }
  // Until a shutdown came (or Stop).
  bool RemoteSideRunning() const { return m_remoteRunning.load(); }
  void SetFault(RemoteOptions::Fault fault);

  std::vector<RemoteEvent> Events() const;
  size_t EventCount() const;
  // Polls until at least n events were recorded; false after boundMs.
  bool WaitForEvents(size_t n, uint32_t boundMs = 15000) const;
  size_t DebugPeerCount() const;
  bool WaitForDebugPeers(size_t n, uint32_t boundMs = 15000) const;
  // Closes every debug connection (the view sees the peer go).
  void DropDebugPeers();
  // A line of the engine (without its line end) to every debug connection.
  void EngineLine(const std::string& line);

 private:
  struct Conn {
    platform::SocketHandle s;
    int id;
    bool loggedIn;
    std::string in;
  };
  void Loop();
  void AcceptRemote();
  void AcceptDebug();
  // False when the connection is to be closed.
  bool ReadRemote(Conn& c);
  bool Handle(Conn& c, const uint8_t* msg, size_t size);
  void Record(RemoteEvent e, const std::string& logLine);
  void RunScenario(const std::string& action);
  void FlushDebug();
  void EndRemoteSide();
  void Log(const std::string& line);

  mutable std::mutex m_mu;
  LogFn m_log;
  RemoteOptions m_options;
  std::vector<RemoteEvent> m_events;
  std::vector<platform::SocketHandle> m_debugPeers;
  std::string m_debugOut;  // engine lines not yet sent
  int m_actionsRun = 0;

  platform::SocketHandle m_listener = platform::kNoSocket;
  platform::SocketHandle m_debugListener = platform::kNoSocket;
  std::vector<Conn> m_conns;  // thread only
  int m_nextConn = 1;
  uint16_t m_port = 0;
  uint16_t m_debugPort = 0;
  std::atomic<bool> m_run{false};
  std::atomic<bool> m_remoteRunning{false};
  std::atomic<bool> m_dropDebug{false};
  std::thread m_thread;
  platform::EventFd m_wake;
};

// Takes argv[i] (and its value, advancing i) when it is an option of the
// remote side: 1 taken, 0 not one of them, -1 taken but its value is bad.
//   --remote-port P        remote-control port (6110), -1 none
//   --debug-port P         debug output port (5559), -1 none
//   --remote-accounts a:p,b:q  operator accounts that may log in (any when not given)
//   --remote-accounts-file F   the same, one name:password a line
//   --remote-fault F       refuse-login | close-mid-message | unknown-type
//   --debug-heartbeat MS   an idle line of the engine this often (0: none)
int ParseRemoteOption(int argc, char** argv, int& i, RemoteOptions& options);
const char* RemoteUsage();

}  // namespace testpeers
