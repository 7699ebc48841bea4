// The billing queue: the only structure that worker A and worker B share.
// Two rings of 100,000 slots without a lock, each with exactly one producer
// and one consumer: worker A pushes requests (logins, logoffs, re-syncs) and
// pops results; worker B pops requests and pushes results. A ring of N slots
// holds N-1 records. Every slot carries the game-server address of the
// record's host slot at the time it was queued.
//
// Each ring has a wake-up descriptor beside it, so an idle worker sleeps in
// poll instead of spinning. The producer wakes its consumer once per batch,
// not once per record: it pushes what a pass produced, then announces it;
// and only while the consumer says it sleeps, so two busy workers hand
// records over without a system call.
//
// One instance for the process, created before either worker starts and kept
// until both have ended. The rings are allocated once (Init).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "gatrion/CertifyPacket.h"
#include "gatrion/SpscRing.h"
#include "platform/Socket.h"

namespace gatrion {

constexpr int kBillingRingSize = 100000;

struct BILLING_SLOT {
  BILLING_RECORD record;
  uint32_t address;  // network order
};

class CBillingQueue {
 public:
  explicit CBillingQueue(int ringSize = kBillingRingSize);
  ~CBillingQueue();
  CBillingQueue(const CBillingQueue&) = delete;
  CBillingQueue& operator=(const CBillingQueue&) = delete;

  // False when the rings could not be allocated or a wake-up descriptor
  // could not be opened; the queue must not be used then.
  bool Valid() const;

  // Worker A only. False when the request ring is full. The record is seen
  // by worker B at once, but a sleeping worker B wakes only at the next
  // AnnounceRequests.
  bool PushRequest(const BILLING_RECORD& record, uint32_t address);
  // Worker B only. False when the request ring is empty.
  bool PopRequest(BILLING_RECORD& record, uint32_t& address);
  // Worker B only. False when the result ring is full; announced as above.
  bool PushResult(const BILLING_RECORD& record, uint32_t address);
  // Worker A only. False when the result ring is empty.
  bool PopResult(BILLING_RECORD& record, uint32_t& address);
  // The producer's end of a batch: wakes the consumer when anything was
  // pushed since the last announcement (one descriptor write per batch).
  void AnnounceRequests() {
    if (m_request.Announce()) m_requestWake.Notify();
  }
  void AnnounceResults() {
    if (m_result.Announce()) m_resultWake.Notify();
  }

  // A consumer that is about to sleep on its wake-up descriptor says so
  // first; false when its ring holds a record already (it must not sleep
  // then). Once awake it says so too, and announcements skip the wake-up
  // until it next means to sleep. A consumer that never says anything is
  // taken to sleep: every announcement wakes it.
  // True when a record waits on the ring (a look, no system call).
  bool RequestWaiting() const { return m_request.Waiting(); }
  bool ResultWaiting() const { return m_result.Waiting(); }
  bool RequestConsumerMaySleep() { return m_request.MaySleep(); }
  void RequestConsumerAwake() { m_request.Awake(); }
  bool ResultConsumerMaySleep() { return m_result.MaySleep(); }
  void ResultConsumerAwake() { m_result.Awake(); }

  // Readable while a request (for worker B) or a result (for worker A) may be
  // waiting. The consumer drains it before it empties the ring.
  int RequestWakeFd() const { return m_requestWake.Fd(); }
  int ResultWakeFd() const { return m_resultWake.Fd(); }
  void DrainRequestWake() { m_requestWake.Drain(); }
  void DrainResultWake() { m_resultWake.Drain(); }
  // Wakes a worker that sleeps on its ring, e.g. after its run flag was cleared.
  void WakeWorkerA() { m_resultWake.Notify(); }
  void WakeWorkerB() { m_requestWake.Notify(); }

 private:
  using Ring = CSpscRing<BILLING_SLOT>;
  static bool Pop(Ring& ring, BILLING_RECORD& record, uint32_t& address);

  Ring m_request;
  Ring m_result;
  platform::EventFd m_requestWake;
  platform::EventFd m_resultWake;
};

}  // namespace gatrion
