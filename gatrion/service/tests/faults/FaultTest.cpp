// The certification service under faults: killed in the middle of block
// saves, a game server that stops reading, more connections than the table
// holds, and broken configuration and block files. Each test runs the real
// program in a private root and talks to it over 127.0.0.0/8 only.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CertifyWire.h"
#include "ProcStat.h"
#include "TestSupport.h"
#include "testsupport/Require.h"

using namespace gatrion::service::test;

namespace {

using Peer = CertifyClient;

// A root for the real program: every address of 127.0.0.0/8 admitted (the
// peers bind chosen sources), a free port, `accounts` accounts
// "user%06d"/"pass%06d" in SQLite, and the registration done.
class FaultRoot : public ServiceRoot {
 public:
  explicit FaultRoot(int accounts = 50) {
    AdmitLoopbackNetwork();
    std::filesystem::create_directories(File("units"));
    WriteSettings({{"ConnectionString", "dsn=vardune;"}, {"User", "vardune"}, {"Password", "kfx3851"}},
                  {{"Port", "0"}, {"UnitDirectory", File("units")}, {"Systemctl", "/bin/true"}});
    if (!UseSqlite(File("accounts.db")))
      m_error = "the SQLite ODBC driver (libsqliteodbc) is not installed";
    else if (!testsupport::CreateNumberedAccounts(File("accounts.db"), accounts))
      m_error = "the account database could not be made";
    else if (RunGatrion(*this, {"-RegServer"}) != 0)
      m_error = "gatrion -RegServer failed";
  }
  bool Ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }

 private:
  std::string m_error;
};

#define REQUIRE_ROOT(root) ASSERT_TRUE((root).Ok()) << (root).Error()

std::string Name(const char* prefix, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%04d", prefix, n);
  return buf;
}

// A password check answered on the connection: the service is serving it.
bool Answers(Peer& p, uint32_t key) {
  if (!p.Send(CheckRequest("user000001", key, "pass000001"))) return false;
  std::string r = p.Receive(bench::kCheckReplyLen);
  return r.size() == bench::kCheckReplyLen && uint8_t(r[0]) == bench::kReplyCheck && KeyOf(r) == key && r[20] == 0;
}

// The end of a long log, for failure messages.
std::string Tail(const std::string& log, size_t bytes = 3000) {
  return log.size() > bytes ? "..." + log.substr(log.size() - bytes) : log;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// count, then count 33-byte records: the block file's whole shape.
bool WellFormedBlockFile(const std::string& bytes, uint32_t& count) {
  if (bytes.size() < 4) return false;
  std::memcpy(&count, bytes.data(), 4);
  return count <= 100000 && bytes.size() == 4 + size_t(count) * bench::kBlockLen;
}

}  // namespace

