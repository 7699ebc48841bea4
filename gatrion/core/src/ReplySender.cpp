#include "gatrion/ReplySender.h"

#include <algorithm>
#include <new>

#include "gatrion/Log.h"
#include "gatrion/SocketErrorText.h"
#include "platform/Thread.h"
#include "platform/Time.h"

namespace gatrion {
namespace {
// Sleeps are bounded so a stop is seen even if its wake-up were lost.
constexpr int kIdleWaitMs = 200;
}  // namespace

void LogFailedBatch(bool confirmAmong) {
  LogSocketError();
  if (confirmAmong) LogEvent("Some Problem in SendConfirm...\n");
}

// A connection has one batch on its ring at most, and behind it at most the
// request to abandon it: a ring of twice its connections never fills.
CReplySender::CReplySender(int connections, int threads)
    : m_laneCount(std::max(threads, 1)),
      m_inline(threads <= 0),
      m_busy(new (std::nothrow) std::atomic<uint32_t>[static_cast<size_t>(std::max(connections, 1))]()),
      m_wanted(new (std::nothrow) std::atomic<uint32_t>[static_cast<size_t>(std::max(connections, 1))]()),
      m_error(new (std::nothrow) int32_t[static_cast<size_t>(std::max(connections, 1))]()),
      m_flights(new (std::nothrow) Flight[static_cast<size_t>(std::max(connections, 1))]()) {
  for (int i = 0; i < m_laneCount; ++i)
    m_lanes.push_back(std::make_unique<Lane>(m_inline ? 2 : 2 * (connections / m_laneCount) + 4));
}

CReplySender::~CReplySender() { Stop(); }

bool CReplySender::Start(uint32_t sendTimeoutMs) {
  if (m_started) return true;
  if (!m_busy || !m_wanted || !m_error || !m_flights || m_failure.Fd() < 0) return false;
  for (auto& lane : m_lanes) {
    if (!lane->jobs.Valid() || lane->wake.Fd() < 0 || !lane->events.Valid()) return false;
    if (!m_inline && !lane->events.Add(lane->wake.Fd(), platform::EventSet::kRead)) return false;
  }
  m_timeoutMs = sendTimeoutMs;
  m_stop.store(false, std::memory_order_relaxed);
  m_started = true;
  if (m_inline) return true;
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
  if (m_inline) {
    // Each waiting batch goes, or ends at its deadline.
    Lane& lane = *m_lanes[0];
    while (!lane.waiting.empty()) Progress(lane, Budget(lane, kIdleWaitMs));
    m_started = false;
    return;
  }
  m_stop.store(true, std::memory_order_release);
  for (auto& lane : m_lanes) lane->wake.Notify();
  for (auto& lane : m_lanes)
    if (lane->thread.joinable()) lane->thread.join();
  m_started = false;
}

void CReplySender::Post(int connection, int socket, const uint8_t* data, int len, bool confirm) {
  m_busy[connection].store(1, std::memory_order_relaxed);
  Job job{data, connection, socket, len, static_cast<uint8_t>(confirm ? 1 : 0), 0};
  if (m_inline) {
    Take(*m_lanes[0], job);
    return;
  }
  // Cannot fail: see the constructor.
  LaneOf(connection).jobs.Push(job);
}

void CReplySender::Announce() {
  if (m_inline) return;
  for (auto& lane : m_lanes)
    if (lane->jobs.Announce()) lane->wake.Notify();
}

void CReplySender::WaitIdle(int connection) {
  if (Idle(connection)) return;
  if (m_inline) {
    Lane& lane = *m_lanes[0];
    while (!Idle(connection)) Progress(lane, Budget(lane, kIdleWaitMs));
    return;
  }
  Announce();
  std::atomic<uint32_t>& busy = m_busy[connection];
  for (uint32_t b; (b = busy.load(std::memory_order_acquire)) != 0;) busy.wait(b, std::memory_order_acquire);
}

void CReplySender::WaitTried(int connection) {
  if (m_inline || m_busy[connection].load(std::memory_order_acquire) != 1) return;
  Announce();
  std::atomic<uint32_t>& busy = m_busy[connection];
  while (busy.load(std::memory_order_acquire) == 1) busy.wait(1, std::memory_order_acquire);
}

void CReplySender::Abandon(int connection) {
  if (Idle(connection)) return;
  Job job{nullptr, connection, -1, 0, 0, 1};
  if (m_inline) {
    Take(*m_lanes[0], job);
    return;
  }
  // Behind the batch on the same ring: the thread has taken the batch up
  // when it comes to this, and a later batch of the slot comes after it.
  LaneOf(connection).jobs.Push(job);
  WaitIdle(connection);
}

bool CReplySender::NotifyWhenIdle(int connection) {
  m_wanted[connection].store(1, std::memory_order_seq_cst);
  // The sender clears busy before it looks at the wish: one of the two sees
  // the other, so the wake-up is never lost.
  if (m_busy[connection].load(std::memory_order_seq_cst) != 0) return true;
  m_wanted[connection].store(0, std::memory_order_relaxed);
  return false;
}

int CReplySender::TakeError(int connection) {
  int e = m_error[connection];
  m_error[connection] = 0;
  return e;
}

void CReplySender::Take(Lane& lane, const Job& job) {
  Flight& f = m_flights[job.connection];
  if (job.abandon) {
    if (f.active) End(lane, job.connection, 0);
    return;
  }
  f = Flight{job.data, 0, job.socket, job.len, 0, job.confirm, 1, 0};
  Push(lane, job.connection);
}

void CReplySender::Push(Lane& lane, int connection) {
  Flight& f = m_flights[connection];
  while (f.sent < f.len) {
    int n = platform::SendNoWait(f.socket, f.data + f.sent, f.len - f.sent);
    if (n > 0) {
      f.sent += n;
      continue;
    }
    int error = n < 0 ? platform::LastSocketError() : platform::kWsaEconnreset;
    if (error == platform::kWsaEwouldblock) {
      if (f.watched) return;
      // The socket has no room: watch it, and go on with the others.
      if (lane.events.Add(f.socket, platform::EventSet::kWrite)) {
        f.watched = 1;
        f.sinceMs = platform::GetTickCount64();
        size_t fd = static_cast<size_t>(f.socket);
        if (fd >= lane.fdConn.size()) lane.fdConn.resize(fd + 64, -1);
        lane.fdConn[fd] = connection;
        lane.waiting.push_back(connection);
        std::atomic<uint32_t>& busy = m_busy[connection];
        busy.store(2, std::memory_order_release);
        busy.notify_all();
        return;
      }
      error = platform::LastSocketError();
      if (error == 0) error = platform::kWsaEnobufs;
    }
    if (error == 0) error = platform::kWsaEconnreset;
    platform::SetLastSocketError(error);
    LogFailedBatch(f.confirm != 0);
    End(lane, connection, error);
    return;
  }
  End(lane, connection, 0);
}

void CReplySender::End(Lane& lane, int connection, int error) {
  Flight& f = m_flights[connection];
  if (f.watched) {
    lane.events.Remove(f.socket);
    lane.fdConn[static_cast<size_t>(f.socket)] = -1;
    auto it = std::find(lane.waiting.begin(), lane.waiting.end(), connection);
    if (it != lane.waiting.end()) {
      *it = lane.waiting.back();
      lane.waiting.pop_back();
    }
    f.watched = 0;
  }
  f.active = 0;
  if (error) m_error[connection] = error;
  std::atomic<uint32_t>& busy = m_busy[connection];
  busy.store(0, std::memory_order_seq_cst);
  busy.notify_all();
  bool wanted = m_wanted[connection].load(std::memory_order_seq_cst) != 0 &&
                m_wanted[connection].exchange(0, std::memory_order_seq_cst) != 0;
  if (error || wanted) m_failure.Notify();
}

int CReplySender::Budget(const Lane& lane, int idleMs) const {
  if (lane.waiting.empty() || m_timeoutMs == 0) return idleMs;
  uint64_t now = platform::GetTickCount64();
  uint64_t earliest = UINT64_MAX;
  for (int c : lane.waiting) earliest = std::min(earliest, m_flights[c].sinceMs + m_timeoutMs);
  if (earliest <= now) return 0;
  uint64_t left = earliest - now;
  return left < static_cast<uint64_t>(idleMs) || idleMs < 0 ? static_cast<int>(left) : idleMs;
}

int CReplySender::NextDeadlineMs() const {
  if (!m_inline) return -1;
  const Lane& lane = *m_lanes[0];
  if (lane.waiting.empty()) return -1;
  return Budget(lane, -1);
}

void CReplySender::Service() {
  if (!m_inline || !m_started) return;
  Lane& lane = *m_lanes[0];
  if (!lane.waiting.empty()) Progress(lane, 0);
}

void CReplySender::Progress(Lane& lane, int timeoutMs) {
  int ready = lane.events.Wait(timeoutMs);
  if (ready > 0) {
    for (const platform::EventSet::Ready& r : lane.events.ReadyList()) {
      if (r.fd == lane.wake.Fd()) {
        lane.wake.Drain();
        continue;
      }
      size_t fd = static_cast<size_t>(r.fd);
      int connection = fd < lane.fdConn.size() ? lane.fdConn[fd] : -1;
      if (connection >= 0) Push(lane, connection);  // room, or a failure that the send tells
    }
  }
  Expire(lane);
}

void CReplySender::Expire(Lane& lane) {
  if (lane.waiting.empty() || m_timeoutMs == 0) return;
  uint64_t now = platform::GetTickCount64();
  for (size_t k = lane.waiting.size(); k-- > 0;) {
    if (k >= lane.waiting.size()) continue;  // an End before took two
    int c = lane.waiting[k];
    Flight& f = m_flights[c];
    if (now - f.sinceMs < m_timeoutMs) continue;
    platform::SetLastSocketError(platform::kWsaEtimedout);
    LogFailedBatch(f.confirm != 0);
    End(lane, c, platform::kWsaEtimedout);
  }
}

void CReplySender::Run(Lane& lane) {
  platform::NameThisThread("gatrion-send");
  for (;;) {
    Job job;
    while (lane.jobs.Pop(job)) Take(lane, job);
    // Everything handed over before the stop has gone or expired.
    if (m_stop.load(std::memory_order_acquire) && !lane.jobs.Waiting() && lane.waiting.empty()) return;
    // No look before sleeping, unlike worker B: measured under paced load it
    // bought no latency and cost the two threads most of a core more.
    if (lane.jobs.MaySleep()) {
      Progress(lane, m_stop.load(std::memory_order_acquire) && lane.waiting.empty() ? 0 : Budget(lane, kIdleWaitMs));
      lane.jobs.Awake();
    } else if (!lane.waiting.empty()) {
      Progress(lane, 0);  // more batches came: look at the waiting sockets on the way
    }
  }
}

}  // namespace gatrion
