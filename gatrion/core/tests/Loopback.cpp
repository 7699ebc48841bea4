/*
 * Runs a login server, its billing pass and the clients on one test thread, so the server moves on
 * only while it is stepped. ConnectAll() starts non-blocking connects, steps the server and lets
 * each Peer finish through Progress(); Connect() does this for one address. Read(), WaitClosed()
 * and WaitLogged() alternate steps with a look at the peer or the log and give up after kMaxSteps.
 * Start() has to succeed before any stepping, since Step() uses the server and the billing worker
 * unchecked.
 */
#include "Loopback.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace gatrion::test {
namespace {
constexpr int kMaxSteps = 2000;  // a generous bound: 2000 steps of up to 5 ms
// A loopback connect completes within a step or two; one that has not after
// this many steps lost its SYN and is started again.
constexpr int kStallSteps = 400;
// Counts the first attempt too, so a stalled connect is restarted at most nine times. For a single
// address the bound of 2000 + 50 steps ends the loop sooner, after five restarts.
constexpr int kConnectAttempts = 10;
constexpr int kStepsPerConnect = 50;  // the overall bound grows with the number of connects
}  // namespace

Peer::Peer(uint16_t port, const char* local, Mode mode) {
  m_fd = platform::TcpSocket();
  if (m_fd == platform::kNoSocket) return;
  if (!platform::BindLocal(m_fd, platform::InetAddr(local), 0)) {
    platform::CloseSocket(m_fd);
    return;
  }
  if (mode == kNoWait) platform::SetNonBlocking(m_fd, true);
  if (platform::TcpConnect(m_fd, platform::InetAddr("127.0.0.1"), port) != 0) {
    // In kNoWait mode a would-block error means the connect is under way; every other failure is
    // final.
    if (mode == kWait || platform::LastSocketError() != platform::kWsaEwouldblock) {
      platform::CloseSocket(m_fd);
      return;
    }
    m_connecting = true;
    return;
  }
  if (mode == kNoWait) platform::SetNonBlocking(m_fd, false);
  platform::SetNoDelay(m_fd, true);
}

void Peer::Progress() {
  if (!m_connecting) return;
  platform::PollSet set;
  set.Add(m_fd, platform::PollSet::kWrite);
  if (set.Wait(0) <= 0) return;
  m_connecting = false;
  // Linux shows a failed connect as writable too: ask for the outcome.
  if (platform::ConnectResult(m_fd) != 0) {
    platform::CloseSocket(m_fd);
    return;
  }
  platform::SetNonBlocking(m_fd, false);
  platform::SetNoDelay(m_fd, true);
}

Peer::~Peer() { platform::CloseSocket(m_fd); }

