// The certification service's block requests as the tool sends them: one
// 33-byte BLOCK_ENTRY per request, answered by one 33-byte reply (203 set,
// 204 not set, 205 found, 206 not found), and the game-server list (101),
// answered with 5 + 4 n bytes. No header: the first byte is the type.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mendrel {

enum CertifyType : uint8_t {
  CERTIFY_SERVER_LIST = 101,
  CERTIFY_BLOCK_SET = 201,  // set, or release with block code 0
  CERTIFY_BLOCK_FIND = 202,
  CERTIFY_BLOCK_DONE = 203,
  CERTIFY_BLOCK_NOT_SET = 204,
  CERTIFY_BLOCK_FOUND = 205,
  CERTIFY_BLOCK_NOT_FOUND = 206,
};

constexpr uint32_t kCertifyServerListRequestSize = 20;
constexpr uint32_t kCertifyBlockSize = 33;

#pragma pack(push, 1)
struct BLOCK_ENTRY {
  uint8_t type;       // 0: the message type
  char account[15];   // 1: NUL-terminated when shorter
  int32_t key;        // 16: the tool sends 0
  uint8_t timed;      // 20: non-zero: the block ends at endTime
  int32_t startTime;  // 21: seconds since 1970
  uint32_t endTime;   // 25: seconds since 1970
  int32_t blockCode;  // 29: 0 means not blocked
};
#pragma pack(pop)
static_assert(sizeof(BLOCK_ENTRY) == 33);
static_assert(offsetof(BLOCK_ENTRY, blockCode) == 29);

}  // namespace mendrel
