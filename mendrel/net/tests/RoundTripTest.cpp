// Whole exchanges of the data protocol over loopback against the stand-in
// game and backup servers seeded with the demo world.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestDriver.h"
#include "mendrel/net/GamePacket.h"
#include "platform/Text.h"
#include "testpeers/gamedata/GameDataServer.h"

using namespace mendrel;
using mendrel::test::Requester;
using mendrel::test::WaitUntil;
using testpeers::GameDataServer;

namespace {

// Google Test builds a new fixture for each test, so records changed in one test do not show in
// the next. The shared reply buffer holds one answer at a time: the next Ask overwrites it, and a
// test that still needs the old bytes copies them out with Payload first.
class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeding comes before Start, so the first request already finds the demo records.
    testpeers::SeedDemoWorld(game, &backup, "Server01");
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(backup.Start());
  }
  // A negative length marks a reply without payload. Counting it as 0 keeps the end of the range
  // from falling before its start.
  std::vector<uint8_t> Payload() const {
    return std::vector<uint8_t>(reply.GetPayload(),
                                reply.GetPayload() + (reply.GetLength() > 0 ? reply.GetLength() : 0));
  }
  // One request on r, true when a reply came.
  bool Ask(Requester& r, uint8_t command, const GAME_KEY& key, const void* payload = nullptr, int32_t length = 0,
           int32_t parameter2 = 0) {
    // Transfer takes parameter 2 last, behind the reply buffer. In these tests only the clearing
    // of a connected state passes a value for it.
    return r.Transfer(command, key, payload, length, reply, parameter2);
  }
  // No terminator is added: the length in the request's header says where a server name or a path
  // ends.
  std::vector<uint8_t> Text(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

  GameDataServer game{GameDataServer::kGame};
  GameDataServer backup{GameDataServer::kBackup};
  CPacketBuffer reply{65536};
};

