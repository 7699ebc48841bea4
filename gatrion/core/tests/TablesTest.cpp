// The small tables of the core: request lengths, index allocators, socket
// error texts and the log writer's cut.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gatrion/CertifyPacket.h"
#include "gatrion/IndexMap.h"
#include "gatrion/Log.h"
#include "gatrion/NameIndex.h"
#include "gatrion/NoCaseLess.h"
#include "gatrion/SocketErrorText.h"
#include "gatrion/WorkQueue.h"
#include "platform/Socket.h"

namespace gatrion {
namespace {

// The wire offsets the peers rely on, checked where the compiler sees them.
static_assert(offsetof(LOGIN_REQUEST, account) == 1 && offsetof(LOGIN_REQUEST, key) == 16 &&
              offsetof(LOGIN_REQUEST, password) == 20 && offsetof(LOGIN_REQUEST, value) == 35);
static_assert(offsetof(LOGOFF_REQUEST, key) == 16 && offsetof(CHECK_REQUEST, password) == 20);
// The record's key sits at 15 rather than 16, so no type byte precedes its fields as in the
// packets above.
static_assert(offsetof(RESYNC_HEADER, count) == 1 && offsetof(RESYNC_RECORD, key) == 15 &&
              offsetof(RESYNC_RECORD, value) == 19);
static_assert(offsetof(CONFIRM_PACKET, key) == 16 && offsetof(CONFIRM_PACKET, code) == 20);
static_assert(offsetof(MAIL_RESULT_PACKET, code) == 20 && offsetof(MAIL_RESULT_PACKET, text) == 21);
// The offsets 20, 21, 25 and 29 leave one byte for timed and four for each time, so padding
// between them would fail the build.
static_assert(offsetof(BLOCK_ENTRY, account) == 1 && offsetof(BLOCK_ENTRY, key) == 16 &&
              offsetof(BLOCK_ENTRY, timed) == 20 && offsetof(BLOCK_ENTRY, startTime) == 21 &&
              offsetof(BLOCK_ENTRY, endTime) == 25 && offsetof(BLOCK_ENTRY, blockCode) == 29);

TEST(RequestLength, EveryTypeHasItsFixedLengthAndTheRestFrameErrors) {
  const std::pair<int, int> known[] = {{1, 39},  {2, 21},   {3, 20},   {4, 20},   {5, 150}, {6, 21},
                                       {7, 65},  {8, 21},   {9, 35},   {10, 21},  {11, 0},  {12, 35},
                                       {13, 22}, {101, 20}, {102, 39}, {201, 33}, {202, 33}};
  // Types not listed keep 0, the same value that type 11 has in the table.
  int expected[256] = {};
  for (auto [t, len] : known) expected[t] = len;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int t = 0; t < 256; ++t) EXPECT_EQ(RequestLength(static_cast<uint8_t>(t)), expected[t]) << "type " << t;
}

TEST(IndexMap, ReusesTheMostRecentlyFreedIndexAndRefusesDuplicatesAndOverflow) {
  CIndexMap m;
  m.Init(3);
  EXPECT_EQ(m.Add(10), 0);
  EXPECT_EQ(m.Add(11), 1);
  // If the refused duplicate used up an index, the map of three would have none left for 12 below.
  EXPECT_EQ(m.Add(10), -1);  // already present; its index goes back
  EXPECT_EQ(m.Add(12), 2);
  EXPECT_EQ(m.Add(13), -1);  // full
  EXPECT_TRUE(m.Remove(10));
  EXPECT_TRUE(m.Remove(12));
  EXPECT_FALSE(m.Remove(12));
  // Index 0 was freed with key 10 and then index 2 with key 12, so 2 comes back first and 0 after
  // it.
  EXPECT_EQ(m.Add(14), 2);  // last freed first
  EXPECT_EQ(m.Add(15), 0);
  EXPECT_EQ(m.Find(15), 0);
  EXPECT_EQ(m.Find(10), -1);
}

TEST(WorkQueue, KeepsArrivalOrderAcrossReuseAndRefusesWhenFull) {
  CWorkQueue q;
  q.Init(3);
  // Front() and Pop() give -1 for an empty queue, Push() gives it for a full one.
  EXPECT_EQ(q.Front(), -1);
  EXPECT_EQ(q.Pop(), -1);
  EXPECT_EQ(q.Push(), 0);
  EXPECT_EQ(q.Push(), 1);
  EXPECT_EQ(q.Push(), 2);
  EXPECT_EQ(q.Push(), -1);
  EXPECT_EQ(q.Pop(), 0);
  EXPECT_EQ(q.Push(), 0);  // the freed item, queued behind 1 and 2
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_EQ(q.Pop(), 2);
  EXPECT_EQ(q.Front(), 0);
  EXPECT_EQ(q.Pop(), 0);
  EXPECT_EQ(q.Pending(), 0);
}

TEST(SocketErrorText, HeadlineSeparatorAndUnknownCodes) {
  // Each text has to begin with the prefix and go on after it. The separator is part of the prefix
  // because it differs: 10013 has no tabs before its line end.
  struct Row {
    int code;
    std::string prefix;
  } rows[] = {
      {10054, "Connection reset by peer. \t\t\t\n"},
      {10048, "Address already in use. \t\t\t\n"},
      {10013, "Permission denied. \n"},
      {6, "Specified event object handle is invalid. \t\t\t\n"},
      {11004, "Valid name, no data record of requested type. \t\t\t\n"},
  };
  for (const Row& r : rows) {
    char text[kSocketErrorTextSize];
    std::string t = SocketErrorTextFor(r.code, text);
    EXPECT_EQ(t.rfind(r.prefix, 0), 0u) << r.code << ": " << t;
    EXPECT_GT(t.size(), r.prefix.size()) << "explanation missing for " << r.code;
  }
  char text[kSocketErrorTextSize];
  // An unknown code gives this fixed text, "unknown reason" in Korean. The comparison is byte by
  // byte, so the encoding of this literal matters.
  EXPECT_STREQ(SocketErrorTextFor(12345, text), "알수 없는 이유.");
  // GetSocketErrorText() takes no code; it works from the last socket error, which is set here.
  platform::SetLastSocketError(10061);
  EXPECT_EQ(std::string(GetSocketErrorText(text)).rfind("Connection refused.", 0), 0u);
}

TEST(LogEvent, CutsLongTextsTo1023Characters) {
  test::LogCapture log;
  std::string longText(5000, 'x');
  LogEvent("%s", longText.c_str());
  // The precision of 15 stops the copy after "o", the way a 15-byte name field without a
  // terminator can be logged.
  LogEvent("user %.*s\n", 15, "abcdefghijklmnopqrstuvwxyz");
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(1023, 'x'));
  EXPECT_EQ(lines[1], "user abcdefghijklmno\n");
}

}  // namespace
}  // namespace gatrion

