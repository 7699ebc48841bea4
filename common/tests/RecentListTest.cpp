/*
 * Checks a bounded list of recent paths and the file that stores it. Entries stay in order from
 * oldest to newest, and inserting beyond the maximum count drops the oldest. On disk an entry is a
 * four-byte length followed by that many bytes, with no file header. The fixture points the list
 * at a file in a temporary folder and can write raw bytes there, which lets the tests feed the
 * loader damaged files. Initialize supplies the maximum count, the file name and the duplicate
 * rule before the list is used.
 */
#include "common/RecentList.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/File.h"

#include "testsupport/TempDir.h"

using testsupport::TempDirTest;

namespace {

class RecentListTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The base has to run first, because m_path is built from the m_dir it prepares.
    TempDirTest::SetUp();
    m_path = m_dir + "/Recent.dat";
  }
  void TearDown() override {
    // The switch lives outside the fixture and would stay on after a failed test, making saves in
    // later tests fail too.
    platform::SetReplaceFailBeforeRename(false);
    TempDirTest::TearDown();
  }
  // GetNextItem returns the entry at pos and moves pos on; null ends the walk. Entries are read as
  // C strings, so this suits only lists whose entries have a terminator.
  static std::vector<std::string> Texts(CRecentList& r) {
    std::vector<std::string> v;
    LISTPOS pos = r.GetFirstItem();
    while (void* p = r.GetNextItem(pos)) v.push_back(static_cast<char*>(p));
    return v;
  }
  // Builds one entry in its file form, with the length in the machine's own byte order. "C:\one"
  // with its terminator becomes the length 7 and seven bytes, 11 in all.
  static std::string Record(const std::string& data) {
    uint32_t n = static_cast<uint32_t>(data.size());
    return std::string(reinterpret_cast<const char*>(&n), 4) + data;
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test loads it.
  void Write(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
  std::string Read() {
    std::string s;
    platform::ReadWholeFile(m_path, s);
    return s;
  }
  std::string m_path;
};

TEST_F(RecentListTest, KeepsTheLastTenDistinctPathsOldestFirst) {
  CRecentList r;
  ASSERT_EQ(r.Initialize(10, m_path.c_str(), 0), 1);
  // Eleven paths go into ten places: the last insertion drops number 0, leaving 1 to 10.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(r.InsertString(("C:\\dest\\" + std::to_string(i)).c_str()), 1);
  auto texts = Texts(r);
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts.front(), "C:\\dest\\1");
  EXPECT_EQ(texts.back(), "C:\\dest\\10");
  // A path already held is refused and does not move to the newest place.
  EXPECT_EQ(r.InsertString("C:\\dest\\5"), 0);
  EXPECT_EQ(Texts(r), texts);
}

TEST_F(RecentListTest, DuplicatesWhenAllowedAndTheTextComparison) {
  CRecentList r;
  // A maximum of 0 does not close the list, since several entries are accepted below. The last
  // argument, 1, allows duplicates.
  ASSERT_EQ(r.Initialize(0, m_path.c_str(), 1), 1);
  EXPECT_EQ(r.InsertString("a"), 1);
  EXPECT_EQ(r.InsertString("a"), 1);
  EXPECT_EQ(r.GetCount(), 2);

  CRecentList d;
  ASSERT_EQ(d.Initialize(0, m_path.c_str(), 0), 1);
  ASSERT_EQ(d.InsertString("C:\\dir"), 1);
  EXPECT_EQ(d.InsertString("C:\\dir\\sub"), 1);  // a longer text is another entry
  EXPECT_EQ(d.InsertString("C:\\di"), 1);
  // Compared as text: bytes after the terminator do not count.
  EXPECT_EQ(d.InsertData("C:\\dir\0junk", 11), 0);
  // Bytes without a terminator that match a held text all the way.
  EXPECT_EQ(d.InsertData("C:\\dir", 6), 0);
}

TEST_F(RecentListTest, RefusesWhatTheLoaderCouldNotReadBack) {
  CRecentList r;
  ASSERT_EQ(r.Initialize(10, m_path.c_str(), 0), 1);
  std::string big(513, 'x');
  EXPECT_EQ(r.InsertData(big.data(), 513), 0);
  EXPECT_EQ(r.InsertString(std::string(512, 'y').c_str()), 0);  // 513 with its terminator
  // 512 bytes is the largest entry accepted, and the terminator counts towards it. The loader
  // stops at longer records, so the same limit on both sides keeps saved entries readable.
  EXPECT_EQ(r.InsertData(big.data(), 512), 1);
  EXPECT_EQ(r.InsertData(nullptr, 3), 0);
  EXPECT_EQ(r.InsertData("abc", 0), 0);
  EXPECT_EQ(r.InsertString(nullptr), 0);
  EXPECT_EQ(r.GetCount(), 1);
  ASSERT_EQ(r.SaveFile(), 1);
  CRecentList back;
  back.Initialize(10, m_path.c_str(), 0);
  ASSERT_EQ(back.LoadFile(), 1);
  EXPECT_EQ(back.GetCount(), 1);
}

