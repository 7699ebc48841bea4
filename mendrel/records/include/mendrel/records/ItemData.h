// Every item of the game as the tool moves it: the 64-byte ITEMDATA of the
// character's and account's slots, the item buffer and the item files, and
// the 84-byte GROWTHITEM that the game servers keep apart for a growth item
// (ids 6000 to 6999), found by the item's two serial words. Both are copied
// whole between the wire, files and dialogs; packed, little-endian.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mendrel/net/GamePacket.h"

static_assert(std::endian::native == std::endian::little, "the item records are laid out for a little-endian host");

namespace mendrel {

#pragma pack(push, 1)

struct ITEMDATA {
  uint8_t slot;             // 0   slot index inside its area; 0xFF in a blank character's slots
  int32_t amount;           // 1   pieces
  int16_t id;               // 5   BASEITEM id; 0 marks an empty slot
  int16_t option_id[8];     // 7   OPTIONS ids, 0 = none in that place
  int16_t option_value[8];  // 23
  int8_t color;             // 39  colour text id; 0 or less = none
  int8_t grade;             // 40  0..8, see kGradeNames
  int16_t durability;       // 41  the base item's, copied when made
  uint32_t serial_time;     // 43  serial time, seconds since 1970 (operators' server)
  uint32_t serial_count;    // 47  serial number (operators' server)
  uint8_t reserved[13];     // 51  carried unchanged
};
static_assert(sizeof(ITEMDATA) == 64);
static_assert(offsetof(ITEMDATA, option_value) == 23 && offsetof(ITEMDATA, serial_count) == 47);

struct GROWTHITEM {
  uint32_t serial_count;  // 0   the owner item's serial_count
  uint32_t serial_time;   // 4   the owner item's serial_time
  char name[21];          // 8   NUL-terminated
  char pet_name[21];      // 29  NUL-terminated
  int32_t level;          // 50
  uint32_t exp;           // 54
  int32_t hit_point;      // 58
  uint32_t sleep_time;    // 62
  uint32_t remove_time;   // 66  seconds since 1970
  int32_t temper;         // 70  0 "Gentle", 1 "Immoral"
  uint8_t reserved[10];   // 74  carried unchanged
};
static_assert(sizeof(GROWTHITEM) == 84);
static_assert(offsetof(GROWTHITEM, level) == 50 && offsetof(GROWTHITEM, temper) == 70);

#pragma pack(pop)

static_assert(sizeof(ITEMDATA) == kItemDataSize && sizeof(GROWTHITEM) == kGrowthItemSize);

// Grades with the names of the creation wizard's "Grade" list.
enum ItemGrade : int8_t {
  GRADE_GENERAL = 0,
  GRADE_EXCELLENT = 1,
  GRADE_IMPERIAL = 2,
  GRADE_EXTREME = 3,
  GRADE_DIVINE = 4,
  GRADE_COMBINE = 5,
  GRADE_UPGRADEABLE = 6,
  GRADE_SET = 7,
  GRADE_QUEST = 8,
};
constexpr int kGradeCount = 9;
extern const char* const kGradeNames[kGradeCount];

constexpr const char* kTemperNames[2] = {"Gentle", "Immoral"};

// Growth items have an id of 6000 to 6999, a GROWTHITEM, and a growth level
// in the id's last two decimal digits.
inline bool IsGrowthItemId(int id) { return id >= 6000 && id <= 6999; }
inline int GrowthLevelOfId(int id) { return id % 100; }
// Growth options come from the growth table and have these ids.
inline bool IsGrowthOptionId(int id) { return id >= 9000 && id <= 10999; }

// The grade an item made without a chosen grade gets from its id; `options`
// is the number of options it carries.
int8_t GradeFromId(int id, int options);

// The serial that "No Serial" gives an item placed without asking the server.
constexpr uint32_t kNoSerialWord = 1000;

// A GROWTHITEM belongs to an ITEMDATA when both serial words are equal.
inline bool GrowthBelongsTo(const GROWTHITEM& g, const ITEMDATA& item) {
  return g.serial_count == item.serial_count && g.serial_time == item.serial_time;
}
// The key under which a growth record is fetched (25) and stored (26).
inline GAME_KEY GrowthKey(const ITEMDATA& item) { return MakeGrowthKey(item.serial_count, item.serial_time); }
inline GAME_KEY GrowthKey(const GROWTHITEM& g) { return MakeGrowthKey(g.serial_count, g.serial_time); }

// "%u%u.itm": serial count then serial time, without separator, so different
// pairs can name the same file (12/345 and 1/2345 are both "12345.itm").
std::string ItmFileName(uint32_t serialCount, uint32_t serialTime);

// An empty slot: every byte 0.
void ClearItem(ITEMDATA* item);

}  // namespace mendrel
