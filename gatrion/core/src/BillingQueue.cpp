/*
 * Carries billing records with their host address between two threads over two rings, requests one
 * way and results the other. Logoffs that find the request ring full wait in a list and go in
 * first, in order, before a later request. The pushing side also counts requests per owner; the
 * popping side never touches those counts, so they fall only when OnRing compares the ring's read
 * index with the last settled slot.
 */
#include "gatrion/BillingQueue.h"

#include <cstring>

namespace gatrion {

// Sized by the ring's own Size(), since the ring raises a size below 2 to 2.
CBillingQueue::CBillingQueue(int ringSize)
    : m_request(ringSize),
      m_result(ringSize),
      m_ownerOf(static_cast<size_t>(m_request.Size()), -1),
      m_onRing(kBillingOwners, 0) {}

CBillingQueue::~CBillingQueue() = default;

bool CBillingQueue::Valid() const {
  return m_request.Valid() && m_result.Valid() && m_requestWake.Fd() >= 0 && m_resultWake.Fd() >= 0;
}

bool CBillingQueue::PushRequest(const BILLING_RECORD& record, uint32_t address) {
  // Nothing overtakes a waiting logoff: it may end the session that this
  // record's account has with worker B.
  if (!m_waiting.empty() && !PushWaitingLogoffs()) return false;
  return PushOwned(record, address, m_owner);
}

// False means the logoff waits here, not that it is lost; the caller must not push it again.
bool CBillingQueue::PushLogoff(const BILLING_RECORD& record, uint32_t address) {
  if (PushRequest(record, address)) return true;
  WaitingLogoff w;
  std::memcpy(w.account, record.Account(), sizeof w.account);
  w.key = record.Key();
  w.hostIndex = record.hostIndex;
  w.address = address;
  // Kept because m_owner may have changed by the time the logoff reaches the ring.
  w.owner = m_owner;
  m_waiting.push_back(w);
  return false;
}

bool CBillingQueue::PushWaitingLogoffs() {
  while (!m_waiting.empty()) {
    const WaitingLogoff& w = m_waiting.front();
    if (!PushOwned(LogoffRecord(w.account, w.key, w.hostIndex), w.address, w.owner)) return false;
    m_waiting.pop_front();
  }
  return true;
}

bool CBillingQueue::PushOwned(const BILLING_RECORD& record, uint32_t address, int owner) {
  // Read before Push, which moves the write index on.
  int32_t slot = m_request.WriteIndex();
  if (!m_request.Push(BILLING_SLOT{record, address})) return false;
  bool counted = owner >= 0 && owner < kBillingOwners;
  m_ownerOf[static_cast<size_t>(slot)] = static_cast<int16_t>(counted ? owner : -1);
  if (counted) ++m_onRing[static_cast<size_t>(owner)];
  return true;
}

void CBillingQueue::SettleTaken() {
  const int32_t read = m_request.ReadIndex();
  const int32_t size = m_request.Size();
  // With size 4, m_settled 3 and read 1, slots 3 and 0 are settled.
  while (m_settled != read) {
    int16_t owner = m_ownerOf[static_cast<size_t>(m_settled)];
    if (owner >= 0) --m_onRing[static_cast<size_t>(owner)];
    m_settled = m_settled + 1 == size ? 0 : m_settled + 1;
  }
}

int CBillingQueue::OnRing(int owner) {
  if (owner < 0 || owner >= kBillingOwners) return 0;
  SettleTaken();
  return m_onRing[static_cast<size_t>(owner)];
}

bool CBillingQueue::PopRequest(BILLING_RECORD& record, uint32_t& address) { return Pop(m_request, record, address); }

bool CBillingQueue::PushResult(const BILLING_RECORD& record, uint32_t address) {
  return m_result.Push(BILLING_SLOT{record, address});
}

bool CBillingQueue::PopResult(BILLING_RECORD& record, uint32_t& address) { return Pop(m_result, record, address); }

bool CBillingQueue::Pop(Ring& ring, BILLING_RECORD& record, uint32_t& address) {
  BILLING_SLOT slot;
  if (!ring.Pop(slot)) return false;
  record = slot.record;
  address = slot.address;
  return true;
}

}  // namespace gatrion
