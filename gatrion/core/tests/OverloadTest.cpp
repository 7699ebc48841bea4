// More than the service takes at once, over loopback: a game server closing
// with more sessions than the billing ring holds, and game servers that send
// requests faster than they are answered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "Loopback.h"

namespace gatrion::test {
namespace {

std::string Name(const char* prefix, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%04d", prefix, i);
  return name;
}

struct OverloadTest : LoopbackTest {
  // Logins in pieces that a small ring takes whole; each piece is answered
  // before the next goes out. Empty when all were accepted, else the first
  // piece's unexpected answer.
  std::string LogIn(Peer& p, const char* prefix, int count, int32_t keyBase, int piece) {
    for (int first = 0; first < count; first += piece) {
      std::string logins, expected;
      for (int i = first; i < first + piece && i < count; ++i) {
        logins += LoginReq(Name(prefix, i), keyBase + i, "pw");
        expected += Confirm(kTypeLoginResult, Name(prefix, i), keyBase + i, 0);
      }
      p.Send(logins);
      std::string got = Read(p, expected.size());
      if (got != expected)
        return "logins from " + std::to_string(first) + ": " + std::to_string(got.size()) + " of " +
               std::to_string(expected.size()) + " bytes as expected so far";
    }
    return {};
  }
};

// Worker B holds every account until its logoff comes: a logoff lost to a
// full ring would leave the account unable to log in until a restart.
TEST_F(OverloadTest, AGameServerClosingWithMoreSessionsThanTheBillingRingLosesNoLogoff) {
  ringSize = 64;  // holds 63 records
  constexpr int kSessions = 200;
  for (int i = 0; i < kSessions; ++i) store.Add(Name("user", i), "pw");
  Start();
  auto first = Connect("127.0.0.2");
  ASSERT_EQ(LogIn(*first, "user", kSessions, 1000, 50), "");
  ASSERT_EQ(server->Users().Held(), kSessions);
  const int host = HostOf(*first);
  holdBilling = true;  // the logoffs find the ring as full as it gets
  first->Close();
  ASSERT_TRUE(WaitLogged("Server Close Success"));
  EXPECT_EQ(server->Users().Held(), 0);
  EXPECT_EQ(log.CountLogged("Logoff Push"), 1) << "once per close, not once per account";
  EXPECT_TRUE(log.Logged("Logoff Push Delayed in HostClosing " + std::to_string(host) + ", " +
                         std::to_string(kSessions - (ringSize - 1)) + " users\n"));
  holdBilling = false;
  // Worker B takes the logoffs as the ring frees; until the last is on the
  // ring a login finds it full (answered 101, as any login then).
  for (int i = 0; i < 100 && queue->WaitingLogoffs() > 0; ++i) Step();
  ASSERT_EQ(queue->WaitingLogoffs(), 0u);
  // Another game server takes every player over.
  auto second = Connect("127.0.0.3");
  EXPECT_EQ(LogIn(*second, "user", kSessions, 5000, 50), "");
  EXPECT_EQ(server->Users().Held(), kSessions);
  EXPECT_EQ(billing->TimeBuffer()->Held(), kSessions);
}

// Password checks are answered at once: a burst of them on one connection
// must not be handled whole before another connection's request of the same
// moment, nor is any of them lost.
TEST_F(OverloadTest, AGameServerThatPipelinesIsServedInTurnWithTheOthers) {
  config.sendThreads = 0;  // a step's replies have gone when it returns
  store.Add("polite", "pw");
  Start();
  auto greedy = Connect("127.0.0.2");  // first in the set: read first in each pass
  auto polite = Connect("127.0.0.3");
  constexpr int kBurst = 1000;  // 35 KB: within what loopback takes without a reader
  static_assert(kBurst > kPassRequests);
  std::string burst, answers;
  for (int i = 0; i < kBurst; ++i) {
    burst += CheckReq("nobody", i, "x");
    answers += Confirm(kTypeCheckResult, "nobody", i, 1);
  }
  greedy->Send(burst);
  const std::string request = CheckReq("polite", 1, "pw");
  polite->Send(request);
  // Both have arrived whole before the pass begins.
  const int greedySocket = server->Connections().Host(HostOf(*greedy))->socket;
  const int politeSocket = server->Connections().Host(HostOf(*polite))->socket;
  for (int i = 0; i < 100000 && (platform::PendingBytes(greedySocket) < static_cast<int>(burst.size()) ||
                                 platform::PendingBytes(politeSocket) < static_cast<int>(request.size()));
       ++i)
    std::this_thread::yield();
  ASSERT_EQ(platform::PendingBytes(greedySocket), static_cast<int>(burst.size()));
  server->RunOnce(1000);
  polite->Poll();
  EXPECT_EQ(polite->Received(), Confirm(kTypeCheckResult, "polite", 1, 0));
  greedy->Poll();
  const size_t answered = greedy->Received().size() / 21;
  EXPECT_LE(answered, static_cast<size_t>(kPassRequests)) << "the polite peer waited for the burst";
  EXPECT_EQ(Read(*greedy, answers.size()), answers);
}

// Logins wait for worker B on one ring: a burst of them on one connection
// must not fill it, so that another connection's login is still queued
// (not refused with 101), and every login of the burst is still accepted.
TEST_F(OverloadTest, AGameServerThatPipelinesLoginsLeavesTheOthersRoomOnTheBillingRing) {
  ringSize = 1000;  // holds 999 records
  constexpr int kBurst = 1000;
  for (int i = 0; i < kBurst; ++i) store.Add(Name("g", i), "pw");
  store.Add("polite", "pw");
  holdBilling = true;  // worker B lags behind: nothing leaves the ring
  Start();
  auto greedy = Connect("127.0.0.2");
  auto polite = Connect("127.0.0.3");
  std::string burst, answers;
  for (int i = 0; i < kBurst; ++i) {
    burst += LoginReq(Name("g", i), i, "pw");
    answers += Confirm(kTypeLoginResult, Name("g", i), i, 0);
  }
  greedy->Send(burst);
  for (int i = 0; i < 20; ++i) Step();
  polite->Send(LoginReq("polite", 1, "pw"));
  // Its login was handled when the list comes, and not refused before it.
  EXPECT_EQ(Sync(*polite).substr(0, 1), "\x65");
  EXPECT_LE(queue->OnRing(HostOf(*greedy)), kPassShare);
  holdBilling = false;
  EXPECT_EQ(Read(*polite, 21), Confirm(kTypeLoginResult, "polite", 1, 0));
  EXPECT_EQ(Read(*greedy, answers.size()), answers);
  EXPECT_FALSE(log.Logged("No More Billing Queue"));
}

}  // namespace
}  // namespace gatrion::test
