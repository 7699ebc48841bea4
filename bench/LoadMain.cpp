// gatrion_load: the load generator of the certification service. See
// LoadGenerator.h for what it sends; `--help` lists the options. Exits 0 when
// the run was clean, 1 when replies were wrong, missing or unframeable, 2 on
// bad arguments or when no connection could be made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <arpa/inet.h>

#include "Attackers.h"
#include "LoadGenerator.h"

namespace {

void Usage(const char* prog) {
  std::fprintf(stderr,
               "usage: %s [options]\n"
               "  --host A            target address in 127.0.0.0/8 (127.0.0.1)\n"
               "  --port N            target port (9999)\n"
               "  --connections N     game-server connections, each from its own 127.x source (100)\n"
               "  --threads N         generator threads (4)\n"
               "  --window N          requests in flight per connection (16)\n"
               "  --rate R            paced: requests per second over all connections (0 = closed loop)\n"
               "  --duration S        measured seconds (10)   --warmup S (1)   --drain S (3)\n"
               "  --mix L,W,O,C,M     weights of login, wrong password, logoff, check, mail (60,10,15,10,5)\n"
               "  --accounts N        accounts in the database (100000)   --account-base N (0)\n"
               "  --account-format F  printf form of a name (user%%06d)  --password-format F (pass%%06d)\n"
               "  --source-second N   second octet of the source addresses (0)  --source-third N (0)\n"
               "  --fill N            first hold N sessions through re-sync batches (0)\n"
               "  --pid P             report CPU time and memory of process P (the service)\n"
               "  --lenient           any reply code counts and no kicks are expected (reference server)\n"
               "  --spin              threads poll for replies without sleeping (no wake-ups charged to the server)\n"
               "  --connect-gap-us N  pause between two connects (0)\n"
               "  --storm             every connect started at once, one login each; reports when all are answered\n"
               "  --attack KIND       hostile game servers instead of the load (Attackers.h), logins of 64 accounts\n"
               "                      each from --account-base on, for --duration s, paced by --rate (0: flat out):\n"
               "                      nonread (a receive buffer of --recv-buffer bytes, 1024, never read; reconnect\n"
               "                      after each drop) or flood (replies read and thrown away)\n"
               "  --seed N\n",
               prog);
}

}  // namespace

int main(int argc, char** argv) {
  bench::LoadConfig cfg;
  bool storm = false;
  std::string attack;
  int recvBuffer = 1024;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--spin") {
      cfg.spin = true;
      continue;
    }
    if (a == "--lenient") {
      cfg.lenient = true;
      continue;
    }
    if (a == "--storm") {
      storm = true;
      continue;
    }
    if (a == "--help" || a == "-h" || i + 1 >= argc) {
      Usage(argv[0]);
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--host")
      cfg.target = inet_addr(v);
    else if (a == "--port")
      cfg.port = static_cast<uint16_t>(std::atoi(v));
    else if (a == "--connections")
      cfg.connections = std::atoi(v);
    else if (a == "--threads")
      cfg.threads = std::atoi(v);
    else if (a == "--window")
      cfg.window = std::atoi(v);
    else if (a == "--rate")
      cfg.rate = std::atof(v);
    else if (a == "--duration")
      cfg.duration = std::atof(v);
    else if (a == "--warmup")
      cfg.warmup = std::atof(v);
    else if (a == "--drain")
      cfg.drain = std::atof(v);
    else if (a == "--accounts")
      cfg.accounts = std::atoi(v);
    else if (a == "--account-base")
      cfg.accountBase = std::atoi(v);
    else if (a == "--account-format")
      cfg.accountFormat = v;
    else if (a == "--password-format")
      cfg.passwordFormat = v;
    else if (a == "--source-second")
      cfg.sourceSecond = std::atoi(v);
    else if (a == "--source-third")
      cfg.sourceThird = std::atoi(v);
    else if (a == "--fill")
      cfg.fillUsers = std::atoi(v);
    else if (a == "--pid")
      cfg.servicePid = std::atoi(v);
    else if (a == "--connect-gap-us")
      cfg.connectGapUs = std::atoi(v);
    else if (a == "--attack")
      attack = v;
    else if (a == "--recv-buffer")
      recvBuffer = std::atoi(v);
    else if (a == "--seed")
      cfg.seed = static_cast<uint32_t>(std::atoi(v));
    else if (a == "--mix") {
      int w[bench::kOpCount];
      if (std::sscanf(v, "%d,%d,%d,%d,%d", &w[0], &w[1], &w[2], &w[3], &w[4]) != 5) {
        Usage(argv[0]);
        return 2;
      }
      std::memcpy(cfg.weight, w, sizeof w);
    } else {
      Usage(argv[0]);
      return 2;
    }
  }
  if (cfg.warmup < 0 || cfg.drain < 0 || cfg.drain > 60 || cfg.rate < 0) {
    Usage(argv[0]);
    return 2;
  }
  if (!attack.empty()) {
    if (attack != "nonread" && attack != "flood") {
      Usage(argv[0]);
      return 2;
    }
    bench::AttackConfig ac;
    ac.kind = attack == "flood" ? bench::AttackConfig::kFlooder : bench::AttackConfig::kNonReader;
    ac.target = cfg.target;
    ac.port = cfg.port;
    ac.connections = cfg.connections;
    ac.duration = cfg.duration;
    ac.rate = cfg.rate;
    ac.recvBuffer = recvBuffer;
    ac.accountBase = cfg.accountBase;
    ac.accountFormat = cfg.accountFormat;
    ac.passwordFormat = cfg.passwordFormat;
    ac.sourceSecond = cfg.sourceSecond;
    ac.sourceThird = cfg.sourceThird;
    bench::AttackResult ar;
    if (!bench::RunAttack(ac, ar, std::cerr)) return 2;
    bench::PrintAttackReport(ac, ar, std::cout);
    return 0;
  }
  if (storm) {
    bench::StormResult sr;
    if (!bench::RunStorm(cfg, sr, std::cerr)) return 2;
    bench::PrintStormReport(sr, std::cout);
    return sr.answered == cfg.connections ? 0 : 1;
  }
  bench::LoadResult res;
  if (!bench::RunLoad(cfg, res, std::cerr)) return 2;
  bench::PrintReport(cfg, res, std::cout);
  uint64_t wrong = 0;
  for (auto w : res.wrongCode) wrong += w;
  bool clean =
      res.protocolErrors == 0 && wrong == 0 && res.unanswered == 0 && res.closedByPeer == 0 && res.connectFailed == 0;
  return clean ? 0 : 1;
}
