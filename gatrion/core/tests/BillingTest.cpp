// The billing queue's rings, the time buffer and worker B's pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "TestSupport.h"
#include "gatrion/AuthSocket.h"
#include "gatrion/BillingQueue.h"
#include "platform/Socket.h"

namespace gatrion {
namespace {

// The record starts zeroed and takes at most 15 bytes of the name, so a shorter name is followed
// by zeros.
BILLING_RECORD Record(uint8_t type, std::string_view account, int32_t key = 0) {
  BILLING_RECORD r{};
  r.request[0] = type;
  std::memcpy(r.Account(), account.data(), account.size() < 15 ? account.size() : 15);
  r.SetKey(key);
  return r;
}

// The address repeats hostIndex, which shows that both travel together. Records 0 to 99998 fill
// the ring, 0 to 49999 come out, and 99999 to 149998 go in across the wrap.
TEST(BillingQueue, ARingOf100000SlotsHolds99999RecordsAndWrapsWithoutLossOrRepeat) {
  auto q = std::make_unique<CBillingQueue>();
  ASSERT_TRUE(q->Valid());
  BILLING_RECORD r{};
  uint32_t a = 0;
  for (int i = 0; i < kBillingRingSize - 1; ++i) {
    r.hostIndex = i;
    ASSERT_TRUE(q->PushRequest(r, static_cast<uint32_t>(i)));
  }
  // One slot stays unused, so the push after 99,999 records is refused.
  EXPECT_FALSE(q->PushRequest(r, 0));
  // Half out, then refill across the wrap; the order must hold throughout.
  int expect = 0;
  for (int i = 0; i < 50000; ++i, ++expect) {
    ASSERT_TRUE(q->PopRequest(r, a));
    ASSERT_EQ(r.hostIndex, expect);
    ASSERT_EQ(a, static_cast<uint32_t>(expect));
  }
  for (int i = kBillingRingSize - 1; i < kBillingRingSize - 1 + 50000; ++i) {
    r.hostIndex = i;
    ASSERT_TRUE(q->PushRequest(r, static_cast<uint32_t>(i)));
  }
  EXPECT_FALSE(q->PushRequest(r, 0));
  while (q->PopRequest(r, a)) ASSERT_EQ(r.hostIndex, expect++);
  // The drain ran from 50000 to 149998, so the next expected number is 149999.
  EXPECT_EQ(expect, kBillingRingSize - 1 + 50000);
  // Requests and results have separate rings: nothing pushed as a request may turn up here.
  EXPECT_FALSE(q->PopResult(r, a));
}

// Worker A knows how many of each connection's records wait for worker B,
// without asking it: they count from the push until worker B took them.
TEST(BillingQueue, ARecordCountsAgainstItsOwnerUntilWorkerBTookIt) {
  CBillingQueue q(5);  // holds four records
  EXPECT_EQ(q.RequestCapacity(), 4);
  q.SetRequestOwner(3);
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "a"), 1));
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "b"), 1));
  q.SetRequestOwner(-1);  // nobody's: a closed connection's logoffs
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogoff, "c"), 1));
  q.SetRequestOwner(7);
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "d"), 1));
  EXPECT_FALSE(q.PushLogoff(Record(kTypeLogoff, "e"), 1));  // waits
  EXPECT_EQ(q.OnRing(3), 2);
  EXPECT_EQ(q.OnRing(7), 1);  // a waiting logoff counts once it is on the ring
  EXPECT_EQ(q.OnRing(-1), 0);
  q.SetRequestOwner(-1);
  BILLING_RECORD r;
  uint32_t a;
  // Around the wrap of the ring, several times over.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(q.PopRequest(r, a));
    q.PushWaitingLogoffs();
    ASSERT_TRUE(q.PopRequest(r, a));
    ASSERT_TRUE(q.PopRequest(r, a));
    q.SetRequestOwner(3);
    ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "f"), 1));
    ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "g"), 1));
    q.SetRequestOwner(-1);
    EXPECT_EQ(q.OnRing(3), 2) << round;
    EXPECT_EQ(q.OnRing(7), 2) << round;  // d and the logoff that waited
    while (q.PopRequest(r, a)) {
    }
    EXPECT_EQ(q.OnRing(3), 0) << round;
    EXPECT_EQ(q.OnRing(7), 0) << round;
    q.SetRequestOwner(7);
    ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "h"), 1));
    ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "i"), 1));
    ASSERT_TRUE(q.PushLogoff(Record(kTypeLogoff, "j"), 1));
    q.SetRequestOwner(-1);
    ASSERT_TRUE(q.PopRequest(r, a));
    ASSERT_TRUE(q.PopRequest(r, a));
    EXPECT_EQ(q.OnRing(7), 1) << round;
    ASSERT_TRUE(q.PopRequest(r, a));
    q.SetRequestOwner(3);
    ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "k"), 1));
    ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "l"), 1));
    q.SetRequestOwner(7);
    ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "m"), 1));
    ASSERT_TRUE(q.PushLogoff(Record(kTypeLogoff, "n"), 1));
    EXPECT_FALSE(q.PushLogoff(Record(kTypeLogoff, "o"), 1));  // as e in the next round
    q.SetRequestOwner(-1);
  }
}

