/*
 * Lays out the guild page and connects it to m_logic, which works on the guild record from
 * pages::WorkingGuild(). Commands copy the widgets into m_logic.fields, call a handler, and for
 * the most part redraw everything from the logic, the member and notice lists included. List rows
 * are matched to the logic by position alone, so selected rows are collected before a redraw
 * clears them. m_showing marks a redraw in progress and keeps the radio buttons from taking it for
 * a command. A jump fills the name and server, then starts the find from the event loop.
 */
#include "GuildPage.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "GuildInput.h"
#include "PageControls.h"
#include "UnionDialog.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/RecordText.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace mendrel::window {

namespace {

using pagectl::Button;
using pagectl::Idle;
using pagectl::Label;

using pagectl::Q;
using pagectl::S;

CToolPage* MakeGuildPage(QWidget* parent) { return new CGuildPage(parent); }
// This static object registers the factory at program start; the page itself is made only when
// MakeGuildPage is called.
const PageRegistration kRegistration(PageKind::Guild, MakeGuildPage);

// Makes a flat table without a parent; the layout it is added to takes it over. The widths apply
// from column 0 on.
QTreeWidget* List(const QStringList& columns, const QList<int>& widths, const QString& accessibleName) {
  auto* t = new QTreeWidget;
  t->setHeaderLabels(columns);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setAllColumnsShowFocus(true);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setAccessibleName(accessibleName);
  for (int i = 0; i < widths.size(); ++i) t->setColumnWidth(i, widths[i]);
  return t;
}

}  // namespace

