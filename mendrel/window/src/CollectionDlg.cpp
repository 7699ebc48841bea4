#include "CollectionDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "FrameCommands.h"

#include "mendrel/pages/ToolState.h"

namespace mendrel::window {
namespace {

// The File menu's "Collection" runs the dialog modally over the frame.
void OpenCollection(QWidget* frame) {
  CDlgCollection dlg(frame);
  dlg.exec();
}
const FrameCommandRegistration kRegistration(FrameCommand::Collection, OpenCollection);

QPushButton* Button(const QString& text) {
  auto* b = new QPushButton(text);
  b->setAccessibleName(QString(text).remove('&'));
  return b;
}

QCheckBox* Check(const QString& text) {
  auto* c = new QCheckBox(text);
  c->setAccessibleName(text);
  return c;
}

}  // namespace

CDlgCollection::CDlgCollection(QWidget* parent) : QDialog(parent), logic_(pages::ToolState()) {
  setObjectName("CollectionDialog");
  setWindowTitle("Dialog");
  setAccessibleName("Collection");

  loadList = Button("LoadList");
  destination = new QLineEdit;
  insertNumber = Check("Insert Number");
  noSelect = Check("No Select");
  autoGuild = Check("Auto Guild Insert");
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
  auto* dl = new QLabel("Destination Folder");
  dl->setBuddy(destination);
  destination->setAccessibleName("Destination Folder");
  grid->addWidget(dl, 1, 0);
  grid->addWidget(destination, 1, 1, 1, 2);
  grid->addWidget(insertNumber, 2, 0);
  grid->addWidget(noSelect, 2, 1);
  grid->addWidget(autoGuild, 2, 2);
  grid->addWidget(progress, 3, 0, 1, 3);
  grid->addWidget(status, 4, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(run);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  QWidget* order[] = {loadList, destination, insertNumber, noSelect, autoGuild, progress, status, run, cancel};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  resize(460, 220);

  logic_.runButton = [this](bool on) { run->setEnabled(on); };
  connect(loadList, &QPushButton::clicked, this, [this] {
    logic_.LoadList();
    ShowProgress();
  });
  connect(run, &QPushButton::clicked, this, [this] { StartRun(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void CDlgCollection::StartRun() {
  pages::CCollection::Options o;
  o.destination = destination->text().toStdString();
  o.insertNumber = insertNumber->isChecked();
  o.noSelect = noSelect->isChecked();
  o.autoGuild = autoGuild->isChecked();
  if (!logic_.Start(o)) return;
  run->setEnabled(false);
  loadList->setEnabled(false);
  ShowProgress();
  QTimer::singleShot(0, this, [this] { StepRun(); });
}

void CDlgCollection::StepRun() {
  bool more = logic_.Step();
  ShowProgress();
  if (more) {
    QTimer::singleShot(0, this, [this] { StepRun(); });
    return;
  }
  run->setEnabled(true);
  loadList->setEnabled(true);
}

void CDlgCollection::ShowProgress() {
  progress->setRange(0, std::max(1, logic_.Total()));
  progress->setValue(logic_.Done());
  status->setText(QString::fromStdString(logic_.StatusLine()));
}

void CDlgCollection::reject() {
  if (logic_.Running()) {
    logic_.RequestStop();
    return;
  }
  QDialog::reject();
}

}  // namespace mendrel::window