namespace gatrion {
namespace {

// Each round draws a slot and a name. A name in the model is found and erased, an absent one is
// inserted if the slot is free, and otherwise the index must not find it either.
TEST(NameIndex, FindsNamesWithoutRegardToCaseAndKeepsRunsWholeAcrossErases) {
  // 64 names in a table of 128 buckets: long runs, wrapped ones, and erases
  // from their middle, checked against an ordered map of the same names.
  struct Slot {
    // The padding makes the stride 20 bytes, so an index that stepped by the name's 15 would read
    // the wrong places. An empty first character marks a free slot.
    char name[15];
    char pad[5];
  };
  std::vector<Slot> slots(64);
  CNameIndex index;
  ASSERT_TRUE(index.Init(64, slots[0].name, sizeof(Slot)));
  std::map<std::string, int, NoCaseLess> model;
  // The fixed seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    int slot = static_cast<int>(rng() % 64);
    // With 200 names for 64 slots, both hits and misses keep occurring.
    std::string name = "Acc" + std::to_string(rng() % 200);
    if (rng() % 3 == 0) name[0] = 'a';  // the same name in another spelling
    auto it = model.find(name);
    if (it != model.end()) {
      ASSERT_EQ(index.Find(name), it->second) << name;
      // Erased before the slot is wiped, because the index works on the names stored in the slots.
      ASSERT_EQ(index.Erase(name), it->second);
      std::memset(slots[static_cast<size_t>(it->second)].name, 0, 15);
      model.erase(it);
    } else if (slots[static_cast<size_t>(slot)].name[0] == 0) {
      // The name has to be in the slot first: Insert() gets only the slot number and reads the
      // name from there.
      std::memcpy(slots[static_cast<size_t>(slot)].name, name.data(), name.size());
      ASSERT_TRUE(index.Insert(slot));
      model.emplace(name, slot);
    } else {
      ASSERT_EQ(index.Find(name), -1) << name;
    }
    ASSERT_EQ(index.Size(), static_cast<int>(model.size()));
  }
  for (auto& [name, slot] : model) EXPECT_EQ(index.Find(name), slot);
  // A name that differs only in case is the same name.
  for (auto& [name, slot] : model) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(platform::UpperAscii(static_cast<unsigned char>(c)));
    EXPECT_EQ(index.Find(upper), slot);
    // The slot's name is already in the index, so inserting it again is refused.
    EXPECT_FALSE(index.Insert(slot));
  }
}

}  // namespace
}  // namespace gatrion
