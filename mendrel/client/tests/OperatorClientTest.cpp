// The operators' client on the wire and against the real operators' server:
// the login's layout (checksum, sequence, version word), replies cut from
// one stream, a cancelled wait, a login that times out, a refused connect,
// and the Director's requests with their rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "RawPeer.h"
#include "ServersForTests.h"
#include "mendrel/client/OperatorClient.h"

using namespace mendrel;
using mendrel::testing::CRawPeer;

namespace {

// Copies instead of casting, since the header's words lie at odd offsets such as 17, 21 and 25.
// The value comes out in the machine's byte order.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Lays out header and body as one block, with the length set to the body's size. The structure
// starts zeroed, so a short account is padded with zeros.
std::vector<uint8_t> Reply(uint8_t code, const char* account, int32_t result, int32_t parameter,
                           const std::string& body = "") {
  std::vector<uint8_t> r(kOperatorHeaderSize + body.size(), 0);
  PACKET_HEADER h{};
  h.code = code;
  std::memcpy(h.account, account, std::min(std::strlen(account), sizeof h.account));  // a full field has no NUL
  h.length = static_cast<int32_t>(body.size());
  h.result = result;
  h.parameter = parameter;
  std::memcpy(r.data(), &h, sizeof h);
  std::memcpy(r.data() + kOperatorHeaderSize, body.data(), body.size());
  return r;
}

// A wait that lets the worker send, then cancels as the operator would.
class CancelAfterSend : public IRequestWait {
 public:
  explicit CancelAfterSend(CRawPeer& peer, size_t bytes) : m_peer(peer), m_bytes(bytes) {}
  // Returns 0 whatever happened, so the request counts as cancelled. Only Stop is timed, after the
  // bytes have arrived: it joins the worker and so shows how soon the worker reacts.
  int Wait(CRequestJob& job) override {
    job.Start();
    mendrel::testing::WaitUntil([&] { return m_peer.Received().size() >= m_bytes; });
    auto t0 = std::chrono::steady_clock::now();
    job.Stop();
    stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    return 0;
  }
  // Stays -1 unless Wait ran to its end, which the cancel test checks.
  long stopMs = -1;

 private:
  CRawPeer& m_peer;
  size_t m_bytes;
};

}  // namespace

TEST(OperatorClient, LoginCarriesChecksumSequenceAndVersion) {
  // The total is the 37-byte header plus the password: 5 characters make 42, none make 37.
  struct Case {
    const char* password;
    size_t total;
  } cases[] = {{"12345", 42}, {"", 37}};
  uint32_t lastSequence = 0;
  for (const Case& c : cases) {
    CRawPeer peer;
    uint16_t port = peer.Start(Reply(130, "abc", 0, 4), c.total);
    COperatorClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
    ASSERT_EQ(client.Login(130, "abc", c.password, static_cast<int32_t>(std::strlen(c.password))), 1);
    std::vector<uint8_t> wire = peer.Received();
    ASSERT_EQ(wire.size(), c.total) << c.password;
    EXPECT_EQ(wire[0], 130);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&wire[1])), "abc");
    EXPECT_EQ(Word(wire, 17), std::strlen(c.password));
    EXPECT_EQ(std::string(wire.begin() + 37, wire.end()), c.password);
    EXPECT_EQ(Word(wire, 33), 40212u);
    EXPECT_EQ(Word(wire, 29), 0u);
    // The checksum covers the packet as it was before the check and the
    // version went in: n = total / 4 - 1 words.
    std::vector<uint8_t> before = wire;
    std::memset(&before[25], 0, 4);
    std::memset(&before[33], 0, 4);
    uint32_t sum = 0;
    // For 42 bytes this is 42 / 4 - 1 = 9 words, bytes 0 to 35, which reach into the version at
    // 33, so leaving it in would change the sum. For 37 bytes it is 8 words, ending at byte 31.
    for (size_t i = 0; i < c.total / 4 - 1; ++i) sum += Word(before, 4 * i);
    EXPECT_EQ(Word(wire, 25), ~sum);
    EXPECT_EQ(COperatorClient::Checksum(before.data(), static_cast<uint32_t>(c.total)), ~sum);
    // One process-wide counter, incremented before use.
    uint32_t sequence = Word(wire, 21);
    // Zero means that there is no earlier packet to compare with, so the first round only records
    // its number.
    if (lastSequence) {
      EXPECT_EQ(sequence, lastSequence + 1);
    }
    lastSequence = sequence;
    PACKET_HEADER h{};
    ASSERT_TRUE(client.PopReply(&h, nullptr));
    EXPECT_EQ(h.parameter, 4);
  }
  // No words: every bit set.
  uint8_t three[3] = {1, 2, 3};
  EXPECT_EQ(COperatorClient::Checksum(three, 3), 0xFFFFFFFFu);
}

