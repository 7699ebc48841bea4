/*
 * Lets the operator turn a percentage of a level's experience into an amount, with the calculation
 * kept in m_Calc. Edits of the percentage and moves in the level list go to m_Calc first, and
 * Show() then reads the amount back into the read-only field. The dialog ends with 1 for Apply and
 * 2 for Exit or any other way of closing, and m_Calc still holds the chosen amount afterwards for
 * Experience().
 */
#include "ExpCalcDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ItemBufferDlg.h"

namespace mendrel::window {

CDlgExpCalc::CDlgExpCalc(QWidget* parent, CTable& table, int level) : QDialog(parent), m_Calc(table) {
  setWindowTitle("Calc Percent of Exp per Level");
  auto* grid = new QGridLayout(this);
  auto* percentLabel = new QLabel("&Percent", this);
  m_pPercent = new QLineEdit("0", this);
  m_pPercent->setAccessibleName("Percent");
  percentLabel->setBuddy(m_pPercent);
  auto* expLabel = new QLabel("Exp", this);
  m_pExp = new QLineEdit(this);
  m_pExp->setReadOnly(true);
  m_pExp->setAccessibleName("Exp");
  expLabel->setBuddy(m_pExp);
  auto* levelLabel = new QLabel("&Level", this);
  m_pLevels = new QListWidget(this);
  m_pLevels->setAccessibleName("Level");
  levelLabel->setBuddy(m_pLevels);
  m_pApply = itemui::Button("Apply", this);
  m_pApply->setDefault(true);
  m_pExit = itemui::Button("Exit", this);
  grid->addWidget(percentLabel, 0, 0);
  grid->addWidget(m_pPercent, 0, 1);
  grid->addWidget(new QLabel("%", this), 0, 2);
  grid->addWidget(expLabel, 1, 0);
  grid->addWidget(m_pExp, 1, 1, 1, 2);
  grid->setColumnMinimumWidth(3, 16);
  grid->addWidget(levelLabel, 0, 4);
  grid->addWidget(m_pLevels, 1, 4, 3, 1);
  grid->addWidget(m_pApply, 2, 1);
  grid->addWidget(m_pExit, 3, 1);
  setTabOrder(m_pPercent, m_pExp);
  setTabOrder(m_pExp, m_pLevels);
  setTabOrder(m_pLevels, m_pApply);
  setTabOrder(m_pApply, m_pExit);

  int line = m_Calc.Open(level);
  for (int l : m_Calc.Levels()) m_pLevels->addItem(QString::number(l));
  // Selected before the signals are connected, so the line Open() returned is not sent back
  // through SelectLine(). A negative line leaves the list without a choice made here.
  if (line >= 0) m_pLevels->setCurrentRow(line);
  Show();
  connect(m_pPercent, &QLineEdit::textChanged, this, [this](const QString& t) {
    // The result is ignored while typing; only Apply insists on a number.
    m_Calc.SetPercent(t.toStdString());
    Show();
  });
  connect(m_pLevels, &QListWidget::currentRowChanged, this, [this](int row) {
    m_Calc.SelectLine(row);
    Show();
  });
  connect(m_pApply, &QPushButton::clicked, this, [this] {
    // A text that is not a number is refused before the dialog ends.
    if (!m_Calc.SetPercent(m_pPercent->text().toStdString())) {
      m_pPercent->setFocus();
      m_pPercent->selectAll();
      return;
    }
    // 1 equals QDialog::Accepted, while 2 is neither of Qt's two standard results, so a caller has
    // to compare with 1 instead of testing for nonzero.
    done(1);
  });
  connect(m_pExit, &QPushButton::clicked, this, [this] { done(2); });
  resize(360, 240);
}

void CDlgExpCalc::Show() { m_pExp->setText(QString::number(m_Calc.Experience(), 'f', 2)); }

}  // namespace mendrel::window
