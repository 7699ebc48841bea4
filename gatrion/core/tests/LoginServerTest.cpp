// The login server over loopback: every request type with its exact reply
// bytes, sessions across game servers, and the admitted-address list.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Loopback.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "testsupport/Require.h"

namespace gatrion::test {
namespace {

std::string Address(const char* dotted) {
  uint32_t a = platform::InetAddr(dotted);
  return std::string(reinterpret_cast<const char*>(&a), 4);
}

std::string BlockReply(uint8_t type, std::string_view account, int32_t key, int32_t code, uint8_t timed = 0,
                       uint32_t end = 0, int32_t start = 0) {
  return BlockReq(type, account, code, timed, end, key, start);
}

// Every case runs with the replies sent by a thread of their own and by
// worker A itself, as on a machine of one processor.
struct LoginTest : LoopbackTest, ::testing::WithParamInterface<bool> {
  void SetUp() override {
    LoopbackTest::SetUp();
    config.sendThreads = GetParam() ? 2 : 0;
    store.Add("alice", "Secret1", "Alice.Kim@Example.COM");
    store.Add("bob", "pw");
    store.Add("carol", "pw");
  }
};

INSTANTIATE_TEST_SUITE_P(Sends, LoginTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "OnTheSendThread" : "OnWorkerA");
});

TEST_P(LoginTest, ALoginIsAnsweredOnlyAfterTheBillingWorkerConfirmedIt) {
  holdBilling = true;
  Start();
  auto gs = Connect("127.0.0.2");
  gs->Send(LoginReq("alice", 77, "Secret1", 4242));
  EXPECT_EQ(Sync(*gs), "\x65" + std::string("\x01\0\0\0", 4) + Address("127.0.0.2"));  // no login result yet
  EXPECT_EQ(server->Users().Find("alice"), nullptr);
  holdBilling = false;
  EXPECT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "alice", 77, 0));
  USERLIST_ENTRY* e = server->Users().Find("ALICE");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->hostIndex, HostOf(*gs));
  EXPECT_EQ(e->key, 77);
  EXPECT_EQ(e->value, 4242);
}

// Everything one pass produces for a connection goes in one send, in the
// order it was produced: its own replies, the kick of a session that a login
// on another connection ended, and a confirmation of worker B.
TEST_P(LoginTest, APassSendsOncePerConnectionWhatItProducedForIt) {
  holdBilling = true;
  Start();
  auto a = Connect("127.0.0.2");
  auto b = Connect("127.0.0.3");
  a->Send(LoginReq("alice", 1, "Secret1"));
  Sync(*a);
  billing->Process();
  EXPECT_EQ(Read(*a, 21), Confirm(kTypeLoginResult, "alice", 1, 0));
  // Bob's confirmation waits on the result ring when the pass begins.
  a->Send(LoginReq("bob", 2, "pw"));
  Sync(*a);
  billing->Process();
  struct Sent {
    int socket;
    std::string bytes;
  };
  std::vector<Sent> sends;
  server->Connections().SetSendHook(
      [](void* ctx, int socket, const void* data, int len) {
        static_cast<std::vector<Sent>*>(ctx)->push_back(
            Sent{socket, std::string(static_cast<const char*>(data), static_cast<size_t>(len))});
        return platform::Send(socket, data, len);
      },
      &sends);
  a->Send(CheckReq("alice", 3, "Secret1"));
  b->Send(LoginReq("alice", 4, "Secret1"));  // ends the session on a
  server->RunOnce(1000);
  std::string forA =
      Confirm(kTypeCheckResult, "alice", 3, 0) + Kick("alice", 1) + Confirm(kTypeLoginResult, "bob", 2, 0);
  ASSERT_EQ(sends.size(), 1u) << "b has nothing yet: its login waits for worker B";
  EXPECT_EQ(sends[0].bytes, forA);
  EXPECT_EQ(Read(*a, forA.size()), forA);
  server->Connections().SetSendHook(nullptr, nullptr);
  billing->Process();
  EXPECT_EQ(Read(*b, 21), Confirm(kTypeLoginResult, "alice", 4, 0));
}

