// The certification client against the real certification service (block
// set, look-up, not found, the server list on the same connection) and
// against a peer that sends what the service never would.
#include <gtest/gtest.h>

#include <cstring>

#include "RawPeer.h"
#include "ServersForTests.h"
#include "mendrel/client/GameCertifyClient.h"
#include "testsupport/Require.h"

using namespace mendrel;
using mendrel::testing::CCertifyService;
using mendrel::testing::CRawPeer;

namespace {

// The entry starts zeroed, and strncpy leaves no terminator when a name fills the whole field. The
// start time of 1000 is a marker that the first test expects back from the look-up.
BLOCK_ENTRY Block(uint8_t type, const char* account, int32_t code) {
  BLOCK_ENTRY e{};
  e.type = type;
  std::strncpy(e.account, account, sizeof e.account);
  e.blockCode = code;
  e.startTime = 1000;
  return e;
}

// An empty result stands for a failed request, so callers must assert the size before they index
// into the reply.
std::vector<uint8_t> Ask(CGameCertifyClient& c, const void* data, uint32_t size) {
  std::vector<uint8_t> reply;
  if (c.Request(size, data) != 1) return {};
  c.PopReply(&reply);
  return reply;
}

}  // namespace

TEST(GameCertifyClient, BlocksAreSetFoundAndListedAtTheService) {
  TESTSUPPORT_NEED(CCertifyService::Available(), "the SQLite ODBC driver");
  CCertifyService service;
  uint16_t port = service.Start();
  ASSERT_NE(port, 0) << service.Log();
  CGameCertifyClient c;
  c.Init();

  ASSERT_EQ(c.Connect("127.0.0.1", port), 1);
  BLOCK_ENTRY set = Block(CERTIFY_BLOCK_SET, "Alice", 7);
  std::vector<uint8_t> r = Ask(c, &set, sizeof set);
  ASSERT_EQ(r.size(), 33u);
  EXPECT_EQ(r[0], CERTIFY_BLOCK_DONE);
  c.Close();

  // Two requests over one connection: each reply is taken in turn.
  ASSERT_EQ(c.Connect("127.0.0.1", port), 1);
  // Set as Alice and looked up as alice: the service must match names without regard to case.
  BLOCK_ENTRY find = Block(CERTIFY_BLOCK_FIND, "alice", 0);
  r = Ask(c, &find, sizeof find);
  ASSERT_EQ(r.size(), 33u);
  EXPECT_EQ(r[0], CERTIFY_BLOCK_FOUND);
  BLOCK_ENTRY found;
  std::memcpy(&found, r.data(), sizeof found);
  EXPECT_EQ(found.blockCode, 7);
  EXPECT_EQ(found.startTime, 1000);
  uint8_t list[kCertifyServerListRequestSize] = {CERTIFY_SERVER_LIST};
  r = Ask(c, list, sizeof list);
  // A list is one code byte, a four-byte count and four bytes per address, so one address makes 9
  // bytes. Asserting that first keeps the copy of the count inside the reply.
  ASSERT_GE(r.size(), 9u);
  EXPECT_EQ(r[0], CERTIFY_SERVER_LIST);
  int32_t n;
  std::memcpy(&n, &r[1], 4);
  EXPECT_EQ(r.size(), 5u + 4u * static_cast<uint32_t>(n));
  EXPECT_GE(n, 1) << "our own connection is listed";
  BLOCK_ENTRY nobody = Block(CERTIFY_BLOCK_FIND, "Nobody", 0);
  r = Ask(c, &nobody, sizeof nobody);
  ASSERT_EQ(r.size(), 33u);
  EXPECT_EQ(r[0], CERTIFY_BLOCK_NOT_FOUND);
  c.Close();
  EXPECT_EQ(c.Request(sizeof find, &find), 0) << "no socket, no request";
}

TEST(GameCertifyClient, ListCountsAreCheckedBeforeTheyAreTrusted) {
  // The count follows the code byte, low byte first: 3 makes 5 + 3 * 4 = 17 bytes, four 0xFF bytes
  // are -1, and 0x4E20 is 20,000 addresses, or 80,005 bytes.
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;
    size_t replySize;  // 0: none is taken
  } cases[] = {
      {"three addresses", {101, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 17},
      {"a negative count", {101, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, 0},
      {"more than the buffer holds", {101, 0x20, 0x4E, 0, 0, 1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) {
    CRawPeer peer;
    uint16_t port = peer.Start(c.answer, kCertifyServerListRequestSize);
    CGameCertifyClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
    uint8_t list[kCertifyServerListRequestSize] = {CERTIFY_SERVER_LIST};
    // A refused answer still gives 1, since the worker ended in time; only PopReply tells whether
    // there is a reply to take.
    EXPECT_EQ(client.Request(sizeof list, list, 10000), 1) << c.what << ": the worker ended, no time-out";
    std::vector<uint8_t> reply;
    bool got = client.PopReply(&reply);
    EXPECT_EQ(got, c.replySize != 0) << c.what;
    if (got) {
      EXPECT_EQ(reply.size(), c.replySize);
    }
  }
}

TEST(GameCertifyClient, ATimedOutRequestClosesTheClient) {
  CRawPeer peer;
  // The peer has nothing to send, and 2^30 bytes is far more than one request, so the 200 ms limit
  // is what ends the wait.
  uint16_t port = peer.Start({}, 1u << 30);
  CGameCertifyClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
  BLOCK_ENTRY find = Block(CERTIFY_BLOCK_FIND, "x", 0);
  EXPECT_EQ(client.Request(sizeof find, &find, 200), 0);
  EXPECT_FALSE(client.IsOpen());
}

// Bytes that start no reply of this client are waited past, as the service
// may still send one; once they fill the buffer nothing more can be read, and
// the request ends at once as a connection that is over, never at its
// time-out.
TEST(GameCertifyClient, ABufferFullOfAnUnknownReplyEndsTheRequest) {
  {
    CRawPeer peer;
    uint16_t port = peer.Start(std::vector<uint8_t>(100, 0x77), kCertifyBlockSize);
    CGameCertifyClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
    BLOCK_ENTRY find = Block(CERTIFY_BLOCK_FIND, "x", 0);
    EXPECT_EQ(client.Request(sizeof find, &find, 300), 0) << "a few such bytes: the wait goes on to its time-out";
    EXPECT_FALSE(client.IsOpen());
  }
  CRawPeer peer;
  uint16_t port = peer.Start(std::vector<uint8_t>(CFixedClient::kMaxReplyPayload + 4096, 0x77), kCertifyBlockSize);
  CGameCertifyClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
  BLOCK_ENTRY find = Block(CERTIFY_BLOCK_FIND, "x", 0);
  EXPECT_EQ(client.Request(sizeof find, &find, CGameCertifyClient::kRequestTimeoutMs), 1)
      << "the worker ended before the time-out";
  EXPECT_EQ(client.QueuedReplies(), 0u);
  client.Close();
}
