/*
 * Builds binary table files from raw record structs, loads them through CTable and checks list
 * counts, lookups and experience arithmetic. The tests put filler of the header's length before
 * the records: 29 bytes for items and options, 130 for skills, 4 for specials and none for
 * experience. OpenTable takes its five paths in that order and stops at the first missing file,
 * with the old records gone even from lists it did not reach. LoadNpcProto instead keeps its old
 * list when the file is missing.
 */
#include "common/Table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/TempDir.h"

using testsupport::TempDirTest;

namespace {

class TableTest : public TempDirTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string p = m_dir + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Copies the record's memory as it stands, padding included, so T must be trivially copyable and
  // laid out just as in the file.
  template <typename T>
  static std::string Bytes(const T& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
  // Every byte outside the id holds the fill, so comparing whole records shows a short or shifted
  // copy.
  static std::string Item(int16_t id, char fill = 'i') {
    BASEITEM r;
    std::memset(&r, fill, sizeof r);
    r.id = id;
    return Bytes(r);
  }
  static std::string Option(int16_t id, const char* name) {
    OPTIONS r{};
    r.id = id;
    std::strcpy(r.name, name);
    return Bytes(r);
  }
  // Appends 704 bytes per block; the loader needs blockCount to find where the next record starts.
  static std::string Skill(uint16_t id, uint16_t blocks) {
    SSkill r{};
    r.id = id;
    r.blockCount = blocks;
    return Bytes(r) + std::string(blocks * 704u, 'b');
  }
  static std::string Special(int32_t key) {
    SPECIAL r{};
    r.itemId = key;
    r.optionId[0] = 77;
    return Bytes(r);
  }
  static std::string Exp(int32_t level, double exp) {
    EXPINFO r{level, exp, 0};
    return Bytes(r);
  }
};

TEST_F(TableTest, LoadsEveryFileAfterItsHeaderAndIgnoresAPartialTail) {
  // The 50 trailing bytes must stay shorter than a BASEITEM, and the 100 below shorter than an
  // OPTIONS, or the tail would count as a record.
  std::string items = Write("baseitem.dat", std::string(29, 'h') + Item(1) + Item(2) + std::string(50, 'p'));
  std::string options =
      Write("Optionv1.opt", std::string(29, 'h') + Option(5, "Str") + Option(6, "Dex") + std::string(100, 'p'));
  std::string skills = Write("skill.dat", std::string(130, 'h') + Skill(10, 2) + Skill(11, 0) + Skill(12, 1));
  std::string specials = Write("Special.dat", std::string(4, 'h') + Special(1001));
  std::string exp = Write("Exp.tbl", Exp(1, 0) + Exp(2, 100) + Exp(3, 300) + "xx");
  CTable t;
  ASSERT_EQ(t.OpenTable(items.c_str(), options.c_str(), skills.c_str(), specials.c_str(), exp.c_str()), 1);
  EXPECT_EQ(t.m_ItemList.GetCurrentCount(), 2);
  EXPECT_EQ(t.m_OptionList.GetCurrentCount(), 2);
  // Two blocks (1,408 bytes) after skill 10 are stepped over.
  EXPECT_EQ(t.m_SkillList.GetCurrentCount(), 3);
  SSkill s;
  ASSERT_EQ(t.FindSkill(11, &s), 1);
  EXPECT_EQ(int{s.blockCount}, 0);
  // With a null output the call only tells whether the id exists.
  EXPECT_EQ(t.FindSkill(12, nullptr), 1);
  EXPECT_EQ(t.m_SpecialList.GetCurrentCount(), 1);
  EXPECT_EQ(t.m_ExpList.GetCurrentCount(), 3);

  BASEITEM out;
  std::memset(&out, 0, sizeof out);
  ASSERT_EQ(t.FindItem(2, &out), 1);
  EXPECT_EQ(Bytes(out), Item(2));
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(t.FindItem(1, nullptr), 1);
  EXPECT_EQ(int{out.id}, 0);
  EXPECT_EQ(t.FindItem(3, &out), 0);

  SPECIAL sp;
  ASSERT_EQ(t.FindSpecial(1001, &sp), 1);
  EXPECT_EQ(int{sp.optionId[0]}, 77);
  EXPECT_EQ(t.FindSpecial(1002, nullptr), 0);
}

TEST_F(TableTest, MissingFileStopsTheLoadThere) {
  std::string items = Write("baseitem.dat", std::string(29, 'h') + Item(1));
  std::string options = Write("Optionv1.opt", std::string(29, 'h') + Option(5, "Str"));
  std::string skills = Write("skill.dat", std::string(130, 'h') + Skill(10, 0));
  std::string exp = Write("Exp.tbl", Exp(1, 0));
  CTable t;
  // The item file is passed as the specials: after 4 skipped bytes, the other 25 header bytes and
  // one BASEITEM must hold one SPECIAL but not two. This load also fills every list, so the next
  // can show what is emptied.
  ASSERT_EQ(t.OpenTable(items.c_str(), options.c_str(), skills.c_str(), items.c_str(), exp.c_str()), 1);
  EXPECT_EQ(t.m_SpecialList.GetCurrentCount(), 1);  // any bytes load as records
  std::string missing = m_dir + "/Special.dat";
  EXPECT_EQ(t.OpenTable(items.c_str(), options.c_str(), skills.c_str(), missing.c_str(), exp.c_str()), 0);
  EXPECT_EQ(t.m_ItemList.GetCurrentCount(), 1);
  EXPECT_EQ(t.m_OptionList.GetCurrentCount(), 1);
  EXPECT_EQ(t.m_SkillList.GetCurrentCount(), 1);
  EXPECT_EQ(t.m_SpecialList.GetCurrentCount(), 0);
  EXPECT_EQ(t.m_ExpList.GetCurrentCount(), 0);
  // Null paths are passed over, but all five lists are emptied.
  EXPECT_EQ(t.OpenTable(nullptr, options.c_str(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(t.m_ItemList.GetCurrentCount(), 0);
  EXPECT_EQ(t.m_OptionList.GetCurrentCount(), 1);
}

// FindOption fills all eight outputs even when it returns 0; 1 means that each id was found. An id
// of 0 is not an empty slot but counts as missing.
TEST_F(TableTest, FindOptionMarksEveryMissingId) {
  std::string options = Write("Optionv1.opt", std::string(29, 'h') + Option(5, "Str") + Option(-3, "Neg"));
  CTable t;
  ASSERT_EQ(t.OpenTable(nullptr, options.c_str(), nullptr, nullptr, nullptr), 1);
  int16_t ids[8] = {5, 0, 0, 0, 0, 0, 0, 0};
  OPTIONS out[8];
  // The fill is not zero, so the zeros checked below must have been written by FindOption.
  std::memset(out, 0x5A, sizeof out);
  EXPECT_EQ(t.FindOption(ids, out), 0);
  EXPECT_EQ(int{out[0].id}, 5);
  EXPECT_STREQ(out[0].name, "Str");
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(int{out[i].id}, 0);
    EXPECT_STREQ(out[i].name, "** Invalid OPT ID **");
    EXPECT_EQ(int{out[i].minimum}, 0);  // zero-filled around the mark
  }
  int16_t all[8] = {5, 5, -3, 5, 5, 5, 5, -3};
  EXPECT_EQ(t.FindOption(all, out), 1);
  EXPECT_STREQ(out[7].name, "Neg");
  EXPECT_EQ(t.FindItem(5, nullptr), 0);
}

// GetExpToLevel gives the first level whose requirement is above exp; the percent is measured from
// the level before it. For 150, between 100 and 300, that is level 3 and (150 - 100) / (300 - 100)
// = 25 percent. Exactly 100 already counts towards level 3, at 0 percent. From 300 on no level is
// left, which gives level 0 and 100 percent.
TEST_F(TableTest, ExperienceArithmetic) {
  std::string exp = Write("Exp.tbl", Exp(1, 0) + Exp(2, 100) + Exp(3, 300));
  CTable t;
  ASSERT_EQ(t.OpenTable(nullptr, nullptr, nullptr, nullptr, exp.c_str()), 1);
  struct Row {
    double exp;
    int level;
    double percent;
  } rows[] = {
      {150, 3, 25},   {50, 2, 50},   {0, 2, 0},     {99.5, 2, 99.5}, {100, 3, 0},
      {299, 3, 99.5}, {300, 0, 100}, {1e9, 0, 100}, {-10, 1, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(t.GetExpToLevel(r.exp), r.level) << r.exp;
    EXPECT_DOUBLE_EQ(t.GetPercentFromExp(r.exp), r.percent) << r.exp;
  }
  EXPECT_DOUBLE_EQ(t.GetLevelToExp(2), 100);
  EXPECT_DOUBLE_EQ(t.GetLevelToExp(4), 0);

  // Level 1 needs 20: below it the level being reached is 1 itself.
  std::string high = Write("Exp2.tbl", Exp(1, 20) + Exp(2, 50));
  ASSERT_EQ(t.OpenTable(nullptr, nullptr, nullptr, nullptr, high.c_str()), 1);
  EXPECT_EQ(t.GetExpToLevel(10), 1);
  // While level 1 is being reached the percent is 0, not the 50 that 10 of 20 would suggest.
  EXPECT_DOUBLE_EQ(t.GetPercentFromExp(10), 0);

  // The library looks up a level-0 record; the table holds one here.
  std::string zero = Write("Exp3.tbl", Exp(0, 7) + Exp(1, 10));
  ASSERT_EQ(t.OpenTable(nullptr, nullptr, nullptr, nullptr, zero.c_str()), 1);
  EXPECT_DOUBLE_EQ(t.GetLevelToExp(0), 7);

  CTable empty;
  // Level 0 also stands for going past the last level, but there the percent is 100.
  EXPECT_EQ(empty.GetExpToLevel(5), 0);
  EXPECT_DOUBLE_EQ(empty.GetPercentFromExp(5), 0);
}

TEST_F(TableTest, NpcAndZoneFilesKeepTheirListWhenMissing) {
  // Two 115-byte records and 10 bytes too few for a third; the list file has 4 bytes before three
  // records of 38.
  std::string proto = Write("npc.dat", std::string(115 * 2 + 10, 'n'));
  std::string list = Write("npclist.dat", std::string(4, 'h') + std::string(38 * 3, 'l'));
  std::string zone = Write("zone.dat", std::string(1593, 'z'));
  CTable t;
  ASSERT_EQ(t.LoadNpcProto(proto.c_str()), 1);
  ASSERT_EQ(t.LoadNpcList(list.c_str()), 1);
  ASSERT_EQ(t.LoadZone(zone.c_str()), 1);
  EXPECT_EQ(t.m_NpcProtoList.GetCurrentCount(), 2);
  EXPECT_EQ(t.m_NpcList.GetCurrentCount(), 3);
  EXPECT_EQ(t.m_ZoneList.GetCurrentCount(), 1);
  std::string missing = m_dir + "/none.dat";
  EXPECT_EQ(t.LoadNpcProto(missing.c_str()), 0);
  EXPECT_EQ(t.m_NpcProtoList.GetCurrentCount(), 2);
  ASSERT_EQ(t.LoadNpcProto(proto.c_str()), 1);  // reloading replaces
  EXPECT_EQ(t.m_NpcProtoList.GetCurrentCount(), 2);
}

}  // namespace
