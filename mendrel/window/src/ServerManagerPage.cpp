/*
 * Lets the operator queue timed works for chosen game servers, control their run and follow the
 * output. Button handlers are wrapped alike: ReadControls copies the widgets into m_logic, the
 * logic acts, and ShowValues brings the results back. Between clicks two timers drive the logic on
 * the same thread: Step lets it advance the works, and Pump serves its sockets. The servers and
 * works lists are addressed by row number, so their rows must stay in the logic's order.
 */
#include "ServerManagerPage.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "PageControls.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::window {

namespace {

using pagectl::Q;

CToolPage* MakeServerManagerPage(QWidget* parent) { return new CServerManagerPage(parent); }
const PageRegistration kRegistration(PageKind::ServerManager, MakeServerManagerPage);

QPushButton* Button(const QString& text) { return pagectl::NoDefaultButton(text); }

using pagectl::Label;

QTreeWidget* List(const QStringList& columns, const QList<int>& widths, const QString& name) {
  auto* t = new QTreeWidget;
  t->setHeaderLabels(columns);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setAllColumnsShowFocus(true);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::ExtendedSelection);
  t->setAccessibleName(name);
  for (int i = 0; i < widths.size(); ++i) t->setColumnWidth(i, widths[i]);
  return t;
}

}  // namespace

// Copies the entries out of the tool's list, skipping null ones, so the page keeps its own
// snapshot and later changes to that list do not show in it.
std::vector<SERVERLIST> ToolServerEntries() {
  std::vector<SERVERLIST> out;
  CLinkedList& list = pages::ToolState().DataList().m_ServerList;
  for (int i = 0; i < list.GetCurrentCount(); ++i)
    if (auto* e = static_cast<SERVERLIST*>(list.GetAt(i))) out.push_back(*e);
  return out;
}

// The servers are fixed at construction, but the level goes in as a function, so it is looked up
// whenever the logic calls it.
CServerManagerPage::CServerManagerPage(QWidget* parent)
    : CServerManagerPage(parent, ToolServerEntries(), [] { return static_cast<int>(pages::ToolState().Level()); }) {}

// Takes servers and level from the caller instead of the tool's state. Build reads m_logic, so it
// can run only once the logic is constructed.
CServerManagerPage::CServerManagerPage(QWidget* parent, std::vector<SERVERLIST> entries, std::function<int()> level)
    : CToolPage(parent), m_logic(m_prompt, std::move(entries), std::move(level)) {
  Build();
}

