/*
 * Holds one billing record and address per account name in a fixed array of slots, found through
 * an index that reads the names out of the slots themselves. Hence the order in Insert and Clear:
 * a name leaves the index before its slot is overwritten, and enters it once the slot is filled.
 */
#include "gatrion/TimeBuffer.h"

#include <cstdlib>
#include <cstring>

namespace gatrion {

bool CTimeBuffer::Init(int capacity) {
  Release();
  if (capacity < 0) return false;
  // At least one slot is allocated, so that with capacity 0 slot 0 can still be addressed for the
  // index; Insert then refuses every new name.
  m_slots = static_cast<BILLING_SLOT*>(std::calloc(static_cast<size_t>(capacity ? capacity : 1), sizeof(BILLING_SLOT)));
  if (!m_slots) return false;
  if (!m_index.Init(capacity, m_slots[0].record.Account(), sizeof(BILLING_SLOT))) {
    Release();
    return false;
  }
  m_capacity = capacity;
  m_free.reserve(static_cast<size_t>(capacity));
  m_count = 0;
  return true;
}

void CTimeBuffer::Release() {
  m_index.Release();
  m_free.clear();
  std::free(m_slots);
  m_slots = nullptr;
  m_count = 0;
  m_capacity = 0;
}

bool CTimeBuffer::Insert(const BILLING_RECORD& record, uint32_t address) {
  if (!m_slots) return false;
  std::string_view name = FieldName(record.Account());
  int slot = m_index.Find(name);
  if (slot >= 0) {
    Clear(slot);
  } else if (!m_free.empty()) {
    slot = m_free.back();
    m_free.pop_back();
  } else if (m_count < m_capacity) {
    slot = m_count++;
  } else {
    return false;
  }
  m_slots[slot].record = record;
  m_slots[slot].address = address;
  m_index.Insert(slot);  // the name is in the slot now, where the index reads it
  return true;
}

bool CTimeBuffer::Remove(const BILLING_RECORD& record) {
  int slot = m_index.Find(FieldName(record.Account()));
  if (slot < 0) return false;
  Clear(slot);
  m_free.push_back(slot);
  return true;
}

bool CTimeBuffer::Find(std::string_view account, BILLING_RECORD& record, uint32_t& address) const {
  int slot = m_index.Find(account);
  if (slot < 0) return false;
  record = m_slots[slot].record;
  address = m_slots[slot].address;
  return true;
}

// Leaves m_free alone: Insert refills the slot at once, while Remove puts it on the free list.
void CTimeBuffer::Clear(int slot) {
  if (!m_slots || slot < 0 || slot >= m_capacity) return;
  std::string_view name = FieldName(m_slots[slot].record.Account());
  if (m_index.Find(name) == slot) m_index.Erase(name);
  std::memset(&m_slots[slot], 0, sizeof m_slots[slot]);
}

}  // namespace gatrion
