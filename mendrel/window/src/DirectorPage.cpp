/*
 * Puts a page of operators and addresses, and a modal editor for one operator, in front of logic
 * objects that hold the data and make the decisions. A button click goes through Run, which calls
 * the logic and then rebuilds both lists from it, so the widgets hold no state of their own worth
 * keeping. When the logic needs the editor it calls back through the runner set in the
 * constructor, and the editor writes its fields into the logic object it was given. Showing the
 * page queues a load for the next turn of the event loop.
 */
#include "DirectorPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "PageControls.h"

namespace mendrel::window {

using namespace mendrel::pages;

namespace {
// Built during static initialization; the lambda creates the page only when it is called with a
// parent.
PageRegistration g_Registration(PageKind::Director,
                                [](QWidget* parent) -> CToolPage* { return new CDirectorPage(parent); });

using pagectl::Button;
}  // namespace

// ---------------------------------------------------------------- editor

CDlgOperator::CDlgOperator(QWidget* parent, CDlgOperatorLogic& logic) : QDialog(parent), m_Logic(logic) {
  setWindowTitle("Operator Editor");
  auto* form = new QFormLayout(this);
  // Adds one labelled row and returns its edit box; the label's text doubles as the accessible
  // name.
  auto field = [this, form](const char* label, const std::string& text) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setAccessibleName(label);
    auto* l = new QLabel(label, this);
    l->setBuddy(e);
    form->addRow(l, e);
    return e;
  };
  m_pAccount = field("Account", logic.account);
  // Starts empty even for an existing operator, so a stored password is not put on the screen.
  m_pPassword = field("Password", "");
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pConfirmation = field("Refirm", "");
  m_pConfirmation->setEchoMode(QLineEdit::Password);
  m_pUserName = field("User name", logic.userName);
  m_pDescriptor = field("Descriptor", logic.descriptor);
  m_pLevel = new QComboBox(this);
  m_pLevel->setAccessibleName("Level");
  for (int i = 0; i < 4; ++i) m_pLevel->addItem(CDlgOperatorLogic::kLevelNames[i], i + 1);
  // Levels count from 1 and combo rows from 0, so level 3 selects row 2. A level outside 1 to 4,
  // such as 0, selects nothing instead of a wrong entry.
  m_pLevel->setCurrentIndex(logic.level >= 1 && logic.level <= 4 ? logic.level - 1 : -1);
  auto* levelLabel = new QLabel("Level", this);
  levelLabel->setBuddy(m_pLevel);
  form->addRow(levelLabel, m_pLevel);
  if (!logic.IsNewOperator()) {
    m_pPassword->setEnabled(false);
    m_pConfirmation->setEnabled(false);
    // An existing operator keeps its account.
    m_pAccount->setReadOnly(true);
  }
  auto* buttons = new QHBoxLayout;
  m_pApply = Button("Apply", this);
  m_pApply->setDefault(true);
  auto* cancel = Button("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(m_pApply);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(m_pApply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(340);
}

// Copies the fields into the shared logic object and lets its Apply decide. The dialog closes only
// on success; otherwise it stays open with the other fields as typed.
void CDlgOperator::OnApply() {
  m_Logic.account = m_pAccount->text().toStdString();
  m_Logic.userName = m_pUserName->text().toStdString();
  m_Logic.descriptor = m_pDescriptor->text().toStdString();
  // For an existing operator the password fields are disabled, so the logic's password members are
  // left alone.
  if (m_Logic.IsNewOperator()) {
    m_Logic.password = m_pPassword->text().toStdString();
    m_Logic.confirmation = m_pConfirmation->text().toStdString();
  }
  // With no row selected the logic keeps the level it came with, even one the combo could not
  // show.
  if (m_pLevel->currentIndex() >= 0) m_Logic.level = m_pLevel->currentData().toInt();
  if (m_Logic.Apply()) {
    m_pPassword->clear();
    m_pConfirmation->clear();
    accept();
    return;
  }
  m_Logic.WipePasswords();
  // Two entries that differ are both emptied, since masked text gives no hint which one was
  // mistyped. Matching entries stay, so the next Apply can read them again after the logic's
  // copies were wiped.
  if (m_Logic.IsNewOperator() && m_Logic.password.empty() && m_pPassword->text() != m_pConfirmation->text()) {
    m_pPassword->clear();
    m_pConfirmation->clear();
  }
}

// ---------------------------------------------------------------- page

CDirectorPage::CDirectorPage(QWidget* parent) : CToolPage(parent), m_Logic(ToolState()) {
  setAccessibleName("Director");
  // The logic calls this from inside its own command, and exec blocks until the editor closes; the
  // result tells it whether Apply succeeded. The lambda holds this page, which owns the logic, so
  // it cannot outlive what it captures.
  m_Logic.SetEditorRunner([this](CDlgOperatorLogic& editor) {
    CDlgOperator dlg(this, editor);
    return dlg.exec() == QDialog::Accepted;
  });
  auto* layout = new QVBoxLayout(this);

  auto* accounts = new QGroupBox("Account Info", this);
  auto* al = new QVBoxLayout(accounts);
  m_pOperators = new QTreeWidget(accounts);
  m_pOperators->setAccessibleName("Operators");
  m_pOperators->setRootIsDecorated(false);
  m_pOperators->setHeaderLabels({"Account", "Name", "Level", "ApplyTime", "LastTime"});
  const int widths[] = {100, 100, 70, 110, 110};
  for (int i = 0; i < 5; ++i) m_pOperators->setColumnWidth(i, widths[i]);
  m_pOperators->setSelectionMode(QAbstractItemView::SingleSelection);
  al->addWidget(m_pOperators);
  auto* ab = new QHBoxLayout;
  m_pInsert = Button("Insert", accounts);
  m_pEdit = Button("Edit", accounts);
  m_pDelete = Button("Delete", accounts);
  m_pLoadList = Button("LoadList", accounts);
  for (QPushButton* b : {m_pInsert, m_pEdit, m_pDelete, m_pLoadList}) ab->addWidget(b);
  ab->addStretch();
  al->addLayout(ab);
  layout->addWidget(accounts, 3);

  auto* denied = new QGroupBox("IP Address denied", this);
  auto* dl = new QHBoxLayout(denied);
  m_pAddresses = new QListWidget(denied);
  m_pAddresses->setAccessibleName("Addresses");
  dl->addWidget(m_pAddresses, 1);
  auto* side = new QVBoxLayout;
  m_pAddress = new QLineEdit(denied);
  m_pAddress->setAccessibleName("Address");
  m_pAddress->setPlaceholderText("0.0.0.0");
  // Each group matches 0 to 255, and both the dotted groups and the last one are optional so that
  // an address can be typed from left to right: "10.0." is acceptable, while "256" is refused at
  // the 6.
  m_pAddress->setValidator(new QRegularExpressionValidator(
      QRegularExpression("^((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){0,3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)?$"), m_pAddress));
  side->addWidget(m_pAddress);
  m_pInsertAddress = Button("Insert", denied);
  m_pInsertAddress->setAccessibleName("Insert address");
  m_pDeleteAddress = Button("Delete", denied);
  m_pDeleteAddress->setAccessibleName("Delete address");
  m_pLoadAddr = Button("LoadAddr", denied);
  for (QPushButton* b : {m_pInsertAddress, m_pDeleteAddress, m_pLoadAddr}) side->addWidget(b);
  side->addStretch();
  dl->addLayout(side);
  layout->addWidget(denied, 2);

  // The array is the keyboard order; each neighbouring pair is linked in turn, so a new control
  // needs only its place here.
  QWidget* order[] = {m_pOperators, m_pInsert,  m_pEdit,          m_pDelete,        m_pLoadList,
                      m_pAddresses, m_pAddress, m_pInsertAddress, m_pDeleteAddress, m_pLoadAddr};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  connect(m_pInsert, &QPushButton::clicked, this, [this] { Run(m_pInsert, [this] { m_Logic.InsertOperator(); }); });
  connect(m_pEdit, &QPushButton::clicked, this,
          [this] { Run(m_pEdit, [this] { m_Logic.EditOperator(SelectedRow()); }); });
  connect(m_pDelete, &QPushButton::clicked, this,
          [this] { Run(m_pDelete, [this] { m_Logic.DeleteOperator(SelectedRow()); }); });
  connect(m_pLoadList, &QPushButton::clicked, this, [this] { Run(m_pLoadList, [this] { m_Logic.LoadOperators(); }); });
  connect(m_pInsertAddress, &QPushButton::clicked, this,
          [this] { Run(m_pInsertAddress, [this] { m_Logic.InsertAddress(m_pAddress->text().toStdString()); }); });
  connect(m_pDeleteAddress, &QPushButton::clicked, this,
          [this] { Run(m_pDeleteAddress, [this] { m_Logic.DeleteAddress(m_pAddresses->currentRow()); }); });
  connect(m_pLoadAddr, &QPushButton::clicked, this, [this] { Run(m_pLoadAddr, [this] { m_Logic.LoadAddresses(); }); });
  // Goes through the button's click, which does nothing while the button is disabled, so a double
  // click cannot start a second edit during a running one.
  connect(m_pOperators, &QTreeWidget::itemDoubleClicked, this, [this] { m_pEdit->click(); });
}

// Gives the row for the logic, or -1 for none. An item can be current without being selected, and
// such an item must not be edited or deleted.
int CDirectorPage::SelectedRow() const {
  QTreeWidgetItem* item = m_pOperators->currentItem();
  if (!item || !item->isSelected()) return -1;
  return m_pOperators->indexOfTopLevelItem(item);
}

// The button is disabled because a command may run a modal dialog, and with it an event loop,
// before it returns. Refresh follows whatever the outcome, as the command reports none here.
void CDirectorPage::Run(QPushButton* button, const std::function<void()>& command) {
  button->setEnabled(false);
  command();
  button->setEnabled(true);
  Refresh();
}

// Rebuilds both lists from nothing, which drops the selection. Rows are added in the logic's order
// and are not sorted here; SelectedRow relies on this, since its index is passed straight to the
// logic.
void CDirectorPage::Refresh() {
  m_pOperators->clear();
  for (const auto& row : m_Logic.Rows()) {
    auto* item = new QTreeWidgetItem(m_pOperators);
    item->setText(0, QString::fromStdString(row.account));
    item->setText(1, QString::fromStdString(row.name));
    item->setText(2, QString::fromStdString(row.level));
    item->setText(3, QString::fromStdString(row.applyTime));
    item->setText(4, QString::fromStdString(row.lastTime));
  }
  m_pAddresses->clear();
  for (const std::string& a : m_Logic.Addresses()) m_pAddresses->addItem(QString::fromStdString(a));
}

void CDirectorPage::showEvent(QShowEvent* e) {
  CToolPage::showEvent(e);
  // Spontaneous events come from the window system, for instance when a minimized window is
  // restored, and cause no reload. The pending flag folds several shows before the timer fires
  // into one load.
  if (e->spontaneous() || m_bLoadPending) return;
  // After the show itself: the requests wait in a modal dialog.
  m_bLoadPending = true;
  QTimer::singleShot(0, this, [this] {
    m_bLoadPending = false;
    // The page may have been hidden again before the timer fired; then nothing is requested, and
    // the next show queues a new load.
    if (!isVisible()) return;
    m_Logic.OnShow();
    Refresh();
  });
}

}  // namespace mendrel::window
