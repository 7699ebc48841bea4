#include "gatrion/UserList.h"

#include <cstring>
#include <new>

#include "gatrion/BillingQueue.h"
#include "gatrion/Log.h"
#include "platform/Text.h"

namespace gatrion {

// Entries past the high-water count are never read, so they are set up only
// when first handed out; the million entries cost memory as they are used.
CUserList::CUserList() : entries_(new (std::nothrow) USERLIST_ENTRY[kMaxUsers]) { free_.reserve(kMaxUsers); }

USERLIST_ENTRY* CUserList::GetFreeSlot() {
  if (!free_.empty()) {
    USERLIST_ENTRY* e = free_.back();
    free_.pop_back();
    return e;
  }
  if (!entries_ || count_ >= kMaxUsers) return nullptr;
  USERLIST_ENTRY* e = &entries_[count_++];
  std::memset(e, 0, sizeof *e);
  e->hostIndex = -1;
  return e;
}

int CUserList::Insert(const USERLIST_ENTRY& entry) {
  USERLIST_ENTRY* slot = GetFreeSlot();
  if (!slot) {
    LogEvent("No More userlist... %d \n", kMaxUsers);
    return -1;
  }
  std::string_view name = FieldName(entry.account);
  // An empty name could never be removed again (Remove refuses it).
  if (name.empty() || !index_.emplace(std::string(name), slot).second) {
    free_.push_back(slot);
    LogEvent("Insert Failed %s\n", platform::EscapeControls(name).c_str());
    return -2;
  }
  *slot = entry;
  return 0;
}

int CUserList::Remove(const USERLIST_ENTRY& entry) {
  std::string_view name = FieldName(entry.account);
  if (name.empty()) return -1;
  auto it = index_.find(name);
  if (it == index_.end()) {
    LogEvent("not found %s\n", platform::EscapeControls(name).c_str());
    return -1;
  }
  USERLIST_ENTRY* e = it->second;
  index_.erase(it);
  std::memset(e, 0, sizeof *e);
  e->hostIndex = -1;
  free_.push_back(e);
  return 0;
}

USERLIST_ENTRY* CUserList::Find(std::string_view account) {
  auto it = index_.find(account);
  return it == index_.end() ? nullptr : it->second;
}

void CUserList::HostClosing(int hostIndex, uint32_t address) {
  for (int i = 0; i < count_; ++i) {
    USERLIST_ENTRY& e = entries_[i];
    if (e.account[0] == 0 || e.hostIndex != hostIndex) continue;
    if (!billing_ || !billing_->PushRequest(LogoffRecord(e.account, e.key, hostIndex), address)) {
      LogEvent("Logoff Push Failed in HostClosing %d, user %s\n", hostIndex,
               platform::EscapeControls(FieldName(e.account)).c_str());
    }
    USERLIST_ENTRY copy = e;  // Remove zeroes the entry it finds
    Remove(copy);
  }
}

}  // namespace gatrion
