// The block table with its expiry rule and its file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "gatrion/BlockList.h"
#include "platform/File.h"

namespace gatrion {
namespace {

// A fixed clock makes the expiry cases exact to the second.
constexpr uint32_t kNow = 1700000000;
uint32_t FixedNow() { return kNow; }

// Built by way of a block request, whose leading bytes have the layout of BLOCK_ENTRY.
BLOCK_ENTRY Entry(std::string_view account, int32_t code, uint8_t timed = 0, uint32_t end = 0, int32_t key = 0) {
  std::string b = test::BlockReq(kTypeBlockSet, account, code, timed, end, key);
  BLOCK_ENTRY e;
  std::memcpy(&e, b.data(), sizeof e);
  return e;
}

// File image: a 4-byte count, then the raw records. The count is passed separately so that a test
// can make it disagree with the records.
std::string FileOf(const std::vector<BLOCK_ENTRY>& entries, int32_t count) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &count, 4);
  for (const auto& e : entries) s.append(reinterpret_cast<const char*>(&e), sizeof e);
  return s;
}

struct BlockListTest : ::testing::Test {
  test::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  std::string path = dir.File("BlockList.dat");
  // Each call opens a new list on the same path, which is how the tests reload what an earlier
  // list saved.
  std::unique_ptr<CBlockList> Make() { return std::make_unique<CBlockList>(path, FixedNow); }
};

// SetBlock returns false when the request acts as a release. An end time equal to now is still in
// force; one second earlier is over.
TEST_F(BlockListTest, SetReleaseAndExpiry) {
  struct Row {
    const char* what;
    BLOCK_ENTRY request;
    bool setResult;
    int blockedAfter;  // IsBlocked right after the set
    bool found;        // Find after IsBlocked ran
  } rows[] = {
      {"untimed code 5", Entry("alpha", 5), true, 5, true},
      {"timed, a minute ahead", Entry("beta", 7, 1, kNow + 60), true, 7, true},
      {"timed, already over: a release", Entry("gamma", 7, 1, kNow - 1), false, 0, false},
      {"timed, ends this second: still in force", Entry("delta", 9, 1, kNow), true, 9, true},
      {"code 0: stored, blocks nothing", Entry("eps", 0), true, 0, true},
  };
  auto b = Make();
  for (const Row& r : rows) {
    EXPECT_EQ(b->SetBlock(r.request), r.setResult) << r.what;
    EXPECT_EQ(b->IsBlocked(test::Field(std::string_view(r.request.account, 15), 0, 15)), r.blockedAfter) << r.what;
    // Tells a stored entry that blocks nothing, such as code 0, from one that is absent, as
    // IsBlocked gives 0 for both.
    EXPECT_EQ(b->Find(r.request.account) != nullptr, r.found) << r.what;
  }
}

TEST_F(BlockListTest, TimedBlockEndsAtItsEndTimeAndTheNextCheckRemovesIt) {
  // Static, because a lambda without captures could not read a local variable.
  static uint32_t now = kNow;
  auto b = Make();
  b->SetClockForTest([] { return now; });
  ASSERT_TRUE(b->SetBlock(Entry("alpha", 7, 1, kNow + 60)));
  EXPECT_EQ(b->IsBlocked("alpha"), 7);
  // At kNow + 60 the block would still hold, so 61 is the first second after it.
  now = kNow + 61;
  ASSERT_NE(b->Find("alpha"), nullptr);  // a look-up does not expire it
  EXPECT_EQ(b->IsBlocked("alpha"), 0);
  EXPECT_EQ(b->Find("alpha"), nullptr);
  EXPECT_EQ(b->Held(), 0);
}

TEST_F(BlockListTest, ReleaseOfAnUnknownAccountChangesNothingAndFreedSlotsAreReusedFirst) {
  auto b = Make();
  ASSERT_TRUE(b->SetBlock(Entry("one", 1)));
  ASSERT_TRUE(b->SetBlock(Entry("two", 2)));
  ASSERT_TRUE(b->SetBlock(Entry("three", 3)));
  // An end time in the past makes this a release; the name is not held, so nothing changes.
  EXPECT_FALSE(b->SetBlock(Entry("nobody", 4, 1, kNow - 10)));
  EXPECT_EQ(b->Held(), 3);
  EXPECT_FALSE(b->SetBlock(Entry("two", 2, 1, kNow - 10)));  // release of slot 1
  EXPECT_EQ(b->Find("two"), nullptr);
  ASSERT_TRUE(b->SetBlock(Entry("four", 4)));
  // Slot 1, freed by "two", is taken before the unused slot 3.
  EXPECT_EQ(std::string(b->Slot(1).account), "four");
}

// The new spelling overwrites slot 0, so the count stays at 1 and look-ups in any case reach the
// new code.
TEST_F(BlockListTest, ANameThatDiffersOnlyInCaseReplacesTheEntryWithTheNewSpelling) {
  auto b = Make();
  ASSERT_TRUE(b->SetBlock(Entry("Player", 5)));
  ASSERT_TRUE(b->SetBlock(Entry("pLAYER", 6)));
  EXPECT_EQ(b->Held(), 1);
  EXPECT_EQ(b->IsBlocked("PLAYER"), 6);
  EXPECT_EQ(std::string(b->Slot(0).account), "pLAYER");
  // And the index follows the new spelling: a release under it works.
  EXPECT_FALSE(b->SetBlock(Entry("pLAYER", 6, 1, kNow - 1)));
  EXPECT_EQ(b->Held(), 0);
}

