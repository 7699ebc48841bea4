// The castle record of commands 70 and 72, keyed by the castle number:
// owner, siege application, taxes, eight list entries and the castle's gold.
// Packed and little-endian, moved whole; texts are CP949, NUL-terminated
// within their width. Plain data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mendrel {

#pragma pack(push, 1)

struct CASTLE_ENTRY {
  char name[27];    // 0
  char master[19];  // 27
};
static_assert(sizeof(CASTLE_ENTRY) == 46);

constexpr int kCastleEntries = 8;

// Siege states.
enum CastleSiegeState : int32_t { kSiegeNone = 0, kSiegeApplied = 1, kSiegeSkipped = 2 };

struct CASTLEDATA {
  uint32_t ownerUnion;                   // 0: owner's union code
  int8_t weightTax;                      // 4: -100..100
  int32_t castleNumber;                  // 5: the zone; set from the search field on save
  char ownerMaster[16];                  // 9: character name
  char ownerGuild[20];                   // 25
  uint8_t unused1[200];                  // 45
  int16_t potionTax;                     // 245: 0..100
  int16_t weaponTax;                     // 247: 0..100
  int16_t warpTax;                       // 249: 0..100
  uint8_t unused2[734];                  // 251
  int32_t siegeState;                    // 985: the siege block runs from here to 1032
  uint32_t applyTime;                    // 989: seconds since 1970
  uint32_t applicantUnion;               // 993
  char applicantMaster[16];              // 997
  char applicantGuild[20];               // 1013
  uint8_t unused3[8];                    // 1033
  CASTLE_ENTRY entries[kCastleEntries];  // 1041
  uint8_t unused4[648];                  // 1409
  double gold;                           // 2057: IEEE 754
};
static_assert(sizeof(CASTLEDATA) == 2065);
static_assert(offsetof(CASTLEDATA, potionTax) == 245);
static_assert(offsetof(CASTLEDATA, siegeState) == 985);
static_assert(offsetof(CASTLEDATA, entries) == 1041);
static_assert(offsetof(CASTLEDATA, gold) == 2057);

#pragma pack(pop)

// The siege block: state, apply time, applicant's union, master and guild.
constexpr size_t kSiegeBlockOffset = offsetof(CASTLEDATA, siegeState);
constexpr size_t kSiegeBlockSize = 48;
static_assert(kSiegeBlockOffset + kSiegeBlockSize == offsetof(CASTLEDATA, unused3));

// Zeroes the 48 bytes of the siege block and nothing else.
void ClearSiege(CASTLEDATA& castle);

}  // namespace mendrel
