/*
 * Keeps operators, their password hashes, admitted addresses and the version check option as typed
 * records in one table, and the logged-in operators in a separate list in memory. A hash record is
 * tied to its operator only by the account text, so inserting, renaming and deleting accounts must
 * keep both in step. Walks with Find and Next share the table's single cursor; a lookup made
 * inside such a walk would lose its place. Open must run before sessions are added, because it
 * sets up their list.
 */
#include "pellory/OperatorTable.h"

#include <cstddef>
#include <cstring>

#include "pellory/PasswordHash.h"
#include "platform/Text.h"

namespace pellory {
namespace {
// Field texts are NUL-terminated within their width, but a record from
// outside may fill the field; never read past it.
// Account and address keys of the table are fields of this width.
constexpr size_t kKeyWidth = sizeof(OPERATORINFO::account);

std::string_view KeyText(const char* field) { return platform::FieldText(field, kKeyWidth); }

bool SameExact(const char* a, const char* b) { return KeyText(a) == KeyText(b); }
bool SameNoCase(const char* a, const char* b) { return platform::CompareNoCase(KeyText(a), KeyText(b)) == 0; }

// The table checks the length of operator and address records only; an
// option or hash record of a damaged file may be shorter than its layout and
// must not be read past its end.
bool Holds(const void* data, size_t size) {
  if (!data) return false;
  const auto* rec = reinterpret_cast<const TABLERECORD*>(static_cast<const uint8_t*>(data) - sizeof(TABLERECORD));
  // The record header lies directly before the data. A negative length is ruled out first, as the
  // cast would turn it into a huge size.
  return rec->length >= 0 && static_cast<size_t>(rec->length) >= size;
}
}  // namespace

COperatorTable::COperatorTable() = default;

COperatorTable::~COperatorTable() { Close(); }

int COperatorTable::Open(const std::string& path, int* converted) {
  int ok = m_Table.OpenTable(path.c_str());
  // Close ends only the sessions, not the table just opened, so opening again starts with an empty
  // session list.
  Close();
  m_Sessions.Initialize(kMaxSessions);
  int n = ConvertClearPasswords();
  if (n > 0) Save();
  if (converted) *converted = n;
  return ok;
}

void COperatorTable::Close() {
  if (!m_Sessions.IsInitialize()) return;
  LISTPOS pos = m_Sessions.GetFirstItem();
  while (auto* s = static_cast<OPERATOR_SESSION*>(m_Sessions.GetNextItem(pos))) delete s;
  m_Sessions.Destroy();
}

int COperatorTable::Save() { return m_Table.SaveTable(); }

// Moves clear passwords into hash records and returns how many records had one, not how many were
// hashed. With three such records, one of them already hashed, two are converted but 3 is
// returned, so Open also saves when fields were merely wiped.
int COperatorTable::ConvertClearPasswords() {
  std::vector<OPERATORINFO*> clear;
  for (void* p = m_Table.Find(TABLE_OPERATOR, 1); p; p = m_Table.Next(TABLE_OPERATOR)) {
    auto* rec = static_cast<OPERATORINFO*>(p);
    // The records are gathered first because FindHash and SetPassword move the table cursor this
    // loop depends on.
    if (rec->password[0] != 0) clear.push_back(rec);
  }
  int converted = 0;
  for (OPERATORINFO* rec : clear) {
    // A hash already present wins over a stale clear field.
    if (!FindHash(rec->account)) {
      SetPassword(rec->account, KeyText(rec->password));
      ++converted;
    }
    std::memset(rec->password, 0, sizeof rec->password);
  }
  (void)converted;
  return static_cast<int>(clear.size());
}

OPERATORINFO* COperatorTable::FindOperator(const char* account) {
  if (!account || !account[0]) return nullptr;
  char key[kKeyWidth + 1] = {};
  // Copying at most kKeyWidth characters into a zeroed, one byte longer buffer gives a terminated
  // key even when the account fills its field.
  std::memcpy(key, account, strnlen(account, kKeyWidth));
  return static_cast<OPERATORINFO*>(m_Table.Find(TABLE_OPERATOR, key));
}

// Only a record long enough for the full layout counts, since callers go on to read its hash. The
// search moves the table cursor.
OPERATOR_HASH* COperatorTable::FindHash(const char* account) {
  for (void* p = m_Table.Find(TABLE_HASH, 1); p; p = m_Table.Next(TABLE_HASH)) {
    auto* h = static_cast<OPERATOR_HASH*>(p);
    if (Holds(p, sizeof *h) && SameExact(h->account, account)) return h;
  }
  return nullptr;
}

int COperatorTable::RemoveHash(const char* account) {
  int removed = 0;
  for (void* p = m_Table.Find(TABLE_HASH, 1); p;) {
    auto* h = static_cast<OPERATOR_HASH*>(p);
    // Unlike FindHash, this asks only for a complete account field, so a hash record cut short
    // behind it is removed as well.
    if (Holds(p, sizeof h->account) && SameExact(h->account, account)) {
      m_Table.Delete(0);  // the cursor steps back, so Next goes on after it
      ++removed;
    }
    p = m_Table.Next(TABLE_HASH);
  }
  return removed;
}

int COperatorTable::CheckPassword(const OPERATORINFO* rec, std::string_view password) {
  if (!rec) return 0;
  const OPERATOR_HASH* h = FindHash(rec->account);
  // An account without a hash record fails every check, even one with an empty password.
  if (!h) return 0;
  return VerifyPassword(password, h->hash, sizeof h->hash);
}

// Replaces the account's hash. The old one goes first, so an empty password simply leaves the
// account without a hash and counts as success. The new record is inserted with the save argument
// 0, leaving the write to the caller.
int COperatorTable::SetPassword(const char* account, std::string_view password) {
  RemoveHash(account);
  if (password.empty()) return 1;
  OPERATOR_HASH h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.account, account, strnlen(account, sizeof h.account));
  if (!HashPassword(password, h.hash)) return 0;
  return m_Table.Insert(TABLE_HASH, static_cast<int16_t>(sizeof h), &h, 0);
}

