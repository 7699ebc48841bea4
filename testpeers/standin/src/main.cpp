// standin-game: the stand-in game server as one program. It serves the data
// protocol of the operator tool (a game server and, beside it, a backup
// server, seeded with the demo world) and, with --ops-port, speaks to the
// operators' server as a game server does: it announces itself, answers
// pushed files and reboot commands, and connects again whenever the
// operators' server is not up. Console lines on standard input go to the
// operators' side (see OpsLink.h); the end of standard input changes
// nothing. Beside them it takes remote-control connections of the server
// manager and sends its scenario engine's lines to debug viewers (see
// RemoteControlServer.h); a shutdown received there ends only that side.
// Runs until SIGINT or SIGTERM. Everything it sends stays on
// 127.0.0.0/8.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Socket.h"
#include "platform/Time.h"
#include "testpeers/gamedata/StandIn.h"
#include "testpeers/remote/RemoteControlServer.h"
#include "testpeers/standin/OpsLink.h"

namespace {

// The signal lands on whichever thread the kernel picks, not always the
// one that reads the flag: a lock-free atomic, safe in a handler.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnSignal(int) { stopRequested.store(true); }

std::mutex printMu;
void Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(printMu);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

constexpr int kLoopMs = 100;

}  // namespace

int main(int argc, char** argv) {
  testpeers::GameDataOptions data;
  testpeers::OpsLinkOptions ops;
  testpeers::RemoteOptions remote;
  for (int i = 1; i < argc; ++i) {
    int taken = testpeers::ParseGameDataOption(argc, argv, i, data);
    if (taken == 0) taken = testpeers::ParseOpsOption(argc, argv, i, ops);
    if (taken == 0) taken = testpeers::ParseRemoteOption(argc, argv, i, remote);
    if (taken != 1) {
      std::fprintf(stderr, "standin-game: bad option %s\nusage: standin-game [options]\n%s%s%s", argv[i],
                   testpeers::GameDataUsage(), testpeers::OpsUsage(), testpeers::RemoteUsage());
      return 2;
    }
  }
  platform::PrepareProcessForSockets();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  testpeers::GameDataStandIn standIn;
  std::string error;
  if (!standIn.Start(data, &error)) {
    std::fprintf(stderr, "standin-game: %s\n", error.c_str());
    return 1;
  }
  // Nobody reads the recorded requests here; they would only grow.
  standIn.game.SetRecording(false);
  standIn.backup.SetRecording(false);
  Print("game server data port " + data.address + ":" + std::to_string(standIn.game.Port()));
  if (data.backup) Print("backup server port " + data.address + ":" + std::to_string(standIn.backup.Port()));

  Print(testpeers::DemoWorldSummary(data.serverName));

  // The remote side is an extra: a port that is taken is said and the data
  // side goes on serving.
  testpeers::RemoteControlServer remoteSide;
  remoteSide.SetLog(Print);
  remote.address = data.address;
  if (remote.port >= 0 || remote.debugPort >= 0) {
    if (!remoteSide.Start(remote, &error)) {
      Print("remote control: " + error + "; no remote-control side");
    } else {
      if (remote.port >= 0) Print("remote control port " + remote.address + ":" + std::to_string(remoteSide.Port()));
      if (remote.debugPort >= 0)
        Print("debug output port " + remote.address + ":" + std::to_string(remoteSide.DebugPort()));
    }
  }

  testpeers::COpsLink link(Print);
  link.Configure(ops);
  if (ops.port) Print("operators' server " + ops.host + ":" + std::to_string(ops.port));

  bool console = true;
  std::string pending;
  while (!stopRequested) {
    link.Tick();
    platform::PollSet ps;
    if (console) ps.Add(0, platform::PollSet::kRead);
    if (ps.Size() == 0) {
      platform::Sleep(kLoopMs);
      continue;
    }
    if (ps.Wait(kLoopMs) <= 0 || !ps.Ready(0)) continue;
    char buf[4096];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of the console (or none at all): the servers go on serving.
      console = false;
      continue;
    }
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!ops.port) {
        if (!line.empty()) Print("no operators' server: start with --ops-port N");
        continue;
      }
      std::string shown = testpeers::RunOpsCommand(link.Ops(), line);
      if (!shown.empty()) Print(shown);
    }
  }
  link.Stop();
  remoteSide.Stop();
  standIn.Stop();
  Print("stopped");
  return 0;
}
