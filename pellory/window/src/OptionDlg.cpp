/*
 * Shows the operator records and carries out the console's changes to them through the server
 * object, which holds the records; the tree is only a picture of them. Each row carries its
 * record's account as stored bytes, and Edit and Delete take the record's key from there rather
 * than from the converted text on screen. After a change is handed to the server, the list is
 * rebuilt from the server's records. The version-check tick works differently, staying in the
 * check box until it is saved on closing.
 */
#include "OptionDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "EditOperatorDlg.h"
#include "Prompt.h"
#include "pellory/ServerSelect.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace pellory::window {

COptionDlg::COptionDlg(QWidget* parent, CServerSelect& server) : QDialog(parent), m_Server(server) {
  setWindowTitle("Option");
  auto* top = new QHBoxLayout(this);
  auto* opGroup = new QGroupBox("Operator", this);
  auto* opLayout = new QVBoxLayout(opGroup);
  m_pList = new QTreeWidget(opGroup);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pList->setHeaderLabels({"Account", "Name", "Level", "ApplyTime", "LastTime"});
  int widths[] = {100, 100, 70, 100, 100};
  for (int i = 0; i < 5; ++i) m_pList->setColumnWidth(i, widths[i]);
  m_pList->setMinimumWidth(480);
  opLayout->addWidget(m_pList);
  top->addWidget(opGroup);

  auto* side = new QVBoxLayout;
  m_pInsert = new QPushButton("Insert", this);
  m_pEdit = new QPushButton("Edit", this);
  m_pDelete = new QPushButton("Delete", this);
  auto* optGroup = new QGroupBox("Option", this);
  auto* optLayout = new QVBoxLayout(optGroup);
  m_pVersionCheck = new QCheckBox("Version Check", optGroup);
  optLayout->addWidget(m_pVersionCheck);
  m_pSaveAndClose = new QPushButton("Save And Close", this);
  auto* cancel = new QPushButton("Cancel", this);
  for (QWidget* w :
       {static_cast<QWidget*>(m_pInsert), static_cast<QWidget*>(m_pEdit), static_cast<QWidget*>(m_pDelete)})
    side->addWidget(w);
  side->addStretch();
  side->addWidget(optGroup);
  side->addWidget(m_pSaveAndClose);
  side->addWidget(cancel);
  top->addLayout(side);
  // "Insert" is the dialog's OK button in the template: Enter inserts.
  m_pInsert->setDefault(true);
  connect(m_pInsert, &QPushButton::clicked, this, [this] { OnInsert(); });
  connect(m_pEdit, &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_pSaveAndClose, &QPushButton::clicked, this, [this] { OnSaveAndClose(); });
  // Cancel only closes the dialog: inserts, edits and deletions already handed to the server stay,
  // while a changed tick is dropped.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it fills the list and may tick the check box, so both must exist by now.
  RefreshList();
}

// Clearing deletes the old row items, so the selection is lost and an item pointer taken before a
// refresh must not be used after it.
void COptionDlg::RefreshList() {
  m_pList->clear();
  for (const OPERATORINFO& rec : m_Server.ListOperators()) {
    console::OperatorRow row = console::MakeOperatorRow(rec);
    auto* item = new QTreeWidgetItem(m_pList);
    item->setText(0, QString::fromStdString(row.account));
    item->setText(1, QString::fromStdString(row.name));
    item->setText(2, QString::fromStdString(row.level));
    item->setText(3, QString::fromStdString(row.applyTime));
    item->setText(4, QString::fromStdString(row.lastTime));
    // The row keeps its record's account, as the stored bytes.
    item->setData(
        0, Qt::UserRole,
        QByteArray(rec.account, static_cast<int>(platform::FieldText(rec.account, sizeof rec.account).size())));
  }
  // A refresh ticks the option when it is on and never unticks it.
  if (m_Server.GetVersionCheck()) m_pVersionCheck->setChecked(true);
}

// Opens a blank editor in which an empty password does not mean "keep the old one", since there is
// none yet. The record is stamped with the current time, and the password travels beside it as a
// separate CP949 argument.
void COptionDlg::OnInsert() {
  CEditOperatorDlg editor(this, console::EditorFields{}, true, false);
  if (editor.exec() != QDialog::Accepted) return;
  const console::EditorFields& f = editor.Fields();
  OPERATORINFO info = console::MakeOperatorInfo(f, platform::UnixTime32());
  m_Server.InsertOperator(info, platform::Utf8ToCp949(f.password));
  RefreshList();
}

// Edits one record, the first that Qt returns, even when several rows are selected. The record is
// fetched anew from the server by the row's account, so the editor starts from the current data
// and not from what the list showed.
void COptionDlg::OnEdit() {
  QList<QTreeWidgetItem*> sel = m_pList->selectedItems();
  if (sel.isEmpty()) return;
  std::string account = sel.front()->data(0, Qt::UserRole).toByteArray().toStdString();
  OPERATORINFO found{};
  bool have = false;
  for (const OPERATORINFO& rec : m_Server.ListOperators())
    if (platform::CompareNoCase(platform::FieldText(rec.account, sizeof rec.account), account) == 0) {
      // Copied out because the record is needed after the loop, to fill the editor and to name the
      // record when saving.
      found = rec;
      have = true;
      break;
    }
  // The record may have gone since the list was filled; then no editor opens.
  if (!have) return;
  console::EditorFields f;
  f.account = platform::Cp949ToUtf8(platform::FieldText(found.account, sizeof found.account));
  f.name = platform::Cp949ToUtf8(platform::FieldText(found.name, sizeof found.name));
  f.descriptor = platform::Cp949ToUtf8(platform::FieldText(found.descriptor, sizeof found.descriptor));
  f.level = found.level;
  // The stored password is a hash and never shown: empty fields keep it.
  CEditOperatorDlg editor(this, f, true, true);
  if (editor.exec() != QDialog::Accepted) return;
  // The time is passed as 0 here, where an insert passes the current time.
  OPERATORINFO info = console::MakeOperatorInfo(editor.Fields(), 0);
  // The old account goes in as the key, apart from the new contents, because the editor's fields
  // may hold a different account.
  m_Server.EditOperator(std::string(platform::FieldText(found.account, sizeof found.account)), info,
                        platform::Utf8ToCp949(editor.Fields().password));
  RefreshList();
}

// Like OnEdit, acts on the first selected item only. The account is copied from the row before the
// question is asked, and an answer other than OK leaves the record alone.
void COptionDlg::OnDelete() {
  QList<QTreeWidgetItem*> sel = m_pList->selectedItems();
  if (sel.isEmpty()) return;
  std::string account = sel.front()->data(0, Qt::UserRole).toByteArray().toStdString();
  if (Prompt().MessageBox("Are you delete this user?", "Notice", console::BUTTONS_OK_CANCEL) != console::ANSWER_OK)
    return;
  m_Server.DeleteOperator(account);
  RefreshList();
}

// Saves the tick as 1 or 0. Since both ways of closing end in a rejection, the result of exec()
// does not tell the caller whether the option was saved.
void COptionDlg::OnSaveAndClose() {
  m_Server.SaveVersionCheck(m_pVersionCheck->isChecked() ? 1 : 0);
  reject();  // closes as Cancel does
}

}  // namespace pellory::window
