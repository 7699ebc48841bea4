// What the "Collection" and "Macro" dialogs share: "LoadList", the progress
// bar, the status line, "확인" and "취소" over a batch run's step machine. A
// run takes one list entry per turn of the event loop, so the window stays
// live and the progress bar moves as each entry is done; "취소" during a run
// stops it after the entry at hand, and closes the dialog otherwise. Each
// dialog lays out its own controls. User-interface thread only.
#pragma once
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "PageControls.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::window {

template <class Run>
class CBatchRunDlg : public QDialog {
 public:
  Run& Logic() { return m_logic; }
  // What "확인" does; the run then goes on from the event loop.
  virtual void StartRun() = 0;

  QPushButton* loadList;
  QProgressBar* progress;
  QLineEdit* status;
  QPushButton* run;
  QPushButton* cancel;

 protected:
  // `holdRun`: "확인" is also held off by the dialog itself for the run.
  CBatchRunDlg(QWidget* parent, bool holdRun) : QDialog(parent), m_logic(pages::ToolState()), m_holdRun(holdRun) {
    loadList = Button("LoadList");
    progress = new QProgressBar;
    progress->setAccessibleName("Progress");
    progress->setRange(0, 1);
    progress->setValue(0);
    status = new QLineEdit;
    status->setReadOnly(true);
    status->setAccessibleName("Status");
    run = Button("확인");
    cancel = Button("취소");

    m_logic.runButton = [this](bool on) { run->setEnabled(on); };
    connect(loadList, &QPushButton::clicked, this, [this] {
      m_logic.LoadList();
      ShowProgress();
    });
    connect(run, &QPushButton::clicked, this, [this] { StartRun(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  }

  static QPushButton* Button(const QString& text) { return pagectl::Button(text); }

  // Once the logic has started a run.
  void BeginRun() {
    if (m_holdRun) run->setEnabled(false);
    loadList->setEnabled(false);
    ShowProgress();
    QTimer::singleShot(0, this, [this] { StepRun(); });
  }

  void reject() override {
    if (m_logic.Running()) {
      m_logic.RequestStop();
      return;
    }
    QDialog::reject();
  }

  Run m_logic;

 private:
  void StepRun() {
    bool more = m_logic.Step();
    ShowProgress();
    if (more) {
      QTimer::singleShot(0, this, [this] { StepRun(); });
      return;
    }
    if (m_holdRun) run->setEnabled(true);
    loadList->setEnabled(true);
  }

  void ShowProgress() {
    progress->setRange(0, std::max(1, m_logic.Total()));
    progress->setValue(m_logic.Done());
    status->setText(QString::fromStdString(m_logic.StatusLine()));
  }

  bool m_holdRun;
};

}  // namespace mendrel::window
