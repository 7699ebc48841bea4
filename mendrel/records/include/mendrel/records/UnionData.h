// The union record of commands 54 and 57, keyed by the union code: five
// places, place 0 the master guild and places 1 to 4 the member guilds, each
// a guild code (0: the place is empty) and a guild name. Packed and
// little-endian, moved whole. Plain data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mendrel {

#pragma pack(push, 1)

constexpr int kUnionPlaces = 5;

struct UNIONDATA {
  uint32_t unused1;                   // 0
  uint32_t guildCodes[kUnionPlaces];  // 4
  char guildNames[kUnionPlaces][20];  // 24: CP949, NUL-terminated within 20
  uint8_t unused2[1442];              // 124
};
static_assert(sizeof(UNIONDATA) == 1566);
static_assert(offsetof(UNIONDATA, guildNames) == 24);

#pragma pack(pop)

// Puts a guild into the first place whose code is 0; the name keeps at most
// 19 bytes, cut on a character boundary. Returns the place, or -1 when all
// five are taken (nothing changes then).
int UnionInsert(UNIONDATA& u, uint32_t guildCode, std::string_view guildName);
// Empties the first place whose name equals `guildName` exactly (case
// matters): code 0, 20 zero bytes of name. Returns the place, or -1.
int UnionDelete(UNIONDATA& u, std::string_view guildName);

}  // namespace mendrel