TEST(ServiceFaults, KilledDuringBlockSavesLeavesABlockFileThatLoads) {
  FaultRoot root;
  REQUIRE_ROOT(root);
  const std::string blockFile = root.File("BlockList.dat");
  std::vector<std::string> confirmed;  // blocks answered 203 before a kill
  // Kills at different points of a stream of saves: early, later, much later.
  for (int round = 0; round < 3; ++round) {
    GatrionProcess service;
    ASSERT_TRUE(service.Start(root));
    uint16_t port = service.WaitForPort();
    ASSERT_NE(port, 0) << service.Log();
    Peer tool;
    ASSERT_TRUE(tool.Connect(port, Loopback(0, 9)));
    // Every set rewrites the whole file; send them all at once so the
    // service is saving without a pause when the kill comes.
    std::string burst;
    const int sets = 3000;
    for (int i = 0; i < sets; ++i)
      burst += BlockRequest(bench::kBlockSet, Name(("r" + std::to_string(round)).c_str(), i), 0, 0, 5);
    std::thread writer([&] { tool.Send(burst); });
    const int killAfter = 20 + round * 400;
    int answered = 0;
    while (answered < killAfter) {
      std::string r = tool.Receive(bench::kBlockLen);
      ASSERT_EQ(r.size(), bench::kBlockLen) << "after " << answered << " replies\n" << service.Log();
      ASSERT_EQ(uint8_t(r[0]), bench::kReplyBlockSet);
      confirmed.push_back(Name(("r" + std::to_string(round)).c_str(), answered));
      ++answered;
    }
    service.Signal(SIGKILL);
    EXPECT_EQ(service.Wait(), 128 + SIGKILL);
    shutdown(tool.Fd(), SHUT_RDWR);
    writer.join();

    uint32_t count = 0;
    std::string bytes = ReadFile(blockFile);
    ASSERT_TRUE(WellFormedBlockFile(bytes, count)) << "round " << round << ": " << bytes.size() << " bytes";
    // Each reply went out after its save: every confirmed block is on disk.
    EXPECT_GE(count, confirmed.size()) << "round " << round;
  }

  // A kill between writing the temporary file and renaming it leaves that
  // file behind; how many do is a figure, not a fault of the block list.
  int leftovers = 0;
  if (DIR* d = opendir(root.Path().c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("BlockList.dat.", 0) == 0) ++leftovers;
    closedir(d);
  }
  std::printf("temporary block files left by %d kills: %d\n", 3, leftovers);

  // The service starts on the file the last kill left and holds every block
  // that was confirmed in any round.
  GatrionProcess service;
  ASSERT_TRUE(service.Start(root));
  uint16_t port = service.WaitForPort();
  ASSERT_NE(port, 0) << service.Log();
  Peer tool;
  ASSERT_TRUE(tool.Connect(port, Loopback(0, 9)));
  std::string lookups;
  for (auto& name : confirmed) lookups += BlockRequest(bench::kBlockFind, name, 0, 0, 0);
  ASSERT_TRUE(tool.Send(lookups));
  for (size_t i = 0; i < confirmed.size(); ++i) {
    std::string r = tool.Receive(bench::kBlockLen);
    ASSERT_EQ(r.size(), bench::kBlockLen) << i;
    EXPECT_EQ(uint8_t(r[0]), bench::kReplyBlockFound) << confirmed[i];
    EXPECT_EQ(bench::GetText(reinterpret_cast<const uint8_t*>(r.data()) + 1, 15), confirmed[i]);
  }
  Peer player;
  ASSERT_TRUE(player.Connect(port, Loopback(0, 10)));
  EXPECT_TRUE(Answers(player, 77));
}

