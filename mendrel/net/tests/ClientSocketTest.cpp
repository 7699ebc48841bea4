/*
 * Drives a client socket through its states with repeated Poll calls, over loopback and without
 * the real servers. Connect only starts the work; each later Poll is one pass, and WaitUntil
 * repeats passes until a condition holds. The tests pin two rules: a pass that sees an established
 * connection end returns 0 and leaves state 4, and the pass after it closes. A failed connect goes
 * through the same states, but its passes return 1.
 */
#include "mendrel/net/ClientSocket.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "TestDriver.h"
#include "platform/Socket.h"
#include "platform/Time.h"
#include "testpeers/gamedata/GameDataServer.h"

using namespace mendrel;
using mendrel::test::WaitUntil;
using testpeers::GameDataServer;

namespace {

// Listening on port 0 lets the system pick a free port. Once the listener is closed nothing
// answers there, so a connect to it is refused.
uint16_t ClosedPort() {
  platform::SocketHandle l = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 1);
  uint16_t port = platform::LocalPort(l);
  platform::CloseSocket(l);
  return port;
}

class IdleRefuser : public CClientSocket {
 public:
  int idleCalls = 0, refuseAfter = -1;

 protected:
  // The count goes up before the comparison: with refuseAfter 3 the third call returns 0 and ends
  // the connection. With -1 no call matches, because the count starts at 1.
  int OnIdle() override { return ++idleCalls != refuseAfter; }
};

}  // namespace

// A refused connect shows its error at once, yet the state stays 2 until the
// connect time-out has passed; then 4, then 1. Never 3.
TEST(ClientSocket, RefusedConnectWaitsOutTheTimeOutThenFailsThenCloses) {
  uint16_t port = ClosedPort();
  CClientSocket c;
  ASSERT_EQ(c.Connect("127.0.0.1", port, 16384, 200), 1);
  EXPECT_EQ(c.GetState(), CClientSocket::STATE_CONNECTING);
  std::vector<int> states;
  ASSERT_TRUE(WaitUntil([&] {
    EXPECT_EQ(c.Poll(), 1) << "a connect error never ends a pass with 0";
    // Only changes are recorded, so the many passes spent in state 2 leave a single entry and the
    // whole run reads 2, 4, 1.
    if (states.empty() || states.back() != c.GetState()) states.push_back(c.GetState());
    return c.GetState() == CClientSocket::STATE_CLOSED;
  }));
  EXPECT_EQ(states, (std::vector<int>{2, 4, 1}));
  EXPECT_EQ(c.IsConnected(), 0);
  EXPECT_EQ(c.GetSocket(), platform::kNoSocket);
}

TEST(ClientSocket, ConnectErrorIsIgnoredWhileTheTimeOutRuns) {
  CClientSocket c;
  ASSERT_EQ(c.Connect("127.0.0.1", ClosedPort(), 16384, 600000), 1);
  // The passes span about 200 ms, enough for loopback to report the refusal, while the time-out of
  // 600000 is still far off.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(c.Poll(), 1);
    ASSERT_EQ(c.GetState(), CClientSocket::STATE_CONNECTING) << "pass " << i;
    platform::Sleep(1);
  }
  c.Close();
  EXPECT_EQ(c.GetState(), CClientSocket::STATE_CLOSED);
}

TEST(ClientSocket, ConnectFailuresLeaveItClosed) {
  // Bad addresses and ports outside 0 to 65535 are refused by Connect itself, before any pass. The
  // object then counts as closed, not idle, and Poll on it is harmless: it returns 1.
  struct Row {
    const char* server;
    int32_t port;
  } rows[] = {{nullptr, 1},         {"", 1},          {"not-an-address", 1}, {"127.0.0.1.5", 1},
              {"127.0.0.1", 70000}, {"127.0.0.1", -1}};
  for (const auto& r : rows) {
    CClientSocket c;
    EXPECT_EQ(c.Connect(r.server, r.port, 16384, 3000), 0) << (r.server ? r.server : "(null)");
    EXPECT_EQ(c.GetState(), CClientSocket::STATE_CLOSED);
    EXPECT_EQ(c.Poll(), 1);
  }
  CClientSocket idle;
  EXPECT_EQ(idle.GetState(), CClientSocket::STATE_IDLE);
  EXPECT_EQ(idle.Poll(), 1) << "an idle client has nothing to poll";
  idle.Close();
  EXPECT_EQ(idle.GetState(), CClientSocket::STATE_CLOSED);
}