// Reading, changing and storing each record kind on one connection that
// logged in once; what the server recorded is exactly what the tool must send.
TEST_F(RoundTrip, EveryRecordKindGoesThereAndBack) {
  struct Row {
    const char* what;
    GameDataServer::Kind kind;
    uint8_t get, set;
    GAME_KEY key;
    std::string storeKey;
    uint32_t size;
  } rows[] = {
      {"account", GameDataServer::kAccount, kGameGetAccount, kGameSetAccount, MakeNameKey("tester01"), "tester01",
       kAccountDataSize},
      {"character", GameDataServer::kCharacter, kGameGetCharacter, kGameSetCharacter, MakeNameKey("Knight01"),
       "Knight01", kCharDataSize},
      {"guild", GameDataServer::kGuild, kGameGetGuild, kGameSetGuild, MakeNameKey("Dragons"), "Dragons",
       kGuildDataSize},
      {"castle", GameDataServer::kCastle, kGameGetCastle, kGameSetCastle, MakeNumberKey(1), "1", kCastleDataSize},
      {"union", GameDataServer::kUnion, kGameGetUnion, kGameSetUnion, MakeNumberKey(1001), "1001", kUnionDataSize},
      {"growth item", GameDataServer::kGrowth, kGameGetGrowthItem, kGameSetGrowthItem, MakeGrowthKey(102, 1765200100u),
       "102.1765200100", kGrowthItemSize},
  };
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port(), "gm01"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(Ask(r, row.get, row.key));
    EXPECT_EQ(reply.GetHeader()->command, row.get);
    EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), row.size), kGameReplyOk);
    std::vector<uint8_t> record = Payload();
    ASSERT_EQ(record, game.Get(row.kind, row.storeKey));

    // XOR with a nonzero value changes a byte whatever it held. One change sits in the last byte
    // and one in the middle, so a record cut short or stored only in part fails the comparisons
    // below.
    record[row.size - 1] ^= 0xFF;
    record[row.size / 2] ^= 0x55;
    ASSERT_TRUE(Ask(r, row.set, row.key, record.data(), static_cast<int32_t>(record.size())));
    // The unary plus makes a temporary copy of the word. EXPECT_EQ takes its arguments by
    // reference, and a reference cannot be bound to a packed field at an odd offset such as 33.
    EXPECT_EQ(+reply.GetHeader()->result, kGameResultOk);
    EXPECT_EQ(reply.GetLength(), 0);
    EXPECT_EQ(game.Get(row.kind, row.storeKey), record);

    // The store was compared directly above; this second read shows that the changed record also
    // comes back over the wire.
    ASSERT_TRUE(Ask(r, row.get, row.key));
    EXPECT_EQ(Payload(), record);
  }
  EXPECT_EQ(r.loginResult, kGameResultOk);

  std::vector<GameDataServer::Request> seen = game.Requests();
  // One login, then read, store and read again for each of the six rows: 1 + 3 * 6 = 19 requests.
  // A repeated login or a resent request would raise the count.
  ASSERT_EQ(seen.size(), 1 + 3 * (sizeof rows / sizeof rows[0]));
  EXPECT_EQ(seen[0].Command(), kGameLogin);
  EXPECT_EQ(seen[0].KeyText(), "gm01");
  EXPECT_EQ(seen[0].Length(), 0);
  for (const auto& q : seen) {
    EXPECT_EQ(q.connection, 1) << "one connection, one login";
    EXPECT_EQ(q.Word(25), 0u) << "the request client's sequence";
    EXPECT_EQ(q.Word(29), 0u) << "checksum";
    EXPECT_EQ(q.Word(33), 0u) << "result";
    EXPECT_EQ(q.Word(37), 0u) << "parameter 1";
    EXPECT_EQ(q.Word(41), 0u) << "parameter 2";
    EXPECT_TRUE(q.ReservedZero());
    EXPECT_EQ(q.payload.size(), static_cast<size_t>(q.Length() > 0 ? q.Length() : 0));
  }
  // Key padding: a name key is NUL-padded, a growth key has twelve zero bytes behind its words.
  for (int i = 1 + 8; i < 21; ++i) EXPECT_EQ(seen[1].header[i], 0) << "tester01 padding at " << i;
  // The last request is the second read of the growth item. Its two words fill header bytes 1 to
  // 8, so bytes 9 to 20 have to be zero.
  for (int i = 1 + 8; i < 21; ++i) EXPECT_EQ(seen.back().header[i], 0) << "growth key padding at " << i;
}

TEST_F(RoundTrip, NotFoundIsAHeaderAloneOrResultTwo) {
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  struct Row {
    uint8_t command;
    GAME_KEY key;
  } rows[] = {{kGameGetAccount, MakeNameKey("nobody")},
              {kGameGetCharacter, MakeNameKey("nobody")},
              {kGameGetGuild, MakeNameKey("nobody")},
              {kGameGetCastle, MakeNumberKey(77)},
              {kGameGetUnion, MakeNumberKey(77)},
              {kGameGetGrowthItem, MakeGrowthKey(1, 2)},
              {kGameCharacterSummary, MakeNameKey("nobody")},
              {kGameAccountState, MakeNameKey("nobody")}};
  // The same eight reads run against both ways a server can say not found: result 0 with length
  // -2, then result 2 with length 0. The verdict must be the same, while the raw words checked
  // below differ.
  for (bool asResult : {false, true}) {
    GameDataServer::Misbehaviour m;
    m.notFoundAsResult = asResult;
    game.SetMisbehaviour(m);
    for (const auto& row : rows) {
      ASSERT_TRUE(Ask(r, row.command, row.key)) << int(row.command);
      EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyNotFound) << int(row.command);
      EXPECT_EQ(+reply.GetHeader()->result, asResult ? kGameResultNotFound : kGameResultOk);
      EXPECT_EQ(reply.GetLength(), asResult ? 0 : kGameLengthNotFound);
      // Bytes left over here would be taken for the header of the next reply, and each frame after
      // that would be read from the wrong place.
      EXPECT_EQ(r.socket.GetReadSize(), 0u) << "a 64-byte frame, no payload behind it";
    }
  }
}

