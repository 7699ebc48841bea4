#include "gatrion/TimeBuffer.h"

#include <cstdlib>
#include <cstring>

namespace gatrion {

bool CTimeBuffer::Init(int capacity) {
  Release();
  if (capacity < 0) return false;
  slots_ = static_cast<BILLING_SLOT*>(std::calloc(static_cast<size_t>(capacity ? capacity : 1), sizeof(BILLING_SLOT)));
  if (!slots_) return false;
  capacity_ = capacity;
  free_.reserve(static_cast<size_t>(capacity));
  count_ = 0;
  return true;
}

void CTimeBuffer::Release() {
  index_.clear();
  free_.clear();
  std::free(slots_);
  slots_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

bool CTimeBuffer::Insert(const BILLING_RECORD& record, uint32_t address) {
  if (!slots_) return false;
  std::string_view name = FieldName(record.Account());
  int slot;
  auto it = index_.find(name);
  if (it != index_.end()) {
    slot = it->second;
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
  index_.emplace(std::string(name), slot);
  return true;
}

bool CTimeBuffer::Remove(const BILLING_RECORD& record) {
  auto it = index_.find(FieldName(record.Account()));
  if (it == index_.end()) return false;
  int slot = it->second;
  Clear(slot);
  free_.push_back(slot);
  return true;
}

bool CTimeBuffer::Find(std::string_view account, BILLING_RECORD& record, uint32_t& address) const {
  if (index_.empty()) return false;
  auto it = index_.find(account);
  if (it == index_.end()) return false;
  record = slots_[it->second].record;
  address = slots_[it->second].address;
  return true;
}

void CTimeBuffer::Clear(int slot) {
  if (!slots_ || slot < 0 || slot >= capacity_) return;
  auto it = index_.find(FieldName(slots_[slot].record.Account()));
  if (it != index_.end() && it->second == slot) index_.erase(it);
  std::memset(&slots_[slot], 0, sizeof slots_[slot]);
}

}  // namespace gatrion
