#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <cstring>

#include "DlgLogin.h"
#include "FrameCommands.h"
#include "PageControls.h"
#include "Prompt.h"
#include "mendrel/pages/StartUp.h"

namespace mendrel::window {

using namespace mendrel::pages;

namespace {

// A posted jump or private message, with its own copy of its data.
class ToolEvent : public QEvent {
 public:
  // The number is registered on the first call and kept in the static, so posting, receiving and
  // removing all compare the same type.
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }
  ToolEvent(int number, uintptr_t wParam, uintptr_t lParam)
      : QEvent(EventType()), number(number), wParam(wParam), lParam(lParam) {}
  int number;
  uintptr_t wParam, lParam;
  PAGE_JUMP jump{};
};

}  // namespace

CMainFrame::CMainFrame(CToolState& state, CQtPrompt* prompt, const CMainSheet::MakerTable* sheetMakers)
    : m_State(state), m_pPrompt(prompt) {
  // Caption, system menu, sizing border and minimize box; no maximize box.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  if (m_pPrompt) m_pPrompt->SetFrame(this);
  m_State.SetFrame(this);

  BuildMenus();
  m_pStatus = pagectl::ValueLabel("Status", this);
  m_pStatus->setMinimumWidth(300);
  statusBar()->addWidget(m_pStatus, 1);
  m_StatusTimer.setSingleShot(true);
  m_StatusTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_StatusTimer, &QTimer::timeout, this, [this] { m_pStatus->clear(); });

  InitApplicationData(m_State);
  setWindowTitle(kFrameTitle);
  // The buffer before the sheet: the sheet makes the character page at once
  // (it is there before any login), and the page registers its Inventory and
  // Stash with the buffer when it is made.
  if (FrameCommandHandler h = GetFrameCommand(FrameCommand::CreateItemBuffer)) h(this);
  m_pSheet = new CMainSheet(this, sheetMakers);
  setCentralWidget(m_pSheet);
  m_LoginTimer.setSingleShot(true);
  connect(&m_LoginTimer, &QTimer::timeout, this, [this] { OnLoginTimer(); });
  m_LoginTimer.start(kLoginDelayMs);
  LoadColorStrings(m_State);
  m_pLogin = new CDlgLogin(this, m_State);
  resize(900, 640);
}

CMainFrame::~CMainFrame() { Shutdown(); }

void CMainFrame::Shutdown() {
  // Closing the window gets here first and the destructor again later; the flag makes the second
  // call do nothing, so the state is cleaned up once.
  if (m_bShutDown) return;
  m_bShutDown = true;
  m_LoginTimer.stop();
  m_StatusTimer.stop();
  // Events still queued would reach pages whose data is about to be cleaned up, so they are
  // dropped before CleanupApplicationData.
  QCoreApplication::removePostedEvents(this, ToolEvent::EventType());
  CleanupApplicationData(m_State);
  if (m_pPrompt) m_pPrompt->SetFrame(nullptr);
  // The state lets go of the frame only if it still points to this one; a frame set later by
  // someone else stays in place.
  if (&m_State.Frame() == this) m_State.SetFrame(nullptr);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  Shutdown();
  QMainWindow::closeEvent(e);
}

