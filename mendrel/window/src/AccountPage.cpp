/*
 * Builds the operator's account page and ties its widgets to two logic objects, m_logic for the
 * account half and m_block for blocking. Most clicks follow one path: widget contents are copied
 * into the logic's fields, a handler runs on those fields, and the fields are written back to the
 * widgets. The shared flag m_showing is up during the write-back, so signals caused by the program
 * itself do not start handlers again. A one-second timer refreshes the block start text, and jumps
 * from elsewhere and dropped files enter through their own methods but reuse the same read and
 * show steps.
 */
#include "AccountPage.h"

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include "CommentDialog.h"
#include "GuildInput.h"
#include "InventoryPageWidget.h"
#include "MakeAccountDialog.h"
#include "PageControls.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"

namespace mendrel::window {

namespace {

using pagectl::Q;
using pagectl::S;

// The factory is handed over by the constant below, which is constructed during static
// initialisation, so nothing in this file calls it directly.
CToolPage* MakeAccountPage(QWidget* parent) { return new CAccountPage(parent); }
const PageRegistration kRegistration(PageKind::Account, MakeAccountPage);

using pagectl::Button;
using pagectl::Label;

// Returned without a parent: the layout it is added to gives it one, and that parent then deletes
// it.
QLineEdit* ReadOnly() {
  auto* e = new QLineEdit;
  e->setReadOnly(true);
  return e;
}

// The block file and the wire carry 32-bit seconds: the picker offers no
// other end.
const QDateTime kFirstEnd = QDateTime::fromSecsSinceEpoch(0);
// The ll suffix keeps the literal 64 bits wide; 4294967295 seconds is 2106-02-07 06:28:15 UTC.
const QDateTime kLastEnd = QDateTime::fromSecsSinceEpoch(0xFFFFFFFFll);

}  // namespace

// The limit counts CP949 bytes, not characters: a Hangul syllable takes two bytes and an ASCII
// letter one, so a Korean name reaches kAccountNameMax in half as many characters. Invalid, rather
// than Intermediate, makes the line edit refuse the keystroke that would pass the limit.
QValidator::State CAccountNameValidator::validate(QString& input, int&) const {
  return platform::Utf8ToCp949(input.toStdString()).size() <= kAccountNameMax ? Acceptable : Invalid;
}

// The order of the stages matters. Widgets exist before the layouts that adopt them, the logic's
// callbacks are set before Init so that a call made from there finds them, the combo boxes are
// filled before their signals are connected, and the first ShowValues and ShowBlock come last,
// when every widget and both logics are ready.
CAccountPage::CAccountPage(QWidget* parent) : CToolPage(parent) {
  setObjectName("AccountPage");
  setAccessibleName("Account");

  // ---- the account half
  server = new QComboBox;
  account = new QLineEdit;
  account->setValidator(new CAccountNameValidator(account));
  getList = Button("Search");
  backup = new QRadioButton("Backup");
  backup->setAccessibleName("Backup");
  direct = new QRadioButton("Direct");
  direct->setAccessibleName("Direct");
  dataList = new QComboBox;
  characters = new QTreeWidget;
  characters->setHeaderLabels({"Name", "Class", "Level"});
  characters->setRootIsDecorated(false);
  characters->setUniformRowHeights(true);
  characters->setAllColumnsShowFocus(true);
  characters->setSelectionBehavior(QAbstractItemView::SelectRows);
  characters->setAccessibleName("Characters");
  characters->setColumnWidth(0, 100);
  characters->setColumnWidth(1, 70);
  characters->setColumnWidth(2, 50);
  characters->setMinimumHeight(110);
  insert = Button("Insert");
  remove = Button("Delete");
  refresh = Button("Refresh");
  saveAcc = Button("Save Acc");
  gold = new QLineEdit;
  phone = ReadOnly();
  email = ReadOnly();
  endDate = ReadOnly();
  connected = new QPlainTextEdit;
  connected->setReadOnly(true);
  connected->setTabChangesFocus(true);
  connected->setMaximumHeight(64);
  releaseInfo = ReadOnly();
  release = Button("Release");
  // No label is placed beside this field, so the name is set by hand for screen readers.
  releaseInfo->setAccessibleName("Release state");
  move = Button("Move");
  saveFile = Button("Save File");
  loadFile = Button("Load File");
  common = Button("Common");
  makeAccount = Button("Make a new account");

  auto* accountBox = new QGroupBox("Account");
  auto* ag = new QGridLayout(accountBox);
  ag->addWidget(Label("&Server", server), 0, 0);
  ag->addWidget(server, 0, 1, 1, 3);
  ag->addWidget(Label("A&ccount", account), 1, 0);
  ag->addWidget(account, 1, 1, 1, 2);
  ag->addWidget(getList, 1, 3);
  ag->addWidget(backup, 2, 1);
  ag->addWidget(direct, 2, 2);
  // Kept in a member, unlike the other labels, because ShowValues hands it to ShowSource together
  // with the combo box when the source mode is shown.
  dataListLabel = Label("Data List", dataList);
  ag->addWidget(dataListLabel, 3, 0);
  ag->addWidget(dataList, 3, 1, 1, 3);
  ag->addWidget(characters, 4, 0, 1, 4);
  auto* slotButtons = new QHBoxLayout;
  slotButtons->addWidget(insert);
  slotButtons->addWidget(remove);
  slotButtons->addWidget(refresh);
  slotButtons->addWidget(saveAcc);
  ag->addLayout(slotButtons, 5, 0, 1, 4);
  ag->addWidget(Label("&Gold", gold), 6, 0);
  ag->addWidget(gold, 6, 1, 1, 3);
  ag->addWidget(Label("Phone", phone), 7, 0);
  ag->addWidget(phone, 7, 1, 1, 3);
  ag->addWidget(Label("Email", email), 8, 0);
  ag->addWidget(email, 8, 1, 1, 3);
  ag->addWidget(Label("End date", endDate), 9, 0);
  ag->addWidget(endDate, 9, 1, 1, 3);
  ag->addWidget(Label("Connected", connected), 10, 0);
  ag->addWidget(connected, 10, 1, 1, 3);
  ag->addWidget(releaseInfo, 11, 1, 1, 2);
  ag->addWidget(release, 11, 3);
  auto* fileButtons = new QHBoxLayout;
  fileButtons->addWidget(move);
  fileButtons->addWidget(saveFile);
  fileButtons->addWidget(loadFile);
  fileButtons->addWidget(common);
  ag->addLayout(fileButtons, 12, 0, 1, 4);
  ag->addWidget(makeAccount, 13, 0, 1, 4);

  // ---- Blocking and All Block
  blockAccount = new QLineEdit;
  blockAccount->setValidator(new CAccountNameValidator(blockAccount));
  loadBlock = Button("(&L)Load Block");
  blockClass = new QComboBox;
  startTime = ReadOnly();
  endTime = new QDateTimeEdit;
  endTime->setDisplayFormat("yyyy-MM-dd HH:mm");
  endTime->setCalendarPopup(true);
  endTime->setDateTimeRange(kFirstEnd, kLastEnd);
  day = ReadOnly();
  hour = ReadOnly();
  saveBlock = Button("(&S)Save Block");
  loadUser = Button("(&U)Load user");
  allBlock = Button("(&A)All Block");

  auto* blockBox = new QGroupBox("Blocking");
  auto* bg = new QGridLayout(blockBox);
  bg->addWidget(Label("Account", blockAccount), 0, 0);
  bg->addWidget(blockAccount, 0, 1);
  bg->addWidget(loadBlock, 0, 2);
  bg->addWidget(Label("Block Class", blockClass), 1, 0);
  bg->addWidget(blockClass, 1, 1, 1, 2);
  bg->addWidget(Label("Start Time", startTime), 2, 0);
  bg->addWidget(startTime, 2, 1, 1, 2);
  bg->addWidget(Label("End Time", endTime), 3, 0);
  bg->addWidget(endTime, 3, 1, 1, 2);
  auto* remaining = new QGroupBox("Remaining time");
  auto* rg = new QGridLayout(remaining);
  rg->addWidget(Label("Day", day), 0, 0);
  rg->addWidget(day, 0, 1);
  rg->addWidget(Label("Hour", hour), 0, 2);
  rg->addWidget(hour, 0, 3);
  bg->addWidget(remaining, 4, 0, 1, 3);
  bg->addWidget(saveBlock, 5, 1, 1, 2);
  bg->setColumnStretch(1, 1);
  auto* allBox = new QGroupBox("All Block");
  auto* allLayout = new QHBoxLayout(allBox);
  allLayout->addWidget(loadUser);
  allLayout->addWidget(allBlock);

  auto* right = new QVBoxLayout;
  right->addWidget(blockBox);
  right->addWidget(allBox);
  right->addStretch(1);
  auto* top = new QHBoxLayout(this);
  top->addWidget(accountBox, 3);
  top->addLayout(right, 2);

  // Each setTabOrder call puts the second widget right after the first, so the chain has to be
  // linked from front to back. A new control needs its place in this list as well as in a layout.
  QWidget* order[] = {server,  account,     getList,      backup,    direct,     dataList,  characters,
                      insert,  remove,      refresh,      saveAcc,   gold,       phone,     email,
                      endDate, connected,   releaseInfo,  release,   move,       saveFile,  loadFile,
                      common,  makeAccount, blockAccount, loadBlock, blockClass, startTime, endTime,
                      day,     hour,        saveBlock,    loadUser,  allBlock};
  for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) setTabOrder(order[i - 1], order[i]);

