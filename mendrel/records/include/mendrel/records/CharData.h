// One player character as the game servers and the backup server hand it over
// and take it back: CHARDATA, exactly 10,240 packed little-endian bytes, the
// payload of commands 111 and 113, the whole of a ".chr" file and the working
// copy the operator edits. It is always moved whole; bytes the tool does not
// interpret (the "unused" fields, the quest blocks) are carried unchanged.
//
// The working character record of the process is the tool state's
// (pages::CToolState::CharacterRecord), zero until the first character is
// loaded. Stateless here; safe from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mendrel/records/ItemData.h"

namespace mendrel {

#pragma pack(push, 1)

// A master or pupil of the character; its place in the block is the relation
// (kApprenticeRelations).
struct APPRENTICE {
  char name[16];      // 0   related character, NUL-terminated
  int32_t link;       // 16  0 or less: the relation is broken
  int16_t fp;         // 20  column "fp"
  int16_t ofp;        // 22  column "ofp"
  uint32_t me;        // 24  column "me", seconds since 1970
  uint8_t level;      // 28  level of the related character
  uint8_t unused[3];  // 29
};
static_assert(sizeof(APPRENTICE) == 32);

constexpr int kCharItemSlots = 120;
constexpr int kCharSkills = 40;
constexpr int kCharFriends = 30;
constexpr int kCharApprentices = 8;

struct CHARDATA {
  char version[15];                          // 0     "2002.07.01" in a blank record
  int8_t adminLevel;                         // 15
  uint8_t present;                           // 16    0: the record holds no character
  char name[15];                             // 17    the key on the servers, default ".chr" name
  int8_t cls;                                // 32    kClassNames
  int8_t level;                              // 33
  int16_t lastZone;                          // 34    position in the option file's zone list
  int16_t str;                               // 36
  int16_t dex;                               // 38
  int16_t con;                               // 40
  int16_t intel;                             // 42    Int
  int8_t versionNumber;                      // 44    100 in a blank record
  int16_t hp;                                // 45
  int16_t mp;                                // 47
  int16_t statPoints;                        // 49
  int16_t skillPoints;                       // 51
  double exp;                                // 53    unaligned IEEE 754 double
  int32_t gold;                              // 61
  uint32_t unused65;                         // 65
  uint16_t unused69;                         // 69
  int32_t skillId[kCharSkills];              // 71    0: empty entry
  int16_t skillPoint[kCharSkills];           // 231   parallel to skillId
  uint8_t questData1[1024];                  // 311
  char friends[kCharFriends][15];            // 1335  first byte 0: empty entry
  ITEMDATA items[kCharItemSlots];            // 1785
  APPRENTICE apprentices[kCharApprentices];  // 9465
  uint32_t questData2[4];                    // 9721
  uint32_t createTime;                       // 9737  seconds since 1970
  uint32_t unused9741;                       // 9741
  uint32_t logoutTime;                       // 9745  seconds since 1970
  uint32_t logoutAddress;                    // 9749  IPv4, network byte order
  uint8_t unused9753;                        // 9753
  int16_t remainTime;                        // 9754  minutes
  int32_t alignment;                         // 9756  320,000 in a blank record
  char account[15];                          // 9760
  char guild[20];                            // 9775  empty: no guild
  uint8_t unused9795;                        // 9795
  uint32_t unused9796;                       // 9796
  uint8_t unused9800;                        // 9800
  uint32_t unionCode;                        // 9801
  uint8_t unused9805[435];                   // 9805
};
static_assert(sizeof(CHARDATA) == 10240);
static_assert(offsetof(CHARDATA, exp) == 53 && offsetof(CHARDATA, items) == 1785);
static_assert(offsetof(CHARDATA, apprentices) == 9465 && offsetof(CHARDATA, account) == 9760);
static_assert(offsetof(CHARDATA, unionCode) == 9801);

#pragma pack(pop)

static_assert(sizeof(CHARDATA) == kCharDataSize);

extern const char* const kClassNames[5];           // 0 "No Class" .. 4 "Savage"
extern const char* const kApprenticeRelations[8];  // 0 "Master" .. 7 "Big Master"
constexpr const char* kBlankCharacterVersion = "2002.07.01";

// The two item areas of a character that the item buffer places into:
// "Inventory", slots 13 to 47 (record offset 2617, 2,240 bytes) and "Stash",
// slots 53 to 101 (record offset 5177, 3,136 bytes).
constexpr int kCharInventoryFirstSlot = 13;
constexpr int kCharInventorySlots = 35;
constexpr int kCharStashFirstSlot = 53;
constexpr int kCharStashSlots = 49;
static_assert(offsetof(CHARDATA, items) + kCharInventoryFirstSlot * sizeof(ITEMDATA) == 2617);
static_assert(offsetof(CHARDATA, items) + kCharStashFirstSlot * sizeof(ITEMDATA) == 5177);

// Gives a record the blank values: version text over bytes 0..10, admin
// level 0, attributes 14, level 1, zone 0, version number 100, alignment
// 320,000, points, experience and gold 0, skills, both quest blocks, friends
// and apprentices zeroed, every slot's `slot` 0xFF and `id` 0, and every
// field from 9,737 on zeroed. Bytes 11..14, the presence byte, the name, the
// class, HP, MP and the other bytes of the slots are left as they are.
void InitBlankCharacter(CHARDATA* c);
// Zeroes the 1,024 quest bytes at 311 and the 16 at 9,721, nothing else.
void ClearQuestData(CHARDATA* c);

// A record from a reply's payload or a file's bytes: exactly 10,240 bytes,
// anything else is not a character (false, *out unchanged).
bool LoadCharacterBytes(std::string_view bytes, CHARDATA* out);
// ".chr": the 10,240 bytes. Read: 1 read, 0 cannot be read, -1 not 10,240
// bytes (*out unchanged). Write replaces the file whole; false on failure.
int ReadCharacterFile(const std::string& path, CHARDATA* out);
bool WriteCharacterFile(const std::string& path, const CHARDATA& c);

}  // namespace mendrel