TEST(BillingQueue, OneProducerAndOneConsumerOnTwoThreadsSeeEveryRecordOnce) {
  CBillingQueue q(64);  // small, so both sides meet the full and the empty ring often
  constexpr int kRecords = 200000;
  std::thread producer([&] {
    BILLING_RECORD r{};
    for (int i = 0; i < kRecords; ++i) {
      r.hostIndex = i;
      // Every byte carries the low byte of the number, so a record read while half written would
      // show. Record 300 is filled with 44, and its address is 4294966995.
      std::memset(r.request, i & 0xFF, sizeof r.request);
      while (!q.PushRequest(r, static_cast<uint32_t>(~i))) std::this_thread::yield();
    }
  });
  BILLING_RECORD r;
  uint32_t a;
  int next = 0;
  // A flag in place of an ASSERT in the loop: an ASSERT would return from the test with the
  // producer not joined, and destroying a joinable std::thread ends the program.
  bool intact = true;
  while (next < kRecords) {
    if (!q.PopRequest(r, a)) {
      std::this_thread::yield();
      continue;
    }
    if (r.hostIndex != next || a != static_cast<uint32_t>(~next) || r.request[0] != (next & 0xFF) ||
        r.request[149] != (next & 0xFF))
      intact = false;
    ++next;
  }
  producer.join();
  EXPECT_TRUE(intact);
  EXPECT_FALSE(q.PopRequest(r, a));
}

// Pushing alone does not signal the descriptor; the announcement does, once for the whole batch.
TEST(BillingQueue, ABatchOfPushesWakesTheConsumerOnceItIsAnnounced) {
  CBillingQueue q(8);
  platform::PollSet set;
  set.Add(q.RequestWakeFd(), platform::PollSet::kRead);
  EXPECT_EQ(set.Wait(0), 0);
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "a"), 1));
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "b"), 1));
  EXPECT_EQ(set.Wait(0), 0);  // the batch is not over yet
  q.AnnounceRequests();
  EXPECT_EQ(set.Wait(0), 1);
  q.DrainRequestWake();
  // Both records are still in the ring. What counts is whether something was pushed since the last
  // announcement, not whether the ring is empty.
  q.AnnounceRequests();  // nothing new: no wake
  EXPECT_EQ(set.Wait(0), 0);
  // The results the other way.
  platform::PollSet results;
  results.Add(q.ResultWakeFd(), platform::PollSet::kRead);
  ASSERT_TRUE(q.PushResult(Record(kTypeLogin, "a"), 1));
  q.AnnounceResults();
  EXPECT_EQ(results.Wait(0), 1);
}

