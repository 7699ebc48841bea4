// standin-gameserver: a stand-in game server for use by hand.
//   standin-gameserver [--host 127.0.0.1] --ops-port N [--open R] [--data R]
//                      [--end R] [--no-hello] [--report-reboot]
// Connects to the operators' server, announces itself and answers pushed
// files; prints what arrives. Lines on standard input: "rebooting 1|0",
// "session ACCOUNT ADDRESS", "action CODE ACCOUNT ADDRESS". Ends at EOF.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Socket.h"
#include "testpeers/GameServerOps.h"

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int opsPort = 5000;
  bool hello = true;
  testpeers::CGameServerOps::Answers answers;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--host") host = next();
    else if (a == "--ops-port") opsPort = std::atoi(next().c_str());
    else if (a == "--open") answers.open = std::atoi(next().c_str());
    else if (a == "--data") answers.data = std::atoi(next().c_str());
    else if (a == "--end") answers.end = std::atoi(next().c_str());
    else if (a == "--no-hello") hello = false;
    else if (a == "--report-reboot") answers.reportReboot = true;
  }
  platform::PrepareProcessForSockets();
  testpeers::CGameServerOps ops;
  ops.onEvent = [](const std::string& s) { std::printf("ops: %s\n", s.c_str()); std::fflush(stdout); };
  ops.SetAnswers(answers);
  if (!ops.Start(host, static_cast<uint16_t>(opsPort), hello)) {
    std::fprintf(stderr, "cannot connect to %s:%d\n", host.c_str(), opsPort);
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd, acc, addr;
    in >> cmd;
    testpeers::OpsPacket r;
    if (cmd == "rebooting") {
      int v = 0;
      in >> v;
      ops.SendRebootStatus(v);
    } else if (cmd == "session") {
      in >> acc >> addr;
      bool ok = ops.CheckSession(acc, addr, r);
      std::printf("session: %s result %d level %d\n", ok ? "reply" : "no reply", r.result, r.parameter);
    } else if (cmd == "action") {
      int code = 0;
      in >> code >> acc >> addr;
      bool ok = ops.CheckAction(static_cast<uint8_t>(code), acc, addr, r);
      std::printf("action: %s result %d\n", ok ? "reply" : "no reply", r.result);
    }
    std::fflush(stdout);
  }
  ops.Stop();
  return 0;
}
