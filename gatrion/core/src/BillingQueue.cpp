/*
 * Carries login and logoff records between two sides over a pair of rings, requests one way and
 * results the other, each paired with an address. CAuthSocket::Process takes requests and pushes
 * confirmations back. Valid must hold before use, since both rings and both wake descriptors can
 * fail.
 */
#include "gatrion/BillingQueue.h"

namespace gatrion {

CBillingQueue::CBillingQueue(int ringSize) : m_request(ringSize), m_result(ringSize) {}

CBillingQueue::~CBillingQueue() = default;

bool CBillingQueue::Valid() const {
  return m_request.Valid() && m_result.Valid() && m_requestWake.Fd() >= 0 && m_resultWake.Fd() >= 0;
}

bool CBillingQueue::PushRequest(const BILLING_RECORD& record, uint32_t address) {
  return m_request.Push(BILLING_SLOT{record, address});
}

bool CBillingQueue::PopRequest(BILLING_RECORD& record, uint32_t& address) { return Pop(m_request, record, address); }

bool CBillingQueue::PushResult(const BILLING_RECORD& record, uint32_t address) {
  return m_result.Push(BILLING_SLOT{record, address});
}

bool CBillingQueue::PopResult(BILLING_RECORD& record, uint32_t& address) { return Pop(m_result, record, address); }

// When the ring is empty, record and address keep the caller's old values.
bool CBillingQueue::Pop(Ring& ring, BILLING_RECORD& record, uint32_t& address) {
  BILLING_SLOT slot;
  if (!ring.Pop(slot)) return false;
  record = slot.record;
  address = slot.address;
  return true;
}

}  // namespace gatrion
