// The character record byte for byte, its blank values and its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "mendrel/records/CharData.h"

using namespace mendrel;

namespace {

// Copies the value out because many fields are unaligned, such as the double at offset 53, and a
// cast pointer could not read them portably.
template <typename T>
T At(const void* rec, size_t off) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
  return v;
}

}  // namespace

// Writes through the named fields and reads back by raw offset, so a moved, resized or padded
// field fails. Neighbouring fields get different values so that a swap shows too.
TEST(CharData, FieldsSitAtTheirOffsets) {
  CHARDATA c;
  std::memset(&c, 0, sizeof c);
  c.present = 1;
  std::strcpy(c.name, "Knight01");
  c.cls = 4;
  c.level = 42;
  c.lastZone = 3;
  c.str = 20;
  c.dex = 21;
  c.con = 22;
  c.intel = 23;
  c.versionNumber = 100;
  c.hp = 500;
  c.mp = 300;
  c.statPoints = 7;
  c.skillPoints = 8;
  c.exp = 12345.5;
  c.gold = 1000000;
  // Arrays are probed at their last element, which checks the start, the element size and the
  // count together. skillId[39] sits at 71 + 156 = 227 and ends at 231, where skillPoint begins.
  c.skillId[39] = 77;
  c.skillPoint[39] = 5;
  std::strcpy(c.friends[29], "Pal");
  // The id lies 5 bytes into a 64-byte item. The 120 items run from 1785 to 9465, where the
  // apprentices start.
  c.items[119].id = 1201;
  std::strcpy(c.apprentices[7].name, "Elder");
  c.apprentices[7].level = 90;
  c.questData2[3] = 0xDEADBEEF;
  c.createTime = 1765000000u;
  c.logoutTime = 1766000000u;
  c.logoutAddress = 0x0100007F;
  c.remainTime = 60;
  c.alignment = 320000;
  std::strcpy(c.account, "tester01");
  std::strcpy(c.guild, "Dragons");
  c.unionCode = 1001;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_EQ(b[16], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 17), "Knight01");
  EXPECT_EQ(b[32], 4);
  EXPECT_EQ(b[33], 42);
  EXPECT_EQ(At<int16_t>(b, 34), 3);
  EXPECT_EQ(At<int16_t>(b, 36), 20);
  EXPECT_EQ(At<int16_t>(b, 38), 21);
  EXPECT_EQ(At<int16_t>(b, 40), 22);
  EXPECT_EQ(At<int16_t>(b, 42), 23);
  EXPECT_EQ(b[44], 100);
  EXPECT_EQ(At<int16_t>(b, 45), 500);
  EXPECT_EQ(At<int16_t>(b, 47), 300);
  EXPECT_EQ(At<int16_t>(b, 49), 7);
  EXPECT_EQ(At<int16_t>(b, 51), 8);
  EXPECT_EQ(At<double>(b, 53), 12345.5);
  EXPECT_EQ(At<int32_t>(b, 61), 1000000);
  EXPECT_EQ(At<int32_t>(b, 71 + 39 * 4), 77);
  EXPECT_EQ(At<int16_t>(b, 231 + 39 * 2), 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 1335 + 29 * 15), "Pal");
  EXPECT_EQ(At<int16_t>(b, 1785 + 119 * 64 + 5), 1201);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 9465 + 7 * 32), "Elder");
  EXPECT_EQ(b[9465 + 7 * 32 + 28], 90);
  EXPECT_EQ(At<uint32_t>(b, 9721 + 12), 0xDEADBEEFu);
  EXPECT_EQ(At<uint32_t>(b, 9737), 1765000000u);
  EXPECT_EQ(At<uint32_t>(b, 9745), 1766000000u);
  EXPECT_EQ(At<uint32_t>(b, 9749), 0x0100007Fu);
  EXPECT_EQ(At<int16_t>(b, 9754), 60);
  EXPECT_EQ(At<int32_t>(b, 9756), 320000);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 9760), "tester01");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 9775), "Dragons");
  EXPECT_EQ(At<uint32_t>(b, 9801), 1001u);
  // The item areas the buffer places into.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&c.items[kCharInventoryFirstSlot]) - b, 2617);
  EXPECT_EQ(kCharInventorySlots * 64, 2240);
  // The stash starts at item 53, since 1785 + 53 * 64 = 5177, and its 49 slots take 3136 bytes.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&c.items[kCharStashFirstSlot]) - b, 5177);
  EXPECT_EQ(kCharStashSlots * 64, 3136);
}

