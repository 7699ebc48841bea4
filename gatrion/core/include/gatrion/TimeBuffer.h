// The accounts that worker B holds from login (or re-sync) to logoff, keyed
// by name without regard to ASCII case through a hash index. The capacity
// (100,000 for worker B), index included, is allocated once by Init. Worker
// B owns it; no lock.
#pragma once
#include <string_view>
#include <vector>

#include "gatrion/BillingQueue.h"
#include "gatrion/NameIndex.h"
#include "gatrion/NoCaseLess.h"

namespace gatrion {

class CTimeBuffer {
 public:
  CTimeBuffer() = default;
  ~CTimeBuffer() { Release(); }
  CTimeBuffer(const CTimeBuffer&) = delete;
  CTimeBuffer& operator=(const CTimeBuffer&) = delete;

  // Allocates and zeroes `capacity` slots; false when they cannot be allocated.
  bool Init(int capacity);
  void Release();
  // Holds the record's account (replacing an entry of the same name); false
  // when the buffer is full.
  bool Insert(const BILLING_RECORD& record, uint32_t address);
  // Releases the record's account; false when it is not held.
  bool Remove(const BILLING_RECORD& record);
  // Copies out what is held for the account; false when it is not held.
  bool Find(std::string_view account, BILLING_RECORD& record, uint32_t& address) const;
  // Forgets a slot's name and zeroes it (the slot is not freed).
  void Clear(int slot);
  int Held() const { return m_index.Size(); }

 private:
  CNameIndex m_index;  // names read from m_slots[i].record's account
  std::vector<int> m_free;
  BILLING_SLOT* m_slots = nullptr;
  int m_count = 0;
  int m_capacity = 0;
};

}  // namespace gatrion
