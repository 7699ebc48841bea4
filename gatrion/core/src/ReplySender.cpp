#include "gatrion/ReplySender.h"

#include <algorithm>
#include <new>

#include "gatrion/Log.h"
#include "gatrion/SocketErrorText.h"
#include "platform/Thread.h"

namespace gatrion {
namespace {
// Sleeps are bounded so a stop is seen even if its wake-up were lost.
constexpr int kIdleWaitMs = 200;
}  // namespace

void LogFailedBatch(bool confirmAmong) {
  LogSocketError();
  if (confirmAmong) LogEvent("Some Problem in SendConfirm...\n");
}

// One job per connection at most is on the rings: a ring of one more slot
// than connections never fills.
CReplySender::CReplySender(int connections, int threads)
    : m_laneCount(std::max(threads, 1)),
      m_busy(new (std::nothrow) std::atomic<uint32_t>[static_cast<size_t>(std::max(connections, 1))]()),
      m_error(new (std::nothrow) int32_t[static_cast<size_t>(std::max(connections, 1))]()) {
  for (int i = 0; i < m_laneCount; ++i) m_lanes.push_back(std::make_unique<Lane>(connections / m_laneCount + 2));
}

CReplySender::~CReplySender() { Stop(); }

bool CReplySender::Start(uint32_t sendTimeoutMs) {
  if (m_started) return true;
  if (!m_busy || !m_error || m_failure.Fd() < 0) return false;
  for (auto& lane : m_lanes)
    if (!lane->jobs.Valid() || lane->wake.Fd() < 0) return false;
  m_timeoutMs = sendTimeoutMs;
  m_stop.store(false, std::memory_order_relaxed);
  m_started = true;
  for (auto& lane : m_lanes) {
    try {
      lane->thread = std::thread([this, l = lane.get()] { Run(*l); });
    } catch (...) {
      Stop();
      return false;
    }
  }
  return true;
}

void CReplySender::Stop() {
  if (!m_started) return;
  m_stop.store(true, std::memory_order_release);
  for (auto& lane : m_lanes) lane->wake.Notify();
  for (auto& lane : m_lanes)
    if (lane->thread.joinable()) lane->thread.join();
  m_started = false;
}

void CReplySender::Post(int connection, int socket, const uint8_t* data, int len, bool confirm) {
  m_busy[connection].store(1, std::memory_order_relaxed);
  // Cannot fail: a connection has one job at most on its ring.
  LaneOf(connection).jobs.Push(Job{data, connection, socket, len, static_cast<uint8_t>(confirm ? 1 : 0)});
}

void CReplySender::Announce() {
  for (auto& lane : m_lanes)
    if (lane->jobs.Announce()) lane->wake.Notify();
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

void CReplySender::WaitForJob(Lane& lane) {
  // No look before sleeping, unlike worker B: measured under paced load it
  // bought no latency and cost the two threads most of a core more.
  if (!lane.jobs.MaySleep()) return;
  int ready = 0;
  if (!m_stop.load(std::memory_order_acquire)) {
    if (lane.wait.Size() == 0) lane.wait.Add(lane.wake.Fd(), platform::PollSet::kRead);
    ready = lane.wait.Wait(kIdleWaitMs);
  }
  lane.jobs.Awake();
  if (ready > 0) lane.wake.Drain();
}

void CReplySender::Run(Lane& lane) {
  platform::NameThisThread("gatrion-send");
  for (;;) {
    Job job;
    while (lane.jobs.Pop(job)) {
      int sent = platform::SendWithin(job.socket, job.data, job.len, m_timeoutMs);
      int error = 0;
      if (sent != job.len) {
        error = platform::LastSocketError();
        if (error == 0) error = platform::kWsaEconnreset;
        LogFailedBatch(job.confirm != 0);
        m_error[job.connection] = error;
      }
      std::atomic<uint32_t>& busy = m_busy[job.connection];
      busy.store(0, std::memory_order_release);
      busy.notify_all();
      if (error) m_failure.Notify();
    }
    // Everything handed over before the stop has gone: the ring is empty.
    if (m_stop.load(std::memory_order_acquire) && !lane.jobs.Waiting()) return;
    WaitForJob(lane);
  }
}

}  // namespace gatrion
