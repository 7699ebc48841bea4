#include "ItemWizardDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "InputDlgs.h"
#include "ItemBufferDlg.h"
#include "platform/Text.h"

namespace mendrel::window {

namespace {

const char* const kTitle = "Item Creation Wizard";

// With a label given, the field becomes its buddy, so an "&" shortcut in the label's caption moves
// the focus here.
QLineEdit* Field(const QString& name, QWidget* parent, QLabel* label = nullptr) {
  auto* e = new QLineEdit(parent);
  e->setAccessibleName(itemui::Plain(name));
  if (label) label->setBuddy(e);
  return e;
}

QRadioButton* Radio(const QString& caption, QWidget* parent) {
  auto* r = new QRadioButton(caption, parent);
  r->setAccessibleName(itemui::Plain(caption));
  return r;
}

// Links neighbours: {a, b, c} sets a to b, then b to c. The list must name the widgets in the
// order Tab should visit them.
void Chain(QWidget* dlg, std::initializer_list<QWidget*> order) {
  QWidget* prev = nullptr;
  for (QWidget* w : order) {
    if (prev) QWidget::setTabOrder(prev, w);
    prev = w;
  }
}

void SelectAndShow(QTreeWidget* t, int row) {
  // A row outside the list, such as -1, leaves the selection as it is, so callers can pass a
  // search result without testing it.
  if (row < 0 || row >= t->topLevelItemCount()) return;
  t->clearSelection();
  // Making the item current also emits currentItemChanged, which on the picker page brings up the
  // item's description.
  t->setCurrentItem(t->topLevelItem(row));
  t->scrollToItem(t->topLevelItem(row));
}

}  // namespace

// ---- item picker ----------------------------------------------------------

CDlgItemList::CDlgItemList(QWidget* parent, pages::CItemPicker& picker) : QDialog(parent), m_Picker(picker) {
  setWindowTitle(kTitle);
  auto* grid = new QGridLayout(this);
  auto* searchLabel = new QLabel("&Search", this);
  m_pSearch = Field("Search", this, searchLabel);
  // Radio buttons under the same parent exclude each other, so Name and ID need no button group.
  m_pByName = Radio("Name", this);
  m_pById = Radio("ID", this);
  m_pFind = itemui::Button("Find", this);
  m_pSearchOn = itemui::Button("&>", this);
  m_pSearchOn->setAccessibleName("Search on");
  m_pList = new QTreeWidget(this);
  m_pList->setAccessibleName("Items");
  m_pList->setRootIsDecorated(false);
  m_pList->setHeaderLabels({"Item Name", "Item ID", "Item Type"});
  m_pList->setColumnWidth(0, 130);
  m_pList->setColumnWidth(1, 70);
  m_pList->setColumnWidth(2, 70);
  m_pList->header()->setSectionsClickable(true);
  m_pInfo = itemui::ReadOnlyText("Description", this);
  m_pNext = itemui::Button("&Next", this);
  m_pCreate = itemui::Button("&Create", this);
  m_pCancel = itemui::Button("Cancel(&X)", this);

  grid->addWidget(searchLabel, 0, 0);
  grid->addWidget(m_pSearch, 0, 1);
  grid->addWidget(m_pSearchOn, 0, 2);
  grid->addWidget(m_pByName, 0, 3);
  grid->addWidget(m_pById, 0, 4);
  grid->addWidget(m_pFind, 0, 5);
  grid->addWidget(m_pList, 1, 0, 1, 3);
  grid->addWidget(m_pInfo, 1, 3, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_pNext);
  buttons->addWidget(m_pCreate);
  buttons->addWidget(m_pCancel);
  grid->addLayout(buttons, 2, 0, 1, 6);
  Chain(this, {m_pSearch, m_pSearchOn, m_pByName, m_pById, m_pFind, m_pList, m_pInfo, m_pNext, m_pCreate, m_pCancel});

  // Has to come before the search text and the rows are read from the picker.
  m_Picker.Open();
  m_pSearch->setText(QString::fromStdString(m_Picker.SearchText()));
  m_pByName->setChecked(true);
  FillRows();

  connect(m_pByName, &QRadioButton::toggled, this, [this](bool on) {
    // A switch fires toggled on both buttons, false on the one and true on the other; reacting to
    // true alone sets the mode once.
    if (on) m_Picker.SetMode(pages::CItemPicker::BY_NAME);
  });
  connect(m_pById, &QRadioButton::toggled, this, [this](bool on) {
    if (on) m_Picker.SetMode(pages::CItemPicker::BY_ID);
  });
  connect(m_pFind, &QPushButton::clicked, this, [this] {
    // Find() takes no argument and works from the text stored in the picker, so the field is
    // stored first.
    m_Picker.SetSearchText(m_pSearch->text().toStdString());
    m_Picker.Find();
    FillRows();
  });
  // textEdited fires when the user types and not on setText(), so filling the field from code
  // starts no search.
  connect(m_pSearch, &QLineEdit::textEdited, this,
          [this](const QString& t) { SelectAndShow(m_pList, m_Picker.TypeSearch(t.toStdString())); });
  connect(m_pSearchOn, &QPushButton::clicked, this, [this] {
    m_Picker.SetSearchText(m_pSearch->text().toStdString());
    SelectAndShow(m_pList, m_Picker.SearchOn());
  });
  connect(m_pList->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    m_Picker.SortByColumn(c);
    // The sort changes the order in the picker, and the list has to follow, or a clicked row would
    // name another item.
    FillRows();
  });
  connect(m_pList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    // There is no current item once FillRows() has emptied the list; the description then stays as
    // it was.
    if (cur) SelectRow(m_pList->indexOfTopLevelItem(cur));
  });
  connect(m_pNext, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* cur = m_pList->currentItem();
    // The current item counts just while it is selected; otherwise -1 goes to the picker.
    int row = cur && cur->isSelected() ? m_pList->indexOfTopLevelItem(cur) : -1;
    // The picker decides whether the wizard may go on. With any answer other than WIZARD_NEXT the
    // page stays open.
    if (m_Picker.Next(row) == pages::WIZARD_NEXT) done(pages::WIZARD_NEXT);
  });
  // Unlike Next, this closes the page without asking the picker first.
  connect(m_pCreate, &QPushButton::clicked, this, [this] { done(pages::WIZARD_CREATE); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { done(pages::WIZARD_CANCEL); });
  resize(640, 400);
}