// An account the server knows without data: 110 answers result 0 with
// length 0, which passes a transfer that expects any size and fails one that
// expects a whole record; a save then gives it its record.
TEST_F(RoundTrip, AnAccountWithoutDataAnswersLengthZero) {
  ASSERT_TRUE(game.Put(GameDataServer::kAccount, "fresh01", {}));
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  ASSERT_TRUE(Ask(r, kGameGetAccount, MakeNameKey("FRESH01")));
  EXPECT_EQ(+reply.GetHeader()->result, kGameResultOk);
  EXPECT_EQ(reply.GetLength(), 0);
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyOk);
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), kAccountDataSize), kGameReplySizeError);

  // A full-sized record is needed here, because the earlier answer gave no bytes that could be
  // changed and sent back.
  std::vector<uint8_t> acc(kAccountDataSize, 0);
  std::memcpy(acc.data(), "fresh01", 7);
  ASSERT_TRUE(Ask(r, kGameSetAccount, MakeNameKey("fresh01"), acc.data(), kAccountDataSize));
  EXPECT_EQ(reply.GetLength(), 0);
  ASSERT_TRUE(Ask(r, kGameGetAccount, MakeNameKey("fresh01")));
  EXPECT_EQ(Payload(), acc);
}

TEST_F(RoundTrip, RecordingCanBeTurnedOff) {
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  // Recording stops before the first Ask, and the count of 0 below covers the login as well as the
  // read.
  game.SetRecording(false);
  ASSERT_TRUE(Ask(r, kGameGetCastle, MakeNumberKey(1)));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), kCastleDataSize), kGameReplyOk) << "answered all the same";
  EXPECT_EQ(game.RequestCount(), 0u);
  game.SetRecording(true);
  ASSERT_TRUE(Ask(r, kGameGetCastle, MakeNumberKey(1)));
  // Only the request sent after recording was switched on is counted; the earlier ones are not
  // added afterwards.
  ASSERT_EQ(game.RequestCount(), 1u);
  EXPECT_EQ(game.Requests()[0].Command(), kGameGetCastle);
}

