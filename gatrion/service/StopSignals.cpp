/*
 * Start blocks the two signals, opens a signalfd and leaves one thread polling it beside a quit
 * event, which Stop uses to end that thread.
 */
#include "StopSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace gatrion::service {

bool CStopSignals::Start(std::function<void()> onStop) {
  if (m_thread.joinable() || m_quit.Fd() < 0) return false;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  m_signalFd = signalfd(-1, &set, SFD_CLOEXEC);
  if (m_signalFd < 0) return false;
  m_thread = std::thread([this, onStop = std::move(onStop)] {
    for (;;) {
      pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_quit.Fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Quit is looked at first, so a signal that arrives together with it is not handled.
      if (fds[1].revents) return;
      if (fds[0].revents) {
        signalfd_siginfo info;
        if (::read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) onStop();
      }
    }
  });
  return true;
}

// Must not be called from `onStop`: the signal thread would join itself.
void CStopSignals::Stop() {
  if (m_thread.joinable()) {
    m_quit.Notify();
    m_thread.join();
  }
  // Closed after the join, as the thread polls this descriptor until it returns.
  if (m_signalFd >= 0) ::close(m_signalFd);
  m_signalFd = -1;
}

}  // namespace gatrion::service
