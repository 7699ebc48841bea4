// The peer table under crowds: peers that went away with requests still
// buffered, and many peers that connect at once.
#include "CoreTestUtil.h"

namespace pellory_test {

class PeersTest : public ServerTest {
 protected:
  int Peers() {
    std::lock_guard<std::mutex> lk(server->Lock());
    return server->GetDescriptorList().GetCurrentCount();
  }
  // Password checks that failed: one line each in the day's log file (the
  // window's ring keeps only the last 99).
  int FailedLogins() {
    int n = 0;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator("Log", ec)) {
      const std::string text = ReadFile(f.path().string());
      for (size_t at = 0; (at = text.find("Try connected.", at)) != std::string::npos; ++at) ++n;
    }
    return n;
  }
};

TEST_F(PeersTest, APeerThatIsGoneIsDroppedWithTheRequestsItHadBuffered) {
  StartServer();
  AddOperator("alice", "pw-alice", 3);
  OpsPacket login;
  login.code = 130;
  login.account = "alice";
  login.parameter = 40212;
  login.body = "wrong-pw";
  // Each wrong password costs a password check and ends the peer's turn, so
  // a peer's buffered logins would keep the poll thread busy for hundreds of
  // passes after it left. More than the server's buffer holds, so that bytes
  // wait in its socket too (a full buffer is not read).
  std::string pipeline;
  for (int i = 0; i < 2000; ++i) pipeline += testpeers::EncodeOps(login);
  const size_t kMoreThanBuffered = pellory::CDescriptor::kBufferSize + 4096;
  constexpr int kPeers = 4;
  struct Case {
    const char* how;
    bool reset;  // else a plain close, with the server's replies unread
  } cases[] = {{"reset", true}, {"closed with replies unread", false}};
  for (const Case& c : cases) {
    std::vector<platform::SocketHandle> peers;
    for (int i = 0; i < kPeers; ++i) {
      peers.push_back(testpeers::ConnectFrom("127.0.0.1", port, ""));
      ASSERT_NE(peers.back(), platform::kNoSocket) << c.how;
      // As fast as the socket takes them: what does not fit is never sent.
      ASSERT_TRUE(platform::SetNonBlocking(peers.back(), true));
      size_t sent = 0;
      for (int n; sent < pipeline.size(); sent += static_cast<size_t>(n)) {
        n = platform::Send(peers.back(), pipeline.data() + sent, static_cast<int>(pipeline.size() - sent));
        if (n <= 0) break;
      }
      ASSERT_GE(sent, kMoreThanBuffered) << c.how;
    }
    const int before = FailedLogins();
    ASSERT_TRUE(WaitUntil([&] { return Peers() == kPeers && FailedLogins() > before; })) << c.how;
    for (platform::SocketHandle& s : peers) {
      if (c.reset)
        platform::CloseSocketReset(s);
      else
        platform::CloseSocket(s);
    }
    const int atClose = FailedLogins();
    ASSERT_TRUE(WaitUntil([&] { return Peers() == 0; })) << c.how;
    // The pass under way when they closed, and perhaps the one before it
    // had not written its lines yet; none of the hundreds of requests beyond.
    EXPECT_LE(FailedLogins() - atClose, 3 * kPeers) << c.how;
  }
  // The poll thread is free for the next operator.
  LoggedIn("alice", "pw-alice");
}

TEST_F(PeersTest, ACrowdThatConnectsAtOnceIsAccepted) {
  StartServer();
  constexpr int kCrowd = 200;
  std::vector<platform::SocketHandle> crowd;
  for (int i = 0; i < kCrowd; ++i) {
    platform::SocketHandle s = platform::TcpSocket();
    ASSERT_NE(s, platform::kNoSocket);
    ASSERT_TRUE(platform::SetNonBlocking(s, true));
    int r = platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), port);
    ASSERT_TRUE(r == 0 || platform::LastSocketError() == platform::kWsaEwouldblock) << i;
    crowd.push_back(s);
  }
  // One accept per pass: the first 128 stay, the others are accepted and
  // closed at once. A connect that overflowed the accept queue would be
  // neither until the kernel's SYN retries got it in, seconds to minutes on.
  std::vector<bool> closed(kCrowd, false);
  int closedCount = 0;
  auto allAccepted = [&] {
    for (int i = 0; i < kCrowd; ++i) {
      if (closed[i]) continue;
      char byte;
      int n = platform::Recv(crowd[i], &byte, 1);
      if (n == 0 || (n < 0 && platform::LastSocketError() != platform::kWsaEwouldblock &&
                     platform::LastSocketError() != platform::kWsaEnotconn)) {
        closed[i] = true;
        ++closedCount;
      }
    }
    return closedCount == kCrowd - CServerSelect::kMaxPeers && Peers() == CServerSelect::kMaxPeers;
  };
  EXPECT_TRUE(WaitUntil(allAccepted)) << closedCount << " closed, " << Peers() << " kept";
  for (platform::SocketHandle& s : crowd) platform::CloseSocket(s);
  EXPECT_TRUE(WaitUntil([&] { return Peers() == 0; }));
}

}  // namespace pellory_test