// Saves of a character on the field, or of its account, answer "playing"
// and store nothing; clearing the connected state (122, parameter 2 = 1 for a
// character, 0 for an account) lets the save through.
TEST_F(RoundTrip, PlayingRefusesSavesUntilTheStateIsCleared) {
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  std::vector<uint8_t> ch = game.Get(GameDataServer::kCharacter, "Mage03");
  std::vector<uint8_t> acc = game.Get(GameDataServer::kAccount, "tester02");
  // One flipped bit in each record makes it differ from the stored copy, so the checks below can
  // tell a stored save from a refused one.
  ch[61] ^= 1;
  acc[291] ^= 1;

  ASSERT_TRUE(Ask(r, kGameSetCharacter, MakeNameKey("Mage03"), ch.data(), kCharDataSize));
  EXPECT_TRUE(GameReplyIsPlaying(*reply.GetHeader()));
  ASSERT_TRUE(Ask(r, kGameSetAccount, MakeNameKey("tester02"), acc.data(), kAccountDataSize));
  EXPECT_TRUE(GameReplyIsPlaying(*reply.GetHeader()));
  // A refused save still answers result 0, and only the length of -1 tells it from success. The
  // store is therefore checked too.
  EXPECT_NE(game.Get(GameDataServer::kCharacter, "Mage03"), ch);

  ASSERT_TRUE(Ask(r, kGameClearConnected, MakeNameKey("Mage03"), nullptr, 0, 1));
  EXPECT_EQ(+reply.GetHeader()->result, kGameResultOk);
  // The same clear is sent twice on purpose. The first ends the connected state; the second finds
  // none and is answered as a failure, so a caller cannot treat clearing as repeatable without
  // looking at the result.
  ASSERT_TRUE(Ask(r, kGameClearConnected, MakeNameKey("Mage03"), nullptr, 0, 1));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyFailed) << "nothing left to clear";
  ASSERT_TRUE(Ask(r, kGameSetCharacter, MakeNameKey("Mage03"), ch.data(), kCharDataSize));
  EXPECT_EQ(reply.GetLength(), 0);
  EXPECT_EQ(game.Get(GameDataServer::kCharacter, "Mage03"), ch);

  // The character is put back on the field so that the state can be cleared through its account
  // this time. Parameter 2 is 0 and the key is the account's name, yet the character must stop
  // playing as well.
  game.SetPlaying("Mage03", "127.0.0.1");
  ASSERT_TRUE(Ask(r, kGameClearConnected, MakeNameKey("tester02"), nullptr, 0, 0));
  EXPECT_EQ(+reply.GetHeader()->result, kGameResultOk);
  EXPECT_FALSE(game.IsPlaying("Mage03"));
  ASSERT_TRUE(Ask(r, kGameSetAccount, MakeNameKey("tester02"), acc.data(), kAccountDataSize));
  EXPECT_EQ(reply.GetLength(), 0);

  std::vector<GameDataServer::Request> seen = game.Requests();
  std::vector<uint32_t> clears;
  for (const auto& q : seen)
    if (q.Command() == kGameClearConnected) clears.push_back(q.Word(41));
  // Byte 41 of the header is parameter 2. The two clears by character carry 1 and the one by
  // account carries 0, in the order they were sent.
  EXPECT_EQ(clears, (std::vector<uint32_t>{1, 1, 0}));
}

TEST_F(RoundTrip, SummaryAndConnectedState) {
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  ASSERT_TRUE(Ask(r, kGameCharacterSummary, MakeNameKey("knight01")));
  // The length is asserted, not just expected, because the next lines read both payload bytes.
  ASSERT_EQ(reply.GetLength(), 2);
  EXPECT_EQ(reply.GetPayload()[0], 1) << "class";
  EXPECT_EQ(reply.GetPayload()[1], 42) << "level";
  // The request asked for the name with a small first letter. The reply's key holds the stored
  // spelling, so a caller can take the proper name from there.
  EXPECT_EQ(KeyName(reply.GetHeader()->key), "Knight01") << "the character's own name comes back in the key";

  struct Row {
    uint8_t command;
    const char* name;
    const char* character;  // null: not connected
  } rows[] = {{kGameAccountState, "tester02", "Mage03"},
              {kGameAccountState, "tester01", nullptr},
              {kGameCharacterState, "Mage03", "Mage03"},
              {kGameCharacterState, "Knight01", nullptr}};
  for (const auto& row : rows) {
    ASSERT_TRUE(Ask(r, row.command, MakeNameKey(row.name)));
    EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyOk);
    std::string ch, addr;
    // Not connected is no error: the verdict is OK and the length is 0. There is no payload to
    // parse, and ReadStateReply would return false for it.
    if (!row.character) {
      EXPECT_EQ(reply.GetLength(), 0) << row.name;
      continue;
    }
    // Asked by account or by character, the state reply has one form. The account row shows the
    // use of it: tester02 goes in and Mage03, the character that is playing, comes out.
    ASSERT_TRUE(ReadStateReply(reply.GetPayload(), reply.GetLength(), &ch, &addr));
    EXPECT_EQ(ch, row.character);
    EXPECT_EQ(addr, "127.0.0.1");
  }
}