TEST(CharData, BlankRecordSetsItsValuesAndKeepsTheRest) {
  CHARDATA c;
  // A fill that is neither 0 nor a starting value, so untouched bytes can be told from cleared
  // ones.
  std::memset(&c, 0xAB, sizeof c);
  InitBlankCharacter(&c);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
  // The length of 11 is given so that the NUL after the text is compared too.
  EXPECT_EQ(std::string(c.version, 11), std::string("2002.07.01\0", 11));
  for (int i = 11; i < 15; ++i) EXPECT_EQ(b[i], 0xAB) << "version byte " << i;
  EXPECT_EQ(c.adminLevel, 0);
  EXPECT_EQ(c.present, 0xAB) << "presence byte untouched";
  EXPECT_EQ(b[17], 0xAB) << "name untouched";
  EXPECT_EQ(c.cls, static_cast<int8_t>(0xAB)) << "class untouched";
  EXPECT_EQ(c.level, 1);
  EXPECT_EQ(c.lastZone, 0);
  // Four stats of 14 each.
  EXPECT_EQ(c.str + c.dex + c.con + c.intel, 56);
  EXPECT_EQ(c.versionNumber, 100);
  // Read as unsigned, because 0xABAB in a signed 16-bit field would be negative and not compare
  // equal.
  EXPECT_EQ(At<uint16_t>(b, 45), 0xABABu) << "HP untouched";
  EXPECT_EQ(At<uint16_t>(b, 47), 0xABABu) << "MP untouched";
  EXPECT_EQ(c.statPoints + c.skillPoints + c.gold, 0);
  EXPECT_EQ(c.exp, 0.0);
  // Covers the two unused fields, the skills, the first quest block and the friends, which lie
  // side by side up to the items at 1785.
  for (size_t i = 65; i < 1785; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
  for (int s = 0; s < kCharItemSlots; ++s) {
    const uint8_t* slot = b + 1785 + 64 * s;
    EXPECT_EQ(slot[0], 0xFF);
    EXPECT_EQ(At<int16_t>(slot, 5), 0);
    EXPECT_EQ(slot[1], 0xAB) << "other slot bytes untouched";
    EXPECT_EQ(slot[63], 0xAB);
  }
  // The apprentices and the second quest block, up to createTime at 9737.
  for (size_t i = 9465; i < 9737; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
  for (size_t i = 9737; i < 10240; ++i) {
    // Skips the four bytes of alignment, the one field in the tail that does not end up zero.
    if (i < 9756 || i >= 9760) {
      ASSERT_EQ(b[i], 0) << "byte " << i;
    }
  }
  EXPECT_EQ(c.alignment, 320000);
}

// The blocks are 1024 bytes at 311 and 16 bytes at 9721. The non-zero fill makes a write past
// either end visible.
TEST(CharData, QuestClearTouchesOnlyTheTwoBlocks) {
  CHARDATA c;
  std::memset(&c, 0x5A, sizeof c);
  ClearQuestData(&c);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
  for (size_t i = 0; i < sizeof c; ++i) {
    bool quest = (i >= 311 && i < 1335) || (i >= 9721 && i < 9737);
    ASSERT_EQ(b[i], quest ? 0 : 0x5A) << "byte " << i;
  }
}

TEST(CharData, FilesAreWholeRecords) {
  // The process id in the name keeps test runs at the same time from sharing a file.
  std::string path =
      (std::filesystem::temp_directory_path() / ("chardata-" + std::to_string(getpid()) + ".chr")).string();
  CHARDATA c;
  for (size_t i = 0; i < sizeof c; ++i) reinterpret_cast<uint8_t*>(&c)[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(WriteCharacterFile(path, c));
  CHARDATA back{};
  ASSERT_EQ(ReadCharacterFile(path, &back), 1);
  EXPECT_EQ(std::memcmp(&c, &back, sizeof c), 0) << "unused fields come back unchanged";
  // One extra byte makes the file 10241 bytes long, which must be refused as a wrong size.
  std::ofstream(path, std::ios::binary | std::ios::app) << 'x';
  CHARDATA keep{};
  // A marker that shows whether a failed read wrote into the caller's record.
  keep.level = 9;
  EXPECT_EQ(ReadCharacterFile(path, &keep), -1);
  EXPECT_EQ(keep.level, 9);
  std::filesystem::remove(path);
  // With the file gone the result is 0, not the -1 of a wrong size.
  EXPECT_EQ(ReadCharacterFile(path, &keep), 0);
  // One byte short of the 10240-byte record is refused just like one too many.
  EXPECT_FALSE(LoadCharacterBytes(std::string(10239, '\0'), &keep));
}
