#include "StopSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace gatrion::service {

bool CStopSignals::Start(std::function<void()> onStop) {
  if (thread_.joinable() || quit_.Fd() < 0) return false;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  if (signalFd_ < 0) return false;
  thread_ = std::thread([this, onStop = std::move(onStop)] {
    for (;;) {
      pollfd fds[2] = {{signalFd_, POLLIN, 0}, {quit_.Fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents) {
        signalfd_siginfo info;
        if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) onStop();
      }
    }
  });
  return true;
}

void CStopSignals::Stop() {
  if (thread_.joinable()) {
    quit_.Notify();
    thread_.join();
  }
  if (signalFd_ >= 0) ::close(signalFd_);
  signalFd_ = -1;
}

}  // namespace gatrion::service