TEST_F(RoundTrip, CreatingAGuildThatExistsAnswersMinusTwo) {
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  std::vector<uint8_t> g(kGuildDataSize, 0);
  std::memcpy(g.data(), "Dragons", 7);
  ASSERT_TRUE(Ask(r, kGameCreateGuild, MakeNameKey("Dragons"), g.data(), kGuildDataSize));
  EXPECT_EQ(+reply.GetHeader()->result, kGameResultOk);
  // Length -2 has a second meaning here. For a read it says that nothing was found, for this
  // command that the name is already taken, so a caller has to know which command it sent before
  // it words the message.
  EXPECT_EQ(reply.GetLength(), kGameLengthNotFound);
  EXPECT_NE(game.Get(GameDataServer::kGuild, "Dragons"), g) << "the existing guild is kept";

  // Seven bytes are copied to cover the whole of the old name: four letters and three zeroes.
  // Copying only the four letters would leave "Owlsons" at the front of the record.
  std::memcpy(g.data(), "Owls\0\0\0", 7);
  ASSERT_TRUE(Ask(r, kGameCreateGuild, MakeNameKey("Owls"), g.data(), kGuildDataSize));
  EXPECT_EQ(reply.GetLength(), 0);
  EXPECT_EQ(game.Get(GameDataServer::kGuild, "Owls"), g);

  game.DenyCommand(kGameCreateGuild);
  // The refusal comes as an ordinary reply with a verdict of its own, and the check below makes
  // sure that no guild was stored before it.
  ASSERT_TRUE(Ask(r, kGameCreateGuild, MakeNameKey("Hawks"), g.data(), kGuildDataSize));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyAccessDenied);
  EXPECT_TRUE(game.Get(GameDataServer::kGuild, "Hawks").empty());

  // A record of the wrong size is no guild: a failure without text.
  ASSERT_TRUE(Ask(r, kGameSetGuild, MakeNameKey("Owls"), g.data(), 100));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyFailed);
}

TEST_F(RoundTrip, LoginDecidesWhatTheConnectionMayDo) {
  // Once a list of operators is set, the name given at login decides what the connection may do.
  game.SetOperators({"gm01"});
  Requester stranger;
  ASSERT_TRUE(stranger.Connect(game.Port(), "intruder"));
  ASSERT_TRUE(Ask(stranger, kGameGetAccount, MakeNameKey("tester01")));
  // A refused login does not cut the connection. Its result is kept in loginResult, and the read
  // sent after it still gets an answer, which is access denied.
  EXPECT_EQ(stranger.loginResult, kGameResultAccessDenied);
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyAccessDenied);

  Requester silent;  // no login at all
  // Passing null as the login name makes the requester skip the login, so this read is the first
  // thing the server sees.
  ASSERT_TRUE(silent.Connect(game.Port(), nullptr));
  ASSERT_TRUE(Ask(silent, kGameGetAccount, MakeNameKey("tester01")));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyAccessDenied);

  Requester admitted;
  // The list holds the name in small letters and the login uses capitals; the match ignores case.
  ASSERT_TRUE(admitted.Connect(game.Port(), "GM01"));
  ASSERT_TRUE(Ask(admitted, kGameGetAccount, MakeNameKey("tester01")));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), kAccountDataSize), kGameReplyOk);
}

