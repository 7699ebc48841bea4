// The frame's commands that the item windows answer: the item buffer made
// hidden with the frame as its parent (and destroyed with it), and "Find
// Growth", the growth item lookup, run modally.
#include "FrameCommands.h"
#include "GrowthLookupDlg.h"
#include "ItemBufferDlg.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::window {

namespace {

const FrameCommandRegistration kCreateItemBuffer(FrameCommand::CreateItemBuffer,
                                                 [](QWidget* frame) { CreateItemBufferWindow(frame); });

const FrameCommandRegistration kFindGrowth(FrameCommand::FindGrowth, [](QWidget* frame) {
  CDlgGrowthFind dlg(frame, pages::ToolState());
  dlg.exec();
});

}  // namespace

}  // namespace mendrel::window
