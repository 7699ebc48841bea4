// The operator tool. Its files ("Option.ini", the game tables, the colour
// strings, the record files) are in the working directory. It needs a
// display; under Xvfb or with QT_QPA_PLATFORM=offscreen it runs the same.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMetaObject>
#include <csignal>
#include <memory>
#include <thread>

#include "MainFrame.h"
#include "Prompt.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Socket.h"

namespace mendrel::window {

// The application: the prompt, one main frame, and the end of the program
// when the frame closes.
class CMendrelApp : public QApplication {
 public:
  CMendrelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Mendrel");
    setOrganizationName("Local AppWizard-Generated Applications");
    // Hangul in records and texts needs a Korean face; fontconfig falls back
    // to it, but a face that has both scripts keeps the lines even.
    if (QFontDatabase::families().contains("NanumGothic")) {
      QFont f("NanumGothic");
      f.setPointSize(font().pointSize());
      setFont(f);
    }
  }
  int InitInstance() {
    pages::ToolState().SetPrompt(&m_Prompt);
    m_pFrame = std::make_unique<CMainFrame>(pages::ToolState(), &m_Prompt);
    m_pFrame->show();
    return 1;
  }
  void ExitInstance() {
    m_pFrame.reset();
    pages::ToolState().SetPrompt(nullptr);
  }

 private:
  CQtPrompt m_Prompt;
  std::unique_ptr<CMainFrame> m_pFrame;
};

}  // namespace mendrel::window

int main(int argc, char** argv) {
  platform::PrepareProcessForSockets();
  // SIGINT and SIGTERM close the frame, so the tool logs out and closes its
  // clients in its own order.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  mendrel::window::CMendrelApp app(argc, argv);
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
  app.setQuitOnLastWindowClosed(true);
  if (!app.InitInstance()) return 1;
  int rc = app.exec();
  app.ExitInstance();
  return rc;
}
