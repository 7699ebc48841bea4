// One request of a fixed client, run by a short-lived worker thread: the
// worker sends the packet and polls the client's receive step until a reply
// is queued, the connection is over, or the waiting side stops it. The job
// record is the only thing the worker and the waiting side share: the
// packet and the client are set before the worker starts, the running flag
// is written by the waiting side only, the result by the worker only.
//
// The waiting side is the "Waiting" dialog (IRequestWait, given by the
// tool's pages) or a timed wait of the client itself.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace mendrel {

class CRequestJob {
 public:
  enum { RESULT_NONE = 0, RESULT_REPLY = 1, RESULT_OVER = -1 };
  // The worker procedure: RESULT_REPLY when a reply was queued,
  // RESULT_OVER when the connection is over, RESULT_NONE when stopped.
  using Procedure = int (*)(CRequestJob& job);

  CRequestJob(void* client, std::vector<uint8_t> packet, Procedure procedure);
  // Stops and joins the worker when one was started.
  ~CRequestJob();
  CRequestJob(const CRequestJob&) = delete;
  CRequestJob& operator=(const CRequestJob&) = delete;

  // Starts the worker thread; once only.
  void Start();
  bool Started() const { return m_thread.joinable() || m_finished; }
  // True once the worker has ended (it may not have been joined yet).
  bool Done() const { return m_done.load(); }
  // Waits for the worker's end, at most timeoutMs; true when it ended.
  bool WaitFor(uint32_t timeoutMs);
  // The worker's outcome; RESULT_NONE while it runs.
  int Result() const { return m_result.load(); }
  // Clears the running flag and waits for the worker to end (it ends within
  // one 10 ms step). Safe to call more than once.
  void Stop();

  // For the worker procedure.
  bool Running() const { return m_running.load(); }
  void* Client() const { return m_client; }
  std::vector<uint8_t>& Packet() { return m_packet; }
  // The packet is wiped once it is out (a login or an operator's record carries a password).
  bool wipeAfterSend = false;

 private:
  void Run();

  void* m_client;
  std::vector<uint8_t> m_packet;
  Procedure m_procedure;
  std::atomic<bool> m_running{true};
  std::atomic<int> m_result{RESULT_NONE};
  std::atomic<bool> m_done{false};
  bool m_finished = false;
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::thread m_thread;
};

// How a request with a waiting dialog waits for its job.
class IRequestWait {
 public:
  virtual ~IRequestWait() = default;
  // Starts the job's worker and waits until it reports or the operator
  // cancels; the worker is stopped and joined before this returns. 1 when the
  // worker reported a reply (the dialog ended with OK), 0 otherwise.
  virtual int Wait(CRequestJob& job) = 0;
};

// A wait without a dialog, up to a time-out; for programs and tests that run
// the clients without the tool's windows.
class CBlockingWait : public IRequestWait {
 public:
  explicit CBlockingWait(uint32_t timeoutMs = 30000) : m_timeoutMs(timeoutMs) {}
  int Wait(CRequestJob& job) override;

 private:
  uint32_t m_timeoutMs;
};

// Wipes bytes that held a secret, so the compiler cannot leave them out.
void WipeBytes(void* data, size_t size);

}  // namespace mendrel