namespace {

// How a game server stops taking the replies it asked for.
enum class Stall {
  // It shrinks its receive buffer and never reads: its own kernel then drops
  // the service's segments as beyond its window, acknowledgements included,
  // so the replies wait unacknowledged and no send of the service ever blocks.
  kShrunkBuffer,
  // It reads a few bytes now and then: every send makes a little progress,
  // no reply goes out whole in time.
  kSlowDrain,
};

// The stalled peer is dropped, the service keeps running, and another game
// server asking all along is answered every time, in order.
void StalledPeerIsDroppedAndTheOthersAreServed(Stall how) {
  FaultRoot root;
  REQUIRE_ROOT(root);
  GatrionProcess service;
  ASSERT_TRUE(service.Start(root));
  uint16_t port = service.WaitForPort();
  ASSERT_NE(port, 0) << service.Log();
  Peer good, stalled;
  ASSERT_TRUE(good.Connect(port, Loopback(0, 21)));
  ASSERT_TRUE(Answers(good, 1));
  ASSERT_TRUE(stalled.Connect(port, Loopback(0, 20)));
  ASSERT_TRUE(Answers(stalled, 2));

  // The other game server asks all along; the longest wait for a reply is
  // what the stall costs it.
  std::mutex mu;
  std::condition_variable wake;
  bool stop = false;
  std::atomic<int> pings{0}, answered{0};
  std::atomic<long long> longest{0};
  std::thread pinger([&] {
    for (uint32_t key = 100;; ++key) {
      auto t0 = std::chrono::steady_clock::now();
      ++pings;
      if (!Answers(good, key)) return;
      ++answered;
      long long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      if (ms > longest) longest = ms;
      std::unique_lock<std::mutex> lock(mu);
      if (wake.wait_for(lock, std::chrono::milliseconds(20), [&] { return stop; })) return;
    }
  });

  // The stalled peer sends block look-ups (cheap for the service, a 33-byte
  // reply each) and takes its replies slowly or not at all, until the
  // service drops it.
  stalled.SetNonBlocking();
  std::thread drainer;
  if (how == Stall::kShrunkBuffer) {
    int small = 4096;
    setsockopt(stalled.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  } else {
    drainer = std::thread([&] {
      char buf[16];
      for (int i = 0; i < 200000; ++i) {
        pollfd p{stalled.Fd(), POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        ssize_t n = recv(stalled.Fd(), buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        // Paced: a few bytes every ten milliseconds at most.
        std::unique_lock<std::mutex> lock(mu);
        if (wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop; })) return;
      }
    });
  }
  std::string chunk;
  for (int i = 0; i < 1000; ++i) chunk += BlockRequest(bench::kBlockFind, Name("nobody", i), 0, 0, 0);
  // Enough requests that their replies cannot all wait in the kernel's
  // buffers (at most a few MiB each way), then until the service has not
  // taken a byte for two seconds or has dropped the peer.
  const size_t enough = 24u << 20;
  size_t sent = 0;
  auto stallStart = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stallStart).count();
  };
  while (elapsed() < 90000 && sent < enough) {
    size_t at = sent % chunk.size();  // a partial send goes on where it stopped
    ssize_t n = send(stalled.Fd(), chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // already dropped
    pollfd p{stalled.Fd(), POLLOUT, 0};
    if (poll(&p, 1, 2000) == 0) break;  // the service takes nothing more
  }
  std::printf("stalled reader sent %zu bytes in %lld ms\n", sent, static_cast<long long>(elapsed()));

  // The reader that stopped is dropped, and the service keeps running.
  EXPECT_TRUE(service.WaitForLog("Server Close Success", 90000)) << Tail(service.Log());
  // The peer is told: the slow reader by the reset at once, the one whose
  // kernel drops our segments when it next retransmits to the service.
  EXPECT_TRUE(stalled.ClosedByPeer(90000)) << Tail(service.Log());
  {
    std::lock_guard<std::mutex> lock(mu);
    stop = true;
  }
  wake.notify_all();
  if (drainer.joinable()) drainer.join();
  pinger.join();
  // Every question of the other game server was answered, in order (keys
  // are checked by Answers). How long the stall held it up is a figure of
  // the benchmark, not a pass condition.
  EXPECT_EQ(answered.load(), pings.load());
  EXPECT_GT(answered.load(), 0);
  ::testing::Test::RecordProperty("others_longest_wait_ms", static_cast<int>(longest.load()));
  std::printf("the other game server waited up to %lld ms for a reply during the stall\n", longest.load());
  EXPECT_TRUE(service.Running());
  Peer later;
  ASSERT_TRUE(later.Connect(port, Loopback(0, 22)));
  EXPECT_TRUE(Answers(later, 99));
}

}  // namespace

TEST(ServiceFaults, AGameServerThatStopsReadingIsDroppedAndTheOthersAreServed) {
  StalledPeerIsDroppedAndTheOthersAreServed(Stall::kShrunkBuffer);
}

TEST(ServiceFaults, AGameServerThatReadsVerySlowlyIsDroppedAndTheOthersAreServed) {
  StalledPeerIsDroppedAndTheOthersAreServed(Stall::kSlowDrain);
}

