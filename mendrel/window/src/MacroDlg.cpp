/*
 * Builds the dialog by laying out controls inherited from CBatchRunDlg, and registers a handler
 * under FrameCommand::Macro, through which the frame's menu opens it without naming this class.
 */
#include "MacroDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "FrameCommands.h"

namespace mendrel::window {
namespace {

// The File menu's "Macro" runs the dialog modally over the frame.
void OpenMacro(QWidget* frame) {
  CDlgMacro dlg(frame);
  dlg.exec();
}
const FrameCommandRegistration kRegistration(FrameCommand::Macro, OpenMacro);

}  // namespace

CDlgMacro::CDlgMacro(QWidget* parent) : CBatchRunDlg(parent, false) {
  setObjectName("MacroDialog");
  setWindowTitle("Dialog");
  setAccessibleName("Macro");

  auto* grid = new QGridLayout(this);
  grid->addWidget(loadList, 0, 0);
  grid->addWidget(progress, 1, 0, 1, 2);
  grid->addWidget(status, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(run);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  QWidget* order[] = {loadList, progress, status, run, cancel};
  // Chains neighbouring pairs, so the five widgets take four calls; stopping at i + 1 keeps
  // order[i + 1] inside the array.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  resize(420, 150);
}

void CDlgMacro::StartRun() {
  // BeginRun follows only a successful Start.
  if (!m_logic.Start()) return;
  BeginRun();
}

}  // namespace mendrel::window
