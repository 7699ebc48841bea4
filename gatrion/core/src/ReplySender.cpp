#include "gatrion/ReplySender.h"

#include <new>

#include "gatrion/Log.h"
#include "gatrion/SocketErrorText.h"
#include "platform/Thread.h"

namespace gatrion {
namespace {
// Sleeps are bounded so a stop is seen even if its wake-up were lost.
constexpr int kIdleWaitMs = 200;
}  // namespace

// One job per connection at most is on the ring: a ring of one more slot
// than connections never fills.
CReplySender::CReplySender(int connections)
    : m_connections(connections < 1 ? 1 : connections),
      m_jobs(m_connections + 1),
      m_busy(new (std::nothrow) std::atomic<uint32_t>[static_cast<size_t>(m_connections)]()),
      m_error(new (std::nothrow) int32_t[static_cast<size_t>(m_connections)]()) {}

CReplySender::~CReplySender() { Stop(); }

bool CReplySender::Start(uint32_t sendTimeoutMs) {
  if (m_thread.joinable()) return true;
  if (!m_jobs.Valid() || !m_busy || !m_error || m_wake.Fd() < 0 || m_failure.Fd() < 0) return false;
  m_timeoutMs = sendTimeoutMs;
  m_stop.store(false, std::memory_order_relaxed);
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (...) {
    return false;
  }
  return true;
}

void CReplySender::Stop() {
  if (!m_thread.joinable()) return;
  m_stop.store(true, std::memory_order_release);
  m_wake.Notify();
  m_thread.join();
}

void CReplySender::Post(int connection, int socket, const uint8_t* data, int len, bool confirm) {
  m_busy[connection].store(1, std::memory_order_relaxed);
  // Cannot fail: a connection has one job at most on the ring.
  m_jobs.Push(Job{data, connection, socket, len, static_cast<uint8_t>(confirm ? 1 : 0)});
  m_unannounced = true;
}

void CReplySender::Announce() {
  if (!m_unannounced) return;
  m_unannounced = false;
  if (m_jobs.ShouldWake()) m_wake.Notify();
}

void CReplySender::WaitIdle(int connection) {
  if (Idle(connection)) return;
  Announce();
  std::atomic<uint32_t>& busy = m_busy[connection];
  for (uint32_t b; (b = busy.load(std::memory_order_acquire)) != 0;) busy.wait(b, std::memory_order_acquire);
}

int CReplySender::TakeError(int connection) {
  int e = m_error[connection];
  m_error[connection] = 0;
  return e;
}

void CReplySender::WaitForJob() {
  if (m_handledLast && LookBeforeSleeping([this] { return m_jobs.Waiting(); })) return;
  if (!m_jobs.MaySleep()) return;
  int ready = 0;
  if (!m_stop.load(std::memory_order_acquire)) {
    if (m_wait.Size() == 0) m_wait.Add(m_wake.Fd(), platform::PollSet::kRead);
    ready = m_wait.Wait(kIdleWaitMs);
  }
  m_jobs.Awake();
  if (ready > 0) m_wake.Drain();
}

void CReplySender::Run() {
  platform::NameThisThread("gatrion-send");
  for (;;) {
    Job job;
    m_handledLast = false;
    while (m_jobs.Pop(job)) {
      m_handledLast = true;
      int sent = platform::SendWithin(job.socket, job.data, job.len, m_timeoutMs);
      int error = 0;
      if (sent != job.len) {
        error = platform::LastSocketError();
        if (error == 0) error = platform::kWsaEconnreset;
        char text[kSocketErrorTextSize];
        LogEvent("%s\n", GetSocketErrorText(text));
        if (job.confirm) LogEvent("Some Problem in SendConfirm...\n");
        m_error[job.connection] = error;
      }
      std::atomic<uint32_t>& busy = m_busy[job.connection];
      busy.store(0, std::memory_order_release);
      busy.notify_all();
      if (error) m_failure.Notify();
    }
    // Everything handed over before the stop has gone: the ring is empty.
    if (m_stop.load(std::memory_order_acquire) && !m_jobs.Waiting()) return;
    WaitForJob();
  }
}

}  // namespace gatrion
