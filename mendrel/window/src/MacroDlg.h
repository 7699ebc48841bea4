// The "Macro" dialog (CDlgMacro) of the File menu: the gold of each listed
// character raised by 1,000,000 and stored back, over pages::CMacro. A run
// takes one list entry per turn of the event loop, as the collection's does;
// "취소" during a run stops it after the entry at hand. The status line says
// what became of the last entry. User-interface thread only.
#pragma once
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "mendrel/pages/Macro.h"

namespace mendrel::window {

class CDlgMacro : public QDialog {
 public:
  explicit CDlgMacro(QWidget* parent = nullptr);

  pages::CMacro& Logic() { return logic_; }
  void StartRun();

  QPushButton* loadList;
  QProgressBar* progress;
  QLineEdit* status;
  QPushButton* run;
  QPushButton* cancel;

 protected:
  void reject() override;

 private:
  void StepRun();
  void ShowProgress();

  pages::CMacro logic_;
};

}  // namespace mendrel::window
