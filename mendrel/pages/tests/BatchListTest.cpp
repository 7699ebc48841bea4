#include "mendrel/pages/BatchList.h"

#include <gtest/gtest.h>

#include <string>

namespace mendrel::pages {
namespace {

TEST(BatchList, CollectionTakesGroupsOfThreeWhateverTheLineEnds) {
  BatchListRead r =
      ReadBatchList("Server01 tester01 Knight01\r\nServer01\ttester01\n  Valkyr02\nServer02 hong", kCollectionList);
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.items.size(), 3u);
  EXPECT_STREQ(r.items[1].entry.character, "Valkyr02");
  EXPECT_TRUE(r.items[1].usable);
  // The short last group is taken with its character empty, and an empty
  // name is no file name: the run passes over it.
  EXPECT_STREQ(r.items[2].entry.server, "Server02");
  EXPECT_STREQ(r.items[2].entry.character, "");
  EXPECT_FALSE(r.items[2].usable);
  EXPECT_EQ(BatchListReport(r), "Completed! line: 3");
}

TEST(BatchList, MacroNeedsWholeGroupsEndingInAWholeNumber) {
  struct Case {
    const char* text;
    size_t items;
    bool error;
  } cases[] = {
      {"S a c 1\nS b d -2\n", 2, false},
      {"S a c 1\nS b d x\nS e f 3\n", 1, true},  // a fourth word that is no number ends the reading
      {"S a c\nS b d 1\n", 0, true},             // a line without its number takes "S" as the number
      {"S a c 1\nS b d", 1, true},               // an incomplete last group
      {"S a c 12x\n", 0, true},
      {"", 0, false},
  };
  for (const auto& c : cases) {
    BatchListRead r = ReadBatchList(c.text, kMacroList);
    EXPECT_EQ(r.items.size(), c.items) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
  }
  EXPECT_EQ(BatchListReport(ReadBatchList("S a c 1\nS b d x\n", kMacroList)), "Error! line: 1");
}

TEST(BatchList, OnlySinglePathComponentsAreUsable) {
  const std::string korean = "\xC8\xAB\xB1\xE6\xB5\xBF";  // a Hangul name in CP949
  struct Case {
    std::string word;
    bool ok;
  } cases[] = {
      {"Knight01", true},
      {korean, true},
      {"a.b", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"c:", false},
      {"C:x", false},
      {"a\x01"
       "b",
       false},
      {std::string(63, 'a'), true},
      {std::string(64, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSinglePathComponent(c.word), c.ok) << c.word;

  BatchListRead r = ReadBatchList("S ..\\..\\etc x\nS a " + std::string(70, 'z') + "\nS a ok\n", kCollectionList);
  ASSERT_EQ(r.items.size(), 3u);
  EXPECT_FALSE(r.items[0].usable);
  EXPECT_FALSE(r.items[1].usable);
  EXPECT_EQ(std::string(r.items[1].entry.character).size(), kBatchWordMax);
  EXPECT_TRUE(r.items[2].usable);
}

}  // namespace
}  // namespace mendrel::pages