TEST_F(BlockListTest, AFullTableRefusesNewNamesButStillReplacesHeldOnes) {
  auto b = std::make_unique<CBlockList>("");
  b->SetClockForTest(FixedNow);
  for (int i = 0; i < kMaxBlocks; ++i) ASSERT_TRUE(b->SetBlock(Entry("u" + std::to_string(i), 1))) << i;
  EXPECT_FALSE(b->SetBlock(Entry("newcomer", 1)));
  EXPECT_EQ(b->Find("newcomer"), nullptr);
  EXPECT_TRUE(b->SetBlock(Entry("u77", 9)));
  EXPECT_EQ(b->IsBlocked("U77"), 9);
}

TEST_F(BlockListTest, FileRoundTripKeepsSlotsAndRewritesAfterEverySet) {
  {
    auto b = Make();
    ASSERT_TRUE(b->SetBlock(Entry("one", 1, 0, 0, 11)));
    ASSERT_TRUE(b->SetBlock(Entry("two", 2, 1, kNow + 100, 22)));
    ASSERT_TRUE(b->SetBlock(Entry("three", 3)));
    std::string data;
    ASSERT_TRUE(platform::ReadWholeFile(path, data));
    // Read while the list is still alive, so the destructor cannot have written it: 4 + 3 * 33 =
    // 103 bytes.
    EXPECT_EQ(data.size(), 4u + 3 * 33);  // written before the reply, not only at the end
  }
  auto b = Make();
  EXPECT_EQ(b->Held(), 3);
  EXPECT_EQ(std::string(b->Slot(0).account), "one");
  EXPECT_EQ(static_cast<int32_t>(b->Slot(0).key), 11);
  EXPECT_EQ(std::string(b->Slot(1).account), "two");
  EXPECT_EQ(static_cast<uint32_t>(b->Slot(1).endTime), kNow + 100);
  EXPECT_EQ(std::string(b->Slot(2).account), "three");
  EXPECT_EQ(b->IsBlocked("three"), 3);
}

// Count and length must agree exactly. Three records make 103 bytes; a count of 4 would need 136,
// a count of 2 only 70, and the cut file has 80.
TEST_F(BlockListTest, DamagedFilesLoadNothing) {
  std::vector<BLOCK_ENTRY> three = {Entry("a", 1), Entry("b", 2), Entry("c", 3)};
  struct Row {
    const char* what;
    std::string data;
  } rows[] = {
      {"count above the table", FileOf(three, 100001)},
      {"negative count", FileOf(three, -1)},
      {"count larger than the records", FileOf(three, 4)},
      {"count smaller than the records", FileOf(three, 2)},
      {"cut inside a record", FileOf(three, 3).substr(0, 4 + 33 * 2 + 10)},
      {"shorter than a count", std::string("\x01\x00", 2)},
  };
  for (const Row& r : rows) {
    // A fresh capture for each row, so that a message from an earlier row cannot satisfy the
    // check.
    test::LogCapture log;
    ASSERT_TRUE(test::WriteFile(path, r.data));
    auto b = Make();
    EXPECT_EQ(b->Held(), 0) << r.what;
    EXPECT_EQ(b->IsBlocked("a"), 0) << r.what;
    EXPECT_TRUE(log.Logged("BlockList.dat: damaged")) << r.what;  // the operator must hear of it
    // Destruction normally saves the table; after a failed load it must leave the file as it was.
    b.reset();
    std::string kept;
    ASSERT_TRUE(platform::ReadWholeFile(path, kept));
    EXPECT_EQ(kept, r.data) << r.what << ": not replaced by an empty table at shutdown";
  }
  test::LogCapture quiet;
  std::remove(path.c_str());
  EXPECT_EQ(Make()->Held(), 0);
  EXPECT_TRUE(quiet.Lines().empty());  // a missing file is no fault
}

TEST_F(BlockListTest, LoadSkipsEmptyRecordsExpiredBlocksAndSecondCopiesOfAName) {
  BLOCK_ENTRY empty{};
  // Of the five records only the first "a" and "b" survive: one is empty, "old" ended five seconds
  // ago, and "A" repeats "a" in another case.
  std::vector<BLOCK_ENTRY> records = {Entry("a", 1), empty, Entry("old", 2, 1, kNow - 5), Entry("A", 9), Entry("b", 3)};
  ASSERT_TRUE(test::WriteFile(path, FileOf(records, 5)));
  {
    auto b = Make();
    // Checked before any IsBlocked call, so the expired record was dropped by the load itself.
    EXPECT_EQ(b->Held(), 2);
    EXPECT_EQ(b->IsBlocked("a"), 1);  // the first copy wins
    EXPECT_EQ(b->IsBlocked("b"), 3);
    EXPECT_EQ(b->IsBlocked("old"), 0);
  }
  std::string data;
  ASSERT_TRUE(platform::ReadWholeFile(path, data));
  // Two records remain: 4 + 2 * 33 = 70 bytes, down from 169.
  EXPECT_EQ(data.size(), 4u + 2 * 33);  // saved at destruction without the dropped records
}

}  // namespace
}  // namespace gatrion
