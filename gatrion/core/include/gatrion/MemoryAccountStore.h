// An account store held in memory, for tests, benchmarks and fuzzing. Names
// match exactly (case included), as a binary collation would.
// Not thread-safe: one thread at a time (worker A).
#pragma once
#include <map>
#include <string>

#include "gatrion/AccountStore.h"

namespace gatrion {

class CMemoryAccountStore : public IAccountStore {
 public:
  // Adds or replaces an account; a password longer than 15 bytes is kept whole.
  void Add(const std::string& account, const std::string& password, const std::string& mail = "");
  void Remove(const std::string& account);
  // While set, every lookup fails as a stopped database would (kUserInfoNone, logged).
  void SetFailing(bool failing) { m_failing = failing; }
  // Lookups that reached the "database" (apostrophe names do not).
  int Lookups() const { return m_lookups; }

  int GetUserInfo(std::string_view account, USER_INFO& row) override;

 private:
  struct Account {
    std::string password, mail;
  };
  std::map<std::string, Account, std::less<>> m_accounts;
  bool m_failing = false;
  int m_lookups = 0;
};

}  // namespace gatrion
