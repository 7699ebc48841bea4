#include "gatrion/BillingQueue.h"

#include <cstdlib>
#include <cstring>

namespace gatrion {

CBillingQueue::CBillingQueue(int ringSize) : m_size(ringSize < 2 ? 2 : ringSize) {
  // calloc leaves untouched pages unmapped, so the 2 x 100,000 slots cost
  // memory only as far as the rings are ever used.
  m_request.slots = static_cast<BILLING_SLOT*>(std::calloc(static_cast<size_t>(m_size), sizeof(BILLING_SLOT)));
  m_result.slots = static_cast<BILLING_SLOT*>(std::calloc(static_cast<size_t>(m_size), sizeof(BILLING_SLOT)));
}

CBillingQueue::~CBillingQueue() {
  std::free(m_request.slots);
  std::free(m_result.slots);
}

bool CBillingQueue::Valid() const {
  return m_request.slots && m_result.slots && m_requestWake.Fd() >= 0 && m_resultWake.Fd() >= 0;
}

bool CBillingQueue::Push(Ring& ring, const BILLING_RECORD& record, uint32_t address) {
  int32_t write = ring.write.load(std::memory_order_relaxed);  // only the producer writes it
  int32_t next = write + 1 == m_size ? 0 : write + 1;
  if (next == ring.read.load(std::memory_order_acquire)) return false;
  BILLING_SLOT& slot = ring.slots[write];
  std::memcpy(&slot.record, &record, sizeof record);
  slot.address = address;
  ring.write.store(next, std::memory_order_release);
  return true;
}

bool CBillingQueue::Pop(Ring& ring, BILLING_RECORD& record, uint32_t& address) {
  int32_t read = ring.read.load(std::memory_order_relaxed);  // only the consumer writes it
  if (read == ring.write.load(std::memory_order_acquire)) return false;
  const BILLING_SLOT& slot = ring.slots[read];
  std::memcpy(&record, &slot.record, sizeof record);
  address = slot.address;
  ring.read.store(read + 1 == m_size ? 0 : read + 1, std::memory_order_release);
  return true;
}

bool CBillingQueue::PushRequest(const BILLING_RECORD& record, uint32_t address) {
  if (!Push(m_request, record, address)) return false;
  m_requestsUnannounced = true;
  return true;
}

bool CBillingQueue::PopRequest(BILLING_RECORD& record, uint32_t& address) { return Pop(m_request, record, address); }

bool CBillingQueue::PushResult(const BILLING_RECORD& record, uint32_t address) {
  if (!Push(m_result, record, address)) return false;
  m_resultsUnannounced = true;
  return true;
}

bool CBillingQueue::PopResult(BILLING_RECORD& record, uint32_t& address) { return Pop(m_result, record, address); }

}  // namespace gatrion
