/*
 * Draws two views of the server's state by pulling it from the server object: the session table
 * when RefreshOperators is called, and the log text on a one-second timer. Account, name and log
 * text arrive as CP949 and are converted for Qt.
 */
#include "PelloryView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pellory/ServerSelect.h"
#include "platform/Text.h"

namespace pellory::window {

CPelloryView::CPelloryView(QWidget* parent, CServerSelect& server) : QWidget(parent), m_Server(server) {
  auto* v = new QVBoxLayout(this);
  m_pOperators = new QTreeWidget(this);
  m_pOperators->setRootIsDecorated(false);
  m_pOperators->setHeaderLabels({"Num", "Account", "Username", "Level", "IP Address"});
  int widths[] = {50, 100, 100, 100, 140};
  int total = 0;
  for (int i = 0; i < 5; ++i) m_pOperators->setColumnWidth(i, widths[i]), total += widths[i];
  // The columns add up to 490, so the list is at least 514 pixels wide.
  m_pOperators->setMinimumSize(total + 24, 180);
  v->addWidget(m_pOperators);
  auto* group = new QGroupBox("Ouput Viewer", this);
  auto* gv = new QVBoxLayout(group);
  m_pLog = new QPlainTextEdit(group);
  m_pLog->setReadOnly(true);
  m_pLog->setMinimumHeight(220);
  gv->addWidget(m_pLog);
  v->addWidget(group);
  m_pLockView = new QCheckBox("Lock View", this);
  v->addWidget(m_pLockView);
  // The tick is the lock however it changes: a click, a key, a screen reader.
  connect(m_pLockView, &QCheckBox::toggled, this, [this] { OnLockView(); });
  m_pTimer = new QTimer(this);
  m_pTimer->setInterval(1000);
  connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  m_pTimer->start();
}

void CPelloryView::RefreshOperators() {
  m_pOperators->clear();
  for (const SessionRow& s : m_Server.Sessions()) {
    auto* item = new QTreeWidgetItem(m_pOperators);
    item->setText(0, QString::number(s.number));
    item->setText(1, QString::fromStdString(platform::Cp949ToUtf8(s.account)));
    item->setText(2, QString::fromStdString(platform::Cp949ToUtf8(s.name)));
    item->setText(3, QString::fromStdString(s.levelName));
    item->setText(4, QString::fromStdString(s.address));
  }
}

void CPelloryView::OnTimer() {
  if (m_bViewLock) return;
  std::string log = platform::Cp949ToUtf8(m_Server.GetLog());
  std::string text;
  text.reserve(log.size());
  // Carriage returns are dropped because toPlainText gives back line feeds alone; with them kept,
  // the comparison below would find a difference on every tick.
  for (char c : log)
    if (c != '\r') text += c;
  // Without this a closing line feed would show as an empty last line.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  QString q = QString::fromStdString(text);
  // Setting the text resets the cursor and scroll position, so unchanged text is left alone.
  if (m_pLog->toPlainText() != q) m_pLog->setPlainText(q);
}

// The lock only makes OnTimer skip its work; after unlocking, the next tick brings the view up to
// date.
void CPelloryView::OnLockView() { m_bViewLock = m_pLockView->isChecked() ? 1 : 0; }

}  // namespace pellory::window
