// Cutting the byte stream of a connection into requests.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <thread>

#include "Loopback.h"
#include "platform/Time.h"
#include "testsupport/Wait.h"

namespace gatrion::test {
namespace {

struct FramingTest : LoopbackTest {
  void SetUp() override {
    LoopbackTest::SetUp();
    store.Add("alice", "pw");
    Start();
  }
};

TEST_F(FramingTest, ARequestInTwoPiecesIsHandledOnceWhenComplete) {
  auto gs = Connect("127.0.0.2");
  std::string login = LoginReq("alice", 3, "pw");
  gs->Send(login.substr(0, 20));
  const HOST_SLOT* slot = server->Connections().Host(HostOf(*gs));
  ASSERT_NE(slot, nullptr);
  for (int i = 0; i < 2000 && slot->writePos < 20; ++i) Step();
  EXPECT_EQ(slot->writePos, 20);  // received and kept
  EXPECT_EQ(store.Lookups(), 0);
  gs->Send(login.substr(20));
  EXPECT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "alice", 3, 0));
  EXPECT_EQ(store.Lookups(), 1);
}

TEST_F(FramingTest, MergedRequestsAreHandledInArrivalOrder) {
  auto gs = Connect("127.0.0.2");
  std::string list = ServerListReq();
  gs->Send(CheckReq("alice", 1, "pw") + ReSyncHeader(0) + list + CheckReq("alice", 2, "no") + std::string("\x02", 1) +
           std::string(20, '\0') + CheckReq("alice", 3, "pw"));
  std::string expected = Confirm(kTypeCheckResult, "alice", 1, 0) + "\x65" + std::string("\x01\0\0\0", 4);
  std::string got = Read(*gs, expected.size() + 4 + 42);
  ASSERT_EQ(got.size(), expected.size() + 4 + 42);
  EXPECT_EQ(got.substr(0, expected.size()), expected);
  EXPECT_EQ(got.substr(expected.size() + 4),
            Confirm(kTypeCheckResult, "alice", 2, 1) + Confirm(kTypeCheckResult, "alice", 3, 0));
  EXPECT_TRUE(log.Logged("Not Defined 2\n"));  // consumed; the connection stays
}

TEST_F(FramingTest, UnknownTypesAndNegativeReSyncCountsCloseTheConnection) {
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"type 0", std::string(1, '\0') + std::string(40, 'x')},
      {"type 15", std::string("\x0f", 1) + std::string(40, 'x')},
      {"type 255", std::string("\xff", 1)},
      {"type 103", std::string("\x67", 1)},
      {"re-sync with a negative count", ReSyncHeader(-1) + std::string(46, 'x')},
      {"re-sync with the smallest count", ReSyncHeader(INT32_MIN)},
  };
  for (const Row& r : rows) {
    log.Clear();
    auto gs = Connect("127.0.0.2");
    gs->Send(r.bytes);
    EXPECT_TRUE(WaitClosed(*gs)) << r.what;
    EXPECT_TRUE(log.Logged("Problem ... \n")) << r.what;
    EXPECT_TRUE(gs->Received().empty()) << r.what;
  }
  EXPECT_EQ(server->SocketSet().size(), 1u);  // only the listener is left
}

TEST_F(FramingTest, AReSyncBatchLongerThanTheReceiveBufferIsTakenRecordByRecord) {
  auto gs = Connect("127.0.0.2");
  std::vector<SyncRec> recs;
  for (int i = 0; i < 5000; ++i) recs.push_back({"user" + std::to_string(i), i, -i});
  std::string batch = ReSyncReq(recs);
  ASSERT_GT(batch.size(), static_cast<size_t>(kRecvBufferSize));
  // Sent from a thread of its own: the server reads it while the test thread steps.
  std::thread sender([&] { gs->Send(batch); });
  for (int i = 0; i < 5000 && server->Users().Held() < 5000; ++i) Step();
  sender.join();
  EXPECT_EQ(server->Users().Held(), 5000);
  ASSERT_NE(server->Users().Find("USER4999"), nullptr);
  EXPECT_EQ(server->Users().Find("user4999")->value, -4999);
  EXPECT_EQ(static_cast<uint8_t>(Sync(*gs)[0]), kTypeServerList);
}