void Peer::Send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int n = platform::Send(m_fd, bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Drains the socket until nothing is readable. The zero wait before each receive keeps the
// blocking socket from holding up the test thread. Bytes that came before a close stay in m_in.
bool Peer::Poll() {
  if (m_closed || m_fd == platform::kNoSocket) return false;
  for (;;) {
    platform::PollSet set;
    set.Add(m_fd, platform::PollSet::kRead);
    if (set.Wait(0) <= 0) return true;
    char buf[65536];
    int n = platform::Recv(m_fd, buf, sizeof buf);
    if (n <= 0) {
      m_closed = true;
      return false;
    }
    m_in.append(buf, static_cast<size_t>(n));
  }
}

void LoopbackTest::SetUp() {
  config.listenAddress = platform::InetAddr("127.0.0.1");
  config.port = 0;
  config.serverListFile = dir.File("ServerList.ini");
  config.blockFile = dir.File("BlockList.dat");
  config.mailDomain = "example.com";
}

// The server and the billing worker were built on the queue, so it goes last.
void LoopbackTest::TearDown() {
  server.reset();
  billing.reset();
  queue.reset();
}

// A failed ASSERT leaves only this method; a test that must not go on has to check for the fatal
// failure itself.
void LoopbackTest::Start() {
  ASSERT_TRUE(WriteFile(config.serverListFile, serverList));
  queue = std::make_unique<CBillingQueue>(ringSize);
  ASSERT_TRUE(queue->Valid());
  server = CLoginServer::Create(config, *queue, store);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(server->Listen(0));
  port = server->ListenPort();
  ASSERT_NE(port, 0);
  billing = std::make_unique<CAuthSocket>(*queue, "");
  ASSERT_TRUE(billing->Init());
}

// The second RunOnce() lets the server handle, within the same step, what the billing pass has
// just produced.
void LoopbackTest::Step() {
  server->RunOnce(5);
  if (!holdBilling) {
    billing->Process();
    server->RunOnce(0);
  }
}

// Rests on the wording of these log texts: ConnectAll() waits until the count has risen by the
// number of connected peers.
int LoopbackTest::Admissions() const {
  return log.CountLogged("Accept Success") + log.CountLogged("No GameServerIP") + log.CountLogged("AddHost Error");
}

std::unique_ptr<Peer> LoopbackTest::Connect(const char* local) {
  std::vector<std::unique_ptr<Peer>> one = ConnectAll({local}, 1);
  EXPECT_TRUE(one[0]->Connected()) << local;
  return std::move(one[0]);
}

std::vector<std::unique_ptr<Peer>> LoopbackTest::ConnectAll(const std::vector<std::string>& locals, size_t window) {
  const int before = Admissions();
  std::vector<std::unique_ptr<Peer>> peers(locals.size());
  struct UnderWay {
    size_t peer;
    int steps;  // steps since this attempt started
    int attempts;
  };
  std::vector<UnderWay> underWay;
  size_t next = 0, ended = 0;
  const long bound = kMaxSteps + static_cast<long>(kStepsPerConnect) * static_cast<long>(locals.size());
  for (long step = 0; step < bound && ended < locals.size(); ++step) {
    while (underWay.size() < window && next < locals.size()) {
      peers[next] = std::make_unique<Peer>(port, locals[next].c_str(), Peer::kNoWait);
      underWay.push_back({next++, 0, 1});
    }
    Step();
    // k moves on only when nothing was erased, since erasing shifts the next entry into its place.
    for (size_t k = 0; k < underWay.size();) {
      UnderWay& u = underWay[k];
      Peer& p = *peers[u.peer];
      p.Progress();
      if (!p.Connecting()) {
        ++ended;
        underWay.erase(underWay.begin() + static_cast<long>(k));
        continue;
      }
      if (++u.steps >= kStallSteps && u.attempts < kConnectAttempts) {
        // p refers to the peer destroyed here and must not be used below.
        peers[u.peer] = std::make_unique<Peer>(port, locals[u.peer].c_str(), Peer::kNoWait);
        u.steps = 0;
        ++u.attempts;
      }
      ++k;
    }
  }
  int connected = 0;
  for (const auto& p : peers) connected += p && p->Connected() ? 1 : 0;
  // Until the server took every connection in, or turned it away.
  for (int i = 0; i < kMaxSteps && Admissions() - before < connected; ++i) Step();
  for (auto& p : peers)
    if (!p) p = std::make_unique<Peer>();  // never started within the bound
  return peers;
}

std::string LoopbackTest::Read(Peer& p, size_t n) {
  for (int i = 0; i < kMaxSteps && p.Received().size() < n; ++i) {
    Step();
    if (!p.Poll()) break;
  }
  p.Poll();
  std::string out = p.Received().substr(0, std::min(n, p.Received().size()));
  p.Received().erase(0, out.size());
  return out;
}

// The reply is a type byte, a count and four bytes per entry: a count of 1 makes 5 + 4 = 9 bytes.
// Earlier replies must have been read, or their bytes are taken for the head.
std::string LoopbackTest::Sync(Peer& p) {
  p.Send(ServerListReq());
  std::string head = Read(p, 5);
  if (head.size() < 5 || static_cast<uint8_t>(head[0]) != kTypeServerList) return head;
  return head + Read(p, static_cast<size_t>(GetInt(head, 1)) * 4);
}

bool LoopbackTest::WaitClosed(Peer& p) {
  for (int i = 0; i < kMaxSteps; ++i) {
    Step();
    // Poll() is also false for a peer without a socket, which does not count as closed by the
    // server.
    if (!p.Poll()) return p.ClosedByServer();
  }
  return false;
}

bool LoopbackTest::WaitLogged(std::string_view part) {
  for (int i = 0; i < kMaxSteps; ++i) {
    if (log.Logged(part)) return true;
    Step();
  }
  return log.Logged(part);
}

int LoopbackTest::HostOf(Peer& p) {
  // The server's end of the connection has the peer's port as its remote port;
  // find it through the peer's local address instead: the slot whose address
  // matches and was added last is enough for these tests.
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(p.Fd(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return server->Connections().FindHostByIP(a.sin_addr.s_addr);
}

}  // namespace gatrion::test