TEST_P(LoginTest, RefusedLoginsAnswerCode1AndHoldNoSession) {
  store.Add("longpw", "abcdefghijklmnopqrst");  // 20 bytes stored
  store.Add("o'neil", "pw");
  Start();
  auto gs = Connect("127.0.0.2");
  struct Row {
    const char* what;
    std::string account, password;
  } rows[] = {
      {"no row", "nobody", "pw"},
      {"wrong password", "alice", "secret2"},
      {"password differs in case only", "alice", "secret1"},
      {"a prefix of a longer stored password", "longpw", "abcdefghijklmno"},
      {"an apostrophe in the name", "o'neil", "pw"},
      {"empty password", "bob", ""},
  };
  int key = 1;
  for (const Row& r : rows) {
    gs->Send(LoginReq(r.account, key, r.password));
    EXPECT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, r.account, key, 1)) << r.what;
    EXPECT_EQ(server->Users().Find(r.account), nullptr) << r.what;
    ++key;
  }
  store.SetFailing(true);
  gs->Send(LoginReq("alice", 99, "Secret1"));
  EXPECT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "alice", 99, 1)) << "database down";
}

TEST_P(LoginTest, BlockedAccountsAreRefusedWithTheirCodeOrTheBlockEntry) {
  Start();
  auto tool = Connect("127.0.0.9");
  auto gs = Connect("127.0.0.2");
  uint32_t later = platform::UnixTime32() + 3600;
  struct Row {
    const char* account;
    int32_t code;
    std::string loginReply;  // empty: a 202 block reply
    uint8_t mailCode;
  } rows[] = {
      {"alice", 5, Confirm(kTypeLoginResult, "alice", 31, 5), 5},
      {"bob", 220, "", 220},
      {"carol", 256, Confirm(kTypeLoginResult, "carol", 31, 255), 255},  // low byte 0 must not read as accepted
      {"dave", 300, Confirm(kTypeLoginResult, "dave", 31, 44), 44},
  };
  for (const Row& r : rows) {
    tool->Send(BlockReq(kTypeBlockSet, r.account, r.code, 1, later, 8, 1000));
    ASSERT_EQ(Read(*tool, 33), ZeroReply(kTypeBlockSetOk)) << r.account;
    gs->Send(LoginReq(r.account, 31, "pw"));
    std::string expected =
        r.loginReply.empty() ? BlockReply(kTypeBlockFind, r.account, 31, r.code, 1, later, 1000) : r.loginReply;
    EXPECT_EQ(Read(*gs, expected.size()), expected) << r.account;
    EXPECT_EQ(server->Users().Find(r.account), nullptr) << r.account;
    gs->Send(MailReq(r.account, 32, "pw"));
    std::string mail = Read(*gs, 121);
    ASSERT_EQ(mail.size(), 121u);
    EXPECT_EQ(mail.substr(0, 21), Confirm(kTypeLoginResult, r.account, 32, r.mailCode)) << r.account;
    EXPECT_EQ(mail.substr(21), std::string(100, '\0'));
  }
  EXPECT_EQ(store.Lookups(), 0);  // a blocked account never reaches the database
}

