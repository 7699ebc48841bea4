/*
 * Runs the load generator inside the test process against small loopback servers and checks its
 * tallies. One test brings its own server that splits the replies; the other runs that carry load
 * use CReferenceServer. They start from ShortRun's settings, change a few and read the LoadResult
 * that RunLoad fills. Since the reference server gives code 0 to every login and check, `lenient`
 * decides whether its replies count as right or as faults.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "CertifyWire.h"
#include "LoadGenerator.h"
#include "ReferenceServer.h"

using namespace bench;

namespace {

// Small enough for a quick test: 0.35 s of load plus at most 2 s of drain. The 600 accounts leave
// about 100 for each of the 6 connections, well above the window of 8, so a connection does not
// run short of free accounts.
LoadConfig ShortRun(uint16_t port) {
  LoadConfig c;
  c.port = port;
  c.connections = 6;
  c.threads = 2;
  c.window = 8;
  c.accounts = 600;
  c.warmup = 0.05;
  c.duration = 0.3;
  c.drain = 2;
  return c;
}

uint64_t Wrong(const LoadResult& r) {
  uint64_t n = 0;
  for (auto w : r.wrongCode) n += w;
  return n;
}

}  // namespace

TEST(LoadGenerator, FormatsAndSourceAddressesAreSafeAndDistinct) {
  // "a%%b%3d" passes because %% prints a plain percent sign and is no conversion; "%1000d" has a
  // single integer conversion but is refused for its width.
  struct Row {
    const char* format;
    bool ok;
  } rows[] = {{"user%06d", true}, {"%d", true},  {"a%%b%3d", true}, {"user", false}, {"%s", false},
              {"%d%d", false},    {"%n", false}, {"%1000d", false}, {"%06x", false}, {"tail%", false}};
  for (auto& r : rows) EXPECT_EQ(IsSafeIntFormat(r.format), r.ok) << r.format;
  EXPECT_EQ(FormatName("user%06d", 42), "user000042");

  LoadConfig c;
  std::set<uint32_t> seen;
  // Last octets 2..251 give 250 addresses per third octet, so 1000 connections need at least four
  // third octets and the step from one to the next is tested too.
  for (int i = 0; i < 1000; ++i) {
    uint32_t a = SourceAddress(c, i);
    EXPECT_TRUE(IsLoopback(a));
    uint8_t last = static_cast<uint8_t>(ntohl(a) & 255);
    EXPECT_GE(last, 2);
    EXPECT_LE(last, 251);
    EXPECT_TRUE(seen.insert(a).second) << i;
  }
}

TEST(LoadGenerator, RefusesTargetsOutsideLoopbackAndUnusableSettings) {
  std::ostringstream log;
  LoadResult r;
  // Each case starts from a fresh ShortRun, so just one setting is bad at a time.
  LoadConfig c = ShortRun(9);
  c.target = inet_addr("10.0.0.1");
  EXPECT_FALSE(RunLoad(c, r, log));
  c = ShortRun(9);
  c.accountFormat = "%s";
  EXPECT_FALSE(RunLoad(c, r, log));
  c = ShortRun(9);
  c.connections = 5000;
  EXPECT_FALSE(RunLoad(c, r, log));
}

TEST(LoadGenerator, RunsCleanAgainstTheReferenceServer) {
  CReferenceServer server;
  ASSERT_TRUE(server.Start(0));
  struct Row {
    const char* name;
    double rate;
    int fill;
  } rows[] = {{"closed loop", 0, 0}, {"paced", 2000, 0}, {"re-sync fill first", 0, 9000}};
  for (auto& row : rows) {
    LoadConfig c = ShortRun(server.Port());
    // The server accepts wrong passwords and sends no kicks, which only lenient mode takes as
    // right.
    c.lenient = true;
    c.rate = row.rate;
    c.fillUsers = row.fill;
    // The server's threads live in this process, so the test's own pid stands for the service.
    c.servicePid = getpid();
    LoadResult r;
    std::ostringstream log;
    ASSERT_TRUE(RunLoad(c, r, log)) << row.name << ": " << log.str();
    EXPECT_EQ(r.connected, 6) << row.name;
    EXPECT_EQ(r.protocolErrors, 0u) << row.name << ": " << r.firstError;
    EXPECT_EQ(Wrong(r), 0u) << row.name << ": " << r.firstError;
    EXPECT_EQ(r.unanswered, 0u) << row.name;
    EXPECT_EQ(r.closedByPeer, 0) << row.name;
    EXPECT_GT(r.answered[kOpLogin], 0u) << row.name;
    EXPECT_GT(r.answered[kOpMail], 0u) << row.name;  // 121-byte replies framed by their key
    EXPECT_GT(r.latency[kOpLogin].Count(), 0u) << row.name;
    EXPECT_EQ(r.fillSent, static_cast<uint64_t>(row.fill)) << row.name;
    EXPECT_TRUE(r.serviceSampled) << row.name;
    std::ostringstream report;
    PrintReport(c, r, report);
    EXPECT_NE(report.str().find("result.logins_per_s="), std::string::npos);
  }
}

TEST(LoadGenerator, StrictModeNoticesRepliesThatAServiceMustNotGive) {
  // The reference server accepts wrong passwords and never kicks: checked as
  // a real service, both must show up as faults.
  CReferenceServer server;
  ASSERT_TRUE(server.Start(0));
  LoadConfig c = ShortRun(server.Port());
  c.accounts = 12;  // few accounts: re-logins of logged-in accounts are certain
  LoadResult r;
  std::ostringstream log;
  ASSERT_TRUE(RunLoad(c, r, log));
  EXPECT_GT(r.wrongCode[kOpWrongPassword], 0u);
  EXPECT_GT(r.kicksExpected, 0u);
  EXPECT_EQ(r.kicksReceived, 0u);
  EXPECT_GT(r.protocolErrors, 0u);  // "login accepted before the older session was kicked"
  EXPECT_FALSE(r.firstError.empty());
}

TEST(LoadGenerator, FramesRepliesThatArriveByteByByte) {
  // A server that answers like the reference server but writes every reply
  // one byte per send: the generator must frame across any cut.
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(ls, 4), 0);
  ASSERT_EQ(getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len), 0);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    int fd = accept(ls, nullptr, nullptr);
    if (fd < 0) return;
    // The receive timeout of 100 ms lets the loop look at `stop` again when nothing arrives.
    timeval tv{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::vector<uint8_t> in;
    uint8_t buf[4096];
    while (!stop) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n == 0) break;
      if (n < 0) continue;
      in.insert(in.end(), buf, buf + n);
      size_t pos = 0;
      while (pos < in.size()) {
        size_t need = RequestLength(in[pos]);
        if (need == 0 || in.size() - pos < need) break;
        std::vector<uint8_t> reply;
        uint8_t t = in[pos];
        if (t == kLogin || t == kCheckPassword || t == kQueryMail) {
          reply.assign(t == kQueryMail ? kMailReplyLen : kLoginReplyLen, 0);
          reply[0] = t == kCheckPassword ? kReplyCheck : kReplyLogin;
          // 19 bytes after the type byte: the account and the key, by which the generator matches
          // the reply.
          std::memcpy(&reply[1], &in[pos + 1], 19);
        }
        // A logoff leaves the reply empty and sends nothing. The kernel may still join some bytes,
        // so the cuts the generator sees can vary.
        for (uint8_t byte : reply) send(fd, &byte, 1, MSG_NOSIGNAL);
        pos += need;
      }
      in.erase(in.begin(), in.begin() + static_cast<long>(pos));
    }
    close(fd);
  });
  LoadConfig c = ShortRun(ntohs(a.sin_port));
  // The server thread accepts a single connection.
  c.connections = 1;
  c.threads = 1;
  c.window = 4;
  c.lenient = true;
  LoadResult r;
  std::ostringstream log;
  // The outcome is kept and asserted only after the join: an assertion that returned earlier would
  // destroy a joinable std::thread, which ends the program.
  bool ran = RunLoad(c, r, log);
  stop = true;
  server.join();
  close(ls);
  ASSERT_TRUE(ran) << log.str();
  EXPECT_EQ(r.protocolErrors, 0u) << r.firstError;
  EXPECT_EQ(Wrong(r), 0u) << r.firstError;
  EXPECT_EQ(r.unanswered, 0u);
  EXPECT_GT(r.answered[kOpLogin] + r.answered[kOpMail], 0u);
}