// Tree row r is picker row r. The selection, Next and the searches rely on that, so rows mustn't
// be skipped or sorted here.
void CDlgItemList::FillRows() {
  m_pList->clear();
  for (int r = 0; r < static_cast<int>(m_Picker.Rows().size()); ++r) {
    auto* item = new QTreeWidgetItem(m_pList);
    for (int c = 0; c < 3; ++c) item->setText(c, QString::fromStdString(m_Picker.RowText(r, c)));
  }
}

void CDlgItemList::SelectRow(int row) { itemui::SetText(m_pInfo, m_Picker.SelectRow(row)); }

// ---- option page ----------------------------------------------------------

CDlgItemOption::CDlgItemOption(QWidget* parent, pages::CItemOptions& options) : QDialog(parent), m_Options(options) {
  setWindowTitle(kTitle);
  auto* grid = new QGridLayout(this);
  auto* searchLabel = new QLabel("&Search", this);
  m_pSearch = Field("Search", this, searchLabel);
  m_pSearchOn = itemui::Button("&>", this);
  m_pSearchOn->setAccessibleName("Search on");
  m_pOffered = new QTreeWidget(this);
  m_pOffered->setAccessibleName("Options");
  m_pOffered->setRootIsDecorated(false);
  m_pOffered->setHeaderLabels({"Name", "ID"});
  m_pOffered->setColumnWidth(0, 130);
  m_pOffered->setColumnWidth(1, 80);
  m_pInsert = itemui::Button("&Insert ->", this);
  m_pDelete = itemui::Button("&Delete", this);
  auto* chosenLabel = new QLabel("Chosen options", this);
  m_pChosen = new QListWidget(this);
  m_pChosen->setAccessibleName("Chosen options");
  chosenLabel->setBuddy(m_pChosen);
  auto* valueLabel = new QLabel("&Value", this);
  m_pValue = new QComboBox(this);
  m_pValue->setAccessibleName("Value");
  valueLabel->setBuddy(m_pValue);
  m_pInfo = itemui::ReadOnlyText("Option info", this);
  m_pInfo->setMaximumHeight(60);
  auto* modes = new QGroupBox("Value mode", this);
  auto* modeBox = new QHBoxLayout(modes);
  // The group box is the parent of these three, so they exclude each other apart from anything
  // else on the page.
  m_pMinimum = Radio("Mi&nimum", modes);
  m_pAverage = Radio("&Average", modes);
  m_pMaximum = Radio("&Maximum", modes);
  modeBox->addWidget(m_pMinimum);
  modeBox->addWidget(m_pAverage);
  modeBox->addWidget(m_pMaximum);
  auto* gradeLabel = new QLabel("&Grade", this);
  m_pGrade = new QComboBox(this);
  m_pGrade->setAccessibleName("Grade");
  gradeLabel->setBuddy(m_pGrade);
  // Added in array order, so the box's index is the grade index that goes back to the logic.
  for (const char* g : kGradeNames) m_pGrade->addItem(g);
  auto* colorLabel = new QLabel("C&olor", this);
  m_pColor = new QComboBox(this);
  m_pColor->setAccessibleName("Color");
  colorLabel->setBuddy(m_pColor);
  m_pPrev = itemui::Button("&Prev", this);
  m_pCreate = itemui::Button("&Create", this);
  m_pCancel = itemui::Button("Cancel(&X)", this);

  grid->addWidget(searchLabel, 0, 0);
  grid->addWidget(m_pSearch, 0, 1);
  grid->addWidget(m_pSearchOn, 0, 2);
  grid->addWidget(m_pOffered, 1, 0, 6, 3);
  auto* mid = new QVBoxLayout;
  mid->addStretch();
  mid->addWidget(m_pInsert);
  mid->addWidget(m_pDelete);
  mid->addStretch();
  grid->addLayout(mid, 1, 3, 6, 1);
  grid->addWidget(chosenLabel, 0, 4, 1, 2);
  grid->addWidget(m_pChosen, 1, 4, 1, 2);
  grid->addWidget(valueLabel, 2, 4);
  grid->addWidget(m_pValue, 2, 5);
  grid->addWidget(m_pInfo, 3, 4, 1, 2);
  grid->addWidget(modes, 4, 4, 1, 2);
  grid->addWidget(gradeLabel, 5, 4);
  grid->addWidget(m_pGrade, 5, 5);
  grid->addWidget(colorLabel, 6, 4);
  grid->addWidget(m_pColor, 6, 5);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_pPrev);
  buttons->addWidget(m_pCreate);
  buttons->addWidget(m_pCancel);
  grid->addLayout(buttons, 7, 0, 1, 6);
  Chain(this, {m_pSearch, m_pSearchOn, m_pOffered, m_pInsert, m_pDelete, m_pChosen, m_pValue, m_pInfo, m_pMinimum,
               m_pAverage, m_pMaximum, m_pGrade, m_pColor, m_pPrev, m_pCreate, m_pCancel});

  // Prepares the logic; the search text, value mode, colours and both lists are read from it
  // below.
  m_Options.Open();
  m_pSearch->setText(QString::fromStdString(m_Options.SearchText()));
  bool offered = m_Options.OfferedEnabled();
  // The offered list and the two buttons that change the chosen options are switched together; the
  // value, grade and colour boxes stay usable.
  m_pOffered->setEnabled(offered);
  m_pInsert->setEnabled(offered);
  m_pDelete->setEnabled(offered);
  // Set before the signals are connected, so showing the stored mode doesn't count as a change of
  // mode.
  if (m_Options.m_nValueMode == pages::CItemOptions::VALUE_MINIMUM) m_pMinimum->setChecked(true);
  if (m_Options.m_nValueMode == pages::CItemOptions::VALUE_AVERAGE) m_pAverage->setChecked(true);
  if (m_Options.m_nValueMode == pages::CItemOptions::VALUE_MAXIMUM) m_pMaximum->setChecked(true);
  for (const auto& c : m_Options.Colors()) m_pColor->addItem(QString::fromStdString(c.text), c.id);
  // The position may come from a longer colour list. With 5 colours, position 3 is selected, while
  // 7 gives -1 and no colour is shown.
  m_pColor->setCurrentIndex(m_Options.m_nColorPos < m_pColor->count() ? m_Options.m_nColorPos : -1);
  // Unlike the colour, a grade outside the range falls back to the first entry.
  m_pGrade->setCurrentIndex(
      m_Options.m_nGradeIndex >= 0 && m_Options.m_nGradeIndex < kGradeCount ? m_Options.m_nGradeIndex : 0);
  FillOffered();
  FillChosen();
  // A search text kept in the logic puts the list back at its match; with an empty text nothing is
  // selected.
  if (!m_Options.SearchText().empty()) SelectAndShow(m_pOffered, m_Options.TypeSearch(m_Options.SearchText()));

  // Ties one radio button to one value mode. The inner lambda copies m because it runs long after
  // this constructor has returned.
  auto mode = [this](QRadioButton* r, int m) {
    connect(r, &QRadioButton::toggled, this, [this, m](bool on) {
      if (!on) return;
      m_Options.SetValueMode(m);
      // The mode can change the values of the chosen option, so the value box and the info text
      // are read again.
      OnChosen();
    });
  };
  mode(m_pMinimum, pages::CItemOptions::VALUE_MINIMUM);
  mode(m_pAverage, pages::CItemOptions::VALUE_AVERAGE);
  mode(m_pMaximum, pages::CItemOptions::VALUE_MAXIMUM);
  connect(m_pSearch, &QLineEdit::textEdited, this,
          [this](const QString& t) { SelectAndShow(m_pOffered, m_Options.TypeSearch(t.toStdString())); });
  // Passes no text, since the logic is given the field's content at each keystroke.
  connect(m_pSearchOn, &QPushButton::clicked, this, [this] { SelectAndShow(m_pOffered, m_Options.SearchOn()); });
  connect(m_pOffered->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    m_Options.SortByColumn(c);
    // Refilled after the sort so that a tree row still names the same entry of Offered().
    FillOffered();
  });
  connect(m_pInsert, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* cur = m_pOffered->currentItem();
    // -1 stands for no selected row and is left to the logic. The chosen list is refilled whatever
    // came of it.
    m_Options.InsertOffered(cur && cur->isSelected() ? m_pOffered->indexOfTopLevelItem(cur) : -1);
    FillChosen();
  });
  connect(m_pDelete, &QPushButton::clicked, this, [this] {
    // currentRow() is -1 when no option is chosen, and that goes to the logic too.
    m_Options.DeleteChosen(m_pChosen->currentRow());
    FillChosen();
  });
  connect(m_pChosen, &QListWidget::currentRowChanged, this, [this](int) { OnChosen(); });
  connect(m_pValue, &QComboBox::currentIndexChanged, this, [this](int i) {
    // OnChosen() empties and refills this box, which moves its index. Without the flag those moves
    // would be written back as if the user had picked a value; a negative index has no value to
    // write.
    if (m_bFilling || i < 0) return;
    m_Options.SetChosenValue(m_pChosen->currentRow(), m_pValue->itemData(i).toInt());
  });
  connect(m_pPrev, &QPushButton::clicked, this, [this] { done(pages::WIZARD_PREV); });
  connect(m_pCreate, &QPushButton::clicked, this, [this] {
    // Grade and colour aren't followed while the user edits; they are stored here, just before
    // Create() needs them. Prev and Cancel leave the logic's earlier positions untouched.
    m_Options.m_nGradeIndex = m_pGrade->currentIndex();
    m_Options.m_nColorPos = m_pColor->currentIndex();
    // The logic's answer is the page's result, so the page closes whatever Create() returns.
    done(m_Options.Create());
  });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { done(pages::WIZARD_CANCEL); });
  resize(720, 440);
}

