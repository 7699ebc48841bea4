// standin-gamedata: a stand-in game server (data protocol) and, beside it, a
// stand-in backup server, both seeded with the demo world, for trying the
// operator tool by hand. Runs until SIGINT or SIGTERM.
//
//   standin-gamedata [--address A] [--port P] [--backup-port P|0]
//                    [--server-name NAME] [--keepalive MS] [--operators a,b,...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "testpeers/gamedata/GameDataServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

std::vector<std::string> SplitComma(const char* s) {
  std::vector<std::string> out;
  std::string cur;
  for (; *s; ++s) {
    if (*s == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += *s;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: standin-gamedata [--address A] [--port P] [--backup-port P|0] [--server-name NAME]\n"
               "                        [--keepalive MS] [--operators a,b,...]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string address = "127.0.0.1";
  std::string serverName = "Server01";
  long port = 6100, backupPort = 6101, keepAlive = 30000;
  std::vector<std::string> operators;
  for (int i = 1; i < argc; ++i) {
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (!std::strcmp(argv[i], "--address") && (v = value())) {
      address = v;
    } else if (!std::strcmp(argv[i], "--port") && (v = value())) {
      port = std::strtol(v, nullptr, 10);
    } else if (!std::strcmp(argv[i], "--backup-port") && (v = value())) {
      backupPort = std::strtol(v, nullptr, 10);
    } else if (!std::strcmp(argv[i], "--server-name") && (v = value())) {
      serverName = v;
    } else if (!std::strcmp(argv[i], "--keepalive") && (v = value())) {
      keepAlive = std::strtol(v, nullptr, 10);
    } else if (!std::strcmp(argv[i], "--operators") && (v = value())) {
      operators = SplitComma(v);
    } else {
      return Usage();
    }
  }
  if (port < 0 || port > 65535 || backupPort < 0 || backupPort > 65535 || keepAlive < 0) return Usage();

  testpeers::GameDataServer game(testpeers::GameDataServer::kGame);
  testpeers::GameDataServer backup(testpeers::GameDataServer::kBackup);
  testpeers::SeedDemoWorld(game, backupPort ? &backup : nullptr, serverName, address);
  game.SetOperators(operators);
  backup.SetOperators(operators);
  if (!game.Start(static_cast<uint16_t>(port), address.c_str(), static_cast<uint32_t>(keepAlive))) {
    std::fprintf(stderr, "standin-gamedata: cannot listen on %s:%ld\n", address.c_str(), port);
    return 1;
  }
  std::printf("game server data port %s:%u\n", address.c_str(), game.Port());
  if (backupPort) {
    if (!backup.Start(static_cast<uint16_t>(backupPort), address.c_str(), static_cast<uint32_t>(keepAlive))) {
      std::fprintf(stderr, "standin-gamedata: cannot listen on %s:%ld\n", address.c_str(), backupPort);
      return 1;
    }
    std::printf("backup server port %s:%u\n", address.c_str(), backup.Port());
  }
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!stopRequested) platform::Sleep(100);
  backup.Stop();
  game.Stop();
  return 0;
}
