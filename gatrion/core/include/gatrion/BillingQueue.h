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
// A logoff is never lost: one that finds the request ring full waits on
// worker A's side, in order, and goes onto the ring before anything that
// worker A pushes after it. Worker A also knows how many records on the
// request ring each of its connections put there, so that one connection
// cannot take the ring from the others.
//
// One instance for the process, created before either worker starts and kept
// until both have ended. The rings are allocated once (Init).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "gatrion/CertifyPacket.h"
#include "gatrion/SpscRing.h"
#include "platform/Socket.h"

namespace gatrion {

constexpr int kBillingRingSize = 100000;
// Owners of the records on the request ring: worker A's host slots.
constexpr int kBillingOwners = 1000;
static_assert(kBillingOwners <= 32767, "an owner is kept in 16 bits per ring slot");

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

  // Worker A only. False when the request ring is full, or when logoffs
  // still wait for room (they go first). The record is seen by worker B at
  // once, but a sleeping worker B wakes only at the next AnnounceRequests.
  bool PushRequest(const BILLING_RECORD& record, uint32_t address);
  // Worker A only. Never refused: a logoff that does not fit waits, behind
  // those waiting already, until a later push or PushWaitingLogoffs finds
  // room for it. True when it went onto the ring at once.
  bool PushLogoff(const BILLING_RECORD& record, uint32_t address);
  // Worker A only: moves waiting logoffs onto the ring as far as it has
  // room; true when none waits any more.
  bool PushWaitingLogoffs();
  size_t WaitingLogoffs() const { return m_waiting.size(); }

  // Worker A only. What it pushes from now on counts against this owner (a
  // host slot below kBillingOwners; -1 for none) until worker B takes it.
  void SetRequestOwner(int owner) { m_owner = owner; }
  int RequestOwner() const { return m_owner; }
  // The owner's records on the request ring that worker B has not taken yet.
  int OnRing(int owner);
  // The most records the request ring holds.
  int RequestCapacity() const { return m_request.Size() - 1; }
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
  bool PushOwned(const BILLING_RECORD& record, uint32_t address, int owner);
  // Forgets the owners of the records that worker B has taken since the last call.
  void SettleTaken();

  // A logoff as it waits for room: what worker B reads of it.
  struct WaitingLogoff {
    char account[kAccountLen];
    int32_t key;
    int32_t hostIndex;
    uint32_t address;
    int32_t owner;
  };

  Ring m_request;
  Ring m_result;
  // Worker A's alone, beside the request ring.
  std::deque<WaitingLogoff> m_waiting;
  std::vector<int16_t> m_ownerOf;  // by request slot
  std::vector<int32_t> m_onRing;   // by owner
  int32_t m_settled = 0;           // the first slot whose owner still counts
  int m_owner = -1;
  platform::EventFd m_requestWake;
  platform::EventFd m_resultWake;
};

}  // namespace gatrion