void CDlgItemOption::FillOffered() {
  m_pOffered->clear();
  // Tree row r is entry r of Offered(), so the row index alone is enough to insert an option.
  for (int r = 0; r < static_cast<int>(m_Options.Offered().size()); ++r) {
    auto* item = new QTreeWidgetItem(m_pOffered);
    item->setText(0, QString::fromStdString(m_Options.OfferedName(r)));
    item->setText(1, QString::number(m_Options.Offered()[r]->id));
  }
}

void CDlgItemOption::FillChosen() {
  // clear() drops the current row, so it is noted first and restored by position. With row 2 of
  // three current and one option deleted, two rows are left; 2 is then past the end and no row is
  // restored.
  int keep = m_pChosen->currentRow();
  m_pChosen->clear();
  for (const std::string& n : m_Options.ChosenNames()) m_pChosen->addItem(QString::fromStdString(n));
  if (keep >= 0 && keep < m_pChosen->count()) m_pChosen->setCurrentRow(keep);
  // Called directly as well, because currentRowChanged stays silent when the row hasn't changed,
  // while the option in that row may be another one.
  OnChosen();
}

void CDlgItemOption::OnChosen() {
  // Covers the whole refill, since clear(), addItem() and setCurrentIndex() can each move the
  // index of the value box.
  m_bFilling = true;
  m_pValue->clear();
  // With no current row this passes -1. If no values come back, the box stays empty.
  pages::CItemOptions::PlaceInfo info = m_Options.SelectChosen(m_pChosen->currentRow());
  for (int v : info.values) m_pValue->addItem(QString::number(v), v);
  // `selected` is a position, not a value: with values 5, 10, 15 and selected 1, the box shows 10.
  // It has to be set because Qt makes the first item added to an empty box the current one.
  if (!info.values.empty()) m_pValue->setCurrentIndex(info.selected);
  itemui::SetText(m_pInfo, info.text);
  m_bFilling = false;
}