TEST(OperatorClient, RepliesArrivingTogetherAreTakenOneAfterTheOther) {
  // The stream holds 37 + 188 = 225 bytes for the first reply and 37 + 16 = 53 for the second.
  // Cutting the first one too short or too long would put the second one's header in the wrong
  // place.
  std::vector<uint8_t> two = Reply(133, "", 0, 0, std::string(188, 'a'));
  std::vector<uint8_t> second = Reply(136, "", 0, 0, std::string(16, 'b'));
  two.insert(two.end(), second.begin(), second.end());
  CRawPeer peer;
  uint16_t port = peer.Start(two, 37);
  COperatorClient client;
  CBlockingWait wait(10000);
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
  ASSERT_EQ(client.Request(133, "", nullptr, 0, 0, wait), 1);
  PACKET_HEADER h{};
  std::vector<uint8_t> body;
  ASSERT_TRUE(client.PopReply(&h, &body));
  EXPECT_EQ(h.code, 133);
  EXPECT_EQ(body.size(), 188u);
  EXPECT_FALSE(client.PopReply(&h, &body)) << "one reply per request";
  // The bytes behind the first reply were kept for the next request.
  ASSERT_EQ(client.Request(136, "", nullptr, 0, 0, wait), 1);
  ASSERT_TRUE(client.PopReply(&h, &body));
  EXPECT_EQ(h.code, 136);
  EXPECT_EQ(std::string(body.begin(), body.end()), std::string(16, 'b'));
}

TEST(OperatorClient, CancelStopsTheWorkerAndClosesTheSession) {
  CRawPeer peer;
  uint16_t port = peer.Start({}, 1u << 30);
  COperatorClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
  // Set by hand, as no login takes place here; seeing it back at 0 shows that the cancel reset the
  // session.
  client.SetLevel(4);
  CancelAfterSend cancel(peer, 37);
  EXPECT_EQ(client.Request(133, "", nullptr, 0, 0, cancel), 0);
  EXPECT_FALSE(client.IsOpen());
  EXPECT_EQ(client.GetLevel(), 0);
  EXPECT_GE(cancel.stopMs, 0);
  EXPECT_LT(cancel.stopMs, 1000) << "the worker notices within a step";
  // Closed: the next request does nothing.
  CBlockingWait wait(1000);
  EXPECT_EQ(client.Request(133, "", nullptr, 0, 0, wait), 0);
}

TEST(OperatorClient, ALoginWithoutAnswerTimesOutAndCloses) {
  CRawPeer peer;
  uint16_t port = peer.Start({}, 1u << 30);
  COperatorClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
  EXPECT_EQ(client.Login(130, "abc", "pw", 2, 200), 0);
  EXPECT_FALSE(client.IsOpen());
  EXPECT_EQ(client.Login(130, "abc", "pw", 2, 200), 0) << "not connected";
}

TEST(OperatorClient, ARefusedConnectEndsTheWaitAtOnce) {
  // A port nobody listens on: the connect fails, and the worker says so
  // instead of sending into a dead socket until the wait gives up.
  platform::SocketHandle probe = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 1);
  uint16_t port = platform::LocalPort(probe);
  // Closing the listener gives up the port the system chose, so a connect to that number finds
  // nobody.
  platform::CloseSocket(probe);
  COperatorClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1) << "the connect is under way";
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Login(130, "abc", "pw", 2, 5000), 0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // 4,000 lies below the 5,000 given to Login, so a wait that ran to its limit would fail here.
  EXPECT_LT(ms, 4000) << "the worker ended long before the time-out";
  EXPECT_FALSE(client.IsOpen());
}

