/*
 * Checks the page that lists a character's apprentices, skills and friends and edits them in
 * place. SetUp writes a table with one skill and fills a record with good, empty and unknown
 * entries; Show then turns both into rows. The page works on the fixture's own record, so the
 * tests copy it beforehand and compare afterwards. SetMode chooses the list that Delete acts on,
 * and Export works in apprentice mode only. The operator's level is passed with each call, and
 * level 2 is refused where 3 is enough.
 */
#include "mendrel/pages/ExtraInfo.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "ScriptedPrompt.h"
#include "mendrel/data/Table.h"
#include "mendrel/records/CharData.h"
#include "platform/File.h"
#include "testsupport/TempDir.h"

namespace mendrel::pages {
namespace {

using testing::ScriptedPrompt;

struct ExtraInfoTest : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    // A skill table of one skill, id 7 "Slash", in the tool's layout.
    std::string bytes(4, '\0');
    SSkill s{};
    s.id = 7;
    std::strcpy(s.name, "Slash");
    // The skill record starts right behind the four zero bytes.
    bytes.append(reinterpret_cast<const char*>(&s), sizeof s);
    ASSERT_TRUE(platform::ReplaceFile(dir + "/skill.dat", bytes));
    ASSERT_EQ(table.OpenTable(nullptr, nullptr, (dir + "/skill.dat").c_str(), nullptr, nullptr), 1);

    std::memset(&c, 0, sizeof c);
    for (int i = 0; i < kCharApprentices; ++i) {
      std::snprintf(c.apprentices[i].name, 16, "App%d", i);
      // Entry 5 alone has no link, so it must show as "broken" whatever its place would otherwise
      // be called.
      c.apprentices[i].link = i == 5 ? 0 : 1;
      c.apprentices[i].level = static_cast<uint8_t>(10 + i);
      c.apprentices[i].fp = static_cast<int16_t>(i);
      // The level and the two points are derived from the index, so a row that shows another
      // entry's values is noticed: entry 3 has 13, 3 and -3.
      c.apprentices[i].ofp = static_cast<int16_t>(-i);
    }
    c.skillId[0] = 7;
    c.skillPoint[0] = 3;
    c.skillId[1] = 0;
    c.skillPoint[1] = 9;  // no id: no row
    c.skillId[4] = 99;    // unknown to the table
    c.skillPoint[4] = 1;
    c.skillId[6] = 98;  // unknown too: the message is said once
    std::strcpy(c.friends[0], "Pal");
    c.friends[2][1] = 'x';  // first byte 0: no row
    std::strcpy(c.friends[3], "Buddy");
  }
  testsupport::TempDir temp{"extrainfo"};
  // This reads temp, so it has to be declared after it.
  std::string dir = temp.Path();
  mendrel::CTable table;
  CHARDATA c;
  ScriptedPrompt prompt;
};

TEST_F(ExtraInfoTest, RowsOfTheThreeLists) {
  CExtraInfo page(prompt);
  page.Show(&c, &table);
  ASSERT_EQ(page.Apprentices().size(), 8u);
  // The relation is named after the entry's place in the block: 0 is "Master", 6 "Pupil_RR" and 7
  // "Big Master".
  EXPECT_EQ(page.Apprentices()[0].columns[2], "Master");
  EXPECT_EQ(page.Apprentices()[5].columns[2], "broken");
  EXPECT_EQ(page.Apprentices()[7].columns[2], "Big Master");
  EXPECT_EQ(page.Apprentices()[3].columns[1], "13");
  EXPECT_EQ(page.Apprentices()[3].columns[4], "-3");
  // Entries 0, 4 and 6 have an id. Entry 1 has points only and gets no row.
  ASSERT_EQ(page.Skills().size(), 3u);
  EXPECT_EQ(page.Skills()[0].columns, (std::vector<std::string>{"7", "Slash", "3"}));
  EXPECT_EQ(page.Skills()[1].columns[1], "(Undefined Skill)");
  // A row remembers its entry in the record: row 1 stands for entry 4. Deleting relies on this.
  EXPECT_EQ(page.Skills()[1].index, 4);
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0].text, "Not found skill(version check)");
  EXPECT_EQ(prompt.messages[0].caption, "Error");
  ASSERT_EQ(page.Friends().size(), 2u);
  EXPECT_EQ(page.Friends()[1].columns[0], "Buddy");
  EXPECT_EQ(page.Friends()[1].index, 3);

  CHARDATA empty{};
  page.Show(&empty, &table);
  ASSERT_EQ(page.Apprentices().size(), 8u) << "a record without apprentices still lists eight rows";
  // In a zeroed record every link is 0.
  for (const auto& r : page.Apprentices()) EXPECT_EQ(r.columns[2], "broken");
}

