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

#include "gatrion/SpscRing.h"
#include "platform/Socket.h"

namespace gatrion {

class CReplySender {
 public:
  // `connections`: the connection indexes it serves, 0 .. connections-1.
  explicit CReplySender(int connections);
  ~CReplySender();
  CReplySender(const CReplySender&) = delete;
  CReplySender& operator=(const CReplySender&) = delete;

  // Starts the thread; false when it or its memory could not be had (the
  // caller then sends on its own).
  bool Start(uint32_t sendTimeoutMs);
  // Sends what was handed over, then ends the thread. Idempotent.
  void Stop();

  // Worker A only, for an idle connection. `data` stays untouched until the
  // connection is idle again; the send is not started before Announce.
  void Post(int connection, int socket, const uint8_t* data, int len, bool confirm);
  // Wakes the thread when it sleeps and something was posted since the last call.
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
  void Run();
  void WaitForJob();

  int m_connections;
  CSpscRing<Job> m_jobs;
  std::unique_ptr<std::atomic<uint32_t>[]> m_busy;
  std::unique_ptr<int32_t[]> m_error;  // written by the thread before it clears busy
  platform::EventFd m_wake;
  platform::EventFd m_failure;
  platform::PollSet m_wait;  // the thread's own
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  uint32_t m_timeoutMs = 5000;
  bool m_unannounced = false;
  bool m_handledLast = false;
};

}  // namespace gatrion
