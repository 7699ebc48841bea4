// Helpers of the core tests: request builders, reply readers and a capture
// of the log and debug output; temporary folders come from testsupport/.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gatrion/BlockEntry.h"
#include "gatrion/CertifyPacket.h"
#include "gatrion/Log.h"
#include "testsupport/TempDir.h"

namespace gatrion::test {

// Overwrites bytes in place and never grows the string, so the four bytes from `at` on must
// already exist.
inline void PutInt(std::string& s, size_t at, int32_t v) { WriteInt32(reinterpret_cast<uint8_t*>(&s[at]), v); }
inline int32_t GetInt(std::string_view s, size_t at) {
  return ReadInt32(reinterpret_cast<const uint8_t*>(s.data() + at));
}
// Copies at most `size` bytes and writes no terminator. A shorter text ends at the NUL bytes its
// buffer was filled with; a 15-byte name in a 15-byte field fills it with no NUL after it.
inline void PutField(std::string& s, size_t at, std::string_view text, size_t size) {
  std::memcpy(&s[at], text.data(), text.size() < size ? text.size() : size);
}
// The text of a fixed field up to its first NUL.
inline std::string Field(std::string_view s, size_t at, size_t size) {
  std::string_view f = s.substr(at, size);
  size_t z = f.find('\0');
  return std::string(z == std::string_view::npos ? f : f.substr(0, z));
}

// Login (1) and mail query (102).
inline std::string LoginReq(std::string_view account, int32_t key, std::string_view password, int32_t value = 0,
                            uint8_t type = kTypeLogin) {
  // 39 bytes: type at 0, account from 1, key from 16, password from 20, value from 35 to 38.
  std::string s(39, '\0');
  s[0] = static_cast<char>(type);
  PutField(s, 1, account, 15);
  PutInt(s, 16, key);
  PutField(s, 20, password, 15);
  PutInt(s, 35, value);
  return s;
}
// Same 39 bytes as a login with a zero value; only the type byte differs.
inline std::string MailReq(std::string_view account, int32_t key, std::string_view password) {
  return LoginReq(account, key, password, 0, kTypeQueryMail);
}
inline std::string LogoffReq(std::string_view account, int32_t key) {
  // The first 20 bytes of the login layout: type, account and key.
  std::string s(20, '\0');
  s[0] = static_cast<char>(kTypeLogoff);
  PutField(s, 1, account, 15);
  PutInt(s, 16, key);
  return s;
}
inline std::string CheckReq(std::string_view account, int32_t key, std::string_view password) {
  // The login layout without its last four bytes, so 39 - 4 = 35.
  std::string s(35, '\0');
  s[0] = static_cast<char>(kTypeCheckPassword);
  PutField(s, 1, account, 15);
  PutInt(s, 16, key);
  PutField(s, 20, password, 15);
  return s;
}
struct SyncRec {
  std::string account;
  int32_t key;
  int32_t value;
};
inline std::string SyncRecords(const std::vector<SyncRec>& recs) {
  std::string s;
  for (const auto& r : recs) {
    // 15 + 4 + 4 = 23 bytes. A record has no type byte, so its account starts at 0, and records
    // follow each other without a separator.
    std::string rec(23, '\0');
    PutField(rec, 0, r.account, 15);
    PutInt(rec, 15, r.key);
    PutInt(rec, 19, r.value);
    s += rec;
  }
  return s;
}
// Kept apart from the records, so a caller can announce a count independently of the records it
// sends.
inline std::string ReSyncHeader(int32_t count) {
  std::string s(5, '\0');
  s[0] = static_cast<char>(kTypeReSync);
  PutInt(s, 1, count);
  return s;
}
inline std::string ReSyncReq(const std::vector<SyncRec>& recs) {
  return ReSyncHeader(static_cast<int32_t>(recs.size())) + SyncRecords(recs);
}
inline std::string BlockReq(uint8_t type, std::string_view account, int32_t code, uint8_t timed = 0,
                            uint32_t endTime = 0, int32_t key = 0, int32_t startTime = 0) {
  // Zeroed first, so a short account is followed by NUL bytes.
  BLOCK_ENTRY e{};
  e.type = type;
  std::memcpy(e.account, account.data(), account.size() < 15 ? account.size() : 15);
  e.key = key;
  e.timed = timed;
  e.startTime = startTime;
  e.endTime = endTime;
  e.blockCode = code;
  // The request is the struct's own memory image, so its size and offsets follow the declaration
  // of BLOCK_ENTRY.
  return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}
inline std::string ServerListReq() {
  // Only the type byte is set; the other 19 bytes stay zero.
  std::string s(20, '\0');
  s[0] = static_cast<char>(kTypeServerList);
  return s;
}

// The 21-byte login result (2) or password-check result (10).
inline std::string Confirm(uint8_t type, std::string_view account, int32_t key, uint8_t code) {
  std::string s(21, '\0');
  s[0] = static_cast<char>(type);
  PutField(s, 1, account, 15);
  PutInt(s, 16, key);
  // One byte right after the key, which ends at 19.
  s[20] = static_cast<char>(code);
  return s;
}
inline std::string Kick(std::string_view account, int32_t key) {
  // Same 20 bytes as a logoff; only the type byte is replaced.
  std::string s = LogoffReq(account, key);
  s[0] = static_cast<char>(kTypeKick);
  return s;
}
inline std::string ZeroReply(uint8_t type) {
  std::string s(33, '\0');
  s[0] = static_cast<char>(type);
  return s;
}

// Private folders below $TMPDIR, from the tree's test-support library.
using testsupport::TempDir;
using testsupport::WriteFile;

// Captures LogEvent and DebugOutput texts while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  bool Logged(std::string_view part) const;
  bool Debugged(std::string_view part) const;
  int CountLogged(std::string_view part) const;
  std::vector<std::string> Lines() const;
  std::vector<std::string> DebugLines() const;
  void Clear();

 private:
  static void OnLog(void* ctx, const char* text);
  static void OnDebug(void* ctx, const char* text);
  // Mutable so that the const readers can lock it.
  mutable std::mutex m_mu;
  std::vector<std::string> m_log, m_debug;
};

// The lines that begin with `line`, and the lines "Left out N more
// like "<line...>" from ..." that a pass wrote for more of them.
struct TalliedLines {
  int written = 0;
  long leftOut = 0;  // the sum of their N
  int counts = 0;    // how many such lines
};
TalliedLines TallyLines(const std::vector<std::string>& lines, std::string_view line);

}  // namespace gatrion::test
