// The direct client against the stand-in game server: the login on every
// connect, the request's header bytes, keep-alive frames that never pass for
// the reply, and the replies it gives a connection up for.
#include <gtest/gtest.h>

#include <cstring>

#include "mendrel/client/GameServerClient.h"
#include "testpeers/gamedata/GameDataServer.h"

using namespace mendrel;
using testpeers::GameDataServer;

namespace {

// The stored character's data bytes are all 7, so that its payload can be recognised in a reply.
// Members are destroyed in reverse order, so the client goes before the server it talks to.
class GameServerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.Put(GameDataServer::kCharacter, "Knight01", std::vector<uint8_t>(kCharDataSize, 7)));
  }
  int Connect() { return client.Connect("127.0.0.1", game.Port(), "opname", wait); }
  GameDataServer game;
  CGameServerClient client;
  CBlockingWait wait{10000};
};

}  // namespace

TEST_F(GameServerClientTest, ConnectLogsInAndRequestsCarryTheirSequence) {
  ASSERT_EQ(Connect(), 1);
  GAME_KEY key = MakeNameKey("Knight01");
  ASSERT_EQ(client.Request(kGameClearConnected, &key, nullptr, 0, 1, wait), 1);
  GAME_PACKET_HEADER h{};
  ASSERT_TRUE(client.GetReply(&h, nullptr));
  auto requests = game.Requests();
  // Connect accounts for the first of the two, the login, which the client sends without being
  // asked.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Command(), kGameLogin);
  EXPECT_EQ(requests[0].KeyText(), "opname");
  EXPECT_EQ(requests[1].Command(), kGameClearConnected);
  EXPECT_EQ(requests[1].Length(), 0);
  EXPECT_TRUE(requests[1].payload.empty()) << "a request without payload is 64 bytes";
  EXPECT_EQ(requests[1].Word(41), 1u) << "parameter 2: a character";
  EXPECT_EQ(requests[1].Word(29), 0u) << "no checksum";
  // Only the step from the login's number is checked, so the test does not depend on where the
  // counter stood before.
  EXPECT_EQ(requests[1].Word(25), requests[0].Word(25) + 1) << "one counter, incremented before use";
  EXPECT_TRUE(requests[1].ReservedZero());
}

TEST_F(GameServerClientTest, KeepAliveFramesNeverPassForTheReply) {
  ASSERT_EQ(Connect(), 1);
  for (bool merge : {false, true}) {
    GameDataServer::Misbehaviour m;
    m.keepAliveBeforeReply = true;
    m.keepAliveAfterReply = true;
    m.mergeFrames = merge;
    game.SetMisbehaviour(m);
    // The second round matters: the keep-alive frame sent behind the first reply then lies in
    // front of the next one and must be passed over.
    for (int round = 0; round < 2; ++round) {
      GAME_KEY key = MakeNameKey("Knight01");
      ASSERT_EQ(client.Request(kGameGetCharacter, &key, nullptr, 0, 0, wait), 1) << merge;
      GAME_PACKET_HEADER h{};
      std::vector<uint8_t> payload;
      ASSERT_TRUE(client.GetReply(&h, &payload)) << merge;
      EXPECT_EQ(h.command, kGameGetCharacter);
      ASSERT_EQ(payload.size(), kCharDataSize);
      EXPECT_EQ(payload[100], 7);
      // One reply per request: a second call must not hand out the trailing keep-alive frame or
      // the same reply again.
      EXPECT_FALSE(client.GetReply(&h, &payload));
    }
  }
}

TEST_F(GameServerClientTest, ANotFoundReplyIsItsHeaderAlone) {
  ASSERT_EQ(Connect(), 1);
  GAME_KEY key = MakeNameKey("Nobody");
  ASSERT_EQ(client.Request(kGameGetCharacter, &key, nullptr, 0, 0, wait), 1);
  GAME_PACKET_HEADER h{};
  // Filled beforehand, so that finding it empty shows that GetReply cleared it.
  std::vector<uint8_t> payload(5, 1);
  ASSERT_TRUE(client.GetReply(&h, &payload));
  EXPECT_EQ(h.length, kGameLengthNotFound);
  EXPECT_TRUE(payload.empty());
  // The connection goes on: the next request is answered in turn.
  key = MakeNameKey("Knight01");
  ASSERT_EQ(client.Request(kGameGetCharacter, &key, nullptr, 0, 0, wait), 1);
  ASSERT_TRUE(client.GetReply(&h, &payload));
  EXPECT_EQ(payload.size(), kCharDataSize);
}

TEST_F(GameServerClientTest, ARefusedLoginClosesTheClient) {
  // The name opname is not on this list, so the server turns the login down, and Connect has to
  // report that as its own failure.
  game.SetOperators({"someone-else"});
  EXPECT_EQ(Connect(), 0);
  EXPECT_FALSE(client.IsOpen());
}

TEST_F(GameServerClientTest, RepliesTheClientGivesTheConnectionUpFor) {
  struct Case {
    const char* what;
    GameDataServer::Misbehaviour m;
  } cases[3];
  cases[0].what = "a length of 65,537";
  cases[0].m.replyLength = 65537;
  cases[1].what = "a length far beyond";
  cases[1].m.replyLength = 200000;
  cases[2].what = "a close in the middle of the reply";
  cases[2].m.closeMidReply = true;
  for (const Case& c : cases) {
    // The misbehaviour is switched on only after Connect, so that the login goes through
    // undisturbed and the request alone meets it. Each round connects anew because a failed
    // request leaves the client closed.
    game.SetMisbehaviour({});
    ASSERT_EQ(Connect(), 1) << c.what;
    game.SetMisbehaviour(c.m);
    GAME_KEY key = MakeNameKey("Knight01");
    int r = client.Request(kGameGetCharacter, &key, nullptr, 0, 0, wait);
    EXPECT_EQ(r, 0) << c.what;
    EXPECT_FALSE(client.IsOpen()) << c.what;
  }
  // A full-size legal reply completes.
  GameDataServer::Misbehaviour m;
  // 65,536 is one less than the first case above, so the two together pin both sides of the limit.
  m.replyLength = 65536;
  game.SetMisbehaviour({});
  ASSERT_EQ(Connect(), 1);
  game.SetMisbehaviour(m);
  GAME_KEY key = MakeNameKey("Knight01");
  ASSERT_EQ(client.Request(kGameGetCharacter, &key, nullptr, 0, 0, wait), 1);
  std::vector<uint8_t> payload;
  ASSERT_TRUE(client.GetReply(nullptr, &payload));
  EXPECT_EQ(payload.size(), 65536u);
}
