// The certification road in memory, as benchmarks and fuzzing drive it, and
// the parts of the connection table that only show there: a full work queue
// and failing sends.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "gatrion/AuthSocket.h"
#include "gatrion/CertifyHarness.h"
#include "gatrion/MemoryAccountStore.h"
#include "platform/Socket.h"

namespace gatrion::test {
namespace {

// Every entry of the user list taken, by "u0".."u999999" of a game server
// that is not connected.
bool FillUserList(CCertifyHarness& h) {
  USERLIST_ENTRY e{};
  e.hostIndex = 999;
  for (int i = 0; i < kMaxUsers; ++i) {
    std::string name = "u" + std::to_string(i);
    std::memset(e.account, 0, sizeof e.account);
    std::memcpy(e.account, name.data(), name.size());
    if (h.Server().Users().Insert(e) != 0) return false;
  }
  return true;
}

TEST(CertifyHarness, RunsTheWholeRoadOnBytes) {
  CCertifyHarness h;
  ASSERT_TRUE(h.Valid());
  h.Accounts().Add("alice", "pw");
  EXPECT_EQ(h.Run(LoginReq("alice", 1, "pw") + CheckReq("alice", 2, "bad")),
            Confirm(kTypeCheckResult, "alice", 2, 1) + Confirm(kTypeLoginResult, "alice", 1, 0));
  int other = h.Connect(platform::InetAddr("10.0.0.2"));
  EXPECT_TRUE(h.Feed(other, LoginReq("alice", 3, "pw")));
  EXPECT_EQ(h.Run(""), Kick("alice", 1));
  EXPECT_EQ(h.TakeOutput(other), Confirm(kTypeLoginResult, "alice", 3, 0));
  // A framing error closes the connection; what it queued before in the same
  // receive is dropped with it, not answered.
  EXPECT_FALSE(h.Feed(other, CheckReq("alice", 4, "pw") + std::string(1, '\0')));
  EXPECT_EQ(h.TakeOutput(other), "");
  EXPECT_EQ(h.Server().Users().Held(), 0);
}

TEST(CertifyHarness, AConfirmedLoginThatFindsTheUserListFullIsRefusedAndLoggedOff) {
  LogCapture log;
  CCertifyHarness h;
  ASSERT_TRUE(h.Valid());
  h.Accounts().Add("alice", "pw");
  ASSERT_TRUE(FillUserList(h));
  EXPECT_EQ(h.Run(LoginReq("alice", 1, "pw")), Confirm(kTypeLoginResult, "alice", 1, 101));
  EXPECT_TRUE(log.Logged("No More userlist... 1000000 \n"));
  BILLING_RECORD held;
  uint32_t at;
  EXPECT_FALSE(h.Billing().TimeBuffer()->Find("alice", held, at));  // worker B let go of it again
}

TEST(CertifyHarness, ASessionTheUserListCannotHoldIsNotHeldByTheBillingWorkerEither) {
  LogCapture log;
  CCertifyHarness h;
  ASSERT_TRUE(h.Valid());
  h.Accounts().Add("", "pw");  // a row with an empty name: it can never enter the list
  h.Accounts().Add("alice", "pw");
  BILLING_RECORD held;
  uint32_t at;
  // Answered, and answered again: a second login is not dropped unanswered.
  EXPECT_EQ(h.Run(LoginReq("", 1, "pw")), Confirm(kTypeLoginResult, "", 1, 101));
  EXPECT_FALSE(h.Billing().TimeBuffer()->Find("", held, at));
  EXPECT_EQ(h.Run(LoginReq("", 2, "pw")), Confirm(kTypeLoginResult, "", 2, 101));

  ASSERT_TRUE(FillUserList(h));
  EXPECT_EQ(h.Run(ReSyncReq({{"alice", 7, 70}})), "");
  EXPECT_EQ(h.Server().Users().Find("alice"), nullptr);
  EXPECT_FALSE(h.Billing().TimeBuffer()->Find("alice", held, at));
  // Once there is room, the account logs in as if it had never been reported.
  USERLIST_ENTRY u0{};
  std::memcpy(u0.account, "u0", 2);
  ASSERT_EQ(h.Server().Users().Remove(u0), 0);
  EXPECT_EQ(h.Run(LoginReq("alice", 8, "pw")), Confirm(kTypeLoginResult, "alice", 8, 0));
}

TEST(ConnectSend, BytesLeftByAFullWorkQueueAreCutOnALaterPassWithoutNewBytes) {
  LogCapture log;
  CMemoryAccountStore store;
  CBillingQueue queue(16);
  auto server = CLoginServer::Create(LoginServerConfig{}, queue, store);
  ASSERT_NE(server, nullptr);
  std::string out;
  server->Connections().SetSendHook(
      [](void* ctx, int, const void* data, int len) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(len));
        return len;
      },
      &out);
  CConnectSend& cs = server->Connections();
  ASSERT_TRUE(server->AdmitHost(100, platform::InetAddr("10.0.0.1")));
  std::string logoffs;
  for (int i = 0; i < kMaxWork; ++i) logoffs += LogoffReq("x", i);
  size_t taken = 0;
  ASSERT_TRUE(cs.FeedHost(100, logoffs.data(), logoffs.size(), taken));  // fills all 5,000 work items
  EXPECT_EQ(cs.QueuedWork(), kMaxWork);
  std::string tail = CheckReq("nobody", 7, "x") + ServerListReq();
  ASSERT_TRUE(cs.FeedHost(100, tail.data(), tail.size(), taken));
  EXPECT_TRUE(log.Logged("No WorkQueue ... \n"));
  EXPECT_EQ(cs.PendingHosts(), 1);
  server->RunOnce(0);  // nothing more arrives; the pass still cuts the rest
  EXPECT_EQ(cs.PendingHosts(), 0);
  EXPECT_EQ(out, Confirm(kTypeCheckResult, "nobody", 7, 1) + "\x65" + std::string("\x01\0\0\0", 4) +
                     std::string("\x0a\0\0\x01", 4));
}

