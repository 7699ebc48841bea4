// The operator tool's main window: the File and View menus, the toolbar
// (Logout, Exit), the status bar whose label shows each status text for five
// seconds, and the page sheet. Made once: it starts the tool's state (every
// message box of the start-up comes before the window shows), runs the login
// from a one-shot timer 100 ms later and after every logout, and adds the
// page set of the operator's level: new pages, over working character and
// guild records cleared at each login (the item buffer keeps its items). Page jumps and the tool's private
// messages are posted to it, each with its own copy of its data.
// User-interface thread only.
#pragma once
#include <QMainWindow>
#include <QTimer>

#include "MainSheet.h"
#include "ToolPage.h"
#include "mendrel/pages/ToolState.h"

class QLabel;
class QToolBar;

namespace mendrel::window {

class CDlgLogin;
class CQtPrompt;

class CMainFrame : public QMainWindow, public pages::IToolFrame {
 public:
  static constexpr int kStatusMs = 5000;
  static constexpr int kLoginDelayMs = 100;

  // prompt: the tool's prompt, told to show status texts here (null when a
  // test set its own into the state). sheetMakers: see CMainSheet.
  CMainFrame(pages::CToolState& state, CQtPrompt* prompt = nullptr,
             const CMainSheet::MakerTable* sheetMakers = nullptr);
  ~CMainFrame() override;

  // WM_STATUS_TEXT: the text in the status bar's label, cleared five seconds
  // after the last one.
  void ShowStatusText(const QString& text);
  QString StatusText() const;
  // Milliseconds until the status text is cleared; -1 when none is shown.
  int StatusRemainingMs() const;

  // pages::IToolFrame
  void PostPageJump(int target, int32_t server, const std::string& name) override;
  void PostToolMessage(int number, uintptr_t wParam, uintptr_t lParam) override;

  // The frame's commands.
  void OnLoginTimer();
  void OnLogout();
  void OnConvertExpTable();
  void OnReloadTables();

  CMainSheet* Sheet() const { return m_pSheet; }
  CDlgLogin* LoginDialog() const { return m_pLogin; }
  QToolBar* ToolBar() const { return m_pToolBar; }
  QLabel* StatusLabel() const { return m_pStatus; }
  bool LoginPending() const { return m_LoginTimer.isActive(); }
  pages::CToolState& State() { return m_State; }

 protected:
  void customEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildMenus();
  void Shutdown();

  pages::CToolState& m_State;
  CQtPrompt* m_pPrompt;
  CMainSheet* m_pSheet = nullptr;
  CDlgLogin* m_pLogin = nullptr;
  QToolBar* m_pToolBar = nullptr;
  QLabel* m_pStatus = nullptr;
  QTimer m_LoginTimer;
  QTimer m_StatusTimer;
  bool m_bShutDown = false;
};

}  // namespace mendrel::window
