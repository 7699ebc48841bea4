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
      m_error(new (std::nothrow) std::atomic<int32_t>[static_cast<size_t>(std::max(connections, 1))]()),
      m_tracked(new (std::nothrow) std::atomic<uint32_t>[static_cast<size_t>(std::max(connections, 1))]()),
      m_forget(new (std::nothrow) std::atomic<uint32_t>[static_cast<size_t>(std::max(connections, 1))]()),
      m_flights(new (std::nothrow) Flight[static_cast<size_t>(std::max(connections, 1))]()),
      m_tracks(new (std::nothrow) Track[static_cast<size_t>(std::max(connections, 1))]()) {
  for (int i = 0; i < m_laneCount; ++i)
    m_lanes.push_back(std::make_unique<Lane>(m_inline ? 2 : 2 * (connections / m_laneCount) + 4));
}

CReplySender::~CReplySender() { Stop(); }

bool CReplySender::Start(uint32_t sendTimeoutMs) {
  if (m_started) return true;
  if (!m_busy || !m_wanted || !m_error || !m_tracked || !m_forget || !m_flights || !m_tracks || m_failure.Fd() < 0)
    return false;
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
    // Each waiting batch goes, or ends at its deadline. What the sockets
    // took is the kernel's now.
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
  if (Idle(connection) && m_tracked[connection].load(std::memory_order_acquire) == 0) return;
  Job job{nullptr, connection, -1, 0, 0, 1};
  if (m_inline) {
    Take(*m_lanes[0], job);
    return;
  }
  // Behind the batch on the same ring: the thread has taken the batch up
  // when it comes to this, and a later batch of the slot comes after it.
  std::atomic<uint32_t>& forget = m_forget[connection];
  forget.store(1, std::memory_order_relaxed);
  LaneOf(connection).jobs.Push(job);
  Announce();
  while (forget.load(std::memory_order_acquire) != 0) forget.wait(1, std::memory_order_acquire);
}

bool CReplySender::NotifyWhenIdle(int connection) {
  m_wanted[connection].store(1, std::memory_order_seq_cst);
  // The sender clears busy before it looks at the wish: one of the two sees
  // the other, so the wake-up is never lost.
  if (m_busy[connection].load(std::memory_order_seq_cst) != 0) return true;
  m_wanted[connection].store(0, std::memory_order_relaxed);
  return false;
}

int CReplySender::TakeError(int connection) { return m_error[connection].exchange(0, std::memory_order_acq_rel); }

void CReplySender::Take(Lane& lane, const Job& job) {
  const int c = job.connection;
  Flight& f = m_flights[c];
  Track& t = m_tracks[c];
  if (job.abandon) {
    if (f.active) End(lane, c, 0);
    Unmark(lane, c);
    t = Track{};
    m_tracked[c].store(0, std::memory_order_relaxed);
    if (!m_inline) {
      m_forget[c].store(0, std::memory_order_release);
      m_forget[c].notify_all();
    }
    return;
  }
  f = Flight{job.data, 0, job.socket, job.len, 0, job.confirm, 1, 0};
  if (t.failed) {
    End(lane, c, platform::kWsaEtimedout);  // its peer is being dropped: nothing more goes
    return;
  }
  Push(lane, c);
}

void CReplySender::Settle(Lane& lane, int connection, const Flight& f) {
  Track& t = m_tracks[connection];
  if (m_tracked[connection].load(std::memory_order_relaxed) == 0) {
    t = Track{};
    m_tracked[connection].store(1, std::memory_order_relaxed);  // published by End
  }
  t.socket = f.socket;
  t.written += f.len;
  if (m_timeoutMs == 0) return;
  int queued = platform::UnacknowledgedBytes(f.socket);
  if (queued < 0) return;  // a failed socket tells at its next send
  if (t.marked && t.written - queued >= t.mark) Unmark(lane, connection);
  if (t.marked || queued == 0) return;
  t.marked = 1;
  t.mark = t.written;
  t.markMs = platform::GetTickCount64();
  t.confirm = f.confirm;
  lane.marked.push_back(connection);
}

