#include "Loopback.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace gatrion::test {
namespace {
constexpr int kMaxSteps = 2000;  // a generous bound: 2000 steps of up to 5 ms
}

Peer::Peer(uint16_t port, const char* local) {
  fd_ = platform::TcpSocket();
  if (fd_ == platform::kNoSocket) return;
  if (!platform::BindLocal(fd_, platform::InetAddr(local), 0) ||
      platform::TcpConnect(fd_, platform::InetAddr("127.0.0.1"), port) != 0) {
    platform::CloseSocket(fd_);
    return;
  }
  platform::SetNoDelay(fd_, true);
}

Peer::~Peer() { platform::CloseSocket(fd_); }

void Peer::Send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int n = platform::Send(fd_, bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool Peer::Poll() {
  if (closed_ || fd_ == platform::kNoSocket) return false;
  for (;;) {
    platform::PollSet set;
    set.Add(fd_, platform::PollSet::kRead);
    if (set.Wait(0) <= 0) return true;
    char buf[65536];
    int n = platform::Recv(fd_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    in_.append(buf, static_cast<size_t>(n));
  }
}

void LoopbackTest::SetUp() {
  config.listenAddress = platform::InetAddr("127.0.0.1");
  config.port = 0;
  config.serverListFile = dir.File("ServerList.ini");
  config.blockFile = dir.File("BlockList.dat");
  config.mailDomain = "example.com";
}

void LoopbackTest::TearDown() {
  server.reset();
  billing.reset();
  queue.reset();
}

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

void LoopbackTest::Step() {
  server->RunOnce(5);
  if (!holdBilling) {
    billing->Process();
    server->RunOnce(0);
  }
}

std::unique_ptr<Peer> LoopbackTest::Connect(const char* local) {
  auto p = std::make_unique<Peer>(port, local);
  EXPECT_TRUE(p->Connected()) << local;
  // Until the server took the connection in, or turned it away.
  auto seen = [&] {
    return log.CountLogged("Accept Success") + log.CountLogged("No GameServerIP") + log.CountLogged("AddHost Error");
  };
  int before = seen();
  for (int i = 0; i < kMaxSteps && seen() == before; ++i) Step();
  return p;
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

std::string LoopbackTest::Sync(Peer& p) {
  p.Send(ServerListReq());
  std::string head = Read(p, 5);
  if (head.size() < 5 || static_cast<uint8_t>(head[0]) != kTypeServerList) return head;
  return head + Read(p, static_cast<size_t>(GetInt(head, 1)) * 4);
}

bool LoopbackTest::WaitClosed(Peer& p) {
  for (int i = 0; i < kMaxSteps; ++i) {
    Step();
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
