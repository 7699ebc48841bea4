#include "gatrion/TimeBuffer.h"

#include <cstdlib>
#include <cstring>

namespace gatrion {

bool CTimeBuffer::Init(int capacity) {
  Release();
  if (capacity < 0) return false;
  slots_ = static_cast<BILLING_SLOT*>(std::calloc(static_cast<size_t>(capacity ? capacity : 1), sizeof(BILLING_SLOT)));
  if (!slots_) return false;
  if (!index_.Init(capacity, slots_[0].record.Account(), sizeof(BILLING_SLOT))) {
    Release();
    return false;
  }
  capacity_ = capacity;
  free_.reserve(static_cast<size_t>(capacity));
  count_ = 0;
  return true;
}

void CTimeBuffer::Release() {
  index_.Release();
  free_.clear();
  std::free(slots_);
  slots_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

bool CTimeBuffer::Insert(const BILLING_RECORD& record, uint32_t address) {
  if (!slots_) return false;
  std::string_view name = FieldName(record.Account());
  int slot = index_.Find(name);
  if (slot >= 0) {
    Clear(slot);
  } else if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else if (count_ < capacity_) {
    slot = count_++;
  } else {
    return false;
  }
  slots_[slot].record = record;
  slots_[slot].address = address;
  index_.Insert(slot);  // the name is in the slot now, where the index reads it
  return true;
}

bool CTimeBuffer::Remove(const BILLING_RECORD& record) {
  int slot = index_.Find(FieldName(record.Account()));
  if (slot < 0) return false;
  Clear(slot);
  free_.push_back(slot);
  return true;
}

bool CTimeBuffer::Find(std::string_view account, BILLING_RECORD& record, uint32_t& address) const {
  int slot = index_.Find(account);
  if (slot < 0) return false;
  record = slots_[slot].record;
  address = slots_[slot].address;
  return true;
}

void CTimeBuffer::Clear(int slot) {
  if (!slots_ || slot < 0 || slot >= capacity_) return;
  std::string_view name = FieldName(slots_[slot].record.Account());
  if (index_.Find(name) == slot) index_.Erase(name);
  std::memset(&slots_[slot], 0, sizeof slots_[slot]);
}

}  // namespace gatrion
