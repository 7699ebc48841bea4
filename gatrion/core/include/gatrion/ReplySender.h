// The thread that sends worker A's replies (gatrion-send). At the end of a
// pass worker A hands each connection's gathered replies over and goes on
// with the next pass while they go out. When game servers send their
// requests one by one, a pass sends to every connection, and a send costs
// more than the lookup behind its reply (on loopback it also runs the
// receiver's network work and its wake-up): a third of worker A's time.
//
// One batch per connection is out at a time: worker A hands the next one
// only when the last has gone (Idle/WaitIdle), so the bytes and their order
// on a connection are those of the synchronous sends, and the batch's memory
// stays untouched until then. Each batch has the one send deadline. A failed
// send is logged here; worker A takes its error (TakeError), marks the
// connection and closes it, woken by FailureFd when it sleeps. Worker A closes
// a socket only when its connection is idle.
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
  // of its own.
  explicit CReplySender(int connections, int threads = 1);
  ~CReplySender();
  CReplySender(const CReplySender&) = delete;
  CReplySender& operator=(const CReplySender&) = delete;

  // Starts the threads; false when one of them or their memory could not be
  // had (the caller then sends on its own).
  bool Start(uint32_t sendTimeoutMs);
  // Sends what was handed over, then ends the threads. Idempotent.
  void Stop();

  // Worker A only, for an idle connection. `data` stays untouched until the
  // connection is idle again; the send is not started before Announce.
  void Post(int connection, int socket, const uint8_t* data, int len, bool confirm);
  // Wakes each thread that sleeps and was handed something since the last call.
  void Announce();
  bool Idle(int connection) const { return m_busy[connection].load(std::memory_order_acquire) == 0; }
  // Announces, then waits until the connection's batch has gone (or failed).
  void WaitIdle(int connection);
  // For an idle connection: the socket error of its last batch, 0 when it
  // went out whole or nothing failed since the last call.
  int TakeError(int connection);

  // Readable after a send failed, so a sleeping worker A closes the
  // connection without waiting for its next reason to wake.
  int FailureFd() const { return m_failure.Fd(); }
  void DrainFailures() { m_failure.Drain(); }

 private:
  struct Job {
    const uint8_t* data;
    int32_t connection;
    int32_t socket;
    int32_t len;
    uint8_t confirm;
  };
  // One thread and what only it and worker A share.
  struct Lane {
    explicit Lane(int ringSize) : jobs(ringSize) {}
    CSpscRing<Job> jobs;
    platform::EventFd wake;
    platform::PollSet wait;  // the thread's own
    std::thread thread;
  };
  void Run(Lane& lane);
  void WaitForJob(Lane& lane);
  Lane& LaneOf(int connection) { return *m_lanes[static_cast<size_t>(connection % m_laneCount)]; }

  int m_laneCount;
  std::vector<std::unique_ptr<Lane>> m_lanes;
  std::unique_ptr<std::atomic<uint32_t>[]> m_busy;
  std::unique_ptr<int32_t[]> m_error;  // written by a thread before it clears busy
  platform::EventFd m_failure;
  std::atomic<bool> m_stop{false};
  uint32_t m_timeoutMs = 5000;
  bool m_started = false;
};

}  // namespace gatrion
