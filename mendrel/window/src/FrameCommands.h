// Commands of the main frame whose windows come with other parts of the
// tool: the item buffer window made at start-up, and the dialogs of the File
// menu's "Collection", "Macro" and "Find Growth". Each part's file registers
// its handler with a static FrameCommandRegistration, as pages register with
// the sheet; a menu entry without one is shown disabled.
// User-interface thread only.
#pragma once
#include <QWidget>

namespace mendrel::window {

enum class FrameCommand {
  CreateItemBuffer,  // once, when the frame is made (the frame is the parent)
  Collection,
  Macro,
  FindGrowth,
};

using FrameCommandHandler = void (*)(QWidget* frame);

struct FrameCommandRegistration {
  FrameCommandRegistration(FrameCommand command, FrameCommandHandler handler);
};

// The handler of a command, null when none is registered.
FrameCommandHandler GetFrameCommand(FrameCommand command);

}  // namespace mendrel::window