// Lists of archived records name paths whose third component from the end is
// the date; each path, sent back, brings the record, and the item path built
// from a character's entry brings the growth item kept beside it.
TEST_F(RoundTrip, BackupListsAndRecordsByPath) {
  Requester r;
  ASSERT_TRUE(r.Connect(backup.Port()));
  struct Row {
    uint8_t list, get;
    const char* name;
    GameDataServer::Kind kind;
    uint32_t size;
  } rows[] = {{kBackupCharacterList, kBackupGetCharacter, "Knight01", GameDataServer::kCharacter, kCharDataSize},
              {kBackupAccountList, kBackupGetAccount, "tester01", GameDataServer::kAccount, kAccountDataSize},
              {kBackupGuildList, kBackupGetGuild, "Dragons", GameDataServer::kGuild, kGuildDataSize}};
  // For a list request the key is the record's name and the payload is the name of the server
  // whose archive is searched.
  std::vector<uint8_t> server = Text("Server01");
  std::string firstCharacterPath;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(Ask(r, row.list, MakeNameKey(row.name), server.data(), static_cast<int32_t>(server.size())));
    ASSERT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyOk);
    // Two entries of 68 bytes make a reply of 136. The remainder check below matters because
    // GameListCount drops a partial entry without a word.
    ASSERT_EQ(GameListCount(reply.GetLength()), 2u);
    ASSERT_EQ(reply.GetLength() % 68, 0);
    std::vector<std::string> dates;
    for (uint32_t i = 0; i < GameListCount(reply.GetLength()); ++i) {
      GAME_LIST_ENTRY e;
      // Entries are copied out by their offset, 0 and 68 here, which needs no alignment of the
      // payload.
      std::memcpy(&e, reply.GetPayload() + 68 * i, sizeof e);
      std::string path = GameListPath(e);
      std::string rest = path;
      // Two cuts at the last backslash remove the file and its folder: D:\Backup\S\d\chr\x.chr
      // becomes D:\Backup\S\d\chr and then D:\Backup\S\d. The text behind the last backslash, d in
      // this case, is the date.
      for (int cut = 0; cut < 2; ++cut) rest = rest.substr(0, rest.rfind('\\'));
      dates.push_back(rest.substr(rest.rfind('\\') + 1));
      // The path is saved for the item request after the loop, because the reply that holds it is
      // overwritten by the next Ask.
      if (row.kind == GameDataServer::kCharacter && i == 0) firstCharacterPath = path;
    }
    EXPECT_EQ(dates, (std::vector<std::string>{"2026-12-15", "2026-12-16"}));

    // The first entry is copied and its path turned into a payload before Ask runs, since Ask puts
    // the record into the same reply buffer the list is in.
    GAME_LIST_ENTRY e;
    std::memcpy(&e, reply.GetPayload(), sizeof e);
    std::vector<uint8_t> path = Text(GameListPath(e));
    ASSERT_TRUE(Ask(r, row.get, MakeNameKey(row.name), path.data(), static_cast<int32_t>(path.size())));
    EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), row.size), kGameReplyOk);
  }

  // The item is fetched with the command for characters. The path in the payload picks the record,
  // so the reply has the size of a growth item and is judged by that size.
  std::vector<uint8_t> itemPath = Text(BackupItemPath(firstCharacterPath, 102, 1765200100u));
  ASSERT_TRUE(
      Ask(r, kBackupGetCharacter, MakeNameKey("Knight01"), itemPath.data(), static_cast<int32_t>(itemPath.size())));
  ASSERT_EQ(JudgeGameReply(*reply.GetHeader(), kGrowthItemSize), kGameReplyOk);
  // The stored item starts with the two words of its key, count first and then time, which shows
  // that the right file was answered and not just one of the right size.
  uint32_t words[2];
  std::memcpy(words, reply.GetPayload(), 8);
  EXPECT_EQ(words[0], 102u);
  EXPECT_EQ(words[1], 1765200100u);

  // Nothing archived for that name or server: an empty list.
  std::vector<uint8_t> other = Text("Server99");
  // An empty list is a success with length 0, unlike a single record that is missing, which is
  // answered as not found further down.
  ASSERT_TRUE(Ask(r, kBackupCharacterList, MakeNameKey("Knight01"), other.data(), static_cast<int32_t>(other.size())));
  EXPECT_EQ(+reply.GetHeader()->result, kGameResultOk);
  EXPECT_EQ(reply.GetLength(), 0);
  EXPECT_EQ(GameListCount(reply.GetLength()), 0u);

  // The path has the proper form and names an archived day, but no such character file is there.
  std::vector<uint8_t> missing = Text("D:\\Backup\\Server01\\2026-12-15\\chr\\nobody.chr");
  ASSERT_TRUE(Ask(r, kBackupGetCharacter, MakeNameKey("nobody"), missing.data(), static_cast<int32_t>(missing.size())));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), kCharDataSize), kGameReplyNotFound);

  // The backup server keeps no live records.
  ASSERT_TRUE(Ask(r, kGameGetAccount, MakeNameKey("tester01")));
  EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), 0), kGameReplyFailed);
}