TEST_F(ExtraInfoTest, DeleteActsOnTheListOfTheCurrentModeOnly) {
  CExtraInfo page(prompt);
  page.Show(&c, &table);
  // Delete writes into c itself, so the comparison needs a copy taken now.
  CHARDATA before = c;

  page.SetMode(CExtraInfo::kModeFriend);
  ASSERT_TRUE(page.Delete({1}, 3, &table));  // the second friend row: entry 3
  EXPECT_EQ(c.friends[3][0], 0);
  EXPECT_STREQ(c.friends[0], "Pal");
  EXPECT_EQ(std::memcmp(c.apprentices, before.apprentices, sizeof c.apprentices), 0);
  EXPECT_EQ(c.skillId[0], 7) << "row 1 of the other lists is left alone";

  page.SetMode(CExtraInfo::kModeApprentice);
  ASSERT_TRUE(page.Delete({2}, 4, &table));
  APPRENTICE zero{};
  // The entry is zeroed where it stands; later apprentices do not move up, because their place
  // decides the relation.
  EXPECT_EQ(std::memcmp(&c.apprentices[2], &zero, sizeof zero), 0);
  ASSERT_EQ(page.Apprentices().size(), 8u);
  EXPECT_EQ(page.Apprentices()[2].columns[2], "broken");

  page.SetMode(CExtraInfo::kModeSkill);
  prompt.Clear();
  // Rows 0 and 2 stand for entries 0 and 6. Both must be resolved against the rows as they were:
  // once the first is gone, there is no third row left.
  ASSERT_TRUE(page.Delete({0, 2}, 3, &table));
  EXPECT_EQ(c.skillId[0], 0);
  EXPECT_EQ(c.skillPoint[0], 0);
  EXPECT_EQ(c.skillId[6], 0);
  EXPECT_EQ(c.skillId[4], 99);
  EXPECT_EQ(page.Skills().size(), 1u);

  CHARDATA now = c;
  EXPECT_FALSE(page.Delete({0}, 2, &table)) << "an Operator deletes nothing";
  page.SetMode(CExtraInfo::kModeNone);
  // Level 4 would be enough here, but without a mode there is no list to delete from.
  EXPECT_FALSE(page.Delete({0}, 4, &table));
  EXPECT_EQ(std::memcmp(&now, &c, sizeof c), 0);
}

TEST_F(ExtraInfoTest, ExportSettlesWhatItWritesBeforeTouchingTheFile) {
  CExtraInfo page(prompt);
  page.Show(&c, &table);
  page.SetMode(CExtraInfo::kModeApprentice);

  prompt.files = {dir + "/all.apr"};
  // An ".apr" export writes the whole block and needs no marked row: eight entries of 32 bytes
  // make 256.
  page.Export(-1, 3);
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(dir + "/all.apr", bytes));
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(c.apprentices), 256));
  EXPECT_EQ(prompt.fileDialogs.back().filter,
            "Export Apprentice File (*.apr)|*.apr|Export Apprentice Count File (*.apc)|*.apc||");
  EXPECT_TRUE(prompt.fileDialogs.back().save);

  // "APR" is not exactly "apr": one entry, that of the marked row.
  prompt.files = {dir + "/one.APR"};
  page.Export(4, 3);
  ASSERT_TRUE(platform::ReadWholeFile(dir + "/one.APR", bytes));
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(&c.apprentices[4]), 32));

  // No marked row: refused, and the old file stays as it was.
  prompt.files = {dir + "/one.APR"};
  // The file from the step before is still there with 32 bytes; an export that opened it before
  // checking the row would leave it empty.
  page.Export(-1, 3);
  ASSERT_TRUE(platform::ReadWholeFile(dir + "/one.APR", bytes));
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(prompt.LastMessage(), "Select the apprentice to export first; the file was not written.");

  // A file that cannot be written leaves nothing behind.
  prompt.files = {dir + "/missing/x.apr"};
  // The folder "missing" does not exist, so the write must fail.
  page.Export(-1, 3);
  EXPECT_EQ(prompt.LastMessage(), "Export failed, try again.");

  size_t dialogs = prompt.fileDialogs.size();
  page.SetMode(CExtraInfo::kModeFriend);
  page.Export(0, 3);
  page.SetMode(CExtraInfo::kModeApprentice);
  page.Export(0, 2);
  // The refusal comes before the file dialog opens, so the number of dialogs stays the same.
  EXPECT_EQ(prompt.fileDialogs.size(), dialogs) << "other modes and low levels export nothing";
}

