// The certification protocol as a game server speaks it, seen from the load
// generator's side: request builders, the reply lengths and the framing table
// of the requests (which the reference server uses to cut its input). Kept
// apart from the service's own code on purpose: the bench must measure the
// service against the wire format, not against the service's idea of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bench {

enum RequestType : uint8_t {
  kLogin = 1,
  kLogoff = 3,
  kCheckPassword = 9,
  kReSync = 11,
  kServerList = 101,
  kQueryMail = 102,
  kBlockSet = 201,
  kBlockFind = 202,
};

enum ReplyType : uint8_t {
  kReplyLogin = 2,  // also the mail result, 121 bytes instead of 21
  kReplyKick = 4,
  kReplyCheck = 10,
  kReplyServerList = 101,
  kReplyBlockRefusal = 202,
  kReplyBlockSet = 203,
  kReplyBlockNotSet = 204,
  kReplyBlockFound = 205,
  kReplyBlockNotFound = 206,
};

constexpr size_t kAccountLen = 15;
constexpr size_t kPasswordLen = 15;
constexpr size_t kLoginLen = 39;
constexpr size_t kLogoffLen = 20;
constexpr size_t kCheckLen = 35;
constexpr size_t kReSyncHeaderLen = 5;
constexpr size_t kReSyncRecordLen = 23;
constexpr size_t kBlockLen = 33;
constexpr size_t kLoginReplyLen = 21;
constexpr size_t kMailReplyLen = 121;
constexpr size_t kKickLen = 20;
constexpr size_t kCheckReplyLen = 21;
// The service's receive buffer: a re-sync batch longer than this never completes.
constexpr size_t kServiceRecvBuffer = 100000;
constexpr size_t kMaxReSyncPerBatch = (kServiceRecvBuffer - kReSyncHeaderLen) / kReSyncRecordLen;

inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// A NUL-padded fixed field; longer text is cut.
inline void PutText(uint8_t* p, size_t width, std::string_view s) {
  std::memset(p, 0, width);
  std::memcpy(p, s.data(), s.size() < width ? s.size() : width);
}
// The name in a fixed field: up to the first NUL or the field's end.
inline std::string_view GetText(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n]) ++n;
  return {reinterpret_cast<const char*>(p), n};
}

// Login (1) and mail query (102): type, account, key, password, value.
inline void BuildLogin(uint8_t* out, uint8_t type, std::string_view account, uint32_t key, std::string_view password,
                       uint32_t value) {
  out[0] = type;
  PutText(out + 1, kAccountLen, account);
  PutU32(out + 16, key);
  PutText(out + 20, kPasswordLen, password);
  PutU32(out + 35, value);
}
inline void BuildLogoff(uint8_t* out, std::string_view account, uint32_t key) {
  out[0] = kLogoff;
  PutText(out + 1, kAccountLen, account);
  PutU32(out + 16, key);
}
inline void BuildCheck(uint8_t* out, std::string_view account, uint32_t key, std::string_view password) {
  out[0] = kCheckPassword;
  PutText(out + 1, kAccountLen, account);
  PutU32(out + 16, key);
  PutText(out + 20, kPasswordLen, password);
}
inline void BuildReSyncHeader(uint8_t* out, uint32_t count) {
  out[0] = kReSync;
  PutU32(out + 1, count);
}
inline void BuildReSyncRecord(uint8_t* out, std::string_view account, uint32_t key, uint32_t value) {
  PutText(out, kAccountLen, account);
  PutU32(out + 15, key);
  PutU32(out + 19, value);
}

// Length of a request by its type byte; 0 for types that close the connection.
// Type 11 gives its header length; the batch adds 23 bytes per record.
inline size_t RequestLength(uint8_t type) {
  switch (type) {
    case 1: return 39;
    case 2: return 21;
    case 3: return 20;
    case 4: return 20;
    case 5: return 150;
    case 6: return 21;
    case 7: return 65;
    case 8: return 21;
    case 9: return 35;
    case 10: return 21;
    case 11: return 5;
    case 12: return 35;
    case 13: return 22;
    case 101: return 20;
    case 102: return 39;
    case 201: return 33;
    case 202: return 33;
    default: return 0;
  }
}

// True for 127.0.0.0/8 (network byte order). Every tool here refuses other targets.
inline bool IsLoopback(uint32_t addrNet) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&addrNet);
  return b[0] == 127;
}

}  // namespace bench