// ---- growth page ----------------------------------------------------------

CDlgItemWizard::CDlgItemWizard(QWidget* parent, pages::CGrowthOptions& growth) : QDialog(parent), m_Growth(growth) {
  setWindowTitle(kTitle);
  auto* grid = new QGridLayout(this);
  m_pBiteId = pagectl::ValueLabel("BiteID", this);
  m_pItemName = pagectl::ValueLabel("Item Name", this);
  auto label = [&](const char* text) { return new QLabel(text, this); };
  QLabel* lLevel = label("Level");
  QLabel* lName = label("&Name");
  QLabel* lExp = label("&Exp");
  QLabel* lHp = label("&HP");
  QLabel* lSleep = label("&SleepTime");
  QLabel* lRemove = label("RemoveTime");
  m_pLevel = Field("Level", this, lLevel);
  m_pLevel->setReadOnly(true);
  m_pName = Field("Name", this, lName);
  m_pExp = Field("Exp", this, lExp);
  m_pHp = Field("HP", this, lHp);
  m_pSleepTime = Field("SleepTime", this, lSleep);
  m_pRemoveTime = Field("RemoveTime", this, lRemove);
  m_pRemoveTime->setReadOnly(true);
  m_pGentle = Radio("Gentle", this);
  m_pImmoral = Radio("Immoral", this);
  auto* candLabel = new QLabel("Growth &option", this);
  m_pCandidates = new QComboBox(this);
  m_pCandidates->setAccessibleName("Growth option");
  candLabel->setBuddy(m_pCandidates);
  m_pNextOption = itemui::Button("Next", this);
  m_pNextOption->setAccessibleName("Next option");
  m_pPrevOption = itemui::Button("Prev", this);
  m_pPrevOption->setAccessibleName("Prev option");
  m_pChosen = new QTreeWidget(this);
  m_pChosen->setAccessibleName("Growth options");
  m_pChosen->setRootIsDecorated(false);
  m_pChosen->setHeaderLabels({"Name", "ID", "Value"});
  m_pChosen->setColumnWidth(0, 70);
  m_pChosen->setColumnWidth(1, 50);
  m_pChosen->setColumnWidth(2, 100);
  m_pPrev = itemui::Button("Prev", this);
  m_pNext = itemui::Button("Next", this);
  m_pCancel = itemui::Button("Cancel(&X)", this);

  grid->addWidget(label("BiteID"), 0, 0);
  grid->addWidget(m_pBiteId, 0, 1);
  grid->addWidget(label("Item Name"), 0, 2);
  grid->addWidget(m_pItemName, 0, 3);
  grid->addWidget(lLevel, 1, 0);
  grid->addWidget(m_pLevel, 1, 1);
  grid->addWidget(lName, 1, 2);
  grid->addWidget(m_pName, 1, 3);
  grid->addWidget(lExp, 2, 0);
  grid->addWidget(m_pExp, 2, 1);
  grid->addWidget(lHp, 2, 2);
  grid->addWidget(m_pHp, 2, 3);
  grid->addWidget(lSleep, 3, 0);
  grid->addWidget(m_pSleepTime, 3, 1);
  grid->addWidget(lRemove, 3, 2);
  grid->addWidget(m_pRemoveTime, 3, 3);
  grid->addWidget(m_pGentle, 4, 1);
  grid->addWidget(m_pImmoral, 4, 3);
  grid->addWidget(candLabel, 5, 0);
  grid->addWidget(m_pCandidates, 5, 1, 1, 2);
  auto* optButtons = new QHBoxLayout;
  optButtons->addWidget(m_pNextOption);
  optButtons->addWidget(m_pPrevOption);
  grid->addLayout(optButtons, 5, 3);
  grid->addWidget(m_pChosen, 6, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_pPrev);
  buttons->addWidget(m_pNext);
  buttons->addWidget(m_pCancel);
  grid->addLayout(buttons, 7, 0, 1, 4);
  Chain(this, {m_pLevel, m_pName, m_pExp, m_pHp, m_pSleepTime, m_pRemoveTime, m_pGentle, m_pImmoral, m_pCandidates,
               m_pNextOption, m_pPrevOption, m_pChosen, m_pPrev, m_pNext, m_pCancel});

  m_Growth.Open();
  m_pBiteId->setText(QString::number(m_Growth.m_nBiteId));
  m_pItemName->setText(QString::fromStdString(m_Growth.m_ItemName));
  m_pLevel->setText(QString::number(m_Growth.m_nLevel));
  m_pName->setText(QString::fromStdString(m_Growth.m_Name));
  m_pExp->setText(QString::number(m_Growth.m_nExp));
  m_pHp->setText(QString::number(m_Growth.m_nHp));
  m_pSleepTime->setText(QString::fromStdString(m_Growth.m_SleepTime));
  m_pRemoveTime->setText(QString::number(m_Growth.m_nRemoveTime));
  m_pGentle->setChecked(true);
  Refresh();

  connect(m_pGentle, &QRadioButton::toggled, this, [this](bool on) {
    if (on) m_Growth.SetTemper(0);
  });
  connect(m_pImmoral, &QRadioButton::toggled, this, [this](bool on) {
    if (on) m_Growth.SetTemper(1);
  });
  connect(m_pNextOption, &QPushButton::clicked, this, [this] {
    m_Growth.AddCandidate(m_pCandidates->currentIndex());
    Refresh();
  });
  connect(m_pPrevOption, &QPushButton::clicked, this, [this] {
    m_Growth.RemoveLast();
    Refresh();
  });
  connect(m_pPrev, &QPushButton::clicked, this, [this] { done(pages::WIZARD_PREV); });
  connect(m_pNext, &QPushButton::clicked, this, [this] {
    if (m_Growth.Accept(m_pName->text().toStdString(), m_pExp->text().toStdString(), m_pHp->text().toStdString(),
                        m_pSleepTime->text().toStdString()))
      done(pages::WIZARD_CREATE);
  });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { done(pages::WIZARD_CANCEL); });
  resize(520, 440);
}

