// The sender of worker A's replies. At the end of a pass worker A hands each
// connection's gathered replies over (a batch) and goes on with the next
// pass while they go out, on threads of their own (gatrion-send) or, without
// threads, on worker A itself. When game servers send their requests one by
// one, a pass sends to every connection, and a send costs more than the
// lookup behind its reply (on loopback it also runs the receiver's network
// work and its wake-up): a third of worker A's time.
//
// No send ever waits for a peer. A batch goes out with sends that take what
// the socket takes now; what it does not take stays where it is, the socket
// is watched for room in the sender's epoll set, and the sender goes on with
// the next connection. A batch that is not gone within the send deadline
// from the moment its socket first refused bytes fails (10060), as does a
// socket that fails. Bytes the socket took must be acknowledged by the peer
// within the same deadline from when they went in: a peer whose window
// stays shut lets the kernel keep them unsent for as long as it keeps
// sending to us, which the kernel's own time-out does not end. A failure is
// logged here, worker A takes its error (TakeError), marks the connection
// and closes it, woken by FailureFd.
//
// One batch per connection is out at a time: worker A hands the next one
// only when the last has gone (Idle), so the bytes and their order on a
// connection are those of the synchronous sends, and the batch's memory
// stays untouched until then. Meanwhile worker A gathers that connection's
// further replies, and asks to be woken when the batch has gone
// (NotifyWhenIdle). Worker A closes a socket only when its connection is
// idle; Abandon ends a batch that still waits, so a close never waits for a
// peer either.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "gatrion/SpscRing.h"
#include "platform/Socket.h"

namespace gatrion {

// Logs a batch of replies that did not go out whole: the socket error, and
// that a login result was among them.
void LogFailedBatch(bool confirmAmong);

class CReplySender {
 public:
  // `connections`: the connection indexes it serves, 0 .. connections-1,
  // spread over `threads` threads (connection % threads), each with a ring
  // and an epoll set of its own. With 0 threads the owner's thread sends:
  // Post sends at once, and the owner watches WaitFd and calls Service.
  explicit CReplySender(int connections, int threads = 1);
  ~CReplySender();
  CReplySender(const CReplySender&) = delete;
  CReplySender& operator=(const CReplySender&) = delete;

  // Starts the threads; false when one of them or their memory could not be
  // had (the caller then sends on its own). 0 ms: batches never expire.
  bool Start(uint32_t sendTimeoutMs);
  // Sends what was handed over (each batch within its deadline), then ends
  // the threads. Idempotent.
  void Stop();

  // Worker A only, for an idle connection. `data` stays untouched until the
  // connection is idle again; with threads the send is not started before
  // Announce.
  void Post(int connection, int socket, const uint8_t* data, int len, bool confirm);
  // Wakes each thread that sleeps and was handed something since the last call.
  void Announce();
  bool Idle(int connection) const { return m_busy[connection].load(std::memory_order_acquire) == 0; }
  // Announces, then waits until the connection's batch has gone, failed or
  // expired: as long as its peer takes, up to the deadline. Tests and Stop.
  void WaitIdle(int connection);
  // Announces, then waits until the connection's batch has gone or waits
  // for its peer: the sender's own work, never a peer's.
  void WaitTried(int connection);
  // Ends the connection's batch where it stands, sent or not, without a
  // failure; returns once the sender no longer touches the socket (the
  // sender never waits for a peer, so neither does this).
  void Abandon(int connection);
  // FailureFd becomes readable when the connection's batch has gone; false
  // (and no wake-up) when it is idle already.
  bool NotifyWhenIdle(int connection);
  // The socket error of the connection's last batch or of bytes its peer
  // did not acknowledge in time, 0 when nothing failed since the last call.
  int TakeError(int connection);

  // Readable after a send failed or a batch that worker A waits for went,
  // so a sleeping worker A acts without waiting for its next reason to wake.
  int FailureFd() const { return m_failure.Fd(); }
  void DrainFailures() { m_failure.Drain(); }

  // Without threads: readable while a waiting batch's socket has room (-1
  // with threads); the milliseconds until the earliest deadline of a
  // waiting batch (-1 when none waits); and the step that sends on where
  // there is room and fails what is past its deadline.
  int WaitFd() const { return m_inline ? m_lanes[0]->events.Fd() : -1; }
  int NextDeadlineMs() const;
  void Service();

 private:
  struct Job {
    const uint8_t* data;
    int32_t connection;
    int32_t socket;
    int32_t len;
    uint8_t confirm;
    uint8_t abandon;  // not a batch: end the connection's batch where it stands
  };
  // A batch under way, the lane's own.
  struct Flight {
    const uint8_t* data;
    uint64_t sinceMs;  // when its socket first refused bytes
    int32_t socket;
    int32_t len;
    int32_t sent;
    uint8_t confirm;
    uint8_t active;
    uint8_t watched;  // waits for room, in the lane's set and on its list
  };
  // What a connection's socket took and its peer has not acknowledged yet,
  // the lane's own: the end of the oldest batch of those and when it went in.
  struct Track {
    int64_t written;  // bytes the socket took on this connection
    int64_t mark;
    uint64_t markMs;
    int32_t socket;
    uint8_t marked;
    uint8_t confirm;  // a login result was in the marked batch
    uint8_t failed;   // ended: nothing more is sent
  };
  // One thread (or the owner) and what only it and worker A share.
  struct Lane {
    explicit Lane(int ringSize) : jobs(ringSize) {}
    CSpscRing<Job> jobs;
    platform::EventFd wake;
    platform::EventSet events;  // its wake-up and the sockets that have no room
    std::vector<int> waiting;   // connections whose batch waits for room
    std::vector<int> marked;    // connections with a batch not yet acknowledged
    std::vector<int> fdConn;    // descriptor -> connection, while watched
    std::thread thread;
  };
  void Run(Lane& lane);
  void Take(Lane& lane, const Job& job);
  // Sends what the socket takes of the connection's batch.
  void Push(Lane& lane, int connection);
  void End(Lane& lane, int connection, int error);
  // A batch went into the socket whole: the acknowledgement it waits for.
  void Settle(Lane& lane, int connection, const Flight& f);
  void Unmark(Lane& lane, int connection);
  void Fail(Lane& lane, int connection, int error, bool confirm);
  void Progress(Lane& lane, int timeoutMs);
  void Expire(Lane& lane);
  int Budget(const Lane& lane, int idleMs) const;
  Lane& LaneOf(int connection) { return *m_lanes[static_cast<size_t>(connection % m_laneCount)]; }

  int m_laneCount;
  bool m_inline;
  std::vector<std::unique_ptr<Lane>> m_lanes;
  // 0 idle, 1 handed over, 2 waiting for its peer (the socket had no room).
  std::unique_ptr<std::atomic<uint32_t>[]> m_busy;
  std::unique_ptr<std::atomic<uint32_t>[]> m_wanted;  // worker A waits for the connection's batch
  std::unique_ptr<std::atomic<int32_t>[]> m_error;
  // The lane holds state of the connection's socket (a Track): a close
  // must abandon it first. Set by the lane before it clears busy.
  std::unique_ptr<std::atomic<uint32_t>[]> m_tracked;
  std::unique_ptr<std::atomic<uint32_t>[]> m_forget;  // an abandon is on the ring
  std::unique_ptr<Flight[]> m_flights;
  std::unique_ptr<Track[]> m_tracks;
  platform::EventFd m_failure;
  std::atomic<bool> m_stop{false};
  uint32_t m_timeoutMs = 5000;
  bool m_started = false;
};

}  // namespace gatrion
