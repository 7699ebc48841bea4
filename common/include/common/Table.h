// The game's fixed-record data files (base items, item options, skills,
// specials, the experience table, NPC prototypes, NPC placements, zones)
// loaded into lists, with lookups by key and the experience arithmetic of
// levels. Records are kept as the files hold them; only each table's key and
// the experience fields are read. The operator tool's version (other record
// sizes, a growth table) derives from this class.
//
// Not thread-safe: loaded at start-up, then read by the owner's thread.
//
// Files: binary, little-endian; an optional header skipped unread, then
// fixed-size records back to back to the end; a partial record at the end is
// ignored. Lookups are linear scans in file order.
#pragma once
#include <cstdint>

#include "common/LinkedList.h"

#pragma pack(push, 1)

// Base item record; only its id is read here.
struct BASEITEM {
  int16_t id;         // 0
  uint8_t data[112];  // 2
};
static_assert(sizeof(BASEITEM) == 114);

// Item option record (the same in the library and the operator tool).
struct OPTIONS {
  int16_t id;         // 0
  int16_t group;      // 2   option group
  uint8_t data1[50];  // 4
  char name[100];     // 54  NUL-terminated
  int16_t minimum;    // 154 smallest value
  int16_t maximum;    // 156 largest value
  uint8_t data2;      // 158
  int16_t level;      // 159 option level
  uint8_t data3[10];  // 161
};
static_assert(sizeof(OPTIONS) == 171);

// Skill record; in the file each is followed by blockCount 704-byte blocks.
struct SSkill {
  uint16_t id;          // 0
  uint8_t data[256];    // 2
  uint16_t blockCount;  // 258
};
static_assert(sizeof(SSkill) == 260);

// Special item record: the options an item always has.
struct SPECIAL {
  uint8_t data[106];    // 0
  int32_t itemId;       // 106 the key
  int16_t optionId[8];  // 110
  uint8_t data2;        // 126
};
static_assert(sizeof(SPECIAL) == 127);

// One level of the experience table; the table is in file order and sorted
// by rising experience.
struct EXPINFO {
  int32_t level;      // 0
  double experience;  // 4  experience needed, unaligned
  int32_t value;      // 12 not read by the table
};
static_assert(sizeof(EXPINFO) == 16);

struct NPCPROTO {
  uint8_t data[115];
};
static_assert(sizeof(NPCPROTO) == 115);

struct NPCLIST {
  uint8_t data[38];
};
static_assert(sizeof(NPCLIST) == 38);

struct ZONEINFO {
  uint8_t data[1593];
};
static_assert(sizeof(ZONEINFO) == 1593);

#pragma pack(pop)

class CTable {
 public:
  // Written into an output record of FindOption for an id without option.
  static constexpr const char* kInvalidOption = "** Invalid OPT ID **";

  CTable();
  virtual ~CTable();
  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;

  // Empties the five lists, then loads each file whose path is not null in
  // this order. 0 at the first file that cannot be opened: it and the ones
  // after it stay empty. 1 when every given file was read.
  int OpenTable(const char* baseItemPath, const char* optionPath, const char* skillPath, const char* specialPath,
                const char* expPath);
  // 0 when the file cannot be opened (the list keeps its records); otherwise
  // the list is emptied and refilled, 1.
  int LoadNpcProto(const char* path);
  int LoadZone(const char* path);
  int LoadNpcList(const char* path);

  // The first base item whose id equals id; copied to out when given. 1/0.
  int FindItem(int id, BASEITEM* out);
  // Zero-fills out[0..7], then copies for each of ids[0..7] the first option
  // with that id; an id without option gets that id and kInvalidOption as
  // its name. 1 only when all eight were found.
  int FindOption(const int16_t* ids, OPTIONS* out);
  // The first skill whose id equals id; copied to out when given. 1/0.
  int FindSkill(int id, SSkill* out);
  // The first special whose item id equals key; copied to out when given.
  int FindSpecial(int key, SPECIAL* out);

  // The level of the first record whose experience is greater than exp (the
  // level being worked towards); 0 when none is.
  int GetExpToLevel(double exp);
  // The experience of the first record of that level; 0.0 when none.
  double GetLevelToExp(int level);
  // The progress within the current level in percent, 0..100 (100 at and
  // above the top level).
  double GetPercentFromExp(double exp);

  // The tables: copies of the file records, owned by the table.
  CLinkedList m_SkillList;     // SSkill
  CLinkedList m_ItemList;      // BASEITEM
  CLinkedList m_OptionList;    // OPTIONS
  CLinkedList m_SpecialList;   // SPECIAL
  CLinkedList m_ExpList;       // EXPINFO
  CLinkedList m_NpcProtoList;  // NPCPROTO
  CLinkedList m_NpcList;       // NPCLIST
  CLinkedList m_ZoneList;      // ZONEINFO

 protected:
  // How a version of the table finds its records in the files.
  struct Layout {
    uint32_t itemHeader, itemSize;
    uint32_t skillHeader, skillSize;
    bool skillBlocks;      // 704-byte blocks follow each skill (count at 258)
    bool skillKeyInt32;    // int32 key, else uint16
    bool levelZeroIsZero;  // GetLevelToExp(0) is 0.0 without looking
  };
  explicit CTable(const Layout& layout);

  const void* FindItemRecord(int id);
  const void* FindSkillRecord(int id);
  const OPTIONS* FindOptionRecord(int16_t id);
  // Reads fixed records after a header into the list, which is emptied
  // first. skillBlocks: skip the blocks after each record. 0 when the file
  // cannot be opened (the list is then left as it was).
  static int LoadRecords(CLinkedList& list, const char* path, uint32_t header, uint32_t size, bool skillBlocks);
  static void FreeRecords(CLinkedList& list);

  const Layout m_Layout;

 private:
  void InitializeLists();
};
