// A thread's message queue in place of PostThreadMessage/GetMessage: any
// thread posts, the owning thread waits for the next message. Unbounded, so a
// post never blocks; internal locking, safe from any thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform {

struct ThreadMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

constexpr uint32_t kWmQuit = 0x0012;

class ThreadMessageQueue {
 public:
  void Post(const ThreadMessage& m) {
    {
      std::lock_guard<std::mutex> lk(m_mu);
      m_queue.push_back(m);
    }
    m_cv.notify_one();
  }
  void Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    Post(ThreadMessage{message, wParam, lParam});
  }
  // Waits for the next message; false when it is WM_QUIT (as GetMessage).
  bool Get(ThreadMessage& out) {
    std::unique_lock<std::mutex> lk(m_mu);
    m_cv.wait(lk, [&] { return !m_queue.empty(); });
    out = m_queue.front();
    m_queue.pop_front();
    return out.message != kWmQuit;
  }
  // Waits at most `ms`; false on time-out with `out` untouched.
  bool GetFor(ThreadMessage& out, uint32_t ms) {
    std::unique_lock<std::mutex> lk(m_mu);
    if (!m_cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !m_queue.empty(); })) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
  }
  bool Peek(ThreadMessage& out) {
    std::lock_guard<std::mutex> lk(m_mu);
    if (m_queue.empty()) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<ThreadMessage> m_queue;
};

}  // namespace platform