TEST_F(FramingTest, APeerThatStopsReadingIsDroppedAtItsDeadlineOrItsOutputBound) {
  server.reset();
  config.sendTimeoutMs = 200;
  Start();
  auto stuck = Connect("127.0.0.2");  // connected while the server steps
  int small = 4096;
  ::setsockopt(stuck->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  platform::SetNonBlocking(stuck->Fd(), true);
  auto other = Connect("127.0.0.3");
  // Mail queries answer 121 bytes for 39: the replies outgrow every buffer.
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += MailReq("alice", i, "pw");
  bool dropped = false;
  for (int i = 0; i < 4000 && !dropped; ++i) {
    platform::Send(stuck->Fd(), burst.data(), static_cast<int>(burst.size()));  // whatever fits
    Step();
    dropped = log.Logged("Server Close Success");
  }
  EXPECT_TRUE(dropped);
  // Said once: the replies queued behind the failed send fail without a line
  // each. A flood outgrows the connection's output before its deadline.
  EXPECT_EQ(log.CountLogged("Connection timed out.") + log.CountLogged("No buffer space available."), 1);
  EXPECT_EQ(static_cast<uint8_t>(Sync(*other)[0]), kTypeServerList);
  // Told with a reset rather than an orderly end behind replies it never reads.
  char buf[4096];
  int r = 1;
  for (int i = 0; i < 100000 && r > 0; ++i) {
    platform::PollSet ps;
    ps.Add(stuck->Fd(), platform::PollSet::kRead);
    ps.Wait(1000);
    r = platform::Recv(stuck->Fd(), buf, sizeof buf);
    if (r < 0 && platform::LastSocketError() == platform::kWsaEwouldblock) r = 1;
  }
  EXPECT_EQ(r, -1);
  EXPECT_EQ(platform::LastSocketError(), platform::kWsaEconnreset);
}

TEST_F(FramingTest, APeerThatDrainsAFewBytesAtATimeGetsOneDeadlineForAReply) {
  server.reset();
  config.sendTimeoutMs = 300;
  Start();
  auto slow = Connect("127.0.0.2");
  auto other = Connect("127.0.0.3");
  // Small buffers on both sides, so the replies wait for the reader soon.
  int small = 4096;
  ::setsockopt(slow->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int host = HostOf(*slow);
  ASSERT_GE(host, 0);
  ::setsockopt(server->Connections().Host(host)->socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // The drainer takes 16 bytes every few milliseconds until the server ends
  // the connection: progress all along, never a whole buffer of replies in time.
  std::string got;
  int lastError = 0;
  platform::EventFd stop;
  std::thread drainer([&] {
    char buf[16];
    for (int i = 0; i < 100000; ++i) {
      platform::PollSet pace;
      pace.Add(stop.Fd(), platform::PollSet::kRead);
      if (pace.Wait(5) > 0) return;
      platform::PollSet ps;
      ps.Add(slow->Fd(), platform::PollSet::kRead);
      if (ps.Wait(0) <= 0) continue;
      int n = platform::Recv(slow->Fd(), buf, sizeof buf);
      if (n <= 0) {
        lastError = n < 0 ? platform::LastSocketError() : 0;
        return;
      }
      got.append(buf, static_cast<size_t>(n));
    }
  });
  // Far more than both socket buffers, less than the connection's own bound
  // on replies waiting for it: the deadline ends it, not the bound.
  std::string burst;
  for (int i = 0; i < 600; ++i) burst += MailReq("alice", i, "pw");
  platform::SetNonBlocking(slow->Fd(), true);
  size_t at = 0;
  for (int i = 0; i < 20000 && !log.Logged("Server Close Success"); ++i) {
    if (at < burst.size()) {
      int n = platform::Send(slow->Fd(), burst.data() + at, static_cast<int>(burst.size() - at));
      if (n > 0) at += static_cast<size_t>(n);
    }
    Step();
  }
  EXPECT_TRUE(log.Logged("Server Close Success"));
  EXPECT_EQ(log.CountLogged("Connection timed out."), 1);
  if (!log.Logged("Server Close Success")) stop.Notify();
  drainer.join();
  EXPECT_EQ(lastError, platform::kWsaEconnreset);
  // What came before the end: whole replies in order, then at most one cut.
  const size_t whole = got.size() / sizeof(MAIL_RESULT_PACKET);
  for (size_t k = 0; k < whole; ++k)
    ASSERT_EQ(ReadInt32(reinterpret_cast<const uint8_t*>(got.data()) + k * sizeof(MAIL_RESULT_PACKET) + 16),
              static_cast<int32_t>(k));
  EXPECT_EQ(static_cast<uint8_t>(Sync(*other)[0]), kTypeServerList);
}

std::string LogText(const LogCapture& log) {
  std::string all;
  for (const std::string& l : log.Lines())
    if (l.find("WorkQueue") == std::string::npos) all += l;
  return all;
}

// One game server stops reading with replies waiting for it: every other
// one is answered at once, on a send thread and on worker A alike, and the
// one that stopped is reset at its deadline with its players logged off.
// Its replies wait in the connection's own buffer (a small socket buffer),
// or in the kernel behind a window it keeps shut while it goes on sending,
// which the kernel's own time-out never ends.
TEST_F(FramingTest, APeerThatStopsReadingHoldsNoOtherAndIsDroppedAtItsDeadline) {
  struct Case {
    const char* what;
    int threads;  // one send thread serves both connections
    bool kernelHolds;
  };
  const Case cases[] = {
      {"a send thread, replies in our buffer", 1, false},
      {"sends on worker A, replies in our buffer", 0, false},
      {"a send thread, replies in the kernel", 1, true},
      {"sends on worker A, replies in the kernel", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.reset();
    log.Clear();
    config.sendThreads = c.threads;
    config.sendTimeoutMs = 2000;
    Start();
    auto stuck = Connect("127.0.0.2");
    int small = 4096;
    ::setsockopt(stuck->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    auto other = Connect("127.0.0.3");
    int host = HostOf(*stuck);
    ASSERT_GE(host, 0);
    int large = 1 << 20;
    ::setsockopt(server->Connections().Host(host)->socket, SOL_SOCKET, SO_SNDBUF, c.kernelHolds ? &large : &small,
                 sizeof small);
    // A session of its own, which its drop must end.
    stuck->Send(LoginReq("alice", 1, "pw"));
    for (int i = 0; i < 2000 && !server->Users().Find("alice"); ++i) Step();
    ASSERT_NE(server->Users().Find("alice"), nullptr);
    // 72,600 bytes of replies, far more than the peer's socket buffer; with
    // a small socket buffer of ours they wait in the connection's buffer,
    // which holds them without reaching its bound, else the kernel takes
    // them whole. Only the deadline can end it.
    const int queries = 600;
    std::string burst;
    for (int i = 0; i < queries; ++i) burst += MailReq("alice", 100 + i, "pw");
    stuck->Send(burst);
    for (int i = 0; i < 2000 && (store.Lookups() < 1 + queries || server->Connections().QueuedWork() > 0); ++i) Step();
    ASSERT_GE(store.Lookups(), 1 + queries);
    // The other game server's requests are answered while the stuck one's
    // replies wait, not after its deadline; the stuck one keeps sending.
    for (int round = 0; round < 20; ++round) {
      stuck->Send(ReSyncHeader(0));
      other->Send(CheckReq("alice", round, "pw"));
      ASSERT_EQ(Read(*other, 21), Confirm(kTypeCheckResult, "alice", round, 0)) << "round " << round;
      ASSERT_FALSE(log.Logged("Server Close Success")) << "round " << round << LogText(log);
    }
    EXPECT_EQ(HostOf(*stuck), host);
    // At its deadline it is reset and its player logged off.
    const uint64_t giveUp = platform::GetTickCount64() + testsupport::kWaitBoundMs;
    for (uint64_t next = 0; !log.Logged("Server Close Success") && platform::GetTickCount64() < giveUp;) {
      if (platform::GetTickCount64() >= next) {
        platform::SendNoWait(stuck->Fd(), ReSyncHeader(0).data(), 5);
        next = platform::GetTickCount64() + 10;
      }
      Step();
    }
    EXPECT_TRUE(log.Logged("Server Close Success"));
    EXPECT_EQ(log.CountLogged("Connection timed out."), 1);
    EXPECT_EQ(server->Users().Find("alice"), nullptr);
    EXPECT_EQ(static_cast<uint8_t>(Sync(*other)[0]), kTypeServerList);
    platform::SetRecvTimeout(stuck->Fd(), 10000);
    char buf[65536];
    int r = 1;
    for (int i = 0; i < 10000 && r > 0; ++i) r = platform::Recv(stuck->Fd(), buf, sizeof buf);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEconnreset);
  }
}

}  // namespace
}  // namespace gatrion::test
