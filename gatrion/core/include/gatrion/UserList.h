// Every account that the service has logged in, with the host slot of the
// game server that holds its session: 1,000,000 entries allocated at
// construction and a hash index of their names (ASCII case ignored), sized
// for all of them at once. Lives in memory only. Worker A owns it; no lock.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gatrion/NameIndex.h"
#include "gatrion/NoCaseLess.h"

namespace gatrion {

class CBillingQueue;
class CConnectSend;

constexpr int kMaxUsers = 1000000;

struct USERLIST_ENTRY {
  char account[15];   // as the game server sent it; empty for a free entry
  int32_t key;        // session key of the login or re-sync
  int32_t value;      // kept, not interpreted
  int32_t hostIndex;  // host slot of the game server; -1 for a free entry
};

class CUserList {
 public:
  CUserList();
  CUserList(const CUserList&) = delete;
  CUserList& operator=(const CUserList&) = delete;

  // Where HostClosing queues its logoffs.
  void SetBillingQueue(CBillingQueue* queue) { m_billing = queue; }

  // 0 inserted; -1 the list is full; -2 the name is already present (both logged).
  int Insert(const USERLIST_ENTRY& entry);
  // Removes whatever entry is indexed under the entry's name; 0 done, -1
  // not found (logged) or empty name.
  int Remove(const USERLIST_ENTRY& entry);
  // The entry of the name, null if none. Valid until the next change.
  USERLIST_ENTRY* Find(std::string_view account);
  // A free entry taken off the list (most recently freed first), null when full.
  USERLIST_ENTRY* GetFreeSlot();
  // Logs off every user of one game server towards the billing worker and
  // removes them; no kicks (the connection is going away). Logoffs that do
  // not fit the billing ring wait for it (CBillingQueue::PushLogoff); their
  // number is logged once.
  void HostClosing(int hostIndex, uint32_t address);

  // False when the entries could not be allocated.
  bool Valid() const { return m_entries != nullptr && m_indexReady; }
  int Held() const { return m_index.Size(); }
  int Count() const { return m_count; }

 private:
  int m_count = 0;
  std::unique_ptr<USERLIST_ENTRY[]> m_entries;
  std::vector<USERLIST_ENTRY*> m_free;
  CNameIndex m_index;  // names read from m_entries[i].account
  bool m_indexReady = false;
  CBillingQueue* m_billing = nullptr;
};

}  // namespace gatrion
