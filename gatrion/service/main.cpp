// The certification service program.
#include "ServiceModule.h"
#include "platform/Socket.h"

int main(int argc, char** argv) {
  // Before any thread: descriptors 0-2 held open, no SIGPIPE on a dead peer.
  platform::PrepareProcessForSockets();
  gatrion::service::CServiceModule module;
  return module.WinMain(argc, argv);
}