  // The tool's own input dialog: an empty name is told in its status line.
  askText = [this](const std::string& prompt, std::string& text) { return AskGuildInput(this, prompt, text); };
  askComment = [this](std::string& memo) { return CDlgComment::Ask(this, memo); };
  // Goes through the page's own askText at the time of the call instead of copying it, so
  // replacing that member later also redirects the prompts of the logic. The two askComment hooks
  // work the same way.
  m_logic.askText = [this](const std::string& prompt, std::string& text) { return askText(prompt, text); };
  m_logic.enableControl = [this](int control, bool on) { Enable(control, on); };
  m_block.askComment = [this](std::string& memo) { return askComment(memo); };

  // Has to precede Init here: it gives m_logic its inventory, which would otherwise still be
  // absent while Init runs.
  BuildCommon();
  m_logic.Init();
  for (const auto& s : m_logic.servers) server->addItem(Q(s));
  m_block.Init();
  // Adding the first entry moves the current index from -1 to 0. The change handler is connected
  // further down, so this does not run OnBlockClassChange.
  for (const auto& c : m_block.classes) blockClass->addItem(Q(c.desc));

  // Switching source makes both radio buttons emit toggled, one with on false. Testing on leaves a
  // single handler call per click, and m_showing filters out the toggles that ShowValues causes.
  connect(backup, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !m_showing) Run(&pages::CAccountPageLogic::OnBackupMode);
  });
  connect(direct, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !m_showing) Run(&pages::CAccountPageLogic::OnDirectMode);
  });
  connect(getList, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnGetList); });
  // Unlike currentIndexChanged, activated is sent only for a choice by the user, so refilling the
  // list in ShowValues needs no m_showing test here. Picking the same entry again also sends it.
  connect(dataList, &QComboBox::activated, this, [this](int) { Run(&pages::CAccountPageLogic::OnSelectBackupEntry); });
  connect(insert, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnInsertCharacter); });
  connect(remove, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnDeleteCharacter); });
  connect(refresh, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnRefreshCharacter); });
  connect(saveAcc, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnSaveAccount); });
  connect(saveFile, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnSaveFile); });
  connect(loadFile, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnLoadFile); });
  connect(release, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnRelease); });
  connect(move, &QPushButton::clicked, this, [this] { Run(&pages::CAccountPageLogic::OnMoveToCharacter); });
  connect(characters, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int) { Run(&pages::CAccountPageLogic::OnMoveToCharacter); });
  connect(common, &QPushButton::clicked, this, [this] { ShowCommon(); });
  connect(makeAccount, &QPushButton::clicked, this, [this] {
    CDlgAccountMake dlg(this);
    dlg.exec();
  });

  connect(loadBlock, &QPushButton::clicked, this, [this] { RunBlock(&pages::CBlockAreaLogic::OnLoadBlock); });
  connect(saveBlock, &QPushButton::clicked, this, [this] { RunBlock(&pages::CBlockAreaLogic::OnSaveBlock); });
  connect(loadUser, &QPushButton::clicked, this, [this] { RunBlock(&pages::CBlockAreaLogic::OnLoadUserList); });
  connect(allBlock, &QPushButton::clicked, this, [this] { RunBlock(&pages::CBlockAreaLogic::OnAllBlock); });
  // currentIndexChanged and dateTimeChanged also fire when ShowBlock sets the widgets. Without the
  // m_showing tests a handler would be started again from inside its own write-back.
  connect(blockClass, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!m_showing) RunBlock(&pages::CBlockAreaLogic::OnBlockClassChange);
  });
  connect(endTime, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) {
    if (!m_showing) RunBlock(&pages::CBlockAreaLogic::OnBlockTimeChange);
  });
  // Only the start text is rewritten on a tick. A full ShowBlock without a ReadBlock before it
  // would replace a half-typed account or end time with the older values in the fields.
  connect(&m_timer, &QTimer::timeout, this, [this] {
    m_block.OnTimer();
    m_showing = true;
    startTime->setText(Q(m_block.StartText()));
    m_showing = false;
  });
  m_timer.start(1000);

  setAcceptDrops(true);
  ShowValues();
  ShowBlock();
}