void CServerManagerPage::Build() {
  setObjectName("ServerManagerPage");
  setAccessibleName("Game Server Manager");

  servers = List({"Name", "IP Address"}, {90, 110}, "Servers");
  workType = new QComboBox;
  date = new QDateTimeEdit;
  date->setDisplayFormat("yyyy-MM-dd");
  date->setCalendarPopup(true);
  // A full date and time like the date picker, showing only the clock part; that is what lets both
  // hold the same moment.
  time = new QDateTimeEdit;
  time->setDisplayFormat("HH:mm:ss");
  data = new QLineEdit;
  // Starts disabled because no work type is chosen yet; the handler of workType enables it for
  // types that need data.
  data->setEnabled(false);
  insert = Button("Insert");
  remove = Button("Delete");
  resetTime = Button("Reset Time");
  execute = Button("Excute");
  start = Button("Start");
  pause = Button("Pause");
  stop = Button("Stop");
  works = List({"Work", "Time", "Data"}, {100, 130, 100}, "Works");
  output = new QPlainTextEdit;
  output->setReadOnly(true);
  output->setAccessibleName("Output");
  account = new QLineEdit;
  account->setMaxLength(15);
  password = new QLineEdit;
  password->setMaxLength(15);
  password->setEchoMode(QLineEdit::Password);
  remoteDebug = Button("Remote Debug");

  auto* left = new QVBoxLayout;
  auto* serverLabel = Label("Game Servers", servers);
  left->addWidget(serverLabel);
  left->addWidget(servers, 1);
  auto* login = new QGridLayout;
  login->addWidget(Label("Account", account), 0, 0);
  login->addWidget(account, 0, 1);
  login->addWidget(Label("Password", password), 1, 0);
  login->addWidget(password, 1, 1);
  left->addLayout(login);
  left->addWidget(remoteDebug);

  auto* workBox = new QGroupBox("Work");
  auto* wg = new QGridLayout(workBox);
  wg->addWidget(Label("Work Type", workType), 0, 0);
  wg->addWidget(workType, 0, 1, 1, 3);
  wg->addWidget(Label("Date", date), 1, 0);
  wg->addWidget(date, 1, 1);
  wg->addWidget(Label("Time", time), 1, 2);
  wg->addWidget(time, 1, 3);
  wg->addWidget(Label("Data", data), 2, 0);
  wg->addWidget(data, 2, 1, 1, 3);
  auto* wb = new QHBoxLayout;
  for (QPushButton* b : {insert, remove, resetTime, execute}) wb->addWidget(b);
  wg->addLayout(wb, 3, 0, 1, 4);
  auto* sb = new QHBoxLayout;
  for (QPushButton* b : {start, pause, stop}) sb->addWidget(b);
  sb->addStretch();
  wg->addLayout(sb, 4, 0, 1, 4);

  auto* right = new QVBoxLayout;
  right->addWidget(workBox);
  right->addWidget(works, 1);
  right->addWidget(output, 2);

  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addLayout(right, 3);

  QWidget* order[] = {servers, workType, date, time,  data,   insert,  remove,   resetTime,  execute,
                      start,   pause,    stop, works, output, account, password, remoteDebug};
  for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) setTabOrder(order[i - 1], order[i]);

  // Start-up: the work types of the level, the "@" servers, both pickers now.
  for (const pages::WORKTYPE* t : m_logic.WorkTypes()) workType->addItem(t->name);
  // A combo selects its first entry when it is filled, so the choice is taken back here. The
  // signal is connected further down, so OnWorkTypeChanged does not run for either change.
  workType->setCurrentIndex(-1);
  for (const auto& s : m_logic.Servers()) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, Q(s.name));
    item->setText(1, Q(s.address));
    servers->addTopLevelItem(item);
  }
  // One reading of the clock serves both pickers; two readings could differ and leave them apart
  // from the start.
  QDateTime now = QDateTime::currentDateTime();
  date->setDateTime(now);
  time->setDateTime(now);
  remoteDebug->setVisible(m_logic.RemoteDebugVisible());

  // Either picker sets the other: one due time.
  connect(date, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
    // The comparison ends the echo: a new date sets the time picker, whose own signal then finds
    // the date equal and stops.
    if (!m_syncing && time->dateTime() != v) time->setDateTime(v);
  });
  connect(time, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
    if (!m_syncing && date->dateTime() != v) date->setDateTime(v);
  });
  connect(workType, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (m_syncing) return;
    ReadControls();
    // The result says whether the type takes data. If so, the logic's text is shown and selected
    // whole, so that typing replaces it; if not, the field keeps its text but is disabled.
    bool needs = m_logic.OnWorkTypeChanged(index);
    data->setEnabled(needs);
    if (needs) {
      data->setText(Q(m_logic.data));
      data->setFocus();
      data->selectAll();
    }
  });
  connect(insert, &QPushButton::clicked, this, [this] { Run(&pages::CServerManagerPageLogic::OnInsertWork); });
  connect(execute, &QPushButton::clicked, this, [this] { Run(&pages::CServerManagerPageLogic::OnExecute); });
  connect(resetTime, &QPushButton::clicked, this, [this] { Run(&pages::CServerManagerPageLogic::OnResetTime); });
  connect(start, &QPushButton::clicked, this, [this] { Run(&pages::CServerManagerPageLogic::OnStart); });
  connect(pause, &QPushButton::clicked, this, [this] { Run(&pages::CServerManagerPageLogic::OnPause); });
  connect(stop, &QPushButton::clicked, this, [this] { Run(&pages::CServerManagerPageLogic::OnStop); });
  // Does not use Run because OnDelete takes row numbers. They fit the logic's works because
  // ShowWorks adds one row for each work in order.
  connect(remove, &QPushButton::clicked, this, [this] {
    ReadControls();
    std::vector<int> rows;
    for (int i = 0; i < works->topLevelItemCount(); ++i)
      if (works->topLevelItem(i)->isSelected()) rows.push_back(i);
    m_logic.OnDelete(rows);
    ShowValues();
  });
  connect(remoteDebug, &QPushButton::clicked, this, [this] {
    ReadControls();
    // The current row names the server, not the selection, which may hold several; -1 stands for
    // no current row.
    QTreeWidgetItem* mark = servers->currentItem();
    m_logic.OnRemoteDebug(mark ? servers->indexOfTopLevelItem(mark) : -1);
    ShowValues();
  });

  connect(&m_stepTimer, &QTimer::timeout, this, [this] { Step(); });
  connect(&m_pumpTimer, &QTimer::timeout, this, [this] { Pump(); });
  // Started last, when the widgets exist and the signals are wired; ticks arrive from the event
  // loop and so not during Build.
  m_stepTimer.start(kStepMs);
  m_pumpTimer.start(kPumpMs);
}

