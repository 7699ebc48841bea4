// The account lookup that logins, password checks and mail queries run: one
// row of the account database per call. The service plugs its database
// connection in behind this interface; tests use CMemoryAccountStore.
//
// Threads: only worker A calls GetUserInfo; an implementation needs no lock
// but must not be shared with another thread.
#pragma once
#include <cstdint>
#include <string_view>

namespace gatrion {

enum UserInfoResult : int {
  kUserInfoFound = 0,
  kUserInfoNone = 11,  // no row, an apostrophe in the name, or the database failed
};

// The row that GetUserInfo fills. Fields are fixed text fields: NUL-padded,
// not terminated when full.
struct USER_INFO {
  char id[15];        // the account name as stored
  char password[15];  // the stored password, cut to 15 bytes
  char mail[100];     // the mail text for the mail query; empty when the store has none
  // Set when the stored password is longer than 15 bytes: such a password
  // never matches, so a request can never log in by its first 15 bytes.
  uint8_t passwordTooLong;
};

class IAccountStore {
 public:
  virtual ~IAccountStore() = default;
  // Looks `account` up (the name as the wire carries it, at most 15 bytes,
  // no NUL). Returns kUserInfoFound and fills `row` (zeroing it first) when
  // the account has a row; kUserInfoNone when it has none, when the name
  // contains an apostrophe (answered without touching the database), or when
  // the database access failed (the store logs the failure through LogEvent).
  // The name must reach the database as a bound parameter, never as query
  // text. An implementation reads a password longer than 15 bytes in full
  // and sets `passwordTooLong` rather than cutting it silently.
  virtual int GetUserInfo(std::string_view account, USER_INFO& row) = 0;
  // Worker A brackets the lookups of one pass with these: a store may keep
  // one read transaction (one lock of the database) across them instead of
  // taking one per lookup, and ends it at EndPass, before worker A sleeps.
  // Outside a pass every lookup stands alone and sees the latest rows.
  virtual void BeginPass() {}
  virtual void EndPass() {}
};

}  // namespace gatrion