CAccountPage::~CAccountPage() {
  m_timer.stop();
  // The stash leaves with the page: the item buffer must not keep it, and
  // the inventory window (a child, deleted after this) must not show it.
  m_logic.Destroy();
}

// Called by the logic with a control id; ids without a case are ignored. Save Acc needs both the
// request and saveEnabled, so asking for it while saveEnabled is false leaves it grey. ShowValues
// later sets that button from saveEnabled alone, so a lasting change has to be made in the flag.
void CAccountPage::Enable(int control, bool on) {
  switch (control) {
    case pages::IDC_ACCOUNT_GET_LIST: getList->setEnabled(on); break;
    case pages::IDC_ACCOUNT_INSERT: insert->setEnabled(on); break;
    case pages::IDC_ACCOUNT_REFRESH: refresh->setEnabled(on); break;
    case pages::IDC_ACCOUNT_SAVE: saveAcc->setEnabled(on && m_logic.saveEnabled); break;
    case pages::IDC_ACCOUNT_RELEASE: release->setEnabled(on); break;
    default: break;
  }
}

// Handlers see the widgets only through m_logic.fields. Calling one without ReadControls would
// make it work on old input, and the ShowValues after it would then wipe what the user had typed.
void CAccountPage::Run(void (pages::CAccountPageLogic::*handler)()) {
  ReadControls();
  (m_logic.*handler)();
  ShowValues();
}