// Follows the handshake of the consumer: awake, it is spared the signal; before sleeping it must
// ask, and a waiting record makes the answer no.
TEST(BillingQueue, AnAwakeConsumerIsNotWokenAndASleeperAlwaysIs) {
  CBillingQueue q(8);
  platform::PollSet set;
  set.Add(q.RequestWakeFd(), platform::PollSet::kRead);
  q.RequestConsumerAwake();
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "a"), 1));
  q.AnnounceRequests();
  EXPECT_EQ(set.Wait(0), 0) << "a consumer that is awake empties its ring before it sleeps";
  // It means to sleep, but a record is waiting: it must not.
  EXPECT_FALSE(q.RequestConsumerMaySleep());
  BILLING_RECORD r;
  uint32_t a;
  ASSERT_TRUE(q.PopRequest(r, a));
  // From this yes on, the next announced push has to signal.
  ASSERT_TRUE(q.RequestConsumerMaySleep());
  ASSERT_TRUE(q.PushRequest(Record(kTypeLogin, "b"), 1));
  q.AnnounceRequests();
  EXPECT_EQ(set.Wait(0), 1);
}

// Two threads handing records over as the workers do: the consumer sleeps
// whenever its ring is empty; a sleep that ends by its time-out is a lost
// wake-up (the producer never pauses that long).
TEST(BillingQueue, NoRecordWaitsForASleeperThatWasNotWoken) {
  CBillingQueue q(64);
  constexpr int kRecords = 200000;
  std::atomic<int> seen{0};
  int lost = 0;
  std::thread consumer([&] {
    platform::PollSet set;
    set.Add(q.RequestWakeFd(), platform::PollSet::kRead);
    BILLING_RECORD r;
    uint32_t a;
    while (seen.load() < kRecords) {
      while (q.PopRequest(r, a)) seen.fetch_add(1);
      // Leaves before sleeping, because no announcement follows the last record and the wait would
      // run out and count as lost.
      if (seen.load() == kRecords) break;
      // A refusal means a record came in after the ring was found empty, so the loop pops again.
      if (!q.RequestConsumerMaySleep()) continue;
      if (set.Wait(5000) == 0) ++lost;
      q.RequestConsumerAwake();
      q.DrainRequestWake();
    }
  });
  for (int i = 0; i < kRecords;) {
    // Varies the batch: while no push is refused, i goes 0, 1, 3, 7, 8, 10, 14, which gives
    // batches of 1, 2 and 4 in turn.
    int batch = 1 + i % 7;
    for (int k = 0; k < batch && i < kRecords; ++k) {
      if (q.PushRequest(Record(kTypeLogin, "x"), 1))
        ++i;
      else
        break;
    }
    // Also reached when a full ring cut the batch short. The refused record was not counted in i,
    // so the next round pushes it again.
    q.AnnounceRequests();
  }
  consumer.join();
  EXPECT_EQ(seen.load(), kRecords);
  EXPECT_EQ(lost, 0);
}

// The queue is declared here and each test builds its CAuthSocket on it, so the queue outlives the
// socket that refers to it.
struct AuthSocketTest : ::testing::Test {
  test::TempDir dir;
  CBillingQueue queue{64};
  uint32_t gs = platform::InetAddr("10.0.0.1");
  // Empties the result ring, so each call returns only what came since the previous one. An entry
  // is the type byte followed by the account name.
  std::vector<std::string> Results() {
    std::vector<std::string> out;
    BILLING_RECORD r;
    uint32_t a;
    while (queue.PopResult(r, a)) out.push_back(std::string(1, static_cast<char>(r.Type())) + r.Account());
    return out;
  }
};

