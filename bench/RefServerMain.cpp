// gatrion_refserver: the reference server of the benchmark. Prints
// "port=<n>" once it listens on 127.0.0.1, answers every request at once with
// a fixed reply, and ends on SIGTERM/SIGINT or after --seconds (default 600).
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ReferenceServer.h"

// The signal lands on whichever thread the kernel picks, not always the
// one that reads the flag: a lock-free atomic, safe in a handler.
static std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static void OnSignal(int) { gStop.store(true); }

int main(int argc, char** argv) {
  int port = 0, threads = 1;
  double seconds = 600;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on only when the name matches and a value follows, so a failed try leaves the word
    // for the next one. `--port` in last place matches nothing and ends in the usage.
    auto value = [&](const char* name) -> const char* {
      if (a != name || i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    if (const char* v = value("--port"))
      port = std::atoi(v);
    else if (const char* v2 = value("--threads"))
      threads = std::atoi(v2);
    else if (const char* v3 = value("--seconds"))
      seconds = std::atof(v3);
    else {
      std::fprintf(stderr, "usage: %s [--port N] [--threads N] [--seconds S]\n", argv[0]);
      return 2;
    }
  }
  if (port < 0 || port > 65535 || threads < 1 || threads > 64 || seconds <= 0 || seconds > 86400) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  // Without this, writing to a client that has already gone could end the process.
  std::signal(SIGPIPE, SIG_IGN);
  bench::CReferenceServer server;
  if (!server.Start(static_cast<uint16_t>(port), threads)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    return 1;
  }
  std::printf("port=%u\n", server.Port());
  // Into a pipe stdout is fully buffered, so a script waiting for the port would see nothing until
  // exit.
  std::fflush(stdout);
  for (double waited = 0; !gStop && waited < seconds; waited += 0.05) usleep(50000);
  server.Stop();
  std::printf("requests=%llu\n", static_cast<unsigned long long>(server.Requests()));
  return 0;
}
