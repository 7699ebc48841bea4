// The "Game Server Manager" page of the main sheet: thin widgets over
// CServerManagerPageLogic. Timer 1 (one second) steps the works; a faster
// timer reads the remote-control replies and the remote debug text as they
// come, so neither the window nor the steps ever wait on a server. The
// remote debug view is the page's output pane. User-interface thread only.
#pragma once
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "ScenarioPage.h"
#include "ToolPage.h"
#include "mendrel/pages/ServerManagerPageLogic.h"

namespace mendrel::window {

class CServerManagerPage : public CToolPage {
 public:
  static constexpr int kStepMs = 1000;
  static constexpr int kPumpMs = 50;

  // The "@" entries and level of the tool's state.
  explicit CServerManagerPage(QWidget* parent = nullptr);
  // Given entries and level (tests).
  CServerManagerPage(QWidget* parent, std::vector<SERVERLIST> entries, std::function<int()> level);
  QString Title() const override { return "Game Server Manager"; }

  pages::CServerManagerPageLogic& Logic() { return m_logic; }
  // Runs a command as its control does: controls in, handler, values out.
  void Run(void (pages::CServerManagerPageLogic::*handler)());
  // The steps and the socket reads, as the timers run them.
  void Step();
  void Pump();
  QTimer& StepTimer() { return m_stepTimer; }

  QTreeWidget* servers;
  QComboBox* workType;
  QDateTimeEdit* date;
  QDateTimeEdit* time;
  QLineEdit* data;
  QPushButton* insert;
  QPushButton* remove;
  QPushButton* resetTime;
  QPushButton* execute;
  QPushButton* start;
  QPushButton* pause;
  QPushButton* stop;
  QTreeWidget* works;
  QPlainTextEdit* output;
  QLineEdit* account;
  QLineEdit* password;
  QPushButton* remoteDebug;

 private:
  void Build();
  void ReadControls();
  void ShowValues();
  void ShowWorks();

  CCurrentPrompt m_prompt;
  pages::CServerManagerPageLogic m_logic;
  QTimer m_stepTimer;
  QTimer m_pumpTimer;
  bool m_syncing = false;
};

// The data list's server entries, as the page takes them.
std::vector<SERVERLIST> ToolServerEntries();

}  // namespace mendrel::window