TEST_F(AuthSocketTest, ConfirmsOnceHoldsUntilLogoffAndDropsSecondLogins) {
  test::LogCapture log;
  CAuthSocket auth(queue, "");
  ASSERT_TRUE(auth.Init());
  ASSERT_TRUE(queue.PushRequest(Record(kTypeLogin, "alice", 5), gs));
  auth.Process();
  // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
  // of alice is one; the "b" of bob below is another.
  EXPECT_EQ(Results(), std::vector<std::string>{"\x01"
                                                "alice"});
  BILLING_RECORD held;
  uint32_t heldAt = 0;
  // Held names are matched without regard to case.
  ASSERT_TRUE(auth.TimeBuffer()->Find("ALICE", held, heldAt));
  EXPECT_EQ(held.Key(), 5);
  EXPECT_EQ(heldAt, gs);

  queue.PushRequest(Record(kTypeLogin, "Alice", 6), gs);   // still held: no result
  queue.PushRequest(Record(kTypeReSync, "alice", 7), gs);  // nor for a re-sync
  queue.PushRequest(Record(kTypeReSync, "bob", 8), gs);
  queue.PushRequest(Record(99, "carol", 9), gs);  // unknown types are dropped
  auth.Process();
  EXPECT_EQ(Results(), std::vector<std::string>{"\x0b"
                                                "bob"});

  // Requests are handled in order, so the logoff frees the name in time for the login behind it in
  // the same pass.
  queue.PushRequest(Record(kTypeLogoff, "alice"), gs);
  queue.PushRequest(Record(kTypeLogin, "alice", 10), gs);
  auth.Process();
  EXPECT_EQ(Results(), std::vector<std::string>{"\x01"
                                                "alice"});
  // These are alice, held again with her new login, and bob from his re-sync; carol was never
  // entered.
  EXPECT_EQ(auth.TimeBuffer()->Held(), 2);
}

// Were "c" left held after its result was lost, the repeated login would be dropped as a second
// one and never answered.
TEST(AuthSocket, AConfirmationLostToAFullResultRingLeavesItsAccountFree) {
  CBillingQueue small(3);  // each ring holds two records
  CAuthSocket auth(small, "");
  ASSERT_TRUE(auth.Init());
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(small.PushRequest(Record(kTypeLogin, name), 1)) << name;
    auth.Process();  // a and b fill the result ring; c's confirmation is lost
  }
  BILLING_RECORD r;
  uint32_t a;
  EXPECT_FALSE(auth.TimeBuffer()->Find("c", r, a));
  EXPECT_TRUE(auth.TimeBuffer()->Find("b", r, a));
  while (small.PopResult(r, a)) {
  }
  // The game server asks again and this time is answered.
  ASSERT_TRUE(small.PushRequest(Record(kTypeLogin, "c"), 1));
  auth.Process();
  ASSERT_TRUE(small.PopResult(r, a));
  EXPECT_EQ(std::string(r.Account()), "c");
}

TEST_F(AuthSocketTest, ALogoffOfAnAccountNotHeldWarnsOnlyForAddressesWithoutADomain) {
  ASSERT_TRUE(test::WriteFile(dir.File("koreaserver.ini"),
                              "[Domain3]\nCount=1\nServer0=10.0.0.1\n"
                              "[Domain11]\nCount=1\nServer0=10.0.0.9\n"));
  test::LogCapture log;
  CAuthSocket auth(queue, dir.File("koreaserver.ini"));
  ASSERT_TRUE(auth.Init());
  queue.PushRequest(Record(kTypeLogoff, "nobody"), gs);
  auth.Process();
  EXPECT_FALSE(log.Debugged("허가되지 않은 IP"));
  uint32_t stranger = platform::InetAddr("10.0.0.9");
  queue.PushRequest(Record(kTypeLogoff, "nobody"), stranger);
  auth.Process();
  EXPECT_TRUE(
      log.Debugged("허가되지 않은 IP에서 데이터가 오다니... " + std::to_string(static_cast<int32_t>(stranger)) + "\n"));
  EXPECT_TRUE(log.Lines().empty());  // a debug warning, not a log line
}

