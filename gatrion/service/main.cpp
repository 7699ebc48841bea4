// The certification service program.
#include <sys/resource.h>

#include "ServiceModule.h"
#include "platform/Socket.h"

namespace {

// The connection table holds 1,000 game servers; with the listener, the
// wake-up descriptors, the log and the database beside them the usual soft
// limit of 1,024 leaves no margin, so take what the hard limit allows.
void RaiseDescriptorLimit() {
  constexpr rlim_t kWanted = 8192;
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= kWanted) return;
  rl.rlim_cur = (rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= kWanted) ? kWanted : rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread: descriptors 0-2 held open, no SIGPIPE on a dead peer.
  platform::PrepareProcessForSockets();
  RaiseDescriptorLimit();
  gatrion::service::CServiceModule module;
  return module.WinMain(argc, argv);
}
