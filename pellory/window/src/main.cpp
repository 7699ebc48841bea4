// The operators' server with its window. Its files ("ServerInfo.ini",
// "UserTable.dat", "Recent.dat", "Pellory.ini" and the day's logs in ".\Log")
// are in the working directory. Without a display, run it with
// QT_QPA_PLATFORM=offscreen: the server works the same.
#include <QApplication>
#include <QMetaObject>
#include <csignal>
#include <thread>

#include "MainFrame.h"
#include "platform/Socket.h"

namespace pellory::window {

// The application: one main window, and the end of the program when it closes.
class CPelloryApp : public QApplication {
 public:
  CPelloryApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Pellory");
    setOrganizationName("Local AppWizard-Generated Applications");
  }
  int InitInstance() {
    m_pFrame = std::make_unique<CMainFrame>();
    m_pFrame->show();
    return 1;
  }
  int Run() { return exec(); }
  void ExitInstance() { m_pFrame.reset(); }

 private:
  std::unique_ptr<CMainFrame> m_pFrame;
};

}  // namespace pellory::window

int main(int argc, char** argv) {
  platform::PrepareProcessForSockets();
  // SIGINT and SIGTERM close the window, so the server stops in its own
  // order (poll thread ended, peers closed) instead of being cut off.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  pellory::window::CPelloryApp app(argc, argv);
  std::thread([stops, &app] {
    int sig = 0;
    sigwait(&stops, &sig);
    QMetaObject::invokeMethod(
        &app,
        [] {
          QApplication::closeAllWindows();
          QApplication::quit();
        },
        Qt::QueuedConnection);
  }).detach();
  if (!app.InitInstance()) return 1;
  int rc = app.Run();
  app.ExitInstance();
  return rc;
}
