/*
 * Keeps accounts in a map in memory and answers a lookup by filling a fixed-size USER_INFO row.
 * The row is cleared first, so a lookup that finds nothing leaves it all zero.
 */
#include "gatrion/MemoryAccountStore.h"

#include <cstring>

#include "gatrion/Log.h"
#include "platform/Text.h"

namespace gatrion {

void CMemoryAccountStore::Add(const std::string& account, const std::string& password, const std::string& mail) {
  m_accounts[account] = Account{password, mail};
}

void CMemoryAccountStore::Remove(const std::string& account) { m_accounts.erase(account); }

int CMemoryAccountStore::GetUserInfo(std::string_view account, USER_INFO& row) {
  std::memset(&row, 0, sizeof row);
  // A name with a quote is refused before the lookup is counted, even while m_failing is set.
  if (account.find('\'') != std::string_view::npos) return kUserInfoNone;
  ++m_lookups;
  if (m_failing) {
    LogEvent("%s\n", "[memory store] database is not reachable");
    return kUserInfoNone;
  }
  auto it = m_accounts.find(account);
  if (it == m_accounts.end()) return kUserInfoNone;
  platform::CopyField(row.id, sizeof row.id, it->first);
  const std::string& pw = it->second.password;
  // A password is bytes, not text: no cut on a character boundary.
  std::memcpy(row.password, pw.data(), pw.size() < sizeof row.password ? pw.size() : sizeof row.password);
  // With a 15-byte field, a 16-byte password is stored cut and flagged;
  // CLoginServer::CheckPassword then refuses it instead of matching the first 15 bytes.
  row.passwordTooLong = pw.size() > sizeof row.password ? 1 : 0;
  platform::CopyField(row.mail, sizeof row.mail, std::string_view(it->second.mail).substr(0, sizeof row.mail));
  return kUserInfoFound;
}

}  // namespace gatrion