void COperatorTable::RenameHash(const char* from, const char* to) {
  if (SameExact(from, to)) return;
  if (OPERATOR_HASH* h = FindHash(from)) {
    // A hash left under the new account is removed first, so that two never compete for it. That
    // deletion changes the table, hence the second lookup instead of reusing the old pointer.
    RemoveHash(to);
    h = FindHash(from);
    std::memset(h->account, 0, sizeof h->account);
    std::memcpy(h->account, to, strnlen(to, sizeof h->account));
  }
}

// Compares without regard to case, so "Bob" blocks "bob". The record passed in is skipped by its
// pointer and may keep or respell its own account; with null, every operator record counts.
int COperatorTable::AccountTakenByOther(const OPERATORINFO* rec, const char* account) {
  for (void* p = m_Table.Find(TABLE_OPERATOR, 1); p; p = m_Table.Next(TABLE_OPERATOR))
    if (p != rec && SameNoCase(static_cast<const OPERATORINFO*>(p)->account, account)) return 1;
  return 0;
}

int COperatorTable::InsertOperator(const OPERATORINFO& info, std::string_view password, int save) {
  OPERATORINFO rec = info;
  rec.account[15] = rec.name[15] = rec.descriptor[127] = 0;
  std::memset(rec.password, 0, sizeof rec.password);
  if (!rec.account[0]) return 0;
  // Hashes are kept per account: a second record of an existing account
  // would take over (or, on delete, take away) the first one's password,
  // and login would never find it anyway.
  if (AccountTakenByOther(nullptr, rec.account)) return 0;
  // The hash goes in before the operator so that a save made by the operator's Insert covers both.
  // If that Insert fails, the hash is taken out again.
  if (!password.empty() && !SetPassword(rec.account, password)) return 0;
  if (!m_Table.Insert(TABLE_OPERATOR, &rec, save)) {
    if (!password.empty()) RemoveHash(rec.account);
    return 0;
  }
  return 1;
}

