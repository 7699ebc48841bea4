/*
 * Checks the character page by passing it a raw 10240-byte record and comparing what it shows and
 * writes back with bytes at fixed offsets. Sample builds the record, Show loads it into the page,
 * Accept and Select change the page's values, and Store puts them into a copy of the record.
 * Comparing that copy with the source shows both that edits land in their fields and that the
 * bytes around them survive. Level and experience tests also need a table, which is written to a
 * temporary directory and opened before Show receives it.
 */
#include "mendrel/pages/BaseInfo.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mendrel/data/Table.h"
#include "mendrel/records/CharData.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "testsupport/TempDir.h"

namespace mendrel::pages {
namespace {

using Record = std::vector<uint8_t>;

// Copies bytes because many fields sit at odd offsets, such as 45 and 53, where a typed pointer
// would be misaligned. The width written is that of T, so callers name the type: a plain literal
// would deduce int and overwrite two bytes past a 16-bit field. There is no bounds check; at +
// sizeof v must stay within the record.
template <typename T>
void Put(Record& r, size_t at, T v) {
  std::memcpy(r.data() + at, &v, sizeof v);
}
template <typename T>
T Get(const Record& r, size_t at) {
  T v;
  std::memcpy(&v, r.data() + at, sizeof v);
  return v;
}

// Lays CHARDATA directly over the record's bytes, so the offsets in these tests match its fields
// only while the struct has no padding, as the double at 53 requires. The result points into the
// vector and is valid only until that vector is resized or destroyed.
const CHARDATA& AsChar(const Record& r) { return *reinterpret_cast<const CHARDATA*>(r.data()); }
CHARDATA* AsChar(Record* r) { return reinterpret_cast<CHARDATA*>(r->data()); }

// A record with a distinct value in every field the page shows, and noise
// in every byte it must not touch.
Record Sample() {
  Record r(10240);
  // The pattern steps by 7 and repeats after 256 bytes, so neighbouring bytes differ and a write
  // shifted by one byte shows up in a comparison.
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 7 + 3);
  // The text field is zeroed before the name goes in; otherwise the noise after the eight letters
  // would read on as part of the name.
  std::memset(r.data() + 17, 0, 15);
  std::memcpy(r.data() + 17, "Knight01", 8);
  r[15] = 2;
  r[32] = 3;
  r[33] = 42;
  Put<int16_t>(r, 34, 1);
  Put<int16_t>(r, 36, 21);
  Put<int16_t>(r, 38, 22);
  Put<int16_t>(r, 40, 23);
  Put<int16_t>(r, 42, 24);
  r[44] = 100;
  Put<int16_t>(r, 45, -5);
  Put<int16_t>(r, 47, 300);
  Put<int16_t>(r, 49, 7);
  Put<int16_t>(r, 51, 8);
  Put<double>(r, 53, 1234.5);
  Put<int32_t>(r, 61, 125000);
  Put<int16_t>(r, 9754, 90);
  Put<int32_t>(r, 9756, 320000);
  std::memset(r.data() + 9760, 0, 15);
  std::memcpy(r.data() + 9760, "tester01", 8);
  std::memset(r.data() + 9775, 0, 20);
  std::memcpy(r.data() + 9775, "Dragons", 7);
  Put<uint32_t>(r, 9801, 4000000000u);
  Put<uint32_t>(r, 9749, 0x0100007Fu);  // 127.0.0.1 in network order
  return r;
}

// Writes 16-byte rows with the level at byte 0, the experience as a double at byte 4 and four zero
// bytes at the end. The values are copied one by one because a plain struct would normally align
// the double to byte 8.
std::string WriteExpTable(const testsupport::TempDir& dir, const std::vector<std::pair<int, double>>& rows) {
  std::string path = dir.File("Exp.tbl");
  std::string bytes;
  for (auto [level, exp] : rows) {
    char rec[16] = {};
    std::memcpy(rec, &level, 4);
    std::memcpy(rec + 4, &exp, 8);
    bytes.append(rec, 16);
  }
  platform::ReplaceFile(path, bytes);
  return path;
}

TEST(BaseInfo, EveryFieldRoundTripsAndNothingElseIsTouched) {
  Record r = Sample();
  CBaseInfo page;
  // The zone list has to be there before Show, since zone 1 of the record can only be selected
  // when the list has such an entry.
  page.SetZones({"Town", "Field", "Dungeon"});
  page.Show(AsChar(r), nullptr);

  EXPECT_EQ(page.Text(kBaseName), "Knight01");
  EXPECT_EQ(page.Selection(kBaseClass), 3);
  EXPECT_EQ(BaseClassNames()[3], "Magician");
  EXPECT_EQ(page.Selection(kBaseZone), 1);
  EXPECT_EQ(page.Text(kBaseHp), "-5");
  EXPECT_EQ(page.Text(kBaseExp), "1234.5");
  EXPECT_EQ(page.Text(kBaseUnion), "4000000000");
  EXPECT_EQ(page.Text(kBaseVirtue), "Lawful");
  EXPECT_EQ(page.Text(kBaseLogoutIp), "127.0.0.1");
  EXPECT_EQ(page.Text(kBaseVersion), "100");

  // Store writes into a copy of the record, so bytes the page leaves alone keep their old values
  // and the whole record can be compared.
  Record back = r;
  page.Store(AsChar(&back));
  EXPECT_EQ(back, r) << "an unchanged page writes the same bytes";

  // Many of these are the limits of their fields, such as 127 for the signed level byte and
  // 4294967295 for the unsigned union, so a wrong width or sign in Store would change the value
  // read back.
  struct Edit {
    int control;
    const char* text;
  } edits[] = {
      {kBaseName, "Paladin"},  {kBaseHp, "32767"},      {kBaseMp, "-32768"},
      {kBaseLevel, "127"},     {kBaseAdminLevel, "-1"}, {kBaseStr, "1"},
      {kBaseDex, "2"},         {kBaseCon, "3"},         {kBaseInt, "4"},
      {kBaseStatPoint, "5"},   {kBaseSkillPoint, "6"},  {kBaseGold, "2147483647"},
      {kBaseAccount, "other"}, {kBaseGuild, "Ravens"},  {kBaseUnion, "4294967295"},
      {kBaseAlignment, "-3"},  {kBaseRemain, "-1"},     {kBaseExp, "99.25"},
  };
  for (const auto& e : edits) {
    std::string msg;
    EXPECT_TRUE(page.Accept(e.control, e.text, &msg)) << e.text << ": " << msg;
  }
  page.Select(kBaseClass, 4);
  page.Select(kBaseZone, 2);
  EXPECT_EQ(page.Text(kBaseVirtue), "Ext Chaotic") << "the grade follows an accepted alignment";
  page.Store(AsChar(&back));

  EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + 17), "Paladin");
  EXPECT_EQ(back[32], 4);
  EXPECT_EQ(Get<int16_t>(back, 34), 2);
  EXPECT_EQ(Get<int16_t>(back, 45), 32767);
  EXPECT_EQ(Get<int16_t>(back, 47), -32768);
  EXPECT_EQ(static_cast<int8_t>(back[33]), 127);
  EXPECT_EQ(static_cast<int8_t>(back[15]), -1);
  EXPECT_EQ(Get<int16_t>(back, 36), 1);
  EXPECT_EQ(Get<int16_t>(back, 42), 4);
  EXPECT_EQ(Get<int16_t>(back, 49), 5);
  EXPECT_EQ(Get<int16_t>(back, 51), 6);
  EXPECT_EQ(Get<int32_t>(back, 61), 2147483647);
  EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + 9760), "other");
  EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + 9775), "Ravens");
  EXPECT_EQ(Get<uint32_t>(back, 9801), 4294967295u);
  EXPECT_EQ(Get<int32_t>(back, 9756), -3);
  EXPECT_EQ(Get<int16_t>(back, 9754), -1);
  EXPECT_EQ(Get<double>(back, 53), 99.25);
  // The read-only fields (version, times, address) and every other byte.
  Record expect = r;
  // Offset and length of the ranges Store may change; neighbouring fields are joined, so {36, 8}
  // covers four 16-bit values. Copying these ranges from the result makes them equal by
  // construction, which leaves the final comparison to test only the bytes outside them. The
  // values inside are checked one by one above.
  const std::pair<size_t, size_t> written[] = {{15, 1},   {17, 15},  {32, 1},    {33, 1},    {34, 2},
                                               {36, 8},   {45, 4},   {49, 4},    {53, 8},    {61, 4},
                                               {9754, 2}, {9756, 4}, {9760, 15}, {9775, 20}, {9801, 4}};
  for (auto [at, n] : written) std::memcpy(expect.data() + at, back.data() + at, n);
  EXPECT_EQ(back, expect);
}

