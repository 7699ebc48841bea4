// standin-web: the stand-in web site as a program, for trying the operator
// tool by hand. Listens on 127.0.0.1 (port 8080 unless --port says), prints
// each request line with its headers, answers like a web page, or with an
// error page under --error. Runs until SIGINT or SIGTERM.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Socket.h"
#include "testpeers/webserver/WebServer.h"

namespace {

// The signal lands on whichever thread the kernel picks, not always the
// one that reads the flag: a lock-free atomic, safe in a handler.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnSignal(int) { stopRequested.store(true); }

void Echo(const testpeers::WebServer::Request& r) {
  std::printf("request %d: %s\n", r.connection, r.requestLine.c_str());
  for (const auto& h : r.headers) std::printf("  %s\n", h.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8080;
  bool error = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--error") == 0) {
      error = true;
    } else {
      std::fprintf(stderr, "usage: standin-web [--port N] [--error]\n");
      return 2;
    }
  }
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "standin-web: bad port %d\n", port);
    return 2;
  }
  platform::PrepareProcessForSockets();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  testpeers::WebServer server;
  server.SetErrorPage(error);
  server.SetEcho(Echo);
  if (!server.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "standin-web: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("web server 127.0.0.1:%u%s\n", server.Port(), error ? " (error pages)" : "");
  std::fflush(stdout);
  while (!stopRequested) pause();
  server.Stop();
  return 0;
}