int COperatorTable::DeleteOperator(const char* account) {
  if (!account || !account[0]) return 0;
  char key[kKeyWidth + 1] = {};
  std::memcpy(key, account, strnlen(account, kKeyWidth));
  // Delete saves; take the hash out first so the file written by that save
  // no longer holds it.
  bool exists = false;
  for (void* p = m_Table.Find(TABLE_OPERATOR, 1); p; p = m_Table.Next(TABLE_OPERATOR))
    if (SameExact(static_cast<OPERATORINFO*>(p)->account, key)) {
      exists = true;
      break;
    }
  if (!exists) return 0;
  // Another record of exactly this account keeps the hash (the console can
  // make such twins); only the last one takes it along.
  int twins = 0;
  for (void* p = m_Table.Find(TABLE_OPERATOR, 1); p; p = m_Table.Next(TABLE_OPERATOR))
    if (SameExact(static_cast<OPERATORINFO*>(p)->account, key)) ++twins;
  // With two records of the same account, the first deletion counts 2 and leaves the hash; the
  // next counts 1 and removes it.
  if (twins == 1) RemoveHash(key);
  return m_Table.Delete(TABLE_OPERATOR, key);
}

std::vector<OPERATORINFO> COperatorTable::ListOperators(int max) {
  std::vector<OPERATORINFO> out;
  for (void* p = m_Table.Find(TABLE_OPERATOR, 1); p && static_cast<int>(out.size()) < max;
       p = m_Table.Next(TABLE_OPERATOR)) {
    OPERATORINFO rec;
    std::memcpy(&rec, p, sizeof rec);
    // Callers get copies with the password field blanked, so clear text still in a record does not
    // leave through the list.
    std::memset(rec.password, 0, sizeof rec.password);
    out.push_back(rec);
  }
  return out;
}

int COperatorTable::HasAddresses() { return m_Table.Find(TABLE_ADDRESS, 1) != nullptr; }

int COperatorTable::IsAdmitted(const char* dotted) { return m_Table.Find(TABLE_ADDRESS, dotted) != nullptr; }

std::vector<std::string> COperatorTable::ListAddresses(int max) {
  std::vector<std::string> out;
  for (void* p = m_Table.Find(TABLE_ADDRESS, 1); p && static_cast<int>(out.size()) < max;
       p = m_Table.Next(TABLE_ADDRESS))
    out.emplace_back(KeyText(static_cast<const char*>(p)));
  return out;
}

int COperatorTable::AddAddress(const char* dotted) {
  char rec[16] = {};
  std::memcpy(rec, dotted, strnlen(dotted, 15));
  return m_Table.Insert(TABLE_ADDRESS, rec, 1);
}

int COperatorTable::DeleteAddress(const char* dotted) {
  char key[kKeyWidth + 1] = {};
  std::memcpy(key, dotted, strnlen(dotted, kKeyWidth));
  return m_Table.Delete(TABLE_ADDRESS, key);
}

int COperatorTable::VersionCheck() {
  const auto* opt = static_cast<const SERVER_OPTION*>(m_Table.Find(TABLE_OPTION, 1));
  // Only the fields before reserved are required and copied, so a record that ends there is still
  // accepted. Holds also covers the null of a table without options.
  if (!Holds(opt, offsetof(SERVER_OPTION, reserved))) return 0;
  SERVER_OPTION o;
  std::memset(&o, 0, sizeof o);
  std::memcpy(&o, opt, offsetof(SERVER_OPTION, reserved));
  return o.number == 1 && o.value == 1;
}

// Off is stored as the absence of any option record. All existing ones are deleted, a single one
// is added when switching on, and one Save at the end writes the result.
int COperatorTable::SetVersionCheck(int on) {
  while (m_Table.Find(TABLE_OPTION, 1)) m_Table.Delete(0);
  if (on) {
    SERVER_OPTION o;
    std::memset(&o, 0, sizeof o);
    o.number = 1;
    o.value = 1;
    m_Table.Insert(TABLE_OPTION, static_cast<int16_t>(sizeof o), &o, 0);
  }
  return Save();
}

// The session list owns the new object until RemoveIf or Close deletes it, so the returned pointer
// is good only that long. A full list gives null.
OPERATOR_SESSION* COperatorTable::AddSession(const OPERATORINFO& rec, CDescriptor* peer, const char* address,
                                             uint32_t now) {
  if (m_Sessions.IsFull()) return nullptr;
  auto* s = new OPERATOR_SESSION;
  std::memset(s, 0, sizeof *s);
  std::memcpy(s->account, rec.account, 15);
  std::memcpy(s->name, rec.name, 15);
  s->loginTime = now;
  s->level = rec.level;
  std::memcpy(s->address, address, strnlen(address, 15));
  s->peer = peer;
  if (!m_Sessions.AddListToTail(s)) {
    delete s;
    return nullptr;
  }
  return s;
}

