/*
 * Pins the byte layout and the small rules of the game data protocol, with no socket involved. A
 * frame is a header of 64 bytes and, when its length is positive, that many payload bytes.
 * Requests are built from a command, a key and an optional payload; replies are judged from the
 * result and length words alone. Most tests are tables, so a new case is usually one more row.
 */
#include "mendrel/net/GamePacket.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/Text.h"

using namespace mendrel;

namespace {
// The words of the header sit at odd offsets such as 21, so they are copied out instead of being
// read through an int32_t pointer, which would need alignment.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
}  // namespace

// The struct is copied to and from the wire as it is, so padding would break the protocol: one
// command byte and a key of 20 bytes put length at 21, where natural alignment would move it to
// 24. Five words later parameter 2 ends at 45, and 19 reserved bytes fill the header up to 64.
TEST(GamePacket, HeaderFieldsSitAtTheirWireOffsets) {
  struct Row {
    size_t offset, expected;
  } rows[] = {
      {offsetof(GAME_PACKET_HEADER, command), 0},     {offsetof(GAME_PACKET_HEADER, key), 1},
      {offsetof(GAME_PACKET_HEADER, length), 21},     {offsetof(GAME_PACKET_HEADER, sequence), 25},
      {offsetof(GAME_PACKET_HEADER, checksum), 29},   {offsetof(GAME_PACKET_HEADER, result), 33},
      {offsetof(GAME_PACKET_HEADER, parameter1), 37}, {offsetof(GAME_PACKET_HEADER, parameter2), 41},
      {offsetof(GAME_PACKET_HEADER, reserved), 45},   {offsetof(GAME_LIST_ENTRY, path), 4},
  };
  for (const auto& r : rows) EXPECT_EQ(r.offset, r.expected);
}