void CMainFrame::BuildMenus() {
  QMenu* file = menuBar()->addMenu("File[&F)");
  file->addAction("Exit(&X)", this, [this] { close(); });
  file->addAction("Convert", this, [this] { OnConvertExpTable(); });
  auto commandEntry = [this, file](const char* text, FrameCommand command) {
    // The handler is looked up once, while the menu is built, so a command must be registered
    // before the frame is constructed. Without a handler the entry stays visible but disabled.
    FrameCommandHandler h = GetFrameCommand(command);
    QAction* a = file->addAction(text, this, [this, h] {
      if (h) h(this);
    });
    a->setEnabled(h != nullptr);
  };
  commandEntry("Collection", FrameCommand::Collection);
  file->addAction("DB Reload", this, [this] { OnReloadTables(); });
  commandEntry("Macro", FrameCommand::Macro);
  commandEntry("Find Growth", FrameCommand::FindGrowth);

  m_pToolBar = addToolBar("Tool Bar");
  m_pToolBar->setAccessibleName("Tool Bar");
  m_pToolBar->setMovable(true);
  QAction* logout = m_pToolBar->addAction(style()->standardIcon(QStyle::SP_DialogResetButton), "Logout");
  logout->setToolTip("Logout");
  logout->setStatusTip("Logout");
  connect(logout, &QAction::triggered, this, [this] { OnLogout(); });
  QAction* exit = m_pToolBar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), "Exit");
  exit->setToolTip("Exit");
  connect(exit, &QAction::triggered, this, [this] { close(); });
  m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  QMenu* view = menuBar()->addMenu("View(&V)");
  QAction* bar = m_pToolBar->toggleViewAction();
  bar->setText("Tool Bar(&T)");
  view->addAction(bar);
  QAction* status = view->addAction("Status Bar(&S)");
  status->setCheckable(true);
  status->setChecked(true);
  // Connected after setChecked, so setting the initial check mark does not call the slot.
  connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
}

void CMainFrame::ShowStatusText(const QString& text) {
  m_pStatus->setText(text);
  // Starting a running timer restarts it: a text shown at 0 s and replaced at 3 s leaves the
  // second one up until 8 s.
  m_StatusTimer.start(kStatusMs);
}

QString CMainFrame::StatusText() const { return m_pStatus->text(); }
int CMainFrame::StatusRemainingMs() const { return m_StatusTimer.isActive() ? m_StatusTimer.remainingTime() : -1; }

void CMainFrame::PostPageJump(int target, int32_t server, const std::string& name) {
  auto* e = new ToolEvent(WM_PAGE_CONTROL, static_cast<uintptr_t>(target), 0);
  e->jump.server = server;
  // The jump is zero-initialized and at most size - 1 bytes are copied, so the name stays
  // terminated; a longer name is cut.
  std::strncpy(e->jump.name, name.c_str(), sizeof e->jump.name - 1);
  QCoreApplication::postEvent(this, e);
}

void CMainFrame::PostToolMessage(int number, uintptr_t wParam, uintptr_t lParam) {
  QCoreApplication::postEvent(this, new ToolEvent(number, wParam, lParam));
}

void CMainFrame::customEvent(QEvent* e) {
  // The type check comes before the cast, since other custom events may be sent to this window
  // too.
  if (e->type() != ToolEvent::EventType() || m_bShutDown) return;
  auto* ev = static_cast<ToolEvent*>(e);
  if (ev->number == WM_PAGE_CONTROL) {
    // A jump lands in the active window: with a modal dialog up, that is the
    // dialog, and the jump has no effect.
    if (QApplication::activeModalWidget()) return;
    m_pSheet->Jump(static_cast<int>(ev->wParam), ev->jump);
    return;
  }
  if (ev->number == WM_STATUS_TEXT) return;
  // Numbers up to and including 2048 are ignored; 2049 is the first one routed to the pages.
  if (ev->number > 2048) m_pSheet->RouteMessage(ev->number, ev->wParam, ev->lParam);
}

void CMainFrame::OnLoginTimer() {
  m_LoginTimer.stop();
  m_pSheet->RemoveAllPages();
  // The pages of the next login show no character or guild, so the working
  // records go back to their start-up state: a hidden record of the last
  // operator's is never saved or stored by the next.
  m_State.ClearWorkingRecords();
  if (m_pLogin->Run() != QDialog::Accepted) {
    close();
    return;
  }
  m_pSheet->AddPageSet(m_State.Level());
}

void CMainFrame::OnLogout() {
  m_State.OperatorClient().Close();
  // A second logout within the delay restarts the same timer, so the two lead to one login.
  m_LoginTimer.start(kLoginDelayMs);
}

void CMainFrame::OnConvertExpTable() { ConvertExpTable(m_State); }
void CMainFrame::OnReloadTables() { ReloadTables(m_State); }

}  // namespace mendrel::window
