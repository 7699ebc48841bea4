// SIGTERM and SIGINT as the stop control. The signals are blocked in every
// thread (the mask is set before the workers start, so they inherit it) and
// read by one thread of their own from a signalfd, which then calls the
// handler as the service control dispatcher's thread would; nothing runs in
// signal context. Start before any other thread; Stop joins the thread.
#pragma once
#include <functional>
#include <thread>

#include "platform/Socket.h"

namespace gatrion::service {

class CStopSignals {
 public:
  CStopSignals() = default;
  ~CStopSignals() { Stop(); }
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

  // Calls `onStop` on the signal thread for every SIGTERM or SIGINT. False
  // when the signals cannot be redirected.
  bool Start(std::function<void()> onStop);
  void Stop();

 private:
  std::thread m_thread;
  int m_signalFd = -1;
  platform::EventFd m_quit;
};

}  // namespace gatrion::service