TEST(ServiceFaults, ConnectionsBeyondOneThousandAreRefusedWithoutHarmToTheOthers) {
  FaultRoot root;
  REQUIRE_ROOT(root);
  // This test holds a thousand sockets itself.
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < 2048) {
    rl.rlim_cur = rl.rlim_max < 2048 ? rl.rlim_max : 2048;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  TESTSUPPORT_NEED(rl.rlim_cur >= 1100, "a descriptor limit that holds 1,000 peers (test.sh raises it)");
  GatrionProcess service;
  ASSERT_TRUE(service.Start(root, {}, {}, 4096));
  uint16_t port = service.WaitForPort();
  ASSERT_NE(port, 0) << service.Log();
  // One game server after the other, each served before the next connects,
  // so every one of them is known to have been admitted.
  std::vector<Peer> peers(1000);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(peers[i].Connect(port, Loopback(4 + i / 250, 2 + i % 250))) << i;
    ASSERT_TRUE(Answers(peers[i], i)) << i;
  }
  // The next ones find the table full: closed at once, no reply.
  for (int extra = 0; extra < 3; ++extra) {
    Peer more;
    ASSERT_TRUE(more.Connect(port, Loopback(8, 2 + extra)));
    more.Send(CheckRequest("user000003", 5000 + extra, "pass000003"));
    EXPECT_TRUE(more.WaitClosed(30000)) << extra;
  }
  EXPECT_TRUE(service.WaitForLog("AddHost Error"));
  // The thousand are untouched: each still answered, with its own key.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(peers[i].Send(CheckRequest("user000004", 10000 + i, "pass000004")));
  for (int i = 0; i < 1000; ++i) {
    std::string r = peers[i].Receive(bench::kCheckReplyLen);
    ASSERT_EQ(r.size(), bench::kCheckReplyLen) << i;
    EXPECT_EQ(KeyOf(r), uint32_t(10000 + i));
  }
  // A freed slot admits a new game server again, once the service has seen
  // the old connection go.
  peers[500] = Peer();
  ASSERT_TRUE(service.WaitForLog("Server Close Success")) << Tail(service.Log());
  Peer again;
  ASSERT_TRUE(again.Connect(port, Loopback(8, 50)));
  EXPECT_TRUE(Answers(again, 424242)) << Tail(service.Log());
  EXPECT_TRUE(service.Running());
}

TEST(ServiceFaults, RunningOutOfDescriptorsRefusesNewPeersAndServesTheAdmitted) {
  // A descriptor limit far below the table's thousand: accepts start to fail.
  FaultRoot root;
  REQUIRE_ROOT(root);
  GatrionProcess service;
  ASSERT_TRUE(service.Start(root, {}, {}, 48));
  uint16_t port = service.WaitForPort();
  ASSERT_NE(port, 0) << service.Log();
  std::vector<Peer> peers(60);
  std::vector<int> served;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(peers[i].Connect(port, Loopback(9, 2 + i))) << i;
    ASSERT_TRUE(peers[i].Send(CheckRequest("user000001", i, "pass000001")));
    // Either the reply comes, or the service reports that it cannot accept.
    std::string r;
    for (int wait = 0; wait < 60 && r.empty(); ++wait) {
      r = peers[i].Receive(bench::kCheckReplyLen, 500);
      if (r.empty() && service.Log().find("accept Error") != std::string::npos) break;
    }
    if (r.size() != bench::kCheckReplyLen) break;
    served.push_back(i);
  }
  ASSERT_GT(served.size(), 5u) << service.Log();
  ASSERT_LT(served.size(), 60u) << "the descriptor limit was not reached";
  // While a peer waits that cannot be accepted: the service's CPU is a
  // figure; how often it logs the failed accept is bounded below.
  bench::ProcSample before = bench::SampleProcess(service.Pid());
  size_t linesBefore = CountOf(service.Log(), "accept Error");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  bench::ProcSample after = bench::SampleProcess(service.Pid());
  size_t linesAfter = CountOf(service.Log(), "accept Error");
  std::printf("with a peer it cannot accept: %.0f %% of one core, %zu \"accept Error\" lines in one second\n",
              100.0 * (after.cpuSeconds - before.cpuSeconds), linesAfter - linesBefore);
  // A listener that stays readable must not be retried on every step: that
  // logs tens of thousands of lines a second. A few a second are expected.
  EXPECT_LT(linesAfter - linesBefore, 1000u);
  EXPECT_TRUE(service.Running());
  // Those admitted before the limit are still served.
  for (int i : served) EXPECT_TRUE(Answers(peers[i], 1000 + i)) << i;
  // Room again: the waiting peers are taken once others leave.
  for (size_t k = 0; k < served.size() / 2; ++k) peers[served[k]] = Peer();
  Peer later;
  bool ok = false;
  for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
    later = Peer();
    ASSERT_TRUE(later.Connect(port, Loopback(10, 2 + attempt)));
    ok = Answers(later, 9999);
  }
  EXPECT_TRUE(ok) << service.Log().substr(0, 4000);
  EXPECT_TRUE(service.Running());
}