void CServerManagerPage::ReadControls() {
  // Emptied first, or the selection would pile up with each call, and Step calls this on every
  // tick.
  m_logic.selectedServers.clear();
  for (int i = 0; i < servers->topLevelItemCount(); ++i)
    if (servers->topLevelItem(i)->isSelected()) m_logic.selectedServers.push_back(i);
  m_logic.workType = workType->currentIndex();
  m_logic.data = data->text().toStdString();
  m_logic.account = account->text().toStdString();
  m_logic.password = password->text().toStdString();
  // Whole seconds since the epoch. Either picker would do, since they hold the same moment.
  m_logic.due = date->dateTime().toSecsSinceEpoch();
}

// Rebuilds the list from the logic, with done works greyed and the one at the cursor in bold; a
// cursor outside the rows marks none. The selection is kept by row number, and numbers past the
// new end are dropped.
void CServerManagerPage::ShowWorks() {
  std::vector<pages::CServerManagerPageLogic::WorkRow> rows = m_logic.Works();
  std::vector<int> selected;
  for (int i = 0; i < works->topLevelItemCount(); ++i)
    if (works->topLevelItem(i)->isSelected()) selected.push_back(i);
  works->clear();
  int cursor = m_logic.CursorIndex();
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, Q(rows[i].work));
    item->setText(1, Q(rows[i].time));
    item->setText(2, Q(rows[i].data));
    if (rows[i].done) {
      for (int c = 0; c < 3; ++c) item->setForeground(c, palette().color(QPalette::Disabled, QPalette::Text));
    }
    if (static_cast<int>(i) == cursor) {
      QFont f = item->font(0);
      f.setBold(true);
      for (int c = 0; c < 3; ++c) item->setFont(c, f);
    }
    works->addTopLevelItem(item);
  }
  for (int i : selected)
    if (i < works->topLevelItemCount()) works->topLevelItem(i)->setSelected(true);
}

void CServerManagerPage::ShowValues() {
  m_syncing = true;
  // Set only when it differs, because setText moves the caret to the end and drops the selection
  // while the operator may be typing.
  if (data->text().toStdString() != m_logic.data) data->setText(Q(m_logic.data));
  m_syncing = false;
  ShowWorks();
  SyncOutputPane(output, m_logic.Output());
}

void CServerManagerPage::Run(void (pages::CServerManagerPageLogic::*handler)()) {
  ReadControls();
  (m_logic.*handler)();
  ShowValues();
}

void CServerManagerPage::Step() {
  // The logic gets the controls as they stand at this tick, so a changed server selection or login
  // reaches it without a button press.
  ReadControls();
  int cursor = m_logic.CursorIndex();
  int kind = m_logic.ImmediateWork().type.kind;
  size_t done = 0;
  // Counts the finished works before and after the tick: 2 before and 3 after means one ended and
  // the list must be redrawn. An unchanged list is left alone, so its items are not rebuilt on
  // every tick.
  for (const auto& w : m_logic.Works()) done += w.done;
  m_logic.OnTimer();
  size_t doneAfter = 0;
  for (const auto& w : m_logic.Works()) doneAfter += w.done;
  // The works list is shown again only when a work moved on.
  if (m_logic.CursorIndex() != cursor || doneAfter != done || m_logic.ImmediateWork().type.kind != kind) ShowWorks();
  SyncOutputPane(output, m_logic.Output());
}

// Does not read the controls, so the logic works with the values last copied. Only the output is
// refreshed here; changes to the works show at a later Step or command.
void CServerManagerPage::Pump() {
  m_logic.PumpSockets();
  SyncOutputPane(output, m_logic.Output());
}

}  // namespace mendrel::window