TEST_F(AuthSocketTest, AFloodOfLogoffsFromAnAddressWithoutADomainWarnsAFewTimesAPass) {
  ASSERT_TRUE(test::WriteFile(dir.File("koreaserver.ini"), "[Domain3]\nCount=1\nServer0=10.0.0.1\n"));
  test::LogCapture log;
  CBillingQueue big(10001);
  CAuthSocket auth(big, dir.File("koreaserver.ini"));
  ASSERT_TRUE(auth.Init());
  const uint32_t stranger = platform::InetAddr("10.0.0.9");
  constexpr int kLogoffs = 100000, kPerPass = 10000;
  for (int pass = 0; pass < kLogoffs / kPerPass; ++pass) {
    for (int i = 0; i < kPerPass; ++i) ASSERT_TRUE(big.PushRequest(Record(kTypeLogoff, "nobody"), stranger));
    auth.Process();
  }
  test::TalliedLines t = test::TallyLines(log.DebugLines(), "허가되지 않은 IP에서 데이터가 오다니... ");
  EXPECT_EQ(t.written + t.leftOut, kLogoffs);
  EXPECT_EQ(t.written, kRepeatsPerPass * kLogoffs / kPerPass);
  EXPECT_EQ(t.counts, kLogoffs / kPerPass);
  EXPECT_TRUE(log.Debugged("\" from 10.0.0.9\n"));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AuthSocketTest, DomainFileRules) {
  ASSERT_TRUE(test::WriteFile(dir.File("koreaserver.ini"),
                              "[Domain0]\nCount=2\nServer0=10.0.0.1\nServer1=10.0.0.2\nServer2=10.0.0.3\n"
                              "[domain3]\ncount=3\nServer0=10.0.0.4\nServer1=\nServer2=10.0.0.1\n"
                              "[Domain10]\nCount=2000000000\nServer1=10.0.0.5\n"
                              "[Domain11]\nCount=1\nServer0=10.0.0.6\n"));
  // No Init here: FindDomain already answers from what the constructor was given.
  CAuthSocket auth(queue, dir.File("koreaserver.ini"));
  struct Row {
    const char* address;
    int domain;
  } rows[] = {
      {"10.0.0.1", 0},                     // listed twice: the first domain holds
      {"10.0.0.2", 0},  {"10.0.0.3", -1},  // beyond Count
      {"10.0.0.4", 3},                     // Server0 counts, section and key names ignore case
      {"10.0.0.5", 10},                    // a huge Count costs nothing
      {"10.0.0.6", -1},                    // Domain11 is not read
  };
  for (const Row& r : rows) EXPECT_EQ(auth.FindDomain(platform::InetAddr(r.address)), r.domain) << r.address;
  // A missing file leaves the address without a domain, which is reported as -1.
  CAuthSocket none(queue, dir.File("missing.ini"));
  EXPECT_EQ(none.FindDomain(platform::InetAddr("10.0.0.1")), -1);
}

// With two slots taken, "c" is refused while "A" replaces "a" in place. Removing "B" frees the
// slot of "b", and only then does "c" fit, so two are held at the end.
TEST(TimeBuffer, FullBufferRefusesNewNamesAndReplacesHeldOnes) {
  CTimeBuffer tb;
  ASSERT_TRUE(tb.Init(2));
  EXPECT_TRUE(tb.Insert(Record(kTypeLogin, "a", 1), 1));
  EXPECT_TRUE(tb.Insert(Record(kTypeLogin, "b", 2), 2));
  EXPECT_FALSE(tb.Insert(Record(kTypeLogin, "c", 3), 3));
  EXPECT_TRUE(tb.Insert(Record(kTypeLogin, "A", 4), 4));
  BILLING_RECORD r;
  uint32_t a;
  ASSERT_TRUE(tb.Find("a", r, a));
  EXPECT_EQ(r.Key(), 4);
  EXPECT_TRUE(tb.Remove(Record(kTypeLogoff, "B")));
  EXPECT_FALSE(tb.Remove(Record(kTypeLogoff, "B")));
  EXPECT_TRUE(tb.Insert(Record(kTypeLogin, "c", 3), 3));
  EXPECT_EQ(tb.Held(), 2);
}

}  // namespace
}  // namespace gatrion
