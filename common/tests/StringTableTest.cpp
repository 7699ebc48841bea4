/*
 * Each test writes a table file into its own temporary folder, loads it with CStringTable and
 * checks the texts found by number or the entries held. A block runs from a #Start:n# header to
 * the next #End# mark, and text between blocks is passed over. The load returns 1 only when the
 * file could be read and no block was left open; after a 0, the blocks finished before the break
 * are still held.
 */
#include "common/StringTable.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"

using testsupport::TempDirTest;

namespace {

class StringTableTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_path = m_dir + "/colorstrings.tbl";
  }
  int Load(CStringTable& t, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed before the load opens it.
    // Binary mode keeps CR LF and 0x1A as written.
    std::ofstream(m_path, std::ios::binary) << bytes;
    return t.LoadStringTable(m_path.c_str());
  }
  // Walks the list itself, so it also shows entries that a lookup hides behind an earlier block of
  // the same number.
  static std::vector<std::pair<uint32_t, std::string>> Entries(CStringTable& t) {
    std::vector<std::pair<uint32_t, std::string>> v;
    LISTPOS pos = t.GetFirstItem();
    while (auto* e = static_cast<STRINGITEM*>(t.GetNextItem(pos))) v.emplace_back(e->number, e->text);
    return v;
  }
  std::string m_path;
};

TEST_F(StringTableTest, BlocksByNumberInFileOrder) {
  CStringTable t;
  ASSERT_EQ(Load(t,
                 "#Start:12#\r\nfirst line\r\nsecond line\r\n#End#\r\n"
                 "comment between blocks\r\n"
                 "#Start:3#\n\xBB\xA1\xB0\xA3 # not a mark\n#End#\n"
                 "#Start:12#\nsecond twelve\n#End#\n"),
            1);
  // CR LF is read as LF, and the last line break before the mark is not part of the text.
  EXPECT_STREQ(t.FindStringTable(12), "first line\nsecond line");
  EXPECT_STREQ(t.FindStringTable(3), "\xBB\xA1\xB0\xA3 # not a mark");
  EXPECT_EQ(t.FindStringTable(4), nullptr);
  auto e = Entries(t);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].second, "second twelve");  // held, but the first 12 wins
}

TEST_F(StringTableTest, CtrlZEndsTheFileAsInATextModeRead) {
  CStringTable t;
  EXPECT_EQ(Load(t, "#Start:1#\r\none\r\n#End#\r\n\x1A#Start:2#\r\ntwo\r\n#End#\r\n"), 1);
  EXPECT_STREQ(t.FindStringTable(1), "one");
  EXPECT_EQ(t.FindStringTable(2), nullptr);
  EXPECT_EQ(Load(t, "#Start:1#\r\none \x1A\r\n#End#\r\n"), 0) << "the block is cut off before its mark";
}

// The one character before #End# is dropped, whatever it is: normally the line break, but red#End#
// loses its d.
TEST_F(StringTableTest, EdgesOfTheTextBounds) {
  struct Row {
    const char* what;
    std::string file;
    std::string text;
  } rows[] = {
      {"mark right after the header line", "#Start:1#\n#End#", ""},
      {"mark at the end of a text line", "#Start:1#\nred#End#", "re"},
      {"one character before the mark", "#Start:1#\nx#End#", ""},
      {"a lone CR stays", "#Start:1#\na\rb\n#End#", "a\rb"},
      {"big number", "#Start:4000000000#\nv\n#End#", "v"},
  };
  for (const Row& r : rows) {
    CStringTable t;
    ASSERT_EQ(Load(t, r.file), 1) << r.what;
    auto e = Entries(t);
    ASSERT_EQ(e.size(), 1u) << r.what;
    EXPECT_EQ(e[0].second, r.text) << r.what;
  }
  CStringTable t;
  // 4000000000 is above 2147483647, so the number must stay unsigned from parsing to lookup.
  ASSERT_EQ(Load(t, "#Start:4000000000#\nv\n#End#"), 1);
  EXPECT_STREQ(t.FindStringTable(4000000000u), "v");
}

TEST_F(StringTableTest, UnclosedBlocksKeepTheBlocksBefore) {
  struct Row {
    const char* what;
    std::string tail;
  } rows[] = {
      {"ends inside a block", "#Start:2#\ntext without end\n"},
      {"header at the very end", "#Start:2#"},
      {"header without its closing mark", "#Start:2"},
      {"a lone mark", "#"},
      {"end mark cut short", "#Start:2#\nx\n#En"},
  };
  for (const Row& r : rows) {
    CStringTable t;
    EXPECT_EQ(Load(t, "#Start:1#\none\n#End#\n" + r.tail), 0) << r.what;
    EXPECT_EQ(t.GetCurrentCount(), 1) << r.what;
    EXPECT_STREQ(t.FindStringTable(1), "one") << r.what;
  }
}

TEST_F(StringTableTest, ReloadReplacesAndMissingFileEmpties) {
  CStringTable t;
  ASSERT_EQ(Load(t, "#Start:1#\none\n#End#\n"), 1);
  ASSERT_EQ(Load(t, "#Start:2#\ntwo\n#End#\n"), 1);
  EXPECT_EQ(t.FindStringTable(1), nullptr);
  EXPECT_STREQ(t.FindStringTable(2), "two");
  EXPECT_EQ(t.LoadStringTable((m_dir + "/none.tbl").c_str()), 0);
  EXPECT_EQ(t.GetCurrentCount(), 0);
  // An empty file is a valid table without blocks, so it gives 1 where the missing file gave 0.
  EXPECT_EQ(Load(t, ""), 1);
  t.Destroy();
  EXPECT_EQ(t.FindStringTable(2), nullptr);
}

}  // namespace