TEST_F(RecentListTest, SaveThenLoadGivesTheSameEntriesAndCutsALongerOldFile) {
  // The old file has ten records of 4 + 201 bytes, 2050 in total, while the new content takes 20.
  // Leftover bytes would make the comparison with Read() fail.
  std::string old;
  for (int i = 0; i < 10; ++i) old += Record(std::string(200, 'L') + '\0');
  Write(old);
  CRecentList r;
  ASSERT_EQ(r.Initialize(10, m_path.c_str(), 0), 1);
  r.InsertString("C:\\one");
  r.InsertString("\xB4\xD9\xB8\xA5");  // CP949 bytes travel unchanged
  ASSERT_EQ(r.SaveFile(), 1);
  EXPECT_EQ(Read(), Record(std::string("C:\\one", 7)) + Record(std::string("\xB4\xD9\xB8\xA5", 5)));

  CRecentList back;
  ASSERT_EQ(back.Initialize(10, m_path.c_str(), 0), 1);
  ASSERT_EQ(back.LoadFile(), 1);
  EXPECT_EQ(Texts(back), Texts(r));
  // Loading again appends as far as the maximum count allows, no duplicate check.
  ASSERT_EQ(back.LoadFile(), 1);
  EXPECT_EQ(back.GetCount(), 4);
  CRecentList small;
  // The first load brings two entries and the second has room for one more. Loading stops at the
  // maximum, whereas inserting would drop the oldest entry.
  small.Initialize(3, m_path.c_str(), 0);
  small.LoadFile();
  small.LoadFile();
  EXPECT_EQ(Texts(small), (std::vector<std::string>{"C:\\one", "\xB4\xD9\xB8\xA5", "C:\\one"}));
}

TEST_F(RecentListTest, DamagedFilesLoadWhatComesBefore) {
  // The result tells whether the file had content, not whether an entry was loaded: an over-long
  // first record gives 1 with a count of 0. Reading ends at the first bad record, so "never" is
  // not reached although it is well formed.
  struct Row {
    const char* what;
    std::string bytes;
    int result;
    size_t count;
  } rows[] = {
      {"first length 513", Record(std::string(513, 'x')), 1, 0},
      {"second record truncated", Record("ok") + std::string("\x10\x00\x00\x00short", 9), 1, 1},
      {"over-long after a good one", Record("ok") + Record(std::string(600, 'x')) + Record("never"), 1, 1},
      {"three stray bytes", Record("ok") + "abc", 1, 1},
      {"empty file", "", 0, 0},
  };
  for (const Row& r : rows) {
    Write(r.bytes);
    CRecentList list;
    list.Initialize(10, m_path.c_str(), 0);
    EXPECT_EQ(list.LoadFile(), r.result) << r.what;
    EXPECT_EQ(static_cast<size_t>(list.GetCount()), r.count) << r.what;
  }
}

TEST_F(RecentListTest, MissingFileIsCreatedEmpty) {
  CRecentList r;
  r.Initialize(10, m_path.c_str(), 0);
  // The return value 0 reports that nothing was loaded, even though the call creates the file.
  EXPECT_EQ(r.LoadFile(), 0);
  EXPECT_TRUE(std::filesystem::exists(m_path));
  EXPECT_EQ(std::filesystem::file_size(m_path), 0u);
}

TEST_F(RecentListTest, FailedSaveLeavesTheOldFile) {
  CRecentList r;
  r.Initialize(10, m_path.c_str(), 0);
  r.InsertString("first");
  ASSERT_EQ(r.SaveFile(), 1);
  std::string before = Read();
  r.InsertString("second");
  platform::SetReplaceFailBeforeRename(true);
  EXPECT_EQ(r.SaveFile(), 0);
  EXPECT_EQ(Read(), before);
}

TEST_F(RecentListTest, InitializeAgainStartsEmpty) {
  CRecentList r;
  r.Initialize(10, m_path.c_str(), 0);
  r.InsertString("x");
  ASSERT_EQ(r.Initialize(2, m_path.c_str(), 0), 1);
  EXPECT_EQ(r.GetCount(), 0);
  // Duplicates are off, so accepting "x" again shows that the earlier entry is really gone.
  EXPECT_EQ(r.InsertString("x"), 1);
}

TEST_F(RecentListTest, DestroyEmptiesAndForgetsTheFile) {
  CRecentList r;
  r.Initialize(10, m_path.c_str(), 0);
  r.InsertString("x");
  r.Destroy();
  EXPECT_EQ(r.GetCount(), 0);
  EXPECT_EQ(r.GetFirstItem(), 0u);
  EXPECT_EQ(r.SaveFile(), 0);  // no file name any more
  EXPECT_EQ(r.InsertString("y"), 0);
  // A name of 255 characters, 256 bytes with its terminator, is refused by Initialize.
  EXPECT_EQ(r.Initialize(10, std::string(255, 'n').c_str(), 0), 0);
}

}  // namespace
