// The "Collection" dialog (CDlgCollection) of the File menu: a list of
// characters stored as record files below a destination folder, over
// pages::CCollection. A run takes one list entry per turn of the event
// loop, so the window stays live and the progress bar moves as each entry
// is done; "취소" during a run stops it after the entry at hand, and closes
// the dialog otherwise. User-interface thread only.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "mendrel/pages/Collection.h"

namespace mendrel::window {

class CDlgCollection : public QDialog {
 public:
  explicit CDlgCollection(QWidget* parent = nullptr);

  pages::CCollection& Logic() { return logic_; }
  // What "확인" does; the run then goes on from the event loop.
  void StartRun();

  QPushButton* loadList;
  QLineEdit* destination;
  QCheckBox* insertNumber;
  QCheckBox* noSelect;
  QCheckBox* autoGuild;
  QProgressBar* progress;
  QLineEdit* status;
  QPushButton* run;
  QPushButton* cancel;

 protected:
  void reject() override;

 private:
  void StepRun();
  void ShowProgress();

  pages::CCollection logic_;
};

}  // namespace mendrel::window