// Every request carries only command, key, length and payload (and the
// direct client's sequence and parameter 2): checksum, result, parameter 1
// and the reserved bytes stay zero.
TEST(GamePacket, RequestsCarryOnlyWhatTheCommandNeeds) {
  uint8_t record[84];
  // The bytes run from 1 to 84, so none is zero and no two are alike; a shifted or missing byte
  // shows in the comparison.
  for (int i = 0; i < 84; ++i) record[i] = static_cast<uint8_t>(i + 1);
  GAME_KEY name = MakeNameKey("Knight01");
  GAME_KEY growth = MakeGrowthKey(102, 1765200100u);
  struct Row {
    const char* what;
    uint8_t command;
    const GAME_KEY* key;
    const void* payload;
    int32_t length;
    uint32_t sequence;
    int32_t parameter2;
  } rows[] = {
      {"read without payload", kGameGetCharacter, &name, nullptr, 0, 0, 0},
      {"login, no key bytes beyond the name", kGameLogin, &name, nullptr, 0, 0, 0},
      {"store growth item", kGameSetGrowthItem, &growth, record, 84, 0, 0},
      {"direct clear of a character", kGameClearConnected, &name, nullptr, 0, 7, 1},
      {"direct clear of an account", kGameClearConnected, &name, nullptr, 0, 8, 0},
      {"no key at all", kGameGetCastle, nullptr, nullptr, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> b = BuildGameRequest(r.command, r.key, r.payload, r.length, r.sequence, r.parameter2);
    ASSERT_EQ(b.size(), 64u + static_cast<size_t>(r.length));
    EXPECT_EQ(b[0], r.command);
    // A request without a key must carry 20 zero bytes in its place, so the null row is compared
    // with a zeroed key.
    GAME_KEY zero{};
    EXPECT_EQ(std::memcmp(b.data() + 1, r.key ? r.key->bytes : zero.bytes, 20), 0);
    EXPECT_EQ(IntAt(b, 21), r.length);
    EXPECT_EQ(static_cast<uint32_t>(IntAt(b, 25)), r.sequence);
    EXPECT_EQ(IntAt(b, 29), 0) << "checksum";
    EXPECT_EQ(IntAt(b, 33), 0) << "result";
    EXPECT_EQ(IntAt(b, 37), 0) << "parameter 1";
    EXPECT_EQ(IntAt(b, 41), r.parameter2);
    for (size_t i = 45; i < 64; ++i) EXPECT_EQ(b[i], 0) << "reserved byte " << i;
    if (r.length > 0) {
      EXPECT_EQ(std::memcmp(b.data() + 64, r.payload, static_cast<size_t>(r.length)), 0);
    }
  }
}

TEST(GamePacket, KeyFormsArePaddedWithZeroes) {
  GAME_KEY k = MakeNameKey("Dragons");
  EXPECT_EQ(std::memcmp(k.bytes, "Dragons", 7), 0);
  for (int i = 7; i < 20; ++i) EXPECT_EQ(k.bytes[i], 0);
  EXPECT_EQ(KeyName(k), "Dragons");

  k = MakeNumberKey(1001);
  EXPECT_EQ(KeyNumber(k, 0), 1001);
  for (int i = 4; i < 20; ++i) EXPECT_EQ(k.bytes[i], 0);

  // A growth item's key: the serial count (item byte 47) first, then the
  // serial time (item byte 43).
  uint8_t item[64] = {};
  // The item holds the time before the count, while the key wants the count first. The two words
  // therefore change places: 102 from byte 47 becomes word 0, and the time from byte 43 becomes
  // word 1.
  uint32_t time = 1765200100u, count = 102;
  std::memcpy(item + 43, &time, 4);
  std::memcpy(item + 47, &count, 4);
  k = MakeGrowthKeyFromItem(item);
  EXPECT_EQ(static_cast<uint32_t>(KeyNumber(k, 0)), count);
  EXPECT_EQ(static_cast<uint32_t>(KeyNumber(k, 1)), time);
  for (int i = 8; i < 20; ++i) EXPECT_EQ(k.bytes[i], 0);
  GAME_KEY direct = MakeGrowthKey(count, time);
  EXPECT_EQ(std::memcmp(k.bytes, direct.bytes, 20), 0);
}

TEST(GamePacket, LongNamesStayTerminatedAndWholeCharacters) {
  // A key has 20 bytes and the last stays zero, so at most 19 bytes of a name survive. In the last
  // row 18 + 2 bytes would need all 20; keeping 19 would leave half a character, so 18 are kept.
  struct Row {
    std::string name;
    size_t kept;
  } rows[] = {
      {std::string(19, 'a'), 19},
      {std::string(20, 'b'), 19},
      {std::string(40, 'c'), 19},
      // 18 ASCII bytes then a double-byte character: the character would
      // end at byte 20, so it is dropped whole.
      {std::string(18, 'd') + platform::Utf8ToCp949("\xED\x99\x8D"), 18},
  };
  for (const auto& r : rows) {
    GAME_KEY k = MakeNameKey(r.name);
    EXPECT_EQ(KeyName(k).size(), r.kept) << r.name;
    EXPECT_EQ(k.bytes[19], 0);
    EXPECT_EQ(std::memcmp(k.bytes, r.name.data(), r.kept), 0);
  }
}

// A nonzero result decides at once: 2 is not found, 3 is access denied, and the other values
// tested are failures. With result 0 the length decides: -2 is not found, other negative lengths
// pass, and the rest must equal the expected size unless that is 0. Playing is a separate
// question, true for result 0 with length -1, and such a reply is still judged OK.
TEST(GamePacket, RepliesAreJudgedByResultThenLength) {
  struct Row {
    int32_t result, length;
    uint32_t expected;
    GameReplyVerdict verdict;
    bool playing;
  } rows[] = {
      {0, 10240, 10240, kGameReplyOk, false},
      {0, 0, 0, kGameReplyOk, false},  // any length when nothing is expected
      {0, 3495, 0, kGameReplyOk, false},
      {0, -2, 0, kGameReplyNotFound, false},  // a header alone that means not found
      {0, -2, 84, kGameReplyNotFound, false},
      {0, -1, 0, kGameReplyOk, true},    // a save refused: playing
      {0, -7, 84, kGameReplyOk, false},  // other negative lengths pass
      {0, 0, 84, kGameReplySizeError, false},
      {0, 83, 84, kGameReplySizeError, false},
      {2, 0, 0, kGameReplyNotFound, false},
      {2, 84, 84, kGameReplyNotFound, false},  // the result word comes first
      {3, 0, 0, kGameReplyAccessDenied, false},
      {3, -2, 0, kGameReplyAccessDenied, false},
      {1, 0, 0, kGameReplyFailed, false},
      {-1, 84, 84, kGameReplyFailed, false},
  };
  for (const auto& r : rows) {
    GAME_PACKET_HEADER h{};
    h.result = r.result;
    h.length = r.length;
    EXPECT_EQ(JudgeGameReply(h, r.expected), r.verdict) << r.result << " " << r.length << " " << r.expected;
    EXPECT_EQ(GameReplyIsPlaying(h), r.playing);
  }
}

TEST(GamePacket, FramesAndListsAreMeasuredByTheLength) {
  GAME_PACKET_HEADER h{};
  struct Row {
    int32_t length;
    uint32_t frame, entries;
  } rows[] = {{0, 64, 0}, {-2, 64, 0}, {-1, 64, 0}, {68, 132, 1}, {204, 268, 3}, {100, 164, 1}, {67, 131, 0}};
  // A negative length adds no payload, so the frame stays at 64. An entry takes 68 bytes and only
  // whole ones count: 204 gives 3, 100 gives 1 and 67 gives none.
  for (const auto& r : rows) {
    h.length = r.length;
    EXPECT_EQ(GameFrameSize(h), r.frame) << r.length;
    EXPECT_EQ(GameListCount(r.length), r.entries) << r.length;
  }
  GAME_LIST_ENTRY e{};
  std::memset(e.path, 'x', sizeof e.path);  // no terminator: the path ends with the field
  EXPECT_EQ(GameListPath(e).size(), 64u);
}

TEST(GamePacket, BackupItemPathIsTheFolderOfTheEntrysFolder) {
  struct Row {
    const char* entry;
    const char* expected;
  } rows[] = {
      {"D:\\Backup\\Server01\\2026-12-16\\chr\\Knight01.chr",
       "D:\\Backup\\Server01\\2026-12-16\\itm\\1021765200100.itm"},
      {"D:\\Backup\\S\\d\\chr\\x.chr", "D:\\Backup\\S\\d\\itm\\1021765200100.itm"},
      // Shallow paths: the root keeps its backslash, as the character page
      // builds the path, so the tool sends a doubled one.
      {"D:\\chr\\x.chr", "D:\\\\itm\\1021765200100.itm"},
      {"a\\b\\c", "a\\\\itm\\1021765200100.itm"},
      {"c", "\\\\itm\\1021765200100.itm"},
  };
  for (const auto& r : rows) EXPECT_EQ(BackupItemPath(r.entry, 102, 1765200100u), r.expected);
}

TEST(GamePacket, StateReplyIsReadWithinItsLength) {
  uint8_t p[kStateReplySize] = {};
  std::memcpy(p + 1, "Mage03", 6);
  std::memcpy(p + 17, "10.1.2.3", 8);
  std::string ch, addr;
  ASSERT_TRUE(ReadStateReply(p, sizeof p, &ch, &addr));
  EXPECT_EQ(ch, "Mage03");
  EXPECT_EQ(addr, "10.1.2.3");
  // A reply cut short yields what it holds and never reads behind it.
  ASSERT_TRUE(ReadStateReply(p, 5, &ch, &addr));
  EXPECT_EQ(ch, "Mage");
  EXPECT_EQ(addr, "");
  EXPECT_FALSE(ReadStateReply(p, 0, &ch, &addr));
  EXPECT_FALSE(ReadStateReply(nullptr, 33, &ch, &addr));
}

TEST(GamePacket, DirectSequenceCountsUpFromOne) {
  uint32_t a = NextGameSequence();
  // Only the step of one is exact; the first number depends on how many were taken earlier in the
  // same process.
  uint32_t b = NextGameSequence();
  EXPECT_GE(a, 1u);
  EXPECT_EQ(b, a + 1);
}