// The same round trip for the blocking half; it touches neither the account fields nor their
// widgets.
void CAccountPage::RunBlock(void (pages::CBlockAreaLogic::*handler)()) {
  ReadBlock();
  (m_block.*handler)();
  ShowBlock();
}

void CAccountPage::ReadControls() {
  pages::AccountPageFields& f = m_logic.fields;
  f.server = server->currentIndex();
  f.account = S(account->text());
  f.gold = S(gold->text());
  f.backupEntry = dataList->currentIndex();
  QList<QTreeWidgetItem*> selected = characters->selectedItems();
  // The order of selectedItems is not relied on, so the smallest row wins: rows 4 then 2 give 2.
  // With nothing selected the result stays -1.
  int first = -1;
  for (QTreeWidgetItem* item : selected) {
    int row = characters->indexOfTopLevelItem(item);
    if (first < 0 || row < first) first = row;
  }
  f.selectedRow = first;
  // The current item is separate from the selection: it is the row ShowValues marks again after
  // rebuilding the list.
  QTreeWidgetItem* marked = characters->currentItem();
  f.markedRow = marked ? characters->indexOfTopLevelItem(marked) : -1;
}

// m_showing is a plain flag, not a counter, and is cleared on the last line. An early return added
// in between would leave it set and silence the guarded handlers.
void CAccountPage::ShowValues() {
  m_showing = true;
  const pages::AccountPageFields& f = m_logic.fields;
  // An index outside the list leaves the combo box as it is; the next ReadControls then replaces
  // the field with the index really shown.
  if (f.server >= 0 && f.server < server->count()) server->setCurrentIndex(f.server);
  account->setText(Q(f.account));
  pagectl::ShowSource(m_logic.backupMode, backup, direct, dataListLabel, dataList);
  pagectl::SetCaption(getList, m_logic.FindCaption());
  pagectl::Fill(dataList, m_logic.dataList, f.backupEntry);
  saveAcc->setEnabled(m_logic.saveEnabled);
  gold->setText(Q(f.gold));
  connected->setPlainText(Q(f.connected));

  int marked = f.markedRow;
  characters->setUpdatesEnabled(false);
  // Deletes the old items, so no item pointer may be kept across a ShowValues. Tree row i is built
  // from m_logic.rows[i], which is why the fields carry row numbers.
  characters->clear();
  for (const auto& r : m_logic.rows)
    characters->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(r.name), Q(r.className), Q(r.level)}));
  // The list may have shrunk: a mark of 2 with only two rows left fails the test, and no row is
  // current. Otherwise making the item current also selects it in the tree's default mode, so the
  // next handler finds the same row.
  if (marked >= 0 && marked < characters->topLevelItemCount())
    characters->setCurrentItem(characters->topLevelItem(marked));
  characters->setUpdatesEnabled(true);
  m_showing = false;
}

