// The operator table ("UserTable.dat": operators, admitted addresses, the
// version-check option and the operators' password hashes) and the list of
// logged-in operators, each session bound to the connection it logged in on.
// At most 20 sessions; an account holds at most one. Not thread-safe: the
// server owns one and uses it only under the server lock.
//
// Passwords are never kept in the clear: type-0 records carry a zeroed
// password field and a type-4 OPERATOR_HASH record per account holds the
// salted hash. A table written with clear passwords is converted when loaded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DataTable.h"
#include "common/LinkedList.h"
#include "pellory/Protocol.h"

namespace pellory {

class CDescriptor;

struct OPERATOR_SESSION {
  char account[16];    // from the operator record
  char name[16];       // from the operator record
  uint32_t loginTime;  // seconds since 1970
  int32_t level;       // 1..4, follows later changes of the record
  char address[16];    // dotted address of the connection
  CDescriptor* peer;   // the connection the login came on
};

class COperatorTable {
 public:
  static constexpr int kMaxSessions = 20;
  // Records that fit one reply body.
  static constexpr int kMaxListedOperators = kMaxBody / static_cast<int>(sizeof(OPERATORINFO));  // 87
  static constexpr int kMaxListedAddresses = kMaxBody / 16;                                      // 1,024

  COperatorTable();
  ~COperatorTable();
  COperatorTable(const COperatorTable&) = delete;
  COperatorTable& operator=(const COperatorTable&) = delete;

  // Loads the table (CDataTable::OpenTable) and sets up an empty session
  // list. Clear passwords found in type-0 records are hashed into type-4
  // records, zeroed, and the table saved; `converted` tells how many. The
  // result of OpenTable: 0 means a missing or unreadable file (empty table).
  int Open(const std::string& path, int* converted = nullptr);
  // Frees every session and the list; the table stays loaded.
  void Close();
  // Rewrites the file (mode 0600). 0 when it cannot be written; the change
  // stays in memory.
  int Save();

  // --- operator records (type 0)
  // The first operator whose account equals `account` without regard to case.
  OPERATORINFO* FindOperator(const char* account);
  // 1 when `password` matches the stored hash of the record's account.
  int CheckPassword(const OPERATORINFO* rec, std::string_view password);
  // Appends a copy of `info` (password field zeroed) and, when `password` is
  // not empty, its hash. 0 when the table refuses it (empty account), when an
  // operator of that account (without regard to case) exists already, or when
  // the hash cannot be made. Saves when `save` is set.
  int InsertOperator(const OPERATORINFO& info, std::string_view password, int save);
  // 1 when `account` (without regard to case) names an operator other than
  // `rec`: renaming `rec` to it would leave two records sharing one hash.
  int AccountTakenByOther(const OPERATORINFO* rec, const char* account);
  // Replaces (or, with an empty password, removes) the hash of `account`.
  int SetPassword(const char* account, std::string_view password);
  // Moves the hash of `from` to the account `to` (exact texts).
  void RenameHash(const char* from, const char* to);
  // Deletes the first operator whose account equals `account` exactly, with
  // its hash, and saves. 0 when none matches.
  int DeleteOperator(const char* account);
  // Copies of the operator records in table order, passwords zeroed, at most `max`.
  std::vector<OPERATORINFO> ListOperators(int max = 1 << 30);

  // --- admitted addresses (type 1)
  int HasAddresses();
  // 1 when some admitted address (pattern) admits `dotted`.
  int IsAdmitted(const char* dotted);
  std::vector<std::string> ListAddresses(int max = kMaxListedAddresses);
  int AddAddress(const char* dotted);     // saves; 0 when refused
  int DeleteAddress(const char* dotted);  // exact text; saves; 0 when none

  // --- the option (type 3)
  // 1 when the first option record is {1, 1}.
  int VersionCheck();
  // Removes every option record, adds {1, 1} when `on`, saves.
  int SetVersionCheck(int on);

  // --- sessions
  int SessionCount() { return m_Sessions.GetCurrentCount(); }
  // A new session for the record's account on `peer`; null when the list is full.
  OPERATOR_SESSION* AddSession(const OPERATORINFO& rec, CDescriptor* peer, const char* address, uint32_t now);
  // Removes and frees every session whose account equals `account` without
  // regard to case, calling `onDrop` for each before it goes. The number removed.
  int DropSessions(const char* account, const std::function<void(const OPERATOR_SESSION&)>& onDrop = {});
  // Removes and frees the sessions of exactly this account (a deleted record).
  int EndSessions(const char* account);
  // Removes and frees every session bound to `peer`; the number removed.
  int RemoveSessionsOn(const CDescriptor* peer);
  // A record changed: its sessions (exact account `oldAccount`) take the
  // record's account, name and level. The number updated.
  int UpdateSessions(const char* oldAccount, const OPERATORINFO& rec);
  // The session of `account` (without regard to case) at `address` (exact).
  OPERATOR_SESSION* FindSession(const char* account, const char* address);
  // Any session at `address` (exact).
  OPERATOR_SESSION* FindSessionAt(const char* address);
  // The first session bound to `peer` whose level the permission table
  // allows `action`; null when none.
  OPERATOR_SESSION* FindPermittedOn(const CDescriptor* peer, int action);
  // Copies of the sessions in login order.
  std::vector<OPERATOR_SESSION> Sessions();

  CDataTable& Table() { return m_Table; }

 private:
  OPERATOR_HASH* FindHash(const char* account);
  int RemoveHash(const char* account);
  int ConvertClearPasswords();

  CDataTable m_Table;
  CLinkedList m_Sessions;
};

}  // namespace pellory