namespace {
template <typename Pred>
int RemoveIf(CLinkedList& list, Pred pred, const std::function<void(const OPERATOR_SESSION&)>& onDrop = {}) {
  int removed = 0;
  LISTPOS pos = list.GetFirstItem();
  while (pos) {
    auto* s = static_cast<OPERATOR_SESSION*>(list.GetNextItem(pos));
    if (!s) break;
    if (!pred(*s)) continue;
    // The callback runs while the session is still linked and allocated. It must not change the
    // list, because the loop holds a position in it.
    if (onDrop) onDrop(*s);
    list.DeleteItem(pos, 0);
    delete s;
    ++removed;
  }
  return removed;
}
}  // namespace

// Ignores case, while EndSessions wants the exact spelling: "BOB" here ends the sessions of both
// "Bob" and "bob".
int COperatorTable::DropSessions(const char* account, const std::function<void(const OPERATOR_SESSION&)>& onDrop) {
  return RemoveIf(
      m_Sessions, [&](const OPERATOR_SESSION& s) { return SameNoCase(s.account, account); }, onDrop);
}

int COperatorTable::EndSessions(const char* account) {
  return RemoveIf(m_Sessions, [&](const OPERATOR_SESSION& s) { return SameExact(s.account, account); });
}

// Sessions keep a bare pointer to their connection, so they have to go before that descriptor is
// destroyed or its memory reused.
int COperatorTable::RemoveSessionsOn(const CDescriptor* peer) {
  return RemoveIf(m_Sessions, [&](const OPERATOR_SESSION& s) { return s.peer == peer; });
}

int COperatorTable::UpdateSessions(const char* oldAccount, const OPERATORINFO& rec) {
  int n = 0;
  LISTPOS pos = m_Sessions.GetFirstItem();
  while (auto* s = static_cast<OPERATOR_SESSION*>(m_Sessions.GetNextItem(pos))) {
    if (!SameExact(s->account, oldAccount)) continue;
    std::memset(s->account, 0, sizeof s->account);
    std::memcpy(s->account, rec.account, strnlen(rec.account, 15));
    std::memset(s->name, 0, sizeof s->name);
    std::memcpy(s->name, rec.name, strnlen(rec.name, 15));
    // FindPermittedOn judges by the level held in the session, so a changed level applies to
    // operators already logged in.
    s->level = rec.level;
    ++n;
  }
  return n;
}

OPERATOR_SESSION* COperatorTable::FindSession(const char* account, const char* address) {
  LISTPOS pos = m_Sessions.GetFirstItem();
  while (auto* s = static_cast<OPERATOR_SESSION*>(m_Sessions.GetNextItem(pos)))
    if (SameNoCase(s->account, account) && SameExact(s->address, address)) return s;
  return nullptr;
}

// Sessions are added at the tail, so among several at one address the earliest login is returned.
OPERATOR_SESSION* COperatorTable::FindSessionAt(const char* address) {
  LISTPOS pos = m_Sessions.GetFirstItem();
  while (auto* s = static_cast<OPERATOR_SESSION*>(m_Sessions.GetNextItem(pos)))
    if (SameExact(s->address, address)) return s;
  return nullptr;
}

// Several sessions may share a connection. One whose level is too low is passed over, and a later
// one can still permit the action.
OPERATOR_SESSION* COperatorTable::FindPermittedOn(const CDescriptor* peer, int action) {
  LISTPOS pos = m_Sessions.GetFirstItem();
  while (auto* s = static_cast<OPERATOR_SESSION*>(m_Sessions.GetNextItem(pos)))
    if (s->peer == peer && CheckPermission(action, s->level)) return s;
  return nullptr;
}

std::vector<OPERATOR_SESSION> COperatorTable::Sessions() {
  std::vector<OPERATOR_SESSION> out;
  LISTPOS pos = m_Sessions.GetFirstItem();
  while (auto* s = static_cast<OPERATOR_SESSION*>(m_Sessions.GetNextItem(pos))) out.push_back(*s);
  return out;
}

}  // namespace pellory
