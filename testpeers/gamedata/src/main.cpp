// standin-gamedata: a stand-in game server (data protocol) and, beside it, a
// stand-in backup server, both seeded with the demo world, for trying the
// operator tool by hand. Prints the ports it serves; runs until SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/Time.h"
#include "testpeers/gamedata/StandIn.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  testpeers::GameDataOptions options;
  for (int i = 1; i < argc; ++i) {
    if (ParseGameDataOption(argc, argv, i, options) != 1) {
      std::fprintf(stderr, "usage: standin-gamedata [options]\n%s", testpeers::GameDataUsage());
      return 2;
    }
  }
  testpeers::GameDataStandIn standIn;
  std::string error;
  if (!standIn.Start(options, &error)) {
    std::fprintf(stderr, "standin-gamedata: %s\n", error.c_str());
    return 1;
  }
  std::printf("game server data port %s:%u\n", options.address.c_str(), standIn.game.Port());
  if (options.backup) std::printf("backup server port %s:%u\n", options.address.c_str(), standIn.backup.Port());
  std::printf("%s\n", testpeers::DemoWorldSummary(options.serverName).c_str());
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!stopRequested) platform::Sleep(100);
  standIn.Stop();
  return 0;
}