// The logic's hooks are set before Init, and the signals are connected after the server list is
// filled. ShowValues comes last and brings the widgets in line with what Init left.
CGuildPage::CGuildPage(QWidget* parent, const std::string& historyPath)
    : CToolPage(parent), m_logic(pages::WorkingGuild()) {
  setObjectName("GuildPage");
  setAccessibleName("Guild");

  server = new QComboBox;
  guildName = new QLineEdit;
  backup = new QRadioButton("(&B)Backup");
  backup->setAccessibleName("(B)Backup");
  direct = new QRadioButton("(&D)Direct");
  direct->setAccessibleName("(D)Direct");
  find = Button("Search");
  dataList = new QComboBox;
  save = Button("(&S)Save");
  saveFile = Button("Save File");
  loadFile = Button("Load File");
  newGuild = Button("New");
  name = new QLineEdit;
  // Name and creation time are for display: ShowValues writes them and ReadControls does not read
  // them back.
  name->setReadOnly(true);
  creationTime = new QLineEdit;
  creationTime->setReadOnly(true);
  gold = new QLineEdit;
  nonpayment = new QLineEdit;
  nonpaymentValue = new QLineEdit;
  nonpaymentValue->setAccessibleName("Nonpayment value");
  guildCode = new QLineEdit;
  unionCode = new QLineEdit;
  unionCode->setAccessibleName("Union code");
  unionButton = Button("Union");
  referenced = pagectl::ValueLabel("Whether the guild was found before");
  members = List({"Name", "Class", "Level", "Pos"}, {90, 60, 40, 40}, "Members");
  // Several rows may be selected at once, which is why the delete command gets a vector of rows.
  members->setSelectionMode(QAbstractItemView::ExtendedSelection);
  insertMember = Button("Insert");
  deleteMember = Button("Delete");
  notices = List({"Preview", "Writer"}, {150, 90}, "Notices");

  // Search.
  QGroupBox* search = pagectl::SearchBox(server, "Guild Name", guildName, backup, direct, find, dataList,
                                         &dataListLabel, {save, saveFile, loadFile, newGuild});

  // Base values.
  auto* base = new QGroupBox("Guild Info");
  auto* bg = new QGridLayout(base);
  bg->addWidget(Label("Name", name), 0, 0);
  bg->addWidget(name, 0, 1, 1, 2);
  bg->addWidget(Label("Creation Time", creationTime), 1, 0);
  bg->addWidget(creationTime, 1, 1, 1, 2);
  bg->addWidget(Label("Gold", gold), 2, 0);
  bg->addWidget(gold, 2, 1, 1, 2);
  bg->addWidget(Label("Nonpayment", nonpayment), 3, 0);
  bg->addWidget(nonpayment, 3, 1);
  bg->addWidget(nonpaymentValue, 3, 2);
  bg->addWidget(Label("GuildCode", guildCode), 4, 0);
  bg->addWidget(guildCode, 4, 1, 1, 2);
  bg->addWidget(unionButton, 5, 0);
  bg->addWidget(unionCode, 5, 1, 1, 2);
  bg->addWidget(referenced, 6, 1, 1, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(search);
  left->addWidget(base);
  auto* inventory = new QGroupBox("Guild Inventory");
  auto* ig = new QVBoxLayout(inventory);
  ig->addWidget(new QLabel("Not Support"));
  left->addWidget(inventory);
  left->addStretch(1);

  // Members and notices.
  auto* memberBox = new QGroupBox("Member");
  auto* mg = new QVBoxLayout(memberBox);
  mg->addWidget(members);
  auto* mb = new QHBoxLayout;
  mb->addWidget(insertMember);
  mb->addWidget(deleteMember);
  mb->addWidget(Idle("Refresh"));
  mg->addLayout(mb);
  auto* noticeBox = new QGroupBox("Notice");
  auto* ng = new QVBoxLayout(noticeBox);
  ng->addWidget(notices);
  auto* nb = new QHBoxLayout;
  nb->addWidget(Idle("Refresh"));
  nb->addWidget(Idle("Write"));
  nb->addWidget(Idle("Delete"));
  nb->addWidget(Idle("Edit"));
  ng->addLayout(nb);
  auto* right = new QVBoxLayout;
  right->addWidget(memberBox, 3);
  right->addWidget(noticeBox, 2);

  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 2);
  top->addLayout(right, 3);

  QWidget* order[] = {server,       guildName,    backup,          direct,    find,      dataList,
                      save,         saveFile,     loadFile,        newGuild,  name,      creationTime,
                      gold,         nonpayment,   nonpaymentValue, guildCode, unionCode, unionButton,
                      insertMember, deleteMember, members,         notices};
  // Links each widget to the one before it, 21 pairs for 22 widgets. It has to follow the layouts,
  // since Qt orders only widgets of the same window.
  for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) setTabOrder(order[i - 1], order[i]);

  m_logic.askText = [this](const std::string& prompt, std::string& text) { return AskGuildInput(this, prompt, text); };
  // The logic names controls by number: 1101 reaches the Search button and 1012 Save, while other
  // numbers have no effect.
  m_logic.enableControl = [this](int control, bool on) {
    if (control == 1101) find->setEnabled(on);
    if (control == 1012) save->setEnabled(on);
  };
  m_logic.Init(platform::ToLocalPath(historyPath));
  for (const auto& s : m_logic.servers) server->addItem(Q(s));

  // A toggle runs its command however it is toggled.
  connect(backup, &QRadioButton::toggled, this, [this](bool on) {
    // The button being switched off also emits toggled, and "on" filters that out. m_showing
    // covers the toggles ShowValues causes itself; without it a redraw would run the mode command
    // again.
    if (on && !m_showing) Run(&pages::CGuildPageLogic::OnBackupMode);
  });
  connect(direct, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !m_showing) Run(&pages::CGuildPageLogic::OnDirectMode);
  });
  // A guild name is counted in the bytes the record keeps: at most 19, and
  // never half a double-byte character.
  connect(guildName, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Ten Korean letters take 20 bytes in CP949, so nine of them, 18 bytes, are kept: a nineteenth
    // byte would be half of the tenth letter.
    std::string cut = records::CutUtf8ToCp949Bytes(S(text), kGuildNameMax);
    // The text is replaced only when something was cut, because setText moves the cursor to the
    // end. setText does not emit textEdited, so this handler is not entered again.
    if (cut != S(text)) guildName->setText(Q(cut));
  });
  connect(find, &QPushButton::clicked, this, [this] { Run(&pages::CGuildPageLogic::OnFind); });
  // This handler takes the index as an argument, which Run's pointer type does not allow, so the
  // read and show steps are written out.
  connect(dataList, &QComboBox::activated, this, [this](int index) {
    ReadControls();
    m_logic.OnSelectBackupEntry(index);
    ShowValues();
  });
  connect(save, &QPushButton::clicked, this, [this] { Run(&pages::CGuildPageLogic::OnSave); });
  connect(saveFile, &QPushButton::clicked, this, [this] { Run(&pages::CGuildPageLogic::OnSaveFile); });
  connect(loadFile, &QPushButton::clicked, this, [this] { Run(&pages::CGuildPageLogic::OnLoadFile); });
  connect(newGuild, &QPushButton::clicked, this, [this] { Run(&pages::CGuildPageLogic::OnNewGuild); });
  connect(unionButton, &QPushButton::clicked, this, [this] { OnUnion(); });
  connect(insertMember, &QPushButton::clicked, this, [this] {
    ReadControls();
    QTreeWidgetItem* marked = members->currentItem();
    // The current row need not be selected, for example after a Ctrl+click has deselected it. It
    // counts only when it is both; otherwise the logic gets -1.
    m_logic.OnInsertMember(marked && marked->isSelected() ? members->indexOfTopLevelItem(marked) : -1);
    ShowValues();
  });
  connect(deleteMember, &QPushButton::clicked, this, [this] {
    ReadControls();
    // The rows are taken while the list still shows them; ShowValues then rebuilds it and the
    // selection is gone.
    m_logic.OnDeleteMember(SelectedMembers());
    ShowValues();
  });
  connect(members, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    ReadControls();
    std::vector<int> rows = SelectedMembers();
    // Passes the first selected row, not the item clicked: with rows 2 and 5 selected it is 2, and
    // with none -1. The page is not redrawn afterwards.
    m_logic.OnMemberDblClk(rows.empty() ? -1 : rows.front());
  });
  // Lets eventFilter see the list's key presses before the list handles them.
  members->installEventFilter(this);
  setAcceptDrops(true);
  ShowValues();
}

