// The 33-byte account block record. It is at the same time the operator
// tool's request (201 set or release, 202 look-up), an entry of the block
// table, a record of the block file and the body of the replies 202 and 205.
#pragma once
#include <cstdint>

namespace gatrion {

#pragma pack(push, 1)
struct BLOCK_ENTRY {
  uint8_t type;       // 0  message type on the wire; 201 in the table; 0 = free slot
  char account[15];   // 1  NUL-terminated when shorter; compared without regard to ASCII case
  int32_t key;        // 16 stored as it came; reply 202 carries the login's key instead
  uint8_t timed;      // 20 non-zero: the block ends at endTime
  int32_t startTime;  // 21 seconds since 1970, stored and returned only
  uint32_t endTime;   // 25 seconds since 1970, compared unsigned with now
  int32_t blockCode;  // 29 what a login or mail query of the account gets; 0 = not blocked
};
#pragma pack(pop)
static_assert(sizeof(BLOCK_ENTRY) == 33);

}  // namespace gatrion
