// The operator tool's game data tables: the library's tables with the
// tool's own base-item and skill records (4-byte headers, no skill blocks,
// an int32 skill key), the growth table, and a level 0 that needs no
// experience. Loaded from the working directory at start-up.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "common/Table.h"

namespace mendrel {

#pragma pack(push, 1)

// The tool's base item record, with the fields its item pages show.
struct BASEITEM {
  int16_t id;             // 0
  char name[40];          // 2
  char name2[40];         // 42  second name
  int8_t weaponClass;     // 82
  int8_t weaponStyle;     // 83
  uint8_t data1[4];       // 84
  int16_t damageMin;      // 88
  int16_t damageMax;      // 90
  int16_t attackRate;     // 92
  int16_t attackRange;    // 94
  int16_t durability;     // 96
  int16_t weight;         // 98
  uint8_t data2[2];       // 100
  int32_t price;          // 102
  uint8_t data3[6];       // 106
  int8_t requiredLevel;   // 112
  int16_t requiredStr;    // 113
  int16_t requiredDex;    // 115
  int16_t requiredInt;    // 117
  int16_t requiredCon;    // 119
  int8_t requiredVir;     // 121
  int16_t defence;        // 122
  int16_t defenseRate;    // 124
  int8_t itemClass;       // 126
  uint8_t data4[9];       // 127
  int8_t itemType;        // 136
  int8_t attackSpeed[4];  // 137 F, V, M, S
  uint8_t data5[22];      // 141
};
static_assert(sizeof(BASEITEM) == 163);

// The tool's skill record.
struct SSkill {
  int32_t id;        // 0
  uint8_t data[51];  // 4
  char name[2518];   // 55  NUL-terminated text, up to the record's end
};
static_assert(sizeof(SSkill) == 2573);

// One record of the growth table "Growth.dat".
struct GROWTHINFO {
  int32_t itemId;          // 0   growth item id
  uint8_t data1[10];       // 4
  int32_t optionEntry[4];  // 14  option ids in the low 16 bits; 0 at [0]: none
  uint8_t data2[12];       // 30
};
static_assert(sizeof(GROWTHINFO) == 42);

#pragma pack(pop)

class CTable : public ::CTable {
 public:
  CTable();
  ~CTable() override;

  // Empties the growth list, then reads its 42-byte records. 0 when path is
  // null or the file cannot be opened.
  int LoadGrowthTable(const char* path);
  // The first option whose id equals id's low 16 bits; null when none.
  OPTIONS* GetOption(int id);
  // As the library's lookups, on the tool's records.
  int FindItem(int id, BASEITEM* out);
  int FindSkill(int id, SSkill* out);

  CLinkedList m_GrowthList;  // GROWTHINFO
};

}  // namespace mendrel
