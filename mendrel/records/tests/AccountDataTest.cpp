/*
 * Exercises the 3,495-byte account record from its parts up to its file. The slot table and zeroed
 * block are tested alone first, then the account object, which needs Create before anything else,
 * takes a record through Unpack, hands out four character slots and fifty item slots, and writes
 * the character slots back through Pack. The file tests save and load the same record and check
 * that a refused load or failed save leaves the earlier data whole. Most account tests start from
 * one patterned record, so a byte that moved or was overwritten shows up in a plain comparison.
 */
#include "mendrel/records/AccountData.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/File.h"
#include "testsupport/TempDir.h"

namespace mendrel {
namespace {

// A record whose every byte says where it stands, with slots 0, 1 and 3 named.
ACCOUNTDATA PatternRecord() {
  ACCOUNTDATA r;
  uint8_t* p = reinterpret_cast<uint8_t*>(&r);
  // The multiplier is odd, so the values repeat only after 256 bytes and a field shifted by less
  // than that cannot match by chance.
  for (size_t i = 0; i < sizeof r; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  std::memset(r.account, 0, sizeof r.account);
  std::strcpy(r.account, "hero01");
  const char* names[4] = {"Alpha", "Bravo", "", "Delta"};
  for (int i = 0; i < 4; ++i) {
    std::memset(r.characterName[i], 'x', 15);  // stale bytes after the NUL
    std::memcpy(r.characterName[i], names[i], std::strlen(names[i]) + 1);
    // Slot 2 gets class 3 and level 30 although its name is empty, so the tests show that the name
    // alone decides whether a slot is taken.
    r.characterClass[i] = static_cast<uint8_t>(i + 1);
    r.characterLevel[i] = static_cast<uint8_t>(10 * (i + 1));
  }
  r.gold = 123456;
  return r;
}

TEST(CSlotTable, FlagsCursorAndBounds) {
  CSlotTable t;
  ASSERT_TRUE(t.Create(3, 4));
  EXPECT_EQ(t.GetTotalSize(), 12);
  EXPECT_EQ(t.FindFree(), 0);
  const char a[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(t.AddToFree(a), 0);
  // Taking slot 2 out of order leaves slot 1 as the only gap, which the next AddToFree must find
  // before the table reports full with -1.
  EXPECT_TRUE(t.Set(2, a, true));
  EXPECT_EQ(t.AddToFree(a), 1);
  EXPECT_EQ(t.AddToFree(a), -1);
  EXPECT_TRUE(t.Clear(1));
  EXPECT_TRUE(t.IsEmpty(1));
  EXPECT_EQ(t.GetSlot(1)[0], 0);
  EXPECT_EQ(t.GetSlot(3), nullptr);
  EXPECT_EQ(t.GetSlot(-1), nullptr);
  EXPECT_FALSE(t.Set(3, a, true));
  EXPECT_FALSE(t.Clear(-1));
  t.ResetCursor();
  // The walk goes by position and not by the used flags: slot 1 was cleared above and is still
  // returned. Past the last slot it keeps giving null instead of starting over.
  EXPECT_EQ(t.Next(), t.GetSlot(0));
  EXPECT_EQ(t.Next(), t.GetSlot(1));
  EXPECT_EQ(t.Next(), t.GetSlot(2));
  EXPECT_EQ(t.Next(), nullptr);
  EXPECT_EQ(t.Next(), nullptr);

  CSlotTable empty;
  EXPECT_EQ(empty.FindFree(), -1);
  EXPECT_EQ(empty.AddToFree(a), -1);
}

TEST(CDataBuffer, AllocZeroesTheBlock) {
  // Dirty a block of the same size first, so a heap that hands it back would show.
  {
    CDataBuffer dirty;
    ASSERT_TRUE(dirty.Alloc(3495));
    std::memset(dirty.GetData(), 0xAB, 3495);
  }
  CDataBuffer b;
  EXPECT_FALSE(b.CopyIn("x"));
  ASSERT_TRUE(b.Alloc(3495));
  for (int i = 0; i < 3495; ++i) ASSERT_EQ(b.GetData()[i], 0) << i;
  CAccountData acc;
  ASSERT_TRUE(acc.Create());
  // Create alone supplies a zeroed record; it counts as loaded only after an Unpack.
  EXPECT_FALSE(acc.IsLoaded());
  for (size_t i = 0; i < kAccountRecordSize; ++i) ASSERT_EQ(acc.GetData()[i], 0) << i;
}

TEST(CAccountData, UnpackMarksNamedSlotsAndAddFillsTheGap) {
  CAccountData acc;
  ASSERT_TRUE(acc.Create());
  ACCOUNTDATA r = PatternRecord();
  ASSERT_TRUE(acc.Unpack(&r));
  EXPECT_TRUE(acc.IsLoaded());
  EXPECT_EQ(acc.AccountName(), "hero01");
  EXPECT_FALSE(acc.GetCharacterTable().IsEmpty(0));
  EXPECT_FALSE(acc.GetCharacterTable().IsEmpty(1));
  EXPECT_TRUE(acc.GetCharacterTable().IsEmpty(2));
  EXPECT_FALSE(acc.GetCharacterTable().IsEmpty(3));
  EXPECT_STREQ(std::string(acc.GetCharacter(3)->name, 5).c_str(), "Delta");
  EXPECT_EQ(acc.GetCharacter(3)->cls, 4);
  EXPECT_EQ(acc.GetCharacter(3)->level, 40);
  // Every stash slot counts as used in the item table.
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(acc.GetItemTable().IsEmpty(i));
  // Slot 7 starts at record byte 295 + 7 * 64 = 743.
  EXPECT_EQ(std::memcmp(acc.GetItemTable().GetSlot(7), r.items[7], 64), 0);
  EXPECT_EQ(acc.GetItems(), acc.GetData() + 295);

  EXPECT_FALSE(acc.IsCharacterTableFull());
  EXPECT_TRUE(acc.AddCharacter("Charlie", 55, 2));
  EXPECT_TRUE(acc.IsCharacterTableFull());
  EXPECT_EQ(std::string(acc.GetCharacter(2)->name), "Charlie");
  // A full table must refuse the fifth name without side effects, so both the record and the four
  // slots are checked.
  ACCOUNTDATA before = *acc.GetRecord();
  EXPECT_FALSE(acc.AddCharacter("Echo", 1, 1));
  EXPECT_EQ(std::memcmp(&before, acc.GetRecord(), sizeof before), 0);
  for (int i = 0; i < 4; ++i) EXPECT_NE(std::string(acc.GetCharacter(i)->name, 4), "Echo");

  EXPECT_FALSE(acc.Unpack(nullptr));
  // Without Create there is no block behind the object: Unpack refuses and the getters give null.
  CAccountData none;
  EXPECT_FALSE(none.Unpack(&r));
  EXPECT_EQ(none.Pack(), nullptr);
  EXPECT_EQ(none.GetRecord(), nullptr);
}

TEST(CAccountData, PackTouchesOnlyTheSlotFields) {
  CAccountData acc;
  ASSERT_TRUE(acc.Create());
  ACCOUNTDATA r = PatternRecord();
  ASSERT_TRUE(acc.Unpack(&r));
  acc.RemoveCharacter(1);
  // This is record byte 295 + 197 = 492, where the pattern holds 0x77. Pack must leave the new
  // value alone, since GetItems points straight into the record.
  acc.GetItems()[64 * 3 + 5] = 0x5A;  // the inventory page edits the stash in place
  ACCOUNTDATA* packed = acc.Pack();
  ASSERT_NE(packed, nullptr);
  const uint8_t* a = reinterpret_cast<const uint8_t*>(&r);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(packed);
  for (size_t i = 0; i < sizeof r; ++i) {
    // Bytes 123 to 190 are the slot fields: 60 of names, 4 of classes from 183, 4 of levels from
    // 187. They are checked separately below.
    if (i >= 123 && i <= 190) continue;
    if (i == 295 + 64 * 3 + 5) {
      EXPECT_EQ(b[i], 0x5A);
      continue;
    }
    ASSERT_EQ(a[i], b[i]) << "byte " << i;
  }
  // Slot 1 freed: its name starts with NUL, the rest of the field keeps the old text.
  EXPECT_EQ(packed->characterName[1][0], 0);
  EXPECT_EQ(std::memcmp(packed->characterName[1] + 1, r.characterName[1] + 1, 14), 0);
  // Class and level of slot 1, at 183 + 1 and 187 + 1; the pattern record had 2 and 20 there.
  EXPECT_EQ(b[184], 0);
  EXPECT_EQ(b[188], 0);
  // Untouched slots are written back as they were.
  EXPECT_EQ(std::memcmp(packed->characterName[0], r.characterName[0], 15), 0);
  EXPECT_EQ(packed->characterClass[3], 4);
  // A free slot stays free over a pack and an unpack.
  ASSERT_TRUE(acc.Unpack(packed));
  EXPECT_TRUE(acc.GetCharacterTable().IsEmpty(1));
}

TEST(CAccountData, FifteenByteNamesFillTheFieldWithoutTerminator) {
  CAccountData acc;
  ASSERT_TRUE(acc.Create());
  ASSERT_TRUE(acc.ResetWithName("abcdefghijklmnopqrst"));
  // All 15 bytes are text with no NUL behind them, so the name has to be read by the field's
  // width.
  EXPECT_EQ(acc.AccountName(), "abcdefghijklmno");
  const uint8_t* p = acc.GetData();
  for (size_t i = 15; i < kAccountRecordSize; ++i) ASSERT_EQ(p[i], 0) << i;
  ASSERT_TRUE(acc.AddCharacter("123456789012345xyz", 9, 3));
  ACCOUNTDATA* packed = acc.Pack();
  // The length is given because the next slot's name follows directly; reading up to a NUL would
  // leave the field.
  EXPECT_EQ(std::string(packed->characterName[0], 15), "123456789012345");
  // A sixteenth byte written by mistake would land here and make slot 1 look taken.
  EXPECT_EQ(packed->characterName[1][0], 0);
  // A Korean name is never cut inside a character: 7 two-byte letters and one more.
  std::string korean;
  for (int i = 0; i < 8; ++i) korean += "\xB0\xA1";
  ASSERT_TRUE(acc.ResetWithName(korean));
  // The text is 16 bytes; a cut at 15 would keep the first half of the eighth letter, so only 7 *
  // 2 = 14 stay.
  EXPECT_EQ(acc.AccountName().size(), 14u);
}

TEST(AccountFile, SaveAndLoadRoundTrip) {
  testsupport::TempDir dir("acctest");
  CAccountData acc;
  ASSERT_TRUE(acc.Create());
  ACCOUNTDATA r = PatternRecord();
  ASSERT_TRUE(acc.Unpack(&r));
  std::string path = dir.File("hero01.acc");
  ASSERT_TRUE(SaveAccountFile(path, *acc.Pack()));
  EXPECT_EQ(std::filesystem::file_size(path), 3495u);
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    EXPECT_EQ(e.path().filename(), "hero01.acc") << "no temporary file left behind";

  CAccountData back;
  ASSERT_TRUE(back.Create());
  EXPECT_EQ(LoadAccountFile(path, back), kAccountFileOk);
  EXPECT_EQ(std::memcmp(back.GetRecord(), acc.GetRecord(), 3495), 0);
  EXPECT_TRUE(back.GetCharacterTable().IsEmpty(2));

  // A save that dies before its rename leaves the old file whole.
  ACCOUNTDATA other = r;
  other.gold = 1;
  platform::SetReplaceFailBeforeRename(true);
  // EXPECT and not ASSERT, so that a failure here still reaches the line that switches the
  // simulated error off again for later saves.
  EXPECT_FALSE(SaveAccountFile(path, other));
  platform::SetReplaceFailBeforeRename(false);
  EXPECT_EQ(LoadAccountFile(path, back), kAccountFileOk);
  EXPECT_EQ(back.GetRecord()->gold, 123456);
}

TEST(AccountFile, BrokenFilesAreRefusedAndTheRecordKept) {
  testsupport::TempDir dir("acctest");
  CAccountData acc;
  ASSERT_TRUE(acc.Create());
  ACCOUNTDATA r = PatternRecord();
  ASSERT_TRUE(acc.Unpack(&r));
  // An empty file, one byte short, one byte over and far too long: only the exact size is
  // accepted, and an empty file is a wrong size, not one that cannot be opened.
  for (size_t size : {size_t{0}, size_t{3494}, size_t{3496}, size_t{100000}}) {
    std::string path = dir.File("broken" + std::to_string(size) + ".acc");
    // The stream is a temporary, closed and flushed at the end of this statement, so the load
    // below sees the full file.
    std::ofstream(path, std::ios::binary) << std::string(size, '\x11');
    EXPECT_EQ(LoadAccountFile(path, acc), kAccountFileWrongSize) << size;
    EXPECT_EQ(std::memcmp(acc.GetRecord(), &r, sizeof r), 0) << size;
  }
  EXPECT_EQ(LoadAccountFile(dir.File("missing.acc"), acc), kAccountFileCannotOpen);
  EXPECT_EQ(std::memcmp(acc.GetRecord(), &r, sizeof r), 0);
  EXPECT_STREQ(kAccountWrongSizeText, "Wrong account size(Broken)");
}

TEST(AccountClassName, CodesAndTheRest) {
  struct {
    uint8_t code;
    const char* name;
  } rows[] = {{1, "Fighter"}, {2, "Valkyrie"},     {3, "Magician"},
              {4, "Savage"},  {0, "Wrong class."}, {5, "Wrong class."}};
  // The cast makes a failure print the code as a number instead of a control character.
  for (auto& row : rows) EXPECT_STREQ(AccountClassName(row.code), row.name) << int(row.code);
}

}  // namespace
}  // namespace mendrel