// Refusal has to happen in Accept, because a narrowing store would hide the mistake: 300 cut to
// the level's one byte would become 44. Text limits count CP949 bytes and keep one for the
// terminator, so the 15-byte name field takes 14.
TEST(BaseInfo, AValueOutsideItsFieldIsRefusedWhereItIsTyped) {
  Record r = Sample();
  CBaseInfo page;
  page.Show(AsChar(r), nullptr);
  struct Case {
    int control;
    std::string text;
    const char* message;
  } cases[] = {
      {kBaseLevel, "300", "Level must be a whole number from -128 to 127."},
      {kBaseHp, "40000", "HP must be a whole number from -32768 to 32767."},
      {kBaseGold, "2147483648", "Gold must be a whole number from -2147483648 to 2147483647."},
      {kBaseUnion, "-1", "Union must be a whole number from 0 to 4294967295."},
      {kBaseStr, "12a", "Str must be a whole number from -32768 to 32767."},
      {kBaseStr, "", "Str must be a whole number from -32768 to 32767."},
      {kBaseExp, "lots", "Exp must be a number."},
      {kBaseName, "ABCDEFGHIJKLMNO", "Name takes at most 14 bytes (a Korean character takes two)."},
      // Eight Hangul syllables are 16 CP949 bytes.
      {kBaseName, "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99\xED\x99\x8D\xEA\xB8\xB8",
       "Name takes at most 14 bytes (a Korean character takes two)."},
      {kBaseGuild, std::string(20, 'g'), "Guild takes at most 19 bytes (a Korean character takes two)."},
      {kBaseAccount, "caf\xC3\xA9\xE2\x82\xAC", "Account: some characters have no form the game can store."},
  };
  for (const auto& c : cases) {
    std::string msg;
    EXPECT_FALSE(page.Accept(c.control, c.text, &msg)) << c.text;
    EXPECT_EQ(msg, c.message);
  }
  EXPECT_EQ(page.Text(kBaseLevel), "42") << "a refused value leaves the earlier one";
  std::string msg;
  // The nine UTF-8 bytes of this name become six in CP949. Accepting it after the refusals also
  // shows that a failed entry does not block a later one, and the stored bytes are converted back
  // below for comparison.
  EXPECT_TRUE(page.Accept(kBaseName, "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99", &msg)) << "three syllables fit";
  Record back = r;
  page.Store(AsChar(&back));
  EXPECT_EQ(back[33], 42);
  EXPECT_EQ(platform::Cp949ToUtf8(reinterpret_cast<const char*>(back.data() + 17)),
            "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99");
}

