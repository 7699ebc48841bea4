// The fault phase's hostile game servers: flooders read what they are sent,
// non-readers connect again after each drop and time it from the moment
// their socket stopped taking bytes, and nothing leaves loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "Attackers.h"
#include "ReferenceServer.h"

using namespace bench;

namespace {

// Takes every connection, reads what comes, sends nothing, and resets each
// one `lifeMs` after it came.
class DroppingServer {
 public:
  explicit DroppingServer(int lifeMs) : m_lifeMs(lifeMs) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~DroppingServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (auto& c : m_conns) close(c.fd);
    close(m_listener);
  }
  uint16_t Port() const { return m_port; }
  int Accepted() const { return m_accepted.load(); }

 private:
  struct Conn {
    int fd;
    std::chrono::steady_clock::time_point since;
  };
  void Run() {
    char buf[65536];
    while (!m_stop) {
      std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
      for (auto& c : m_conns) fds.push_back({c.fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 5);
      if (fds[0].revents & POLLIN) {
        int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          m_conns.push_back({fd, std::chrono::steady_clock::now()});
          ++m_accepted;
        }
      }
      auto now = std::chrono::steady_clock::now();
      for (size_t k = 0; k < m_conns.size();) {
        Conn& c = m_conns[k];
        while (recv(c.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
        if (now - c.since < std::chrono::milliseconds(m_lifeMs)) {
          ++k;
          continue;
        }
        linger reset{1, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(c.fd);
        m_conns[k] = m_conns.back();
        m_conns.pop_back();
      }
    }
  }

  int m_listener = -1;
  uint16_t m_port = 0;
  int m_lifeMs;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::vector<Conn> m_conns;
  std::thread m_thread;
};

}  // namespace

TEST(Attackers, FloodersReadEveryReplyAndStayConnected) {
  CReferenceServer ref;
  ASSERT_TRUE(ref.Start(0));
  AttackConfig c;
  c.kind = AttackConfig::kFlooder;
  c.port = ref.Port();
  c.connections = 2;
  c.duration = 0.5;
  // Paced: the reference server answers what it read once its socket runs
  // dry, which a flat-out sender can put off for as long as it sends.
  c.rate = 20000;
  std::ostringstream log;
  AttackResult r;
  ASSERT_TRUE(RunAttack(c, r, log)) << log.str();
  ref.Stop();
  EXPECT_EQ(r.connects, 2);
  EXPECT_EQ(r.drops, 0);
  EXPECT_EQ(r.open, 2);
  EXPECT_GT(r.requestsSent, 0u);
  EXPECT_GT(r.bytesReceived, 0u);
  EXPECT_GT(ref.Requests(), 0u);
}

TEST(Attackers, NonReadersConnectAgainAfterEachDropAndTimeItFromTheirLastByte) {
  DroppingServer server(200);
  ASSERT_NE(server.Port(), 0);
  AttackConfig c;
  c.kind = AttackConfig::kNonReader;
  c.port = server.Port();
  c.connections = 1;
  c.duration = 1.5;
  c.rate = 1000;
  std::ostringstream log;
  AttackResult r;
  ASSERT_TRUE(RunAttack(c, r, log)) << log.str();
  EXPECT_GE(r.drops, 2);
  EXPECT_EQ(r.connects, r.drops + r.open);
  EXPECT_EQ(server.Accepted(), r.connects);
  EXPECT_GT(r.requestsSent, 0u);
  EXPECT_EQ(r.bytesReceived, 0u);  // never read
  // Nothing ever came, so a drop counts from the connect: the server's 200 ms.
  EXPECT_GE(r.worstDropSeconds, 0.19);
  EXPECT_LT(r.worstDropSeconds, 1.5);
}

TEST(Attackers, OnlyLoopbackTargetsAndSaneSettingsAreTaken) {
  AttackConfig c;
  c.target = inet_addr("192.0.2.1");
  std::ostringstream log;
  AttackResult r;
  EXPECT_FALSE(RunAttack(c, r, log));
  c.target = inet_addr("127.0.0.1");
  c.connections = 0;
  EXPECT_FALSE(RunAttack(c, r, log));
  c.connections = 1;
  c.accountFormat = "%s";
  EXPECT_FALSE(RunAttack(c, r, log));
}