void CReplySender::Unmark(Lane& lane, int connection) {
  Track& t = m_tracks[connection];
  if (!t.marked) return;
  t.marked = 0;
  auto it = std::find(lane.marked.begin(), lane.marked.end(), connection);
  if (it != lane.marked.end()) {
    *it = lane.marked.back();
    lane.marked.pop_back();
  }
}

void CReplySender::Fail(Lane& lane, int connection, int error, bool confirm) {
  Unmark(lane, connection);
  m_tracks[connection].failed = 1;
  platform::SetLastSocketError(error);
  LogFailedBatch(confirm);
  if (m_flights[connection].active) {
    End(lane, connection, error);
    return;
  }
  m_error[connection].store(error, std::memory_order_release);
  m_failure.Notify();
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
    Fail(lane, connection, error, f.confirm != 0);
    return;
  }
  Settle(lane, connection, f);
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
  if (error) m_error[connection].store(error, std::memory_order_relaxed);  // published by busy
  std::atomic<uint32_t>& busy = m_busy[connection];
  busy.store(0, std::memory_order_seq_cst);
  busy.notify_all();
  bool wanted = m_wanted[connection].load(std::memory_order_seq_cst) != 0 &&
                m_wanted[connection].exchange(0, std::memory_order_seq_cst) != 0;
  if (error || wanted) m_failure.Notify();
}

int CReplySender::Budget(const Lane& lane, int idleMs) const {
  if ((lane.waiting.empty() && lane.marked.empty()) || m_timeoutMs == 0) return idleMs;
  uint64_t now = platform::GetTickCount64();
  uint64_t earliest = UINT64_MAX;
  for (int c : lane.waiting) earliest = std::min(earliest, m_flights[c].sinceMs + m_timeoutMs);
  for (int c : lane.marked) earliest = std::min(earliest, m_tracks[c].markMs + m_timeoutMs);
  if (earliest <= now) return 0;
  uint64_t left = earliest - now;
  return left < static_cast<uint64_t>(idleMs) || idleMs < 0 ? static_cast<int>(left) : idleMs;
}

int CReplySender::NextDeadlineMs() const {
  if (!m_inline) return -1;
  const Lane& lane = *m_lanes[0];
  if (lane.waiting.empty() && lane.marked.empty()) return -1;
  return Budget(lane, -1);
}

void CReplySender::Service() {
  if (!m_inline || !m_started) return;
  Lane& lane = *m_lanes[0];
  if (!lane.waiting.empty())
    Progress(lane, 0);
  else
    Expire(lane);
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
  if ((lane.waiting.empty() && lane.marked.empty()) || m_timeoutMs == 0) return;
  uint64_t now = platform::GetTickCount64();
  for (size_t k = lane.waiting.size(); k-- > 0;) {
    if (k >= lane.waiting.size()) continue;
    int c = lane.waiting[k];
    Flight& f = m_flights[c];
    if (now - f.sinceMs < m_timeoutMs) continue;
    Fail(lane, c, platform::kWsaEtimedout, f.confirm != 0);
  }
  for (size_t k = lane.marked.size(); k-- > 0;) {
    if (k >= lane.marked.size()) continue;
    int c = lane.marked[k];
    Track& t = m_tracks[c];
    if (now - t.markMs < m_timeoutMs) continue;
    int queued = platform::UnacknowledgedBytes(t.socket);
    if (queued >= 0 && t.written - queued >= t.mark) {
      // Acknowledged; what went in since has a deadline from now.
      if (queued == 0) {
        Unmark(lane, c);
      } else {
        t.mark = t.written;
        t.markMs = now;
      }
      continue;
    }
    Fail(lane, c, platform::kWsaEtimedout, t.confirm != 0);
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
    } else {
      Expire(lane);
    }
  }
}

}  // namespace gatrion