// A selection of -1 means the list cannot represent the record's value, so Store must leave that
// field alone. Writing the -1 itself would turn class 9 into 255.
TEST(BaseInfo, AListWithoutSelectionKeepsTheRecordsValue) {
  Record r = Sample();
  r[32] = 9;               // a class the list does not have
  Put<int16_t>(r, 34, 1);  // a zone, with no zone list loaded
  CBaseInfo page;
  page.Show(AsChar(r), nullptr);
  EXPECT_EQ(page.Selection(kBaseClass), -1);
  EXPECT_EQ(page.Selection(kBaseZone), -1);
  Record back = r;
  page.Store(AsChar(&back));
  EXPECT_EQ(back[32], 9);
  EXPECT_EQ(Get<int16_t>(back, 34), 1);
}

// The lower bound of a grade is inclusive: 79999 is still Chaotic and 80000 is already Mid
// Chaotic. Above 0 the steps are 80000 wide up to 400000, from where the top grade has no upper
// limit; zero and negative values share the lowest grade.
TEST(BaseInfo, AlignmentGrades) {
  struct Case {
    int32_t a;
    const char* grade;
  } cases[] = {{-5, "Ext Chaotic"},    {0, "Ext Chaotic"}, {1, "Chaotic"},     {79999, "Chaotic"},
               {80000, "Mid Chaotic"}, {160000, "Normal"}, {239999, "Normal"}, {240000, "Mid Lawful"},
               {319999, "Mid Lawful"}, {320000, "Lawful"}, {399999, "Lawful"}, {400000, "Ext Lawful"}};
  for (const auto& c : cases) EXPECT_STREQ(AlignmentGrade(c.a), c.grade) << c.a;
}