// Readers that drop keep-alive frames find the reply behind them, whether
// the frames come apart or in one send call with the reply.
TEST_F(RoundTrip, KeepAliveFramesAroundTheReplyAreDropped) {
  // The second round sends the frames in one call, so several can arrive in a single Receive. The
  // reader has to cut them by their length and may not rely on one frame per pass.
  for (bool merged : {false, true}) {
    SCOPED_TRACE(merged ? "merged" : "apart");
    GameDataServer::Misbehaviour m;
    m.keepAliveBeforeReply = m.keepAliveAfterReply = true;
    m.mergeFrames = merged;
    game.SetMisbehaviour(m);
    Requester r;
    ASSERT_TRUE(r.Connect(game.Port()));
    // The next request is sent while the keep-alive behind this reply may still be unread. It has
    // to be skipped in front of the second answer.
    ASSERT_TRUE(Ask(r, kGameGetGrowthItem, MakeGrowthKey(102, 1765200100u)));
    EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), kGrowthItemSize), kGameReplyOk);
    ASSERT_TRUE(Ask(r, kGameGetGrowthItem, MakeGrowthKey(301, 1765400000u)));
    EXPECT_EQ(JudgeGameReply(*reply.GetHeader(), kGrowthItemSize), kGameReplyOk);
    // Keep-alive, login answer, keep-alive; keep-alive ahead of the first
    // reply; behind it and ahead of the second.
    EXPECT_EQ(r.dropped, 6);
  }
}

// Where the first whole frame ends the wait, a keep-alive between request
// and reply is what the reader gets.
TEST_F(RoundTrip, AKeepAliveBeforeTheReplyIsTheFirstWholeFrame) {
  GameDataServer::Misbehaviour m;
  m.keepAliveBeforeReply = true;
  game.SetMisbehaviour(m);
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  // Queue only sends the request and leaves the frames in the ring; Transfer would have dropped
  // the keep-alives this test wants to see.
  ASSERT_TRUE(r.Queue(kGameCharacterSummary, MakeNameKey("Knight01")));
  // Each answer, the login's too, comes behind a keep-alive.
  ASSERT_TRUE(WaitUntil([&] { return r.socket.Poll() && r.socket.GetReadSize() >= 64 * 4 + 2; }));
  GAME_PACKET_HEADER h[4];
  // The read takes exactly the four headers, 256 bytes. That works as one array only because the
  // login answer in the middle has no payload.
  ASSERT_NE(r.socket.Read(h, sizeof h, 1), 0);
  EXPECT_EQ(h[0].command, kGameKeepAlive);
  EXPECT_EQ(h[1].command, kGameLogin);
  EXPECT_EQ(h[2].command, kGameKeepAlive);
  EXPECT_EQ(+h[2].length, 0);
  EXPECT_EQ(h[3].command, kGameCharacterSummary);
}

TEST_F(RoundTrip, OneByteWritesAndDelaysStillMakeWholeReplies) {
  GameDataServer::Misbehaviour m;
  // Each byte may arrive in a pass of its own, so even the header can be incomplete for a while.
  // Transfer has to wait for 64 bytes before it trusts the length, and then for the rest.
  m.oneByteWrites = true;
  m.replyDelayMs = 30;
  game.SetMisbehaviour(m);
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  ASSERT_TRUE(Ask(r, kGameGetGrowthItem, MakeGrowthKey(102, 1765200100u)));
  EXPECT_EQ(Payload(), game.GetGrowthItem(102, 1765200100u));
}