TEST_F(ExtraInfoTest, ImportChecksTheFileSizeFirstAndChangesNothingOnABadFile) {
  CExtraInfo page(prompt);
  page.Show(&c, &table);
  page.SetMode(CExtraInfo::kModeApprentice);
  CHARDATA before = c;
  int asked = 0;
  auto ask = [&](int position) {
    // The position is captured by value because the outer call has returned by the time Import
    // runs this; the counter is shared by reference.
    return [&, position](int* p) {
      ++asked;
      *p = position;
      return true;
    };
  };

  ASSERT_TRUE(platform::ReplaceFile(dir + "/short.apr", std::string(100, 'x')));
  prompt.files = {dir + "/short.apr"};
  page.Import(3, ask(0), &table);
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
  EXPECT_EQ(prompt.LastMessage(), "Import failed: an apprentice file holds exactly 256 bytes. Nothing was changed.");

  // One byte more than a single entry's 32, so a file that is too long is refused like one that is
  // too short.
  ASSERT_TRUE(platform::ReplaceFile(dir + "/long.apc", std::string(33, 'x')));
  prompt.files = {dir + "/long.apc"};
  page.Import(3, ask(1), &table);
  EXPECT_EQ(asked, 0) << "a bad file is refused before the position is asked";
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);

  APPRENTICE one{};
  std::strcpy(one.name, "Newbie");
  one.link = 1;
  one.level = 5;
  ASSERT_TRUE(platform::ReplaceFile(dir + "/one.apc", std::string(reinterpret_cast<const char*>(&one), 32)));
  prompt.files = {dir + "/one.apc"};
  // Valid positions are 0 to 7.
  page.Import(3, ask(8), &table);
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0) << "position 8 is outside the block";
  prompt.files = {dir + "/one.apc"};
  page.Import(
      3, [](int*) { return false; }, &table);
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0) << "a cancelled position ends the import";
  prompt.files = {dir + "/one.apc"};
  page.Import(3, ask(6), &table);
  EXPECT_STREQ(c.apprentices[6].name, "Newbie");
  EXPECT_EQ(page.Apprentices()[6].columns[0], "Newbie");
  // The rows are rebuilt after the import, and the relation comes from position 6, not from the
  // file.
  EXPECT_EQ(page.Apprentices()[6].columns[2], "Pupil_RR");

  CHARDATA block{};
  for (int i = 0; i < 8; ++i) std::snprintf(block.apprentices[i].name, 16, "B%d", i);
  ASSERT_TRUE(
      platform::ReplaceFile(dir + "/all.apr", std::string(reinterpret_cast<const char*>(block.apprentices), 256)));
  prompt.files = {dir + "/all.apr"};
  page.Import(4, ask(0), &table);
  EXPECT_EQ(std::memcmp(c.apprentices, block.apprentices, 256), 0);
  // An ".apr" file replaces the 256 bytes of the block and nothing around it.
  EXPECT_EQ(std::memcmp(c.friends, before.friends, sizeof c.friends), 0);
}

}  // namespace
}  // namespace mendrel::pages