// Against the stand-in: connect, log in, one request and its reply; then the
// server goes away, the pass that sees it ends with 0 (state 4) and the bytes
// already received stay readable until the next pass closes.
TEST(ClientSocket, ConnectsExchangesAndSeesThePeerGo) {
  GameDataServer server;
  std::vector<uint8_t> castle(2065, 0x5A);
  server.PutNumber(GameDataServer::kCastle, 1, castle);
  ASSERT_TRUE(server.Start());

  test::Requester r;
  ASSERT_TRUE(r.Connect(server.Port()));
  ASSERT_TRUE(WaitUntil([&] { return r.socket.Poll() && r.socket.GetState() == CClientSocket::STATE_CONNECTED; }));
  EXPECT_EQ(r.socket.IsConnected(), 1);
  EXPECT_STREQ(r.socket.GetServer(), "127.0.0.1");
  EXPECT_EQ(r.socket.GetPort(), server.Port());

  CPacketBuffer reply(20000);
  GAME_KEY key = MakeNumberKey(1);
  ASSERT_TRUE(r.Transfer(kGameGetCastle, key, nullptr, 0, reply));
  EXPECT_EQ(reply.GetLength(), 2065);
  EXPECT_EQ(std::vector<uint8_t>(reply.GetPayload(), reply.GetPayload() + 2065), castle);

  // A second request whose reply stays unread in the ring when the server stops.
  ASSERT_TRUE(r.Queue(kGameGetCastle, key));
  // A header of 64 bytes and a record of 2065 make 2129. Nothing calls Read here, so the same
  // count must still stand after the server has stopped.
  ASSERT_TRUE(WaitUntil([&] { return !r.socket.Poll() || r.socket.GetReadSize() >= 64 + 2065; }));
  server.Stop();
  int last = 1;
  ASSERT_TRUE(WaitUntil([&] { return (last = r.socket.Poll()) == 0; }));
  EXPECT_EQ(r.socket.GetState(), CClientSocket::STATE_FAILED);
  EXPECT_EQ(r.socket.GetReadSize(), 64u + 2065) << "received bytes stay readable in state 4";
  EXPECT_EQ(r.socket.Poll(), 1);
  EXPECT_EQ(r.socket.GetState(), CClientSocket::STATE_CLOSED);
  EXPECT_EQ(r.socket.GetReadSize(), 0u);
}

TEST(ClientSocket, IdleHookCanEndTheConnection) {
  GameDataServer server;
  ASSERT_TRUE(server.Start());
  IdleRefuser c;
  // The third idle pass is refused. Poll returns 0 for that pass alone, which is why the count of
  // ended passes is 1 when the state turns 4.
  c.refuseAfter = 3;
  ASSERT_EQ(c.Connect("127.0.0.1", server.Port(), 1024, 3000), 1);
  int ended = 0;
  ASSERT_TRUE(WaitUntil([&] {
    if (!c.Poll()) ++ended;
    return c.GetState() == CClientSocket::STATE_FAILED;
  }));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(c.idleCalls, 3);

  // Connect again on the same object: the failed session is closed first.
  c.refuseAfter = -1;
  ASSERT_EQ(c.Connect("127.0.0.1", server.Port(), 1024, 3000), 1);
  EXPECT_EQ(c.GetState(), CClientSocket::STATE_CONNECTING);
  ASSERT_TRUE(WaitUntil([&] { return c.Poll() && c.GetState() == CClientSocket::STATE_CONNECTED; }));
  EXPECT_TRUE(WaitUntil([&] { return server.AcceptedCount() == 2; }));
}

// A client whose socket is descriptor 0 connects, talks and closes it: 0 is
// no marker for "no socket".
TEST(ClientSocket, DescriptorZeroCarriesAConnection) {
  GameDataServer server;
  server.PutNumber(GameDataServer::kUnion, 9, std::vector<uint8_t>(1566, 1));
  ASSERT_TRUE(server.Start());
  // POSIX hands out the lowest free descriptor, so closing 0 makes the next socket number 0. The
  // server is started before that, which keeps its listener from taking the number. The copy lets
  // standard input be put back at the end.
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  {
    // The inner block destroys the client before descriptor 0 becomes standard input again.
    test::Requester r;
    ASSERT_TRUE(r.Connect(server.Port()));
    EXPECT_EQ(r.socket.GetSocket(), 0);
    CPacketBuffer reply(20000);
    GAME_KEY key = MakeNumberKey(9);
    EXPECT_TRUE(r.Transfer(kGameGetUnion, key, nullptr, 0, reply));
    EXPECT_EQ(reply.GetLength(), 1566);
    r.socket.Close();
    EXPECT_EQ(fcntl(0, F_GETFD), -1);
  }
  dup2(saved, 0);
  ::close(saved);
}