TEST_P(LoginTest, BlockSetLookUpReleaseAndTheKickOfABlockedSession) {
  Start();
  auto gs = Connect("127.0.0.2");
  gs->Send(LoginReq("alice", 5, "Secret1"));
  ASSERT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "alice", 5, 0));

  auto tool = Connect("127.0.0.9");
  tool->Send(BlockReq(kTypeBlockSet, "ALICE", 7, 0, 0, 123, 1000));
  EXPECT_EQ(Read(*tool, 33), ZeroReply(kTypeBlockSetOk));
  EXPECT_EQ(Read(*gs, 20), Kick("alice", 5));  // the session of a newly blocked account ends
  EXPECT_EQ(server->Users().Find("alice"), nullptr);
  std::string file;
  ASSERT_TRUE(platform::ReadWholeFile(config.blockFile, file));
  EXPECT_EQ(file.size(), 4u + 33);

  tool->Send(BlockReq(kTypeBlockFind, "alice", 0));
  EXPECT_EQ(Read(*tool, 33), BlockReq(kTypeBlockFound, "ALICE", 7, 0, 0, 123, 1000));  // the stored key
  tool->Send(BlockReq(kTypeBlockFind, "nobody", 0));
  EXPECT_EQ(Read(*tool, 33), ZeroReply(kTypeBlockNotFound));
  tool->Send(BlockReq(kTypeBlockSet, "alice", 7, 1, platform::UnixTime32() - 60));  // a release
  EXPECT_EQ(Read(*tool, 33), ZeroReply(kTypeBlockSetFailed));
  tool->Send(BlockReq(kTypeBlockFind, "alice", 0));
  EXPECT_EQ(Read(*tool, 33), ZeroReply(kTypeBlockNotFound));
  gs->Send(LoginReq("alice", 6, "Secret1"));
  EXPECT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "alice", 6, 0));
}

TEST_P(LoginTest, ASecondLoginFromAnotherGameServerKicksTheFirst) {
  Start();
  auto first = Connect("127.0.0.2");
  auto second = Connect("127.0.0.3");
  first->Send(LoginReq("alice", 1, "Secret1"));
  ASSERT_EQ(Read(*first, 21), Confirm(kTypeLoginResult, "alice", 1, 0));
  second->Send(LoginReq("alice", 2, "Secret1"));
  EXPECT_EQ(Read(*first, 20), Kick("alice", 1));
  EXPECT_EQ(Read(*second, 21), Confirm(kTypeLoginResult, "alice", 2, 0));
  ASSERT_NE(server->Users().Find("alice"), nullptr);
  EXPECT_EQ(server->Users().Find("alice")->hostIndex, HostOf(*second));
  EXPECT_EQ(server->Users().Held(), 1);
  // The first server reports the end of its kicked session: the session that
  // the second server holds now stays.
  first->Send(LogoffReq("alice", 1));
  Sync(*first);
  ASSERT_NE(server->Users().Find("alice"), nullptr);
  BILLING_RECORD held;
  uint32_t at;
  EXPECT_TRUE(billing->TimeBuffer()->Find("alice", held, at));
  EXPECT_EQ(held.Key(), 2);
}

TEST_P(LoginTest, AReSyncMovesAnAccountAndAReSyncOfAHeldAccountIsQuiet) {
  Start();
  auto a = Connect("127.0.0.2");
  auto b = Connect("127.0.0.3");
  a->Send(LoginReq("alice", 1, "Secret1"));
  ASSERT_EQ(Read(*a, 21), Confirm(kTypeLoginResult, "alice", 1, 0));
  b->Send(ReSyncReq({{"alice", 10, 100}, {"bob", 20, 200}}));
  EXPECT_EQ(Read(*a, 20), Kick("alice", 1));
  std::string list = Sync(*b);  // re-syncs get no reply: the list is the first thing back
  EXPECT_EQ(static_cast<uint8_t>(list[0]), kTypeServerList);
  for (const char* name : {"alice", "bob"}) {
    USERLIST_ENTRY* e = server->Users().Find(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->hostIndex, HostOf(*b)) << name;
  }
  EXPECT_EQ(server->Users().Find("bob")->value, 200);
  // bob's re-sync was confirmed by the billing worker after it had entered
  // the list; the same server reporting it again changes nothing either.
  b->Send(ReSyncReq({{"bob", 21, 201}}));
  Sync(*b);
  EXPECT_FALSE(log.Logged("Insert Failed"));
  EXPECT_EQ(server->Users().Find("bob")->key, 21);
  EXPECT_TRUE(a->Received().empty());
}

