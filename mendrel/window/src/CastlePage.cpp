#include "CastlePage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "GuildInput.h"
#include "PageControls.h"
#include "UnionDialog.h"

namespace mendrel::window {

namespace {

using pagectl::Button;
using pagectl::Idle;
using pagectl::Label;

using pagectl::Q;
using pagectl::S;

CToolPage* MakeCastlePage(QWidget* parent) { return new CDlgCastle(parent); }
const PageRegistration kRegistration(PageKind::Castle, MakeCastlePage);

// Adds one entry per whole number, both ends included, so an entry's index is its value minus
// `first`. TaxCombo(-100, 100) has 201 entries, with 0 at index 100.
QComboBox* TaxCombo(int first, int last) {
  auto* c = new QComboBox;
  for (int v = first; v <= last; ++v) c->addItem(QString::number(v), v);
  return c;
}

QPlainTextEdit* ReadOnlyText(const QString& accessible) {
  auto* t = new QPlainTextEdit;
  t->setReadOnly(true);
  t->setAccessibleName(accessible);
  t->setMinimumHeight(90);
  return t;
}

}  // namespace

CDlgCastle::CDlgCastle(QWidget* parent) : CToolPage(parent) {
  setObjectName("CastlePage");
  setAccessibleName("Castle");

  server = new QComboBox;
  castleNumber = new QLineEdit;
  find = Button("Search");
  backup = new QRadioButton("(&B)Backup");
  backup->setAccessibleName("(B)Backup");
  direct = new QRadioButton("(&D)Direct");
  direct->setAccessibleName("(D)Direct");
  dataList = new QComboBox;
  save = Button("(&S)Save");
  owner = ReadOnlyText("Owner");
  setOwner = Button("SetOwner");
  ownerUnion = Button("Union", "Owner union");
  siege = ReadOnlyText("Siege");
  apply = Button("Apply");
  moveToOwner = Button("<-----", "Move to owner");
  skip = Button("Skip");
  clear = Button("Clear");
  applicantUnion = Button("Union", "Applicant union");
  gold = new QLineEdit;
  potion = TaxCombo(0, 100);
  weapon = TaxCombo(0, 100);
  warp = TaxCombo(0, 100);
  weight = TaxCombo(-100, 100);
  list = new QTreeWidget;
  list->setHeaderLabels({"Name", "Master"});
  list->setRootIsDecorated(false);
  list->setColumnWidth(0, 100);
  list->setColumnWidth(1, 70);
  list->setAccessibleName("List");
  // Both columns whole, without a scroll bar.
  list->setMinimumWidth(200);
  list->header()->setStretchLastSection(true);

  // SearchBox is given the address of dataListLabel, which nothing else here sets. ShowValues
  // passes that label on to ShowSource, so the box has to be built before the first ShowValues.
  QGroupBox* search =
      pagectl::SearchBox(server, "Castle Zone", castleNumber, backup, direct, find, dataList, &dataListLabel,
                         {save, Idle("Save File"), Idle("Load File"), Idle("Clear Screen")});

  auto* ownerBox = new QGroupBox("Owner");
  auto* og = new QGridLayout(ownerBox);
  og->addWidget(owner, 0, 0, 1, 4);
  og->addWidget(setOwner, 1, 0);
  og->addWidget(ownerUnion, 1, 1);
  og->addWidget(Idle("Char"), 1, 2);
  og->addWidget(Idle("Guild"), 1, 3);

  auto* siegeBox = new QGroupBox("Siege");
  auto* gg = new QGridLayout(siegeBox);
  gg->addWidget(siege, 0, 0, 1, 4);
  gg->addWidget(apply, 1, 0);
  gg->addWidget(moveToOwner, 1, 1);
  gg->addWidget(skip, 1, 2);
  gg->addWidget(clear, 1, 3);
  gg->addWidget(applicantUnion, 2, 0);
  gg->addWidget(Idle("Char"), 2, 1);
  gg->addWidget(Idle("Guild"), 2, 2);

  auto* taxBox = new QGroupBox("Tax Info");
  auto* tg = new QGridLayout(taxBox);
  tg->addWidget(Label("Gold", gold), 0, 0);
  tg->addWidget(gold, 0, 1);
  tg->addWidget(Label("Potion", potion), 1, 0);
  tg->addWidget(potion, 1, 1);
  tg->addWidget(Label("Weapon", weapon), 2, 0);
  tg->addWidget(weapon, 2, 1);
  tg->addWidget(Label("Warp", warp), 3, 0);
  tg->addWidget(warp, 3, 1);
  tg->addWidget(Label("Weight", weight), 4, 0);
  tg->addWidget(weight, 4, 1);

  auto* listBox = new QGroupBox("List");
  auto* lg = new QVBoxLayout(listBox);
  lg->addWidget(list);

  auto* left = new QVBoxLayout;
  left->addWidget(search);
  left->addWidget(taxBox);
  left->addStretch(1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(ownerBox);
  middle->addWidget(siegeBox);
  middle->addStretch(1);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 3);
  top->addLayout(middle, 3);
  top->addWidget(listBox, 2);

  // Set after the top layout has brought the widgets under this page, because setTabOrder needs
  // both widgets of a pair in one window. The Idle buttons are not listed, and nothing here
  // connects them.
  QWidget* order[] = {server,   castleNumber, find,   backup, direct,      dataList, save,  owner,
                      setOwner, ownerUnion,   siege,  apply,  moveToOwner, skip,     clear, applicantUnion,
                      gold,     potion,       weapon, warp,   weight,      list};
  for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) setTabOrder(order[i - 1], order[i]);

