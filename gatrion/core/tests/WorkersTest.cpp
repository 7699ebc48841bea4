// The two worker threads as the service shell starts, watches and stops them.
#include <gtest/gtest.h>

#include <thread>

#include "Loopback.h"
#include "gatrion/Workers.h"
#include "platform/Time.h"
#include "testsupport/Wait.h"

namespace gatrion::test {
namespace {

// Returns true only when the wanted state was the last one seen. The lambda writes `seen` by
// reference, so a timeout and an early end both give false, unless the end itself was wanted.
bool WaitState(const std::atomic<int>& state, int wanted) {
  // A worker that ended instead will never reach the state: stop waiting then.
  int seen = state.load();
  testsupport::WaitUntil([&] {
    seen = state.load();
    return seen == wanted || seen == kWorkerEnded;
  });
  return seen == wanted;
}

// `shared` holds raw pointers to the two queues. Members are destroyed in reverse order, so
// declaring it last makes it go before the queues, and the folder goes after all of them.
struct WorkersTest : ::testing::Test {
  TempDir dir;
  LogCapture log;
  CBillingQueue queue;
  platform::ThreadMessageQueue mainQueue;
  WorkerShared shared;
  void SetUp() override {
    ASSERT_TRUE(WriteFile(dir.File("ServerList.ini"), "[a]\nServerCount=1\nIP1=127.0.0.1\n"));
    shared.billingQueue = &queue;
    shared.mainQueue = &mainQueue;
    shared.loginConfig.listenAddress = platform::InetAddr("127.0.0.1");
    // Port 0 lets the system choose a free port; the test reads the chosen one from
    // `shared.listenPort`.
    shared.loginConfig.port = 0;
    shared.loginConfig.serverListFile = dir.File("ServerList.ini");
    shared.loginConfig.blockFile = dir.File("BlockList.dat");
    shared.domainFile = "";
    // A factory rather than a finished store: each call builds a new one with a single account.
    shared.makeAccountStore = [] {
      auto s = std::make_unique<CMemoryAccountStore>();
      s->Add("alice", "pw");
      return std::unique_ptr<IAccountStore>(std::move(s));
    };
  }
  // Empties the queue while counting, so a later call counts only the messages posted since.
  int EndMessages() {
    int n = 0;
    platform::ThreadMessage m;
    while (mainQueue.Peek(m)) n += m.message == kWmWorkerEnded ? 1 : 0;
    return n;
  }
};

TEST_F(WorkersTest, ALoginCrossesBothWorkersAndAStopEndsThemInOrder) {
  std::thread a(LoginServerThread, std::ref(shared));
  // The port is known only once A listens, so the test waits here before it reads it for the
  // connection.
  ASSERT_TRUE(WaitState(shared.stateA, kWorkerListening));
  std::thread b(AuthSocketThread, std::ref(shared));
  ASSERT_TRUE(WaitState(shared.stateB, kWorkerRunning));
  EXPECT_EQ(shared.runA.load(), 1);
  EXPECT_EQ(shared.runB.load(), 1);

  Peer gs(shared.listenPort.load(), "127.0.0.1");
  ASSERT_TRUE(gs.Connected());
  // Bounds each receive, so a missing reply fails the test instead of hanging it.
  platform::SetRecvTimeout(gs.Fd(), 10000);
  gs.Send(LoginReq("alice", 8, "pw"));
  std::string reply;
  char buf[64];
  // TCP may deliver the 21 bytes in pieces. A closed connection or a timeout leaves the loop, and
  // the comparison below then fails on the short reply.
  while (reply.size() < 21) {
    int n = platform::Recv(gs.Fd(), buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(reply, Confirm(kTypeLoginResult, "alice", 8, 0));

  gs.Send(BlockReq(kTypeBlockSet, "bob", 5));
  reply.clear();
  while (reply.size() < 33) {
    int n = platform::Recv(gs.Fd(), buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(reply, ZeroReply(kTypeBlockSetOk));

  // Checked before the stop requests, while both workers should still be running.
  EXPECT_FALSE(AnyWorkerStopped(shared));
  // B is asked to stop before A. The joins come before the checks below, so those see the final
  // states.
  StopAuthSocketThread(shared);
  StopLoginServerThread(shared);
  b.join();
  a.join();
  EXPECT_EQ(shared.stateA.load(), kWorkerEnded);
  EXPECT_EQ(shared.stateB.load(), kWorkerEnded);
  EXPECT_EQ(shared.loginServer.load(), nullptr);
  EXPECT_EQ(EndMessages(), 2);
  // A new list on the same file shows that the block reached the disk; 5 is the code sent in the
  // request.
  CBlockList saved(dir.File("BlockList.dat"));
  EXPECT_EQ(saved.IsBlocked("bob"), 5);
}

TEST_F(WorkersTest, WorkerAFailsWhenThePortIsTakenOrNoAccountStoreCanBeMade) {
  int taken = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 1);
  ASSERT_NE(taken, platform::kNoSocket);
  // `taken` is still listening on this port, so the worker cannot bind it.
  shared.loginConfig.port = platform::LocalPort(taken);
  LoginServerThread(shared);  // runs to its end on this thread
  EXPECT_EQ(shared.stateA.load(), kWorkerEnded);
  EXPECT_TRUE(log.Logged("Address already in use."));
  // A worker that fails to start still posts its end message.
  EXPECT_EQ(EndMessages(), 1);
  platform::CloseSocket(taken);

  // Only the two queues are set, so this worker has no factory for an account store.
  WorkerShared noStore;
  noStore.billingQueue = &queue;
  noStore.mainQueue = &mainQueue;
  LoginServerThread(noStore);
  EXPECT_EQ(noStore.stateA.load(), kWorkerEnded);
  // One ended worker is enough, although B was never started here.
  EXPECT_TRUE(AnyWorkerStopped(noStore));
  EXPECT_EQ(EndMessages(), 1);
}

}  // namespace
}  // namespace gatrion::test