TEST_P(LoginTest, AReSyncOfRecordsThatCannotBeHeldLogsALineAFewTimesAPassAndCountsTheRest) {
  Start();
  auto gs = Connect("127.0.0.2");
  log.Clear();
  // Records without an account name: the user list takes none of them and
  // says so for each.
  constexpr int kRecords = 100000;
  const std::string bytes = ReSyncHeader(kRecords) + std::string(size_t{kReSyncRecordLen} * kRecords, '\0');
  ASSERT_TRUE(platform::SetNonBlocking(gs->Fd(), true));
  size_t sent = 0;
  int passes = 0;  // a step is two passes of worker A
  TalliedLines t;
  for (int i = 0; i < 20000 && t.written + t.leftOut < kRecords; ++i) {
    for (int n; sent < bytes.size(); sent += static_cast<size_t>(n))
      if ((n = platform::Send(gs->Fd(), bytes.data() + sent, static_cast<int>(bytes.size() - sent))) <= 0) break;
    Step();
    passes += 2;
    t = TallyLines(log.Lines(), "Insert Failed");
  }
  EXPECT_EQ(t.written + t.leftOut, kRecords) << "each record is logged or counted";
  EXPECT_LE(t.written, kRepeatsPerPass * passes) << passes << " passes";
  EXPECT_GE(t.counts, 1);
  EXPECT_LE(t.counts, passes);
  ASSERT_TRUE(platform::SetNonBlocking(gs->Fd(), false));
  EXPECT_EQ(Sync(*gs).substr(0, 1), "\x65") << "the connection is still served";
}

TEST_P(LoginTest, LogoffsPasswordChecksAndMailQueries) {
  store.Add("kim", "pw", "Kim\xB0\x41Q@Example.COM");  // a CP949 character whose second byte is 'A'
  store.Add("lee", "pw", "lee@elsewhere.org");
  Start();
  auto gs = Connect("127.0.0.2");
  gs->Send(LogoffReq("alice", 1));  // not logged in: nothing at all
  gs->Send(CheckReq("alice", 3, "Secret1"));
  gs->Send(CheckReq("alice", 4, "secret1"));
  gs->Send(CheckReq("nobody", 5, "x"));
  EXPECT_EQ(Read(*gs, 63), Confirm(kTypeCheckResult, "alice", 3, 0) + Confirm(kTypeCheckResult, "alice", 4, 1) +
                               Confirm(kTypeCheckResult, "nobody", 5, 1));

  struct Row {
    const char* account;
    const char* password;
    uint8_t code;
    std::string text;
  } rows[] = {
      {"kim", "pw", 0, "kim\xB0\x41q@example.com"},
      {"lee", "pw", 0, ""},  // no mail domain: empty text
      {"kim", "PW", 1, ""},
      {"nobody", "pw", 2, ""},
  };
  for (const Row& r : rows) {
    gs->Send(MailReq(r.account, 9, r.password));
    std::string reply = Read(*gs, 121);
    std::string expected = Confirm(kTypeLoginResult, r.account, 9, r.code) + r.text;
    expected.resize(121, '\0');
    EXPECT_EQ(reply, expected) << r.account << "/" << r.password;
  }

  gs->Send(LoginReq("alice", 1, "Secret1"));
  ASSERT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "alice", 1, 0));
  gs->Send(LogoffReq("ALICE", 1));
  Sync(*gs);
  EXPECT_EQ(server->Users().Find("alice"), nullptr);
  BILLING_RECORD held;
  uint32_t at;
  EXPECT_FALSE(billing->TimeBuffer()->Find("alice", held, at));  // worker B let go of it
  gs->Send(LoginReq("alice", 2, "Secret1"));
  EXPECT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "alice", 2, 0));
}