  // Both hooks are in place before Init, so a call the logic makes to them from there on finds its
  // target. The buttons they use already exist by now.
  m_logic.askText = [this](const std::string& prompt, std::string& text) { return AskGuildInput(this, prompt, text); };
  // The logic names controls by number; a number other than these four is ignored.
  m_logic.enableControl = [this](int control, bool on) {
    if (control == 1101) find->setEnabled(on);
    if (control == 1012) save->setEnabled(on);
    if (control == 1105) setOwner->setEnabled(on);
    if (control == 1108) apply->setEnabled(on);
  };
  m_logic.Init();
  for (const auto& s : m_logic.servers) server->addItem(Q(s));

  // Switching modes toggles both radio buttons, one off and one on. Acting only on `on` runs one
  // handler per switch, and m_showing drops the toggles that ShowValues causes itself.
  connect(backup, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !m_showing) Run(&pages::CDlgCastleLogic::OnBackupMode);
  });
  connect(direct, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !m_showing) Run(&pages::CDlgCastleLogic::OnDirectMode);
  });
  connect(find, &QPushButton::clicked, this, [this] { Run(&pages::CDlgCastleLogic::OnFind); });
  connect(save, &QPushButton::clicked, this, [this] { Run(&pages::CDlgCastleLogic::OnSave); });
  connect(setOwner, &QPushButton::clicked, this, [this] { Run(&pages::CDlgCastleLogic::OnSetOwner); });
  connect(apply, &QPushButton::clicked, this, [this] { Run(&pages::CDlgCastleLogic::OnApply); });
  connect(moveToOwner, &QPushButton::clicked, this, [this] { Run(&pages::CDlgCastleLogic::OnMoveToOwner); });
  connect(skip, &QPushButton::clicked, this, [this] { Run(&pages::CDlgCastleLogic::OnSkip); });
  connect(clear, &QPushButton::clicked, this, [this] { Run(&pages::CDlgCastleLogic::OnClear); });
  // These handlers return a target, so they do not fit Run's void signature. The controls are
  // still read first, so that the logic answers from what is on the form; nothing is shown back
  // afterwards.
  connect(ownerUnion, &QPushButton::clicked, this, [this] {
    ReadControls();
    OpenUnion(m_logic.OnOwnerUnion());
  });
  connect(applicantUnion, &QPushButton::clicked, this, [this] {
    ReadControls();
    OpenUnion(m_logic.OnApplicantUnion());
  });
  ShowValues();
}

void CDlgCastle::Run(void (pages::CDlgCastleLogic::*handler)()) {
  // ShowValues overwrites the form with the logic's fields, so text typed since the last command
  // would be lost if it were not read in first.
  ReadControls();
  (m_logic.*handler)();
  ShowValues();
}

// The mode is not read here: it changes only through the radio buttons' own handlers. The owner
// and siege texts are read-only and flow one way, from logic to form.
void CDlgCastle::ReadControls() {
  m_logic.server = server->currentIndex();
  m_logic.serverName = S(server->currentText());
  m_logic.castleNumber = S(castleNumber->text());
  m_logic.gold = S(gold->text());
  // The logic holds list indexes for the four rates, not the rates themselves. For potion, weapon
  // and warp the two agree, since their lists start at 0.
  m_logic.potion = potion->currentIndex();
  m_logic.weapon = weapon->currentIndex();
  m_logic.warp = warp->currentIndex();
  // The weight list starts at -100, so its index is the rate plus 100: a chosen -25 is read as 75.
  m_logic.weight = weight->currentIndex();
}

void CDlgCastle::ShowValues() {
  m_showing = true;
  // An index outside the list, such as the -1 read from an empty combo, leaves the present
  // selection alone.
  if (m_logic.server >= 0 && m_logic.server < server->count()) server->setCurrentIndex(m_logic.server);
  castleNumber->setText(Q(m_logic.castleNumber));
  pagectl::ShowSource(m_logic.backupMode, backup, direct, dataListLabel, dataList);
  pagectl::SetCaption(find, m_logic.FindCaption());
  save->setEnabled(m_logic.saveEnabled);
  // The texts carry Windows line ends; a text box here wants plain ones.
  owner->setPlainText(Q(m_logic.ownerText).remove('\r'));
  siege->setPlainText(Q(m_logic.siegeText).remove('\r'));
  gold->setText(Q(m_logic.gold));
  // Unlike the server, the rates have no range check. An index outside the list clears the combo's
  // selection, and the next ReadControls then takes -1 back into the logic.
  potion->setCurrentIndex(m_logic.potion);
  weapon->setCurrentIndex(m_logic.weapon);
  warp->setCurrentIndex(m_logic.warp);
  weight->setCurrentIndex(m_logic.weight);
  // Clearing deletes the old rows, and the tree owns each item added after it, so nothing has to
  // be freed here.
  list->clear();
  for (const auto& r : m_logic.list) list->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(r.name), Q(r.master)}));
  m_showing = false;
}

// The target has to be set before Run. The dialog lives on the stack and is gone when Run returns.
void CDlgCastle::OpenUnion(const pages::UnionTarget& target) {
  CDlgUnion dlg(this);
  dlg.Logic().SetTarget(target.serverName, target.unionCode);
  dlg.Run();
}

}  // namespace mendrel::window
