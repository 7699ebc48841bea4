/*
 * Lists the game servers and starts commands on the selected ones. Each row carries its server's
 * address word, and SelectedWords turns the selection into the words that the console logic works
 * with. The rows are a snapshot of the server object, renewed by RefreshServers, which the main
 * frame also calls when a server changes. The file list and the two remembered options live as
 * long as this window, so they carry over from one transfer to the next.
 */
#include "SystemDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ConsoleLogic.h"
#include "Prompt.h"
#include "SetFileDlg.h"
#include "pellory/ServerSelect.h"
#include "platform/Text.h"

namespace pellory::window {

CSystemDlg::CSystemDlg(QWidget* parent, CServerSelect& server) : QDialog(parent), m_Server(server) {
  setWindowTitle("System");
  auto* top = new QHBoxLayout(this);
  m_pList = new QTreeWidget(this);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pList->setHeaderLabels({"Server", "IP Address", "Status"});
  m_pList->setColumnWidth(0, 120);
  m_pList->setColumnWidth(1, 100);
  m_pList->setColumnWidth(2, 100);
  m_pList->setMinimumWidth(340);
  // Header sections do not report clicks until this is set, and sorting depends on sectionClicked.
  m_pList->header()->setSectionsClickable(true);
  top->addWidget(m_pList);
  auto* side = new QVBoxLayout;
  m_pReboot = new QPushButton("Reboot", this);
  m_pAbort = new QPushButton("Abort", this);
  m_pTransfer = new QPushButton("(&T)Transfer", this);
  auto* cancel = new QPushButton("Cancel", this);
  side->addWidget(m_pReboot);
  side->addWidget(m_pAbort);
  side->addWidget(m_pTransfer);
  side->addStretch();
  side->addWidget(cancel);
  top->addLayout(side);
  connect(m_pList->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
  connect(m_pReboot, &QPushButton::clicked, this, [this] { OnReboot(); });
  connect(m_pAbort, &QPushButton::clicked, this, [this] { OnAbort(); });
  connect(m_pTransfer, &QPushButton::clicked, this, [this] { OnTransfer(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
  RefreshServers();
}

void CSystemDlg::RefreshServers() {
  std::vector<ServerRow> rows = m_Server.ServerRows();
  // Painting is held back until all rows are rewritten, so no half-updated list is drawn.
  m_pList->setUpdatesEnabled(false);
  // Overwrite in place so the selection survives a refresh.
  while (m_pList->topLevelItemCount() > static_cast<int>(rows.size()))
    delete m_pList->takeTopLevelItem(m_pList->topLevelItemCount() - 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = m_pList->topLevelItem(static_cast<int>(i));
    // No item exists past the current end, so a row is created only when the list has grown. Going
    // from 3 rows to 5, the first three are reused and two are added.
    if (!item) item = new QTreeWidgetItem(m_pList);
    item->setText(0, QString::fromStdString(platform::Cp949ToUtf8(rows[i].name)));
    item->setText(1, QString::fromStdString(rows[i].address));
    item->setText(2, QString::fromStdString(rows[i].status));
    item->setData(0, Qt::UserRole, rows[i].addressWord);
  }
  m_pList->setUpdatesEnabled(true);
}

void CSystemDlg::OnColumnClick(int column) {
  // The Status column does not sort.
  if (column != 0 && column != 1) return;
  // The sorting is done in the server object and the rows are then read back; sorting the tree
  // alone would be undone by the next refresh.
  m_Server.SortServers(column);
  RefreshServers();
}

// Walks the rows by index because selectedItems() promises no order.
std::vector<uint32_t> CSystemDlg::SelectedWords() const {
  std::vector<uint32_t> out;
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_pList->topLevelItem(i);
    if (item->isSelected()) out.push_back(item->data(0, Qt::UserRole).toUInt());
  }
  return out;
}

void CSystemDlg::OnReboot() { console::RunReboot(m_Server, SelectedWords(), Prompt()); }

void CSystemDlg::OnAbort() { console::RunAbort(m_Server, SelectedWords(), Prompt()); }

void CSystemDlg::OnTransfer() {
  std::vector<uint32_t> selected = SelectedWords();
  if (selected.empty()) {
    Prompt().MessageBox("Please select sel.", "Error", console::BUTTONS_OK);
    return;
  }
  // The dialog edits m_FileList itself, so changes to the list last even if it is cancelled.
  CSetFileDlg dlg(this, m_FileList, m_nExecute, m_nOverright);
  if (dlg.exec() != QDialog::Accepted) return;
  // Kept only after OK, to preset the ticks the next time. Repeat is not kept and starts ticked
  // each time.
  m_nExecute = dlg.m_nExecute;
  m_nOverright = dlg.m_nOverright;
  // Rows are read again: servers may have come or gone while the dialog was open.
  console::QueueTransferJobs(m_Server, SelectedWords(), m_FileList, m_nExecute, m_nOverright, dlg.m_nRepeat, Prompt());
}

}  // namespace pellory::window