TEST_P(LoginTest, AClosingGameServerLogsOffItsUsersAndLeavesTheServerList) {
  Start();
  auto a = Connect("127.0.0.2");
  auto b = Connect("127.0.0.3");
  a->Send(LoginReq("alice", 1, "Secret1") + LoginReq("bob", 2, "pw"));
  ASSERT_EQ(Read(*a, 42), Confirm(kTypeLoginResult, "alice", 1, 0) + Confirm(kTypeLoginResult, "bob", 2, 0));
  b->Send(LoginReq("carol", 3, "pw"));
  ASSERT_EQ(Read(*b, 21), Confirm(kTypeLoginResult, "carol", 3, 0));
  EXPECT_EQ(Sync(*b), "\x65" + std::string("\x02\0\0\0", 4) + Address("127.0.0.2") + Address("127.0.0.3"));

  a->Close();
  ASSERT_TRUE(WaitLogged("Server Close Success"));
  EXPECT_EQ(server->Users().Held(), 1);
  EXPECT_NE(server->Users().Find("carol"), nullptr);
  Step();
  BILLING_RECORD held;
  uint32_t at;
  EXPECT_FALSE(billing->TimeBuffer()->Find("alice", held, at));
  EXPECT_FALSE(billing->TimeBuffer()->Find("bob", held, at));
  EXPECT_TRUE(billing->TimeBuffer()->Find("carol", held, at));
  EXPECT_EQ(Sync(*b), "\x65" + std::string("\x01\0\0\0", 4) + Address("127.0.0.3"));
  // A kick for a session whose game server went away is not sent.
  USERLIST_ENTRY stale{};
  std::memcpy(stale.account, "ghost", 5);
  stale.hostIndex = 0;
  EXPECT_FALSE(server->Connections().SendKick(stale));
  EXPECT_TRUE(log.Debugged("Invalid Socket \n"));
}

TEST_P(LoginTest, AConfirmationGoesToTheReconnectedGameServerOrIsLoggedOff) {
  holdBilling = true;
  Start();
  auto gs = Connect("127.0.0.2");
  auto gone = Connect("127.0.0.4");
  gs->Send(LoginReq("alice", 1, "Secret1"));
  gone->Send(LoginReq("bob", 2, "pw"));
  Sync(*gs);
  Sync(*gone);
  gs->Close();
  gone->Close();
  for (int i = 0; i < 2000 && log.CountLogged("Server Close Success") < 2; ++i) Step();
  ASSERT_EQ(log.CountLogged("Server Close Success"), 2);
  auto again = Connect("127.0.0.2");
  holdBilling = false;
  EXPECT_EQ(Read(*again, 21), Confirm(kTypeLoginResult, "alice", 1, 0));
  ASSERT_NE(server->Users().Find("alice"), nullptr);
  EXPECT_EQ(server->Users().Find("alice")->hostIndex, HostOf(*again));
  EXPECT_EQ(server->Users().Find("bob"), nullptr);
  Step();
  BILLING_RECORD held;
  uint32_t at;
  EXPECT_FALSE(billing->TimeBuffer()->Find("bob", held, at));  // not held for ever
  EXPECT_TRUE(billing->TimeBuffer()->Find("alice", held, at));
}

TEST_P(LoginTest, AFullBillingRingRefusesLoginsWithCode101) {
  ringSize = 3;  // holds two records
  holdBilling = true;
  Start();
  auto gs = Connect("127.0.0.2");
  gs->Send(LoginReq("alice", 1, "Secret1") + LoginReq("bob", 2, "pw") + LoginReq("carol", 3, "pw"));
  EXPECT_EQ(Read(*gs, 21), Confirm(kTypeLoginResult, "carol", 3, 101));
  EXPECT_TRUE(log.Logged("No More Billing Queue. too slow billing system."));
  holdBilling = false;
  EXPECT_EQ(Read(*gs, 42), Confirm(kTypeLoginResult, "alice", 1, 0) + Confirm(kTypeLoginResult, "bob", 2, 0));
}

