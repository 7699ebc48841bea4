/*
 * Registers a menu command that opens a modal dialog, lays out the batch controls inherited from
 * CBatchRunDlg beside four option fields, and starts a run from them. StartRun takes one snapshot
 * of the fields and gives it to m_logic; the base class's BeginRun follows only when m_logic takes
 * it.
 */
#include "CollectionDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "FrameCommands.h"

namespace mendrel::window {
namespace {

// The File menu's "Collection" runs the dialog modally over the frame.
void OpenCollection(QWidget* frame) {
  CDlgCollection dlg(frame);
  dlg.exec();
}
// Built during static initialization, so the command is registered without a call from elsewhere
// in this code.
const FrameCommandRegistration kRegistration(FrameCommand::Collection, OpenCollection);

QCheckBox* Check(const QString& text) {
  auto* c = new QCheckBox(text);
  c->setAccessibleName(text);
  return c;
}

}  // namespace

CDlgCollection::CDlgCollection(QWidget* parent) : CBatchRunDlg(parent, true) {
  setObjectName("CollectionDialog");
  setWindowTitle("Dialog");
  setAccessibleName("Collection");

  // Created without a parent: adding them to the grid installed on the dialog makes them its
  // children, and it then deletes them.
  destination = new QLineEdit;
  insertNumber = Check("Insert Number");
  noSelect = Check("No Select");
  autoGuild = Check("Auto Guild Insert");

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
}

void CDlgCollection::StartRun() {
  pages::CCollection::Options o;
  o.destination = destination->text().toStdString();
  o.insertNumber = insertNumber->isChecked();
  o.noSelect = noSelect->isChecked();
  o.autoGuild = autoGuild->isChecked();
  // A refused start returns before BeginRun, so the dialog does not enter a run that m_logic has
  // not begun.
  if (!m_logic.Start(o)) return;
  BeginRun();
}

}  // namespace mendrel::window
