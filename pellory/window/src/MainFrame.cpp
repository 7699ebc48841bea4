#include "MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>

#include "OptionDlg.h"
#include "PelloryView.h"
#include "SystemDlg.h"
#include "TransferDlg.h"

namespace pellory::window {

namespace {

// A window message from the poll thread, with its own copy of its data.
class ServerEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }
  ServerEvent(uint32_t message, TransferProgress progress = {})
      : QEvent(EventType()), message(message), progress(std::move(progress)) {}
  uint32_t message;
  TransferProgress progress;
};

}  // namespace

// Runs on the poll thread: posts and returns, never waits for the window.
class CMainFrame::Sink : public IServerEvents {
 public:
  explicit Sink(CMainFrame* frame) : m_pFrame(frame) {}
  void OnOperatorChanged() override { Post(new ServerEvent(WM_OPERATOR_CHANGED)); }
  void OnServerChanged() override { Post(new ServerEvent(WM_SERVER_CHANGED)); }
  void OnTransferProgress(const TransferProgress& p) override { Post(new ServerEvent(WM_TRANSFER_PROGRESS, p)); }
  // The engine's lines are already in the log ring, which the view shows every second.
  void OnLogLine(int, const std::string&) override {}

 private:
  void Post(ServerEvent* e) { QCoreApplication::postEvent(m_pFrame, e); }
  CMainFrame* m_pFrame;
};

CMainFrame::CMainFrame(const ServerSettings& settings) : m_pServer(std::make_unique<CServerSelect>()) {
  m_pSink = std::make_unique<Sink>(this);
  // The caption, system menu and minimize box only: no resizing, no maximizing.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("View Operator", this, [this] { OnViewOperator(); });
  file->addAction("View System", this, [this] { OnViewSystem(); });
  file->addSeparator();
  file->addAction("Exit", this, [this] { close(); });
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&About Pellory...", this, [this] { OnAbout(); });

  m_pView = new CPelloryView(this, *m_pServer);
  setCentralWidget(m_pView);

  // The order of start-up: progress window, server, game-server window, title.
  m_pTransferDlg = new CTransferDlg(this, *m_pServer);
  m_nStarted = m_pServer->InitializeServer(m_pSink.get(), settings);
  m_pSystemDlg = new CSystemDlg(this, *m_pServer);
  setWindowTitle("Pellory Ver 1.0");
  adjustSize();
  setFixedSize(sizeHint());
  m_pView->RefreshOperators();
}

CMainFrame::~CMainFrame() { Shutdown(); }

void CMainFrame::Shutdown() {
  if (m_bShutDown) return;
  m_bShutDown = true;
  // The server ends its poll thread without the window holding any lock,
  // releases the engine, closes the peers and frees the sessions.
  m_pServer->TerminateServer();
  QCoreApplication::removePostedEvents(this, ServerEvent::EventType());
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  Shutdown();
  QMainWindow::closeEvent(e);
}

void CMainFrame::customEvent(QEvent* e) {
  if (e->type() != ServerEvent::EventType() || m_bShutDown) return;
  auto* ev = static_cast<ServerEvent*>(e);
  switch (ev->message) {
    case WM_OPERATOR_CHANGED: m_pView->RefreshOperators(); break;
    case WM_SERVER_CHANGED: m_pSystemDlg->RefreshServers(); break;
    case WM_TRANSFER_PROGRESS: m_pTransferDlg->OnProgress(ev->progress); break;
    default: break;
  }
}

void CMainFrame::OnViewOperator() {
  COptionDlg dlg(this, *m_pServer);
  dlg.exec();
}

void CMainFrame::OnViewSystem() {
  m_pSystemDlg->RefreshServers();
  m_pSystemDlg->show();
  m_pSystemDlg->raise();
}

void CMainFrame::OnAbout() {
  QMessageBox about(this);
  about.setWindowTitle("About Pellory");
  about.setText("Pellory Version 1.0");
  about.setStandardButtons(QMessageBox::Ok);
  about.exec();
}

}  // namespace pellory::window