void CGuildPage::Run(void (pages::CGuildPageLogic::*handler)()) {
  ReadControls();
  (m_logic.*handler)();
  ShowValues();
}

// Returns the rows in ascending order. They serve as indexes into m_logic.members because
// ShowValues adds one item per member in the same order.
std::vector<int> CGuildPage::SelectedMembers() const {
  std::vector<int> rows;
  for (int i = 0; i < members->topLevelItemCount(); ++i)
    if (members->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

// Must run before a handler that uses the fields, as edits in the widgets are not passed on while
// typing. The two indexes are -1 when nothing is selected.
void CGuildPage::ReadControls() {
  pages::GuildPageFields& f = m_logic.fields;
  f.server = server->currentIndex();
  f.serverName = S(server->currentText());
  f.guildName = S(guildName->text());
  f.gold = S(gold->text());
  f.nonpayment = S(nonpayment->text());
  f.nonpaymentValue = S(nonpaymentValue->text());
  f.guildCode = S(guildCode->text());
  f.unionCode = S(unionCode->text());
  f.dataListSelection = dataList->currentIndex();
}

// Overwrites the editable widgets with the fields, so text not first read by ReadControls is lost.
void CGuildPage::ShowValues() {
  m_showing = true;
  const pages::GuildPageFields& f = m_logic.fields;
  // A server index outside the list leaves the present choice standing.
  if (f.server >= 0 && f.server < server->count()) server->setCurrentIndex(f.server);
  guildName->setText(Q(f.guildName));
  pagectl::ShowSource(m_logic.backupMode, backup, direct, dataListLabel, dataList);
  pagectl::SetCaption(find, m_logic.FindCaption());
  pagectl::Fill(dataList, m_logic.dataList, f.dataListSelection);
  save->setEnabled(m_logic.saveEnabled);
  // New follows the same flag as Save, so the two are enabled and disabled together here.
  newGuild->setEnabled(m_logic.saveEnabled);
  name->setText(Q(f.name));
  creationTime->setText(Q(f.creationTime));
  gold->setText(Q(f.gold));
  nonpayment->setText(Q(f.nonpayment));
  nonpaymentValue->setText(Q(f.nonpaymentValue));
  guildCode->setText(Q(f.guildCode));
  unionCode->setText(Q(f.unionCode));
  referenced->setText(Q(f.referenced));

  // Redrawing is off while a list is filled.
  members->setUpdatesEnabled(false);
  // clear deletes the old items, so an item pointer taken before this call must not be used after
  // it.
  members->clear();
  for (const auto& r : m_logic.members)
    members->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(r.name), Q(r.className), Q(r.level), Q(r.position)}));
  members->setUpdatesEnabled(true);
  notices->setUpdatesEnabled(false);
  notices->clear();
  for (const auto& r : m_logic.notices)
    notices->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(r.text), Q(r.writer)}));
  notices->setUpdatesEnabled(true);
  m_showing = false;
}

void CGuildPage::OnUnion() {
  ReadControls();
  pages::UnionTarget target = m_logic.OnUnion();
  CDlgUnion dlg(this);
  // The dialog is local to this call and gets its server and union code before it runs.
  dlg.Logic().SetTarget(target.serverName, target.unionCode);
  dlg.Run();
}

void CGuildPage::OnJump(const PAGE_JUMP& jump) {
  // The jump carries the name in CP949 in a fixed-size array, while the page's fields hold UTF-8.
  m_logic.fields.guildName = platform::Cp949ToUtf8(platform::FieldText(jump.name, sizeof jump.name));
  m_logic.fields.server = jump.server;
  // The widgets are set as well as the fields because the delayed Run starts with ReadControls,
  // which would otherwise put the old name and server back. The timer is tied to this page, so
  // nothing runs if the page is destroyed first.
  guildName->setText(Q(m_logic.fields.guildName));
  if (jump.server >= 0 && jump.server < server->count()) server->setCurrentIndex(jump.server);
  // The find runs as for a click, once the jump itself is over.
  QTimer::singleShot(0, this, [this] { Run(&pages::CGuildPageLogic::OnFind); });
}

void CGuildPage::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CGuildPage::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  // Only local files are kept: two files and a web link give two paths.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
  event->acceptProposedAction();
  DropFiles(paths);
}

// Reads the controls first, so that the redraw afterwards keeps values typed but not yet used.
void CGuildPage::DropFiles(const std::vector<std::string>& paths) {
  ReadControls();
  m_logic.OnDropFiles(paths);
  ShowValues();
}

bool CGuildPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == members && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only the modifier is tested, not which key is pressed with it. The logic turns the selected
    // rows into text, which replaces the clipboard's content.
    if (key->modifiers() & Qt::ControlModifier) {
      std::string text = m_logic.OnMemberKeyDown(true, SelectedMembers());
      QApplication::clipboard()->setText(Q(text));
      // True stops the event, so the list does not act on the key itself. Key presses without Ctrl
      // go on to the base class's filter.
      return true;
    }
  }
  return CToolPage::eventFilter(watched, event);
}

}  // namespace mendrel::window
