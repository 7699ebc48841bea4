// The stand-in game server's side towards the operators' server: one
// CGameServerOps kept connected, tried again every retry interval while the
// operators' server is not up and after it went away, so the stand-in may be
// started before or after it. The options and the console commands of that
// side live here too, so every stand-in program takes the same ones.
//
// Threads: Configure, Tick and Stop belong to one thread (a program's main
// loop); the connection's own reader thread answers the server meanwhile and
// may call the tell function at any time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "testpeers/gameserver/GameServerOps.h"

namespace testpeers {

struct OpsLinkOptions {
  std::string host = "127.0.0.1";  // loopback only
  long port = 0;                   // 0: no operators' server
  std::string localAddress;        // loopback address to connect from; empty: any
  long retryMs = 3000;
  bool hello = true;
  CGameServerOps::Answers answers;
  OpsLinkOptions() { answers.reportReboot = true; }
};

// Takes argv[i] (and its value, advancing i) when it is one of
//   --ops-host A  --ops-port N  --ops-local A  --ops-retry MS
//   --open R  --data R  --end R  --reboot-word W
//   --no-hello  --report-reboot  --no-report-reboot
// 1 taken, 0 not one of them, -1 taken but its value is missing or bad
// (addresses must lie in 127.0.0.0/8).
int ParseOpsOption(int argc, char** argv, int& i, OpsLinkOptions& options);
const char* OpsUsage();

// Runs one console line against the connection:
//   rebooting 1|0                  report the reboot status
//   session ACCOUNT ADDRESS        ask whether an operator is logged in there
//   action CODE ACCOUNT ADDRESS    ask whether that operator may run CODE
// Returns the line to show; empty for an empty line.
std::string RunOpsCommand(CGameServerOps& ops, const std::string& line);

class COpsLink {
 public:
  // tell receives every line worth showing a person; it may be empty.
  explicit COpsLink(std::function<void(const std::string&)> tell = {});
  ~COpsLink();
  COpsLink(const COpsLink&) = delete;
  COpsLink& operator=(const COpsLink&) = delete;

  // Takes the options; the first Tick tries at once. Port 0 turns the link off.
  void Configure(const OpsLinkOptions& options);
  // Connects (and says hello) when not connected and the retry interval has
  // passed since the last try or since the connection dropped. Never waits
  // longer than one loopback connect. True while connected.
  bool Tick();
  // Closes the connection; Tick connects again.
  void Stop();

  CGameServerOps& Ops() { return m_ops; }
  int Attempts() const { return m_attempts; }
  int Connects() const { return m_connects; }

 private:
  void Tell(const std::string& s) const;
  std::string Where() const;

  std::function<void(const std::string&)> m_tell;
  OpsLinkOptions m_options;
  CGameServerOps m_ops;
  bool m_everTried = false;
  bool m_wasConnected = false;
  bool m_failureTold = false;
  uint32_t m_lastTry = 0;
  int m_attempts = 0;
  int m_connects = 0;
};

}  // namespace testpeers
