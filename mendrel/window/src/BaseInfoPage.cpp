#include "BaseInfoPage.h"

#include <QGridLayout>
#include <QLabel>

#include "ExpCalcDlg.h"
#include "PageControls.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::window {
namespace {

using namespace mendrel::pages;

using pagectl::Q;

using pagectl::Button;

}  // namespace

CPageUserBase::CPageUserBase(CCharSheet& sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet) {
  setObjectName("UserInfoPage");
  setWindowTitle("User info");
  setAccessibleName("User Info");

  classList = new QComboBox;
  for (const auto& c : BaseClassNames()) classList->addItem(Q(c));
  zoneList = new QComboBox;
  for (const auto& z : sheet.Base().Zones()) zoneList->addItem(Q(z));
  accountButton = Button("Account");
  guildButton = Button("Guild");
  unionButton = Button("Union");
  unionButton->setEnabled(false);  // it has no command
  expButton = Button("Exp");
  percent = new QPushButton;
  percent->setFlat(true);
  pagectl::SetValueCaption(percent, "Exp percent", "0.00 %");
  percent->setToolTip("Add a percentage of the level's experience");
  initQuest = Button("Init Quest");

  auto* grid = new QGridLayout(this);
  QWidget* previous = nullptr;
  auto chain = [&](QWidget* w) {
    if (previous) setTabOrder(previous, w);
    previous = w;
  };
  // Two columns of fields, in the page's order: the left one down to Gold.
  int row = 0, col = 0;
  for (const BaseInfoField& f : BaseInfoFields()) {
    if (f.control == kBaseAccount) {
      row = 0;
      col = 3;
    }
    QWidget* field = nullptr;
    QWidget* label = nullptr;
    if (f.control == kBaseClass || f.control == kBaseZone) {
      field = f.control == kBaseClass ? classList : zoneList;
    } else {
      auto* e = new QLineEdit;
      e->setReadOnly(f.type == kBaseFieldShown);
      m_edits[f.control] = e;
      field = e;
      if (f.type != kBaseFieldShown) {
        int control = f.control;
        connect(e, &QLineEdit::editingFinished, this, [this, control] { Accept(control); });
      }
    }
    field->setAccessibleName(f.label[0] ? f.label : "Exp percent");
    switch (f.control) {
      case kBaseAccount: label = accountButton; break;
      case kBaseGuild: label = guildButton; break;
      case kBaseUnion: label = unionButton; break;
      case kBaseExp: label = expButton; break;
      case kBasePercent: label = nullptr; break;
      default: {
        auto* l = new QLabel(f.label);
        l->setBuddy(field);
        label = l;
      }
    }
    if (f.control == kBasePercent) {
      delete field;
      m_edits.erase(f.control);
      grid->addWidget(percent, row++, col + 1);
      chain(percent);
      continue;
    }
    if (label) grid->addWidget(label, row, col);
    if (qobject_cast<QPushButton*>(label)) chain(label);
    grid->addWidget(field, row, col + 1);
    chain(field);
    if (f.control == kBaseRemain) grid->addWidget(new QLabel("Min"), row, col + 2);
    ++row;
  }
  grid->addWidget(initQuest, row, col + 1);
  chain(initQuest);
  grid->setColumnMinimumWidth(2, 24);
  grid->setRowStretch(row + 1, 1);

  connect(classList, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!m_showing) m_sheet.Base().Select(kBaseClass, i);
  });
  connect(zoneList, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!m_showing) m_sheet.Base().Select(kBaseZone, i);
  });
  connect(accountButton, &QPushButton::clicked, this, [this] {
    if (CommitEdits()) m_sheet.OnAccount();
  });
  connect(guildButton, &QPushButton::clicked, this, [this] {
    if (CommitEdits()) m_sheet.OnGuild();
  });
  connect(expButton, &QPushButton::clicked, this, [this] {
    if (!CommitEdits()) return;
    m_sheet.OnExp();
    ShowValues();
  });
  connect(percent, &QPushButton::clicked, this, [this] { OnExpPercent(); });
  connect(initQuest, &QPushButton::clicked, this, [this] { m_sheet.OnInitQuest(); });
}

// Null for a control without a line edit: the class and zone combos and the percent button.
QLineEdit* CPageUserBase::Edit(int control) const {
  auto it = m_edits.find(control);
  return it == m_edits.end() ? nullptr : it->second;
}

bool CPageUserBase::Accept(int control) {
  if (m_showing || m_refusing) return true;
  QLineEdit* e = Edit(control);
  if (!e || e->isReadOnly()) return true;
  std::string text = e->text().toStdString();
  // Unchanged text is not sent to the logic, so leaving a field untouched has no effect on the
  // record.
  if (text == m_sheet.Base().Text(control)) return true;
  std::string message;
  if (m_sheet.Base().Accept(control, text, &message)) {
    // Accept refreshes no other control, so the virtue text is fetched again here after an
    // accepted alignment.
    if (control == kBaseAlignment) Edit(kBaseVirtue)->setText(Q(m_sheet.Base().Text(kBaseVirtue)));
    return true;
  }
  // The box takes the focus, which would finish the edit once more.
  m_refusing = true;
  ToolState().Prompt().MessageBox(message, "Error", BUTTONS_OK);
  e->setText(Q(m_sheet.Base().Text(control)));
  e->setFocus();
  e->selectAll();
  m_refusing = false;
  return false;
}

// Stops at the first refusal, in order of control number since the map is sorted; edits accepted
// before it stay accepted.
bool CPageUserBase::CommitEdits() {
  for (auto& [control, e] : m_edits)
    if (!Accept(control)) return false;
  return true;
}

void CPageUserBase::ShowValues() {
  m_showing = true;
  const CBaseInfo& base = m_sheet.Base();
  for (auto& [control, e] : m_edits) e->setText(Q(base.Text(control)));
  classList->setCurrentIndex(base.Selection(kBaseClass));
  zoneList->setCurrentIndex(base.Selection(kBaseZone));
  pagectl::SetValueCaption(percent, "Exp percent", Q(base.Text(kBasePercent)));
  m_showing = false;
}

void CPageUserBase::OnExpPercent() {
  if (!CommitEdits()) return;
  CTable& table = ToolState().Tables();
  CDlgExpCalc dlg(this, table, m_sheet.Base().CalculatorLevel(&table));
  // 1 is QDialog::Accepted, so a cancelled calculator hands no experience to the sheet.
  if (dlg.exec() == 1) m_sheet.OnExpCalculated(dlg.Experience());
  ShowValues();
}

}  // namespace mendrel::window