void CAccountPage::ReadBlock() {
  pages::BlockFields& f = m_block.fields;
  f.account = S(blockAccount->text());
  f.blockClass = blockClass->currentIndex();
  // Read even while the picker is disabled, so the field keeps the value last shown.
  f.endTime = endTime->dateTime().toSecsSinceEpoch();
}

void CAccountPage::ShowBlock() {
  m_showing = true;
  const pages::BlockFields& f = m_block.fields;
  blockAccount->setText(Q(f.account));
  if (f.blockClass >= 0 && f.blockClass < blockClass->count()) blockClass->setCurrentIndex(f.blockClass);
  startTime->setText(Q(m_block.StartText()));
  endTime->setDateTime(QDateTime::fromSecsSinceEpoch(f.endTime));
  endTime->setEnabled(m_block.endEnabled);
  day->setText(QString::number(m_block.dayCount));
  hour->setText(QString::number(m_block.hours));
  m_showing = false;
}

void CAccountPage::BuildCommon() {
  // A window of its own that lives as long as the page; the page's logic
  // points it at the stash and registers the stash with the item buffer.
  pages::CToolState& state = pages::ToolState();
  auto* inven = new CPageInvenData(this, state.Tables(), &state.ColorStrings(), state.Prompt());
  // Without this flag a widget with a parent would be drawn inside the page. The parent still owns
  // the window and deletes it.
  inven->setWindowFlag(Qt::Window);
  inven->setObjectName("CommonInventory");
  inven->SetLevel(state.Level());
  inven->resize(560, 360);
  inven->hide();
  // The logic gets a pointer into the window, not ownership. The destructor calls m_logic.Destroy
  // while the child window still exists, so the pointer is good there.
  m_logic.UseInventory(&inven->Logic());
  m_common = inven;
}

// Items are refreshed before the window appears. Raising and activating matter when it is already
// open behind others, where show alone changes nothing.
void CAccountPage::ShowCommon() {
  if (!m_common) return;
  if (m_logic.Inventory()) m_logic.Inventory()->ShowItems();
  m_common->show();
  m_common->raise();
  m_common->activateWindow();
}

// The name arrives as a CP949 field and is converted to the UTF-8 the page's fields hold. Field
// and widget are both set because the deferred Run starts with ReadControls, which overwrites the
// fields from the widgets; a name put only in the field would be lost. A server index outside the
// list likewise gives way to the one the combo box shows.
void CAccountPage::OnJump(const PAGE_JUMP& jump) {
  m_logic.fields.account = platform::Cp949ToUtf8(platform::FieldText(jump.name, sizeof jump.name));
  m_logic.fields.server = jump.server;
  account->setText(Q(m_logic.fields.account));
  if (jump.server >= 0 && jump.server < server->count()) server->setCurrentIndex(jump.server);
  // "Direct", then the search, as for clicks, once the jump itself is over.
  QTimer::singleShot(0, this, [this] {
    // The handler is called directly instead of checking the radio button. ShowValues then moves
    // the button under m_showing, so the mode handler runs once, and the search after it already
    // works in direct mode.
    Run(&pages::CAccountPageLogic::OnDirectMode);
    Run(&pages::CAccountPageLogic::OnGetList);
  });
}

// A drop is delivered only if the drag was accepted here. Any URL passes this test, web links too;
// dropEvent sorts out the local files, so DropFiles can receive an empty list.
void CAccountPage::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CAccountPage::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
  event->acceptProposedAction();
  DropFiles(paths);
}

// The read, handle and show steps are written out because Run takes only handlers without
// arguments. Override cursors form a stack, so each set needs exactly one restore on every way
// out.
void CAccountPage::DropFiles(const std::vector<std::string>& paths) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ReadControls();
  m_logic.OnDropFiles(paths);
  ShowValues();
  QApplication::restoreOverrideCursor();
}

}  // namespace mendrel::window