TEST_P(LoginTest, OnlyAdmittedAddressesAreServed) {
  serverList =
      "[GameServers]\nServerCount=2\nIP1=127.0.0.2\nSubnetMask1=255.255.255.255\n"
      "IP2=127.0.1.0\nSubnetMask2=255.255.255.0\n";
  Start();
  auto exact = Connect("127.0.0.2");
  auto network = Connect("127.0.1.77");
  auto stranger = Connect("127.0.0.3");
  EXPECT_TRUE(log.Logged("No GameServerIP : 127.0.0.3 \n"));
  EXPECT_TRUE(WaitClosed(*stranger));
  EXPECT_TRUE(stranger->Received().empty());
  EXPECT_EQ(Sync(*exact), "\x65" + std::string("\x02\0\0\0", 4) + Address("127.0.0.2") + Address("127.0.1.77"));
  EXPECT_EQ(static_cast<uint8_t>(Sync(*network)[0]), kTypeServerList);
}

}  // namespace
}  // namespace gatrion::test

namespace gatrion::test {
namespace {

// Holds the soft descriptor limit at the lowest free descriptor, so the next
// descriptor that the process would open fails, until it is destroyed.
class NoMoreDescriptors {
 public:
  NoMoreDescriptors() {
    m_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
    int lowest = ::dup(2);
    if (lowest < 0) m_ok = false;
    if (!m_ok) return;
    ::close(lowest);
    rlimit tight = m_saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    m_ok = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ~NoMoreDescriptors() { Release(); }
  void Release() {
    if (m_ok) ::setrlimit(RLIMIT_NOFILE, &m_saved);
    m_ok = false;
  }
  bool Holding() const { return m_ok; }

 private:
  rlimit m_saved{};
  bool m_ok = false;
};

TEST_P(LoginTest, AnAcceptThatRunsOutOfDescriptorsRestsTheListenerUntilAConnectionCloses) {
  config.acceptRestMs = 3600 * 1000;  // longer than the test: only a close ends the rest here
  Start();
  auto first = Connect("127.0.0.2");
  Peer waiting(port, "127.0.0.3", Peer::kNoWait);  // its descriptor is opened before the limit
  {
    NoMoreDescriptors limit;
    ASSERT_TRUE(limit.Holding());
    ASSERT_TRUE(WaitLogged("accept Error : Too many open files."));
    EXPECT_TRUE(server->AcceptResting());
    // The connection is still queued and the listener readable, yet it is
    // neither retried nor logged again on every step.
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(log.CountLogged("accept Error"), 1);
  }
  // Descriptors are free again, but the listener rests until one is seen to be.
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(log.CountLogged("Accept Success"), 1);
  first->Close();
  ASSERT_TRUE(WaitLogged("Server Close Success"));
  for (int i = 0; i < 2000 && log.CountLogged("Accept Success") < 2; ++i) Step();
  EXPECT_EQ(log.CountLogged("Accept Success"), 2);
  waiting.Progress();
  ASSERT_TRUE(waiting.Connected());
  waiting.Send(LoginReq("alice", 4, "Secret1"));
  EXPECT_EQ(Read(waiting, 21), Confirm(kTypeLoginResult, "alice", 4, 0));
}

TEST_P(LoginTest, AListenerAtRestTakesConnectionsAgainOnceTheRestIsOver) {
  config.acceptRestMs = 1;
  Start();
  Peer waiting(port, "127.0.0.3", Peer::kNoWait);
  {
    NoMoreDescriptors limit;
    ASSERT_TRUE(limit.Holding());
    ASSERT_TRUE(WaitLogged("accept Error : Too many open files."));
  }
  ASSERT_TRUE(WaitLogged("Accept Success"));
  waiting.Progress();
  ASSERT_TRUE(waiting.Connected());
  EXPECT_EQ(static_cast<uint8_t>(Sync(waiting)[0]), kTypeServerList);
}

TEST_F(LoopbackTest, AStormOfConnectsAtOnceIsTakenInWithoutWaitingOnRetries) {
  rlimit rl{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
  const int storm = 500;
  const rlim_t needed = 2 * storm + 64;
  if (rl.rlim_cur < needed) {
    TESTSUPPORT_NEED(rl.rlim_max >= needed, "a hard descriptor limit of " << needed);
    rl.rlim_cur = needed;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &rl), 0);
  }
  serverList = "[Local]\nServerCount=1\nIP1=127.0.0.0\nSubnetMask1=255.0.0.0\n";
  store.Add("alice", "pw");
  Start();
  // Every connect started before the server takes any: after a restart of
  // the service all its game servers come back at once. A short accept
  // queue drops the SYNs of most of them, which then wait on retries.
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < storm; ++i) {
    char local[32];
    std::snprintf(local, sizeof local, "127.0.%d.%d", 40 + i / 200, 1 + i % 200);
    peers.push_back(std::make_unique<Peer>(port, local, Peer::kNoWait));
  }
  std::vector<bool> asked(storm, false);
  int answered = 0;
  for (int step = 0; step < 4000 && answered < storm; ++step) {
    Step();
    answered = 0;
    for (int i = 0; i < storm; ++i) {
      Peer& p = *peers[static_cast<size_t>(i)];
      p.Progress();
      if (!p.Connected()) continue;
      if (!asked[static_cast<size_t>(i)]) {
        p.Send(CheckReq("alice", i, "pw"));
        asked[static_cast<size_t>(i)] = true;
      }
      p.Poll();
      answered += p.Received().size() >= sizeof(CONFIRM_PACKET) ? 1 : 0;
    }
  }
  EXPECT_EQ(answered, storm);
  EXPECT_EQ(log.CountLogged("Accept Success"), storm);
}

TEST_F(LoopbackTest, AThousandGameServersAreServedAtOnce) {
  // Both ends of every connection live in this process.
  rlimit rl{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
  const rlim_t needed = 2 * kMaxHosts + 64;
  if (rl.rlim_cur < needed) {
    TESTSUPPORT_NEED(rl.rlim_max >= needed, "a hard descriptor limit of " << needed);
    rl.rlim_cur = needed;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &rl), 0);
  }
  serverList = "[Local]\nServerCount=1\nIP1=127.0.0.0\nSubnetMask1=255.0.0.0\n";
  Start();
  std::vector<std::string> locals;
  for (int i = 0; i < kMaxHosts; ++i) {
    char local[32];
    std::snprintf(local, sizeof local, "127.0.%d.%d", 10 + i / 200, 1 + i % 200);
    locals.push_back(local);
  }
  std::vector<std::unique_ptr<Peer>> peers = ConnectAll(locals);
  for (int i = 0; i < kMaxHosts; ++i)
    ASSERT_TRUE(peers[static_cast<size_t>(i)]->Connected()) << locals[static_cast<size_t>(i)];
  ASSERT_EQ(log.CountLogged("Accept Success"), kMaxHosts);
  ASSERT_EQ(server->SocketSet().size(), kMaxHosts + 1u);
  // One more is refused: every slot is taken.
  auto extra = Connect("127.0.99.1");
  EXPECT_TRUE(WaitClosed(*extra));
  EXPECT_TRUE(log.Logged("AddHost Error\n"));
  // Every connection is still read: the last one added answers like the first.
  for (int i : {0, kMaxHosts / 2, kMaxHosts - 1}) {
    std::string list = Sync(*peers[static_cast<size_t>(i)]);
    ASSERT_GE(list.size(), 5u) << i;
    EXPECT_EQ(GetInt(list, 1), kMaxHosts) << i;
  }
}

}  // namespace
}  // namespace gatrion::test