TEST(ConnectSend, TheRepliesOfOneBatchGoOutInOneSendPerConnectionInTheirOrder) {
  LogCapture log;
  CMemoryAccountStore store;
  store.Add("alice", "pw");
  CBillingQueue queue(64);
  CAuthSocket billing(queue, "");
  ASSERT_TRUE(billing.Init());
  auto server = CLoginServer::Create(LoginServerConfig{}, queue, store);
  ASSERT_NE(server, nullptr);
  std::vector<std::pair<int, std::string>> sends;
  server->Connections().SetSendHook(
      [](void* ctx, int socket, const void* data, int len) {
        static_cast<std::vector<std::pair<int, std::string>>*>(ctx)->emplace_back(
            socket, std::string(static_cast<const char*>(data), static_cast<size_t>(len)));
        return len;
      },
      &sends);
  ASSERT_TRUE(server->AdmitHost(100, platform::InetAddr("10.0.0.1")));
  ASSERT_TRUE(server->AdmitHost(101, platform::InetAddr("10.0.0.2")));
  std::string first = LoginReq("alice", 1, "pw");
  ASSERT_TRUE(server->FeedBytes(100, first.data(), first.size()));
  billing.Process();
  server->DeliverResults();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].second, Confirm(kTypeLoginResult, "alice", 1, 0));

  // One batch on the second game server: a check, a login that ends the
  // session on the first, a wrong password, the server list.
  sends.clear();
  std::string batch =
      CheckReq("alice", 2, "pw") + LoginReq("alice", 3, "pw") + LoginReq("alice", 4, "bad") + ServerListReq();
  ASSERT_TRUE(server->FeedBytes(101, batch.data(), batch.size()));
  ASSERT_EQ(sends.size(), 2u);
  std::string list = std::string("\x65\x02\0\0\0", 5) + std::string("\x0a\0\0\x01\x0a\0\0\x02", 8);
  std::map<int, std::string> to(sends.begin(), sends.end());
  EXPECT_EQ(to[100], Kick("alice", 1));
  EXPECT_EQ(to[101], Confirm(kTypeCheckResult, "alice", 2, 0) + Confirm(kTypeLoginResult, "alice", 4, 1) + list);
  // The confirmation of the login comes with the billing worker's pass.
  sends.clear();
  billing.Process();
  server->DeliverResults();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0], std::make_pair(101, Confirm(kTypeLoginResult, "alice", 3, 0)));
}

TEST(ConnectSend, AFailedSendClosesTheConnectionAndDropsItsQueuedWork) {
  LogCapture log;
  CMemoryAccountStore store;
  store.Add("alice", "pw");
  CBillingQueue queue(16);
  auto server = CLoginServer::Create(LoginServerConfig{}, queue, store);
  ASSERT_NE(server, nullptr);
  int calls = 0;
  server->Connections().SetSendHook(
      [](void* ctx, int, const void*, int) {
        ++*static_cast<int*>(ctx);
        platform::SetLastSocketError(platform::kWsaEwouldblock);  // what a send time-out reports
        return -1;
      },
      &calls);
  ASSERT_TRUE(server->AdmitHost(100, platform::InetAddr("10.0.0.1")));
  std::string bytes = CheckReq("alice", 1, "pw") + CheckReq("alice", 2, "pw") + ServerListReq();
  EXPECT_FALSE(server->FeedBytes(100, bytes.data(), bytes.size()));
  EXPECT_EQ(calls, 1);  // the replies queued behind the first do not wait again
  EXPECT_TRUE(log.Logged("Server Close Success 100\n"));
  EXPECT_EQ(server->Connections().FindHost(100), -1);
  // The slot is reused by the next connection; nothing of the old one reaches it.
  calls = 0;
  ASSERT_TRUE(server->AdmitHost(101, platform::InetAddr("10.0.0.1")));
  EXPECT_EQ(server->Connections().FindHost(101), 0);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace gatrion::test
