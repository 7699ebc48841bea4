// "Calc Percent of Exp per Level" over its logic (pages/ExpCalc.h). The base
// info page opens it with the character's level and, after "Apply", reads
// Experience(). User-interface thread only.
#pragma once
#include <QDialog>

#include "mendrel/pages/ExpCalc.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace mendrel::window {

class CDlgExpCalc : public QDialog {
 public:
  CDlgExpCalc(QWidget* parent, CTable& table, int level);
  double Experience() const { return m_Calc.Experience(); }
  pages::CExpCalc& Logic() { return m_Calc; }
  void reject() override { done(2); }

  QLineEdit *m_pPercent, *m_pExp;
  QListWidget* m_pLevels;
  QPushButton *m_pApply, *m_pExit;

 private:
  void Show();
  pages::CExpCalc m_Calc;
};

}  // namespace mendrel::window
