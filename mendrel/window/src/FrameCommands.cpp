/*
 * Keeps one handler slot per frame command, filled by static registrations and read by enum value.
 */
#include "FrameCommands.h"

#include <array>

namespace mendrel::window {

namespace {
std::array<FrameCommandHandler, 4>& Handlers() {
  // Built on first use, so registrations during static initialisation in other files find it
  // ready. Slots start null.
  static std::array<FrameCommandHandler, 4> handlers{};
  return handlers;
}
}  // namespace

FrameCommandRegistration::FrameCommandRegistration(FrameCommand command, FrameCommandHandler handler) {
  Handlers()[static_cast<size_t>(command)] = handler;
}

FrameCommandHandler GetFrameCommand(FrameCommand command) { return Handlers()[static_cast<size_t>(command)]; }

}  // namespace mendrel::window
