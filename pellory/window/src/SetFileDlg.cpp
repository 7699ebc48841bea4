/*
 * Builds the list of transfer jobs from files picked or dropped, working directly on the caller's
 * vector. Both ways in meet in AddFiles, which asks for one destination folder for the whole
 * batch. Each row stores its index into the vector, so the rows must be rebuilt whenever the
 * vector changes.
 */
#include "SetFileDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ConsoleLogic.h"
#include "DestinationDlg.h"
#include "Prompt.h"
#include "platform/Text.h"

namespace pellory::window {

// The vector is held by reference and must outlive the dialog. Added and deleted jobs therefore
// stay in the caller's list even after Cancel, unlike the options, which are copied.
CSetFileDlg::CSetFileDlg(QWidget* parent, std::vector<TRANSFER_JOB>& files, int execute, int overright)
    : QDialog(parent), m_nExecute(execute), m_nOverright(overright), m_Files(files) {
  setWindowTitle("Set File");
  setAcceptDrops(true);
  auto* v = new QVBoxLayout(this);
  m_pList = new QTreeWidget(this);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pList->setHeaderLabels({"Source File", "Destination File"});
  m_pList->setColumnWidth(0, 250);
  m_pList->setColumnWidth(1, 250);
  m_pList->setMinimumWidth(520);
  v->addWidget(m_pList);
  auto* row = new QHBoxLayout;
  auto* insert = new QPushButton("Insert", this);
  auto* del = new QPushButton("Delete", this);
  m_pOverright = new QCheckBox("Overright", this);
  m_pExecute = new QCheckBox("Execute", this);
  m_pRepeat = new QCheckBox("Repeat", this);
  m_pCount = new QLabel(this);
  row->addWidget(insert);
  row->addWidget(del);
  row->addWidget(m_pOverright);
  row->addWidget(m_pExecute);
  row->addWidget(m_pRepeat);
  row->addStretch();
  row->addWidget(new QLabel("Total Count :", this));
  row->addWidget(m_pCount);
  v->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  v->addWidget(buttons);
  connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  m_pExecute->setChecked(execute);
  m_pOverright->setChecked(overright);
  m_pRepeat->setChecked(true);
  m_nCount = static_cast<uint32_t>(m_Files.size());
  m_pCount->setText(QString::number(m_nCount));
  RefreshList();
}

void CSetFileDlg::RefreshList() {
  m_pList->clear();
  for (size_t i = 0; i < m_Files.size(); ++i) {
    auto* item = new QTreeWidgetItem(m_pList);
    // The source path is used as UTF-8, just as AddFiles passed it on, while the destination is
    // converted from CP949.
    item->setText(
        0, QString::fromStdString(std::string(platform::FieldText(m_Files[i].source, sizeof m_Files[i].source))));
    item->setText(1, QString::fromStdString(platform::Cp949ToUtf8(
                         platform::FieldText(m_Files[i].destination, sizeof m_Files[i].destination))));
    // OnDelete reads this index back to find the job behind the row.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
  }
}

void CSetFileDlg::AddFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  CDestinationDlg dest(this);
  // Cancelling the folder question adds none of the files.
  if (dest.exec() != QDialog::Accepted) return;
  int refused = 0;
  for (const QString& p : paths) {
    TRANSFER_JOB job;
    // A job that cannot be built is counted and skipped, and the rest still go in. With three
    // paths of which one fails, two jobs are added and a single message appears.
    if (console::MakeTransferJob(p.toStdString(), dest.Folder(), job))
      m_Files.push_back(job);
    else
      ++refused;
  }
  if (refused) Prompt().MessageBox("Too long path name.", "Error", console::BUTTONS_OK);
  RefreshList();
}

void CSetFileDlg::OnInsert() {
  QStringList files = ChooseFiles(this);
  if (files.isEmpty()) return;
  AddFiles(files);
  // Only Insert refreshes the total, as the console always did.
  m_nCount = static_cast<uint32_t>(m_Files.size());
  m_pCount->setText(QString::number(m_nCount));
}

void CSetFileDlg::OnDelete() {
  std::vector<size_t> gone;
  for (QTreeWidgetItem* item : m_pList->selectedItems()) gone.push_back(item->data(0, Qt::UserRole).toULongLong());
  // Highest index first, because erasing an element shifts those after it. With rows 1 and 3
  // selected, 3 goes first and 1 still names the right job; the other way round, the old 3 would
  // have become 2.
  std::sort(gone.rbegin(), gone.rend());
  for (size_t i : gone)
    if (i < m_Files.size()) m_Files.erase(m_Files.begin() + static_cast<long>(i));
  RefreshList();
}

// The three option members take the ticks only here, so after Cancel they keep the values they had
// on opening.
void CSetFileDlg::accept() {
  m_nExecute = m_pExecute->isChecked() ? 1 : 0;
  m_nOverright = m_pOverright->isChecked() ? 1 : 0;
  m_nRepeat = m_pRepeat->isChecked() ? 1 : 0;
  QDialog::accept();
}

// Qt delivers a drop only if the drag was accepted on entry.
void CSetFileDlg::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CSetFileDlg::dropEvent(QDropEvent* e) {
  QStringList paths;
  // Links that are not local files are left out; if none remain, AddFiles returns without asking
  // for a folder.
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  e->acceptProposedAction();
  AddFiles(paths);
}

}  // namespace pellory::window