// A close inside a reply: the pass that sees it ends with 0, the half frame
// stays readable but never makes a packet, and the next pass closes.
TEST_F(RoundTrip, ACloseInTheMiddleOfAReplyEndsTheConnection) {
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port()));
  // One whole exchange runs before the server is told to misbehave. The login has been answered by
  // then, so the reply that gets cut is the castle's.
  ASSERT_TRUE(Ask(r, kGameGetCastle, MakeNumberKey(1)));
  GameDataServer::Misbehaviour m;
  m.closeMidReply = true;
  game.SetMisbehaviour(m);
  ASSERT_TRUE(r.Queue(kGameGetCastle, MakeNumberKey(1)));
  ASSERT_TRUE(WaitUntil([&] { return r.socket.Poll() == 0; }));
  EXPECT_EQ(r.socket.GetState(), CClientSocket::STATE_FAILED);
  uint32_t size = 0;
  EXPECT_GT(r.socket.GetReadSize(), 0u);
  EXPECT_FALSE(r.HasPacket(&size));
  // HasPacket fills in the size even when it returns false, as soon as the header is there. A
  // caller can thus tell how large the reply would have been.
  EXPECT_EQ(size, 64u + kCastleDataSize);
  r.socket.Poll();
  EXPECT_EQ(r.socket.GetState(), CClientSocket::STATE_CLOSED);
}

TEST_F(RoundTrip, OversizedLengthsAreAnnouncedAsAsked) {
  GameDataServer::Misbehaviour m;
  m.replyLength = 65537;
  game.SetMisbehaviour(m);
  Requester r;
  ASSERT_TRUE(r.Connect(game.Port(), nullptr));  // the login answer would be oversized too
  ASSERT_TRUE(r.Queue(kGameGetCastle, MakeNumberKey(1)));
  GAME_PACKET_HEADER h;
  // The wait is for the header alone, which already carries the length. Waiting for a whole frame
  // of this size would be pointless, as a reader refuses it by its length.
  ASSERT_TRUE(WaitUntil([&] { return r.socket.Poll() && r.socket.GetReadSize() >= sizeof h; }));
  // With remove 0 the header stays in the ring, so looking at the length does not disturb the
  // frame.
  ASSERT_NE(r.socket.Read(&h, sizeof h, 0), 0);
  EXPECT_EQ(h.command, kGameGetCastle);
  EXPECT_GE(+h.length, kGameMaxReplyPayload + 1);
}

// A server that never answers still sends its keep-alive frames, and
// records the request.
TEST_F(RoundTrip, NoReplyLeavesOnlyKeepAlives) {
  GameDataServer quiet;
  // The account exists, so the silence comes from the noReply setting and not from a missing
  // record.
  quiet.Put(GameDataServer::kAccount, "a", std::vector<uint8_t>(kAccountDataSize, 1));
  GameDataServer::Misbehaviour m;
  m.noReply = true;
  quiet.SetMisbehaviour(m);
  ASSERT_TRUE(quiet.Start(0, "127.0.0.1", 20));
  Requester r;
  ASSERT_TRUE(r.Connect(quiet.Port()));
  ASSERT_TRUE(r.Queue(kGameGetAccount, MakeNameKey("a")));
  // Three frames of 64 bytes make 192. All of them must be keep-alives, which also shows that the
  // login went without an answer.
  ASSERT_TRUE(WaitUntil([&] { return r.socket.Poll() && r.socket.GetReadSize() >= 3 * 64; }));
  GAME_PACKET_HEADER h[3];
  ASSERT_NE(r.socket.Read(h, sizeof h, 1), 0);
  for (const auto& f : h) EXPECT_EQ(f.command, kGameKeepAlive);
  // This wait no longer polls the client, so both requests must have left it during the passes
  // above. The login is entry 0 and the read is entry 1.
  ASSERT_TRUE(WaitUntil([&] { return quiet.RequestCount() == 2; }));
  EXPECT_EQ(quiet.Requests()[1].Command(), kGameGetAccount);
}

}  // namespace