// The account field spans bytes 1 to 16 of the header: 16 letters would fill it without room for a
// NUL, while 15 still fit.
TEST(OperatorClient, NamesLongerThanTheFieldAreRefusedUnsent) {
  CRawPeer peer;
  uint16_t port = peer.Start({}, 1u << 30);
  COperatorClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
  EXPECT_EQ(client.Login(130, "sixteen-letters!", "pw", 2, 500), 0);
  CBlockingWait wait(500);
  // Connected afresh, so that the 0 below comes from the name and not from a closed client.
  ASSERT_EQ(client.Connect("127.0.0.1", port), 1);
  EXPECT_EQ(client.Request(134, "sixteen-letters!", nullptr, 0, 0, wait), 0);
  EXPECT_TRUE(peer.Received().empty());
  EXPECT_TRUE(COperatorClient::BuildRequest(130, "fifteen-letters", nullptr, 0, 0).size() == 37);
}

// Declaration order counts: the working directory is made before the server that keeps its table
// there, and goes after it. The two operators, level 4 and level 1, stand on either side of the
// rights check.
class OperatorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server.Start(), 0);
    ASSERT_TRUE(server.AddOperator("boss", "bosspass", 4));
    ASSERT_TRUE(server.AddOperator("peek", "peekpass", 1));
  }
  // 1 and the reply's result and parameter, or 0 when none came.
  int Login(COperatorClient& c, const char* account, const char* password, PACKET_HEADER* reply) {
    // Each login makes a new connection, so one client can serve for several attempts.
    if (!c.Connect("127.0.0.1", server.Port())) return 0;
    if (!c.Login(130, account, password, static_cast<int32_t>(std::strlen(password)))) return 0;
    return c.PopReply(reply, nullptr) ? 1 : 0;
  }
  mendrel::testing::CTestWorkDir dir;
  mendrel::testing::COperatorsServer server;
  CBlockingWait wait{10000};
};

TEST_F(OperatorServerTest, LoginAndTheDirectorsRequests) {
  COperatorClient c;
  PACKET_HEADER h{};
  // The exchange itself works, hence the 1; the refusal is in the reply's result.
  ASSERT_EQ(Login(c, "boss", "wrong", &h), 1);
  EXPECT_EQ(h.result, OPERATOR_FAILED);
  ASSERT_EQ(Login(c, "BOSS", "bosspass", &h), 1);
  EXPECT_EQ(h.code, 130);
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(h.parameter, 4);

  ASSERT_EQ(c.Request(MSG_LIST_OPERATORS, "", nullptr, 0, 0, wait), 1);
  std::vector<uint8_t> body;
  ASSERT_TRUE(c.PopReply(&h, &body));
  // Two records, boss and peek from the set-up, so the list has to be fetched before newbie is
  // added.
  ASSERT_EQ(body.size(), 2 * sizeof(OPERATORINFO));
  OPERATORINFO first;
  std::memcpy(&first, body.data(), sizeof first);
  EXPECT_STREQ(first.account, "boss");
  EXPECT_EQ(first.password[0], 0) << "the server lists no passwords";

  OPERATORINFO fresh{};
  std::strcpy(fresh.account, "newbie");
  std::strcpy(fresh.password, "newpass");
  fresh.level = 2;
  // newbie is not in the table yet, so this request creates the operator. The second client's
  // login then proves that both password and level were stored.
  ASSERT_EQ(c.Request(MSG_SET_OPERATOR, "newbie", &fresh, sizeof fresh, 0, wait), 1);
  ASSERT_TRUE(c.PopReply(&h, nullptr));
  EXPECT_EQ(h.result, 0);
  COperatorClient other;
  ASSERT_EQ(Login(other, "newbie", "newpass", &h), 1);
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(h.parameter, 2);
}

TEST_F(OperatorServerTest, ALookieIsRefusedTheDirectorsRequests) {
  COperatorClient c;
  PACKET_HEADER h{};
  ASSERT_EQ(Login(c, "peek", "peekpass", &h), 1);
  ASSERT_EQ(h.parameter, 1);
  // The request succeeds as an exchange even though it is refused; level 1 shows up as
  // OPERATOR_NOT_PERMITTED with no body.
  ASSERT_EQ(c.Request(MSG_LIST_OPERATORS, "", nullptr, 0, 0, wait), 1);
  std::vector<uint8_t> body;
  ASSERT_TRUE(c.PopReply(&h, &body));
  EXPECT_EQ(h.result, OPERATOR_NOT_PERMITTED);
  EXPECT_TRUE(body.empty());
}