namespace {

struct BrokenFile {
  const char* name;
  const char* file;  // below the root
  std::string content;
  const char* logged;  // the log must name the broken file
};

std::vector<BrokenFile> BrokenFiles() {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 131 + 7) & 255));
  std::string truncatedBlocks(4 + 3 * bench::kBlockLen + 10, '\0');
  uint32_t ten = 10;  // says ten records, holds three and a part
  std::memcpy(truncatedBlocks.data(), &ten, 4);
  for (int i = 0; i < 3; ++i) {
    std::string e = BlockRequest(bench::kBlockSet, Name("cut", i), 0, 0, 5);
    std::memcpy(truncatedBlocks.data() + 4 + i * bench::kBlockLen, e.data(), e.size());
  }
  const std::string admitAll = "[ok]\r\nServerCount=1\r\nIP1=127.0.0.0\r\nSubnetMask1=255.0.0.0\r\n";
  return {
      {"address list with binary junk before a good section", "gameserver/ServerList.ini", junk + "\r\n" + admitAll,
       "ServerList.ini"},
      {"address list with bad addresses and a huge count", "gameserver/ServerList.ini",
       "[x]\r\nServerCount=2000000000\r\nIP1=999.1.1.1\r\nSubnetMask1=banana\r\n" + admitAll, "ServerList.ini"},
      {"billing domains with junk and a negative count", "gameserver/koreaserver.ini",
       "[Domain0]\nCount=-5\n[Domain1\nServer0=1.2.3.4\n" + junk, "koreaserver.ini"},
      {"block file cut short", "BlockList.dat", truncatedBlocks, "BlockList.dat"},
      {"block file of two bytes", "BlockList.dat", std::string("\x03\x00", 2), "BlockList.dat"},
  };
}

BrokenFile BrokenSettings() {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 131 + 7) & 255));
  return {"settings with junk lines", "gatrion.ini",
          junk + "\n[Database]\nConnectionString=dsn=vardune;\nUser=vardune\nPassword=kfx3851\n[Service]\nPort=0\n",
          "gatrion.ini"};
}

// Starts the service on a root with one broken file and checks that it
// serves; `logged` is set to whether the log names the broken file.
void RunWithBrokenFile(const BrokenFile& c, bool& logged) {
  logged = false;
  FaultRoot root;
  REQUIRE_ROOT(root);
  ASSERT_TRUE(WriteFile(root.File(c.file), c.content));
  GatrionProcess service;
  ASSERT_TRUE(service.Start(root));
  uint16_t port = service.WaitForPort();
  ASSERT_NE(port, 0) << service.Log();
  Peer peer;
  ASSERT_TRUE(peer.Connect(port, Loopback(0, 30)));
  EXPECT_TRUE(Answers(peer, 5)) << service.Log();
  EXPECT_TRUE(service.Running());
  logged = service.Log().find(c.logged) != std::string::npos;
  if (!logged) std::printf("%s: no log line names %s\n", c.name, c.logged);
}

}  // namespace

TEST(ServiceFaults, BrokenConfigurationAndBlockFilesLeaveARunningService) {
  std::vector<BrokenFile> all = BrokenFiles();
  all.push_back(BrokenSettings());
  for (const BrokenFile& c : all) {
    SCOPED_TRACE(c.name);
    bool logged = false;
    RunWithBrokenFile(c, logged);
  }
}

TEST(ServiceFaults, BrokenConfigurationAndBlockFilesAreNamedInTheLog) {
  for (const BrokenFile& c : BrokenFiles()) {
    SCOPED_TRACE(c.name);
    bool logged = false;
    RunWithBrokenFile(c, logged);
    EXPECT_TRUE(logged) << "no log line names " << c.logged;
  }
}

TEST(ServiceFaults, BrokenSettingsFileIsNamedInTheLog) {
  bool logged = false;
  RunWithBrokenFile(BrokenSettings(), logged);
  EXPECT_TRUE(logged) << "no log line names gatrion.ini";
}
