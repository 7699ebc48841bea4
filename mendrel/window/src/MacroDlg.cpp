#include "MacroDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>

#include "FrameCommands.h"

#include "mendrel/pages/ToolState.h"

namespace mendrel::window {
namespace {

// The File menu's "Macro" runs the dialog modally over the frame.
void OpenMacro(QWidget* frame) {
  CDlgMacro dlg(frame);
  dlg.exec();
}
const FrameCommandRegistration kRegistration(FrameCommand::Macro, OpenMacro);

QPushButton* Button(const QString& text) {
  auto* b = new QPushButton(text);
  b->setAccessibleName(QString(text).remove('&'));
  return b;
}

}  // namespace

CDlgMacro::CDlgMacro(QWidget* parent) : QDialog(parent), logic_(pages::ToolState()) {
  setObjectName("MacroDialog");
  setWindowTitle("Dialog");
  setAccessibleName("Macro");
  loadList = Button("LoadList");
  progress = new QProgressBar;
  progress->setAccessibleName("Progress");
  progress->setRange(0, 1);
  progress->setValue(0);
  status = new QLineEdit;
  status->setReadOnly(true);
  status->setAccessibleName("Status");
  run = Button("확인");
  cancel = Button("취소");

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
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  resize(420, 150);

  logic_.runButton = [this](bool on) { run->setEnabled(on); };
  connect(loadList, &QPushButton::clicked, this, [this] {
    logic_.LoadList();
    ShowProgress();
  });
  connect(run, &QPushButton::clicked, this, [this] { StartRun(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void CDlgMacro::StartRun() {
  if (!logic_.Start()) return;
  loadList->setEnabled(false);
  ShowProgress();
  QTimer::singleShot(0, this, [this] { StepRun(); });
}

void CDlgMacro::StepRun() {
  bool more = logic_.Step();
  ShowProgress();
  if (more) {
    QTimer::singleShot(0, this, [this] { StepRun(); });
    return;
  }
  loadList->setEnabled(true);
}

void CDlgMacro::ShowProgress() {
  progress->setRange(0, std::max(1, logic_.Total()));
  progress->setValue(logic_.Done());
  status->setText(QString::fromStdString(logic_.StatusLine()));
}

void CDlgMacro::reject() {
  if (logic_.Running()) {
    logic_.RequestStop();
    return;
  }
  QDialog::reject();
}

}  // namespace mendrel::window