// Rebuilds both lists and the button states from the logic, so it has to follow each call that
// adds or removes an option. No signal of the candidate box is connected, so refilling it needs no
// guard flag.
void CDlgItemWizard::Refresh() {
  m_pCandidates->clear();
  // The names are fixed-size CP949 fields and are converted to UTF-8 for Qt. sizeof gives the full
  // width of the field because `name` is an array in the struct; with a pointer it would give the
  // wrong length.
  for (const OPTIONS* o : m_Growth.Candidates())
    m_pCandidates->addItem(QString::fromStdString(platform::Cp949ToUtf8(platform::FieldText(o->name, sizeof o->name))));
  // After a refill the choice goes back to the first candidate, not to the one picked before.
  if (m_pCandidates->count()) m_pCandidates->setCurrentIndex(0);
  m_pChosen->clear();
  for (const auto& row : m_Growth.ChosenRows()) {
    auto* item = new QTreeWidgetItem(m_pChosen);
    for (int c = 0; c < 3; ++c) item->setText(c, QString::fromStdString(row[c]));
  }
  // The logic decides what may be pressed next, and its flags are valid for the lists just shown,
  // so they are read last.
  m_pNextOption->setEnabled(m_Growth.m_bNextOptionEnabled);
  m_pPrevOption->setEnabled(m_Growth.m_bPrevEnabled);
  m_pNext->setEnabled(m_Growth.m_bPageNextEnabled);
}

// ---- running them -----------------------------------------------------------

int CQtWizardDialogs::RunPicker(pages::CItemPicker& picker) {
  // The dialog lives on the stack for one run. What the user entered stays in the logic object,
  // which the caller still has when the dialog is gone.
  CDlgItemList dlg(m_pParent, picker);
  return dlg.exec();
}

int CQtWizardDialogs::RunOptions(pages::CItemOptions& options) {
  CDlgItemOption dlg(m_pParent, options);
  return dlg.exec();
}

int CQtWizardDialogs::RunGrowth(pages::CGrowthOptions& growth) {
  CDlgItemWizard dlg(m_pParent, growth);
  return dlg.exec();
}

// Unlike the wizard pages, this dialog has no done() with a WIZARD_ code: the result is QDialog's
// Accepted or Rejected, and the caller has to compare it with those.
int CQtWizardDialogs::RunAmount(pages::CInputNumber& amount) {
  CDlgInput2 dlg(m_pParent, amount);
  return dlg.exec();
}

}  // namespace mendrel::window
