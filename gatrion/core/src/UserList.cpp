#include "gatrion/UserList.h"

#include <cstring>
#include <new>

#include "gatrion/BillingQueue.h"
#include "gatrion/Log.h"
#include "platform/Text.h"

namespace gatrion {

// Entries past the high-water count are never read, so they are set up only
// when first handed out; the million entries cost memory as they are used.
CUserList::CUserList() : m_entries(new (std::nothrow) USERLIST_ENTRY[kMaxUsers]) {
  m_free.reserve(kMaxUsers);
  if (m_entries) m_indexReady = m_index.Init(kMaxUsers, m_entries[0].account, sizeof(USERLIST_ENTRY));
}

USERLIST_ENTRY* CUserList::GetFreeSlot() {
  if (!m_free.empty()) {
    USERLIST_ENTRY* e = m_free.back();
    m_free.pop_back();
    return e;
  }
  if (!m_entries || m_count >= kMaxUsers) return nullptr;
  USERLIST_ENTRY* e = &m_entries[m_count++];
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
  // The index reads the name from the entry: it is filled first, and put
  // back as a free entry when the name is taken. An empty name could never
  // be removed again (Remove refuses it).
  *slot = entry;
  if (name.empty() || !m_index.Insert(static_cast<int>(slot - m_entries.get()))) {
    std::memset(slot, 0, sizeof *slot);
    slot->hostIndex = -1;
    m_free.push_back(slot);
    LogEvent("Insert Failed %s\n", platform::EscapeControls(name).c_str());
    return -2;
  }
  return 0;
}

int CUserList::Remove(const USERLIST_ENTRY& entry) {
  std::string_view name = FieldName(entry.account);
  if (name.empty()) return -1;
  int at = m_index.Erase(name);
  if (at < 0) {
    LogEvent("not found %s\n", platform::EscapeControls(name).c_str());
    return -1;
  }
  USERLIST_ENTRY* e = &m_entries[at];
  std::memset(e, 0, sizeof *e);
  e->hostIndex = -1;
  m_free.push_back(e);
  return 0;
}

USERLIST_ENTRY* CUserList::Find(std::string_view account) {
  int at = m_index.Find(account);
  return at < 0 ? nullptr : &m_entries[at];
}

void CUserList::HostClosing(int hostIndex, uint32_t address) {
  // A game server holds up to a million sessions, more than the billing
  // ring: the logoffs that find it full wait for room, and are told once.
  int waiting = 0;
  for (int i = 0; i < m_count; ++i) {
    USERLIST_ENTRY& e = m_entries[i];
    if (e.account[0] == 0 || e.hostIndex != hostIndex) continue;
    if (m_billing && !m_billing->PushLogoff(LogoffRecord(e.account, e.key, hostIndex), address)) ++waiting;
    USERLIST_ENTRY copy = e;  // Remove zeroes the entry it finds
    Remove(copy);
  }
  if (waiting > 0) LogEvent("Logoff Push Delayed in HostClosing %d, %d users\n", hostIndex, waiting);
}

}  // namespace gatrion