TEST(BaseInfo, ExpSetsTheLevelOfTheTableAndLeavesItAloneAboveTheTable) {
  testsupport::TempDir dir("baseinfo");
  std::string path = WriteExpTable(dir, {{1, 100.0}, {2, 300.0}, {3, 600.0}});
  mendrel::CTable table;
  ASSERT_EQ(table.OpenTable(nullptr, nullptr, nullptr, nullptr, path.c_str()), 1);
  Record r = Sample();
  CBaseInfo page;
  page.Show(AsChar(r), &table);
  std::string msg;
  struct Case {
    const char* exp;
    const char* level;
  } cases[] = {{"50", "1"}, {"100", "2"}, {"450", "3"}, {"5000", "3"}};  // 5000: lookup 0, level kept
  // The level is that of the first row whose experience is greater than the value, so 50 gives 1
  // and exactly 100 already gives 2. The order of the cases matters: 5000 lies above the last row
  // and keeps the 3 left by 450.
  for (const auto& c : cases) {
    ASSERT_TRUE(page.Accept(kBaseExp, c.exp, &msg));
    ASSERT_TRUE(page.OnExp(&table, &msg));
    EXPECT_EQ(page.Text(kBaseLevel), c.level) << c.exp;
  }
  ASSERT_TRUE(page.Accept(kBaseExp, "200", &msg));
  EXPECT_EQ(page.CalculatorLevel(&table), 2);
  // Adds to the accepted 200 and reaches exactly 300, which must also refresh the percentage text.
  page.AddExperience(100.0, &table);
  EXPECT_EQ(page.Text(kBaseExp), "300");
  char percent[32];
  // The expected text comes from the same table's own calculation, so this checks the value passed
  // and the formatting, not the percentage formula.
  std::snprintf(percent, sizeof percent, "%3.2f %%", table.GetPercentFromExp(300.0));
  EXPECT_EQ(page.Text(kBasePercent), percent);
}

TEST(BaseInfo, InitQuestClearsExactlyBothQuestBlocks) {
  Record r = Sample();
  Record before = r;
  CBaseInfo::InitQuest(AsChar(&r));
  for (size_t i = 0; i < r.size(); ++i) {
    // The ranges are half-open: 1024 bytes from 311 and 16 bytes from 9721. The noise just outside
    // them, at 310, 1335, 9720 and 9737, is not zero, so clearing one byte too many at either end
    // is caught.
    bool quest = (i >= 311 && i < 1335) || (i >= 9721 && i < 9737);
    ASSERT_EQ(r[i], quest ? 0 : before[i]) << i;
  }
}

TEST(BaseInfo, JumpNamesAreCutToTheirFields) {
  Record r = Sample();
  CBaseInfo page;
  page.Show(AsChar(r), nullptr);
  EXPECT_EQ(page.JumpName(kBaseAccountButton), "tester01");
  EXPECT_EQ(page.JumpName(kBaseGuildButton), "Dragons");
  // A record's guild of 20 bytes without terminator reaches the jump cut to 19.
  std::memset(r.data() + 9775, 'G', 20);
  // The record was changed behind the page, so it is shown again before the name is read. With all
  // 20 bytes filled, an uncut read would run on into the noise after the field.
  page.Show(AsChar(r), nullptr);
  EXPECT_EQ(page.JumpName(kBaseGuildButton), std::string(19, 'G'));
}

}  // namespace
}  // namespace mendrel::pages
