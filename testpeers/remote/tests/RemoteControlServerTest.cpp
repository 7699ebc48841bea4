// The stand-in's remote-control side and debug output, spoken to with raw
// bytes written here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Socket.h"
#include "platform/Time.h"
#include "testpeers/remote/RemoteControlServer.h"
#include "testsupport/TempDir.h"

namespace {

using testpeers::RemoteControlServer;
using testpeers::RemoteEvent;
using testpeers::RemoteOptions;

// Each fixture test starts a real server on free loopback ports and talks to it as a tool or a
// debug viewer would, with byte messages built by two small helpers. What the server sends back is
// read from the socket, while what it understood is read through its event list and captured log.
// Server work runs on another thread, so tests wait for a reply, a close, an event count or a
// viewer count before they check state. The last test needs no server and drives the option parser
// directly.
class Raw {
 public:
  explicit Raw(uint16_t port) {
    s_ = platform::TcpSocket();
    m_ok = platform::TcpConnect(s_, platform::InetAddr("127.0.0.1"), port) == 0;
    // Bounds every read at 10 seconds, so a reply that never comes fails the test instead of
    // hanging it.
    platform::SetRecvTimeout(s_, 10000);
  }
  ~Raw() { platform::CloseSocket(s_); }
  bool ok() const { return m_ok; }
  void Write(const std::vector<uint8_t>& b) { platform::Send(s_, b.data(), static_cast<int>(b.size())); }
  // Up to n bytes, fewer when the stream ends first.
  std::string Read(size_t n) {
    std::string out;
    char buf[512];
    while (out.size() < n) {
      // Asking for no more than is still missing leaves later bytes in the socket for the next
      // read.
      int r = platform::Recv(s_, buf, static_cast<int>(std::min(sizeof buf, n - out.size())));
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
  // Whether the other side closed (a read returns 0 within the bound).
  bool Closed() {
    char c;
    // Takes a byte off the stream if one is waiting and then answers false, so read all expected
    // output before calling this.
    return platform::Recv(s_, &c, 1) == 0;
  }

 private:
  platform::SocketHandle s_;
  bool m_ok = false;
};

// Fixed 31-byte layout: type 3 at byte 0, account at 1 to 15, password at 16 to 30, zero-padded.
// The copies are unchecked, so each text must be at most 15 characters.
std::vector<uint8_t> Login(const char* account, const char* password) {
  std::vector<uint8_t> m(31, 0);
  m[0] = 3;
  std::memcpy(m.data() + 1, account, std::strlen(account));
  std::memcpy(m.data() + 16, password, std::strlen(password));
  return m;
}

// The body starts at byte 1 and the rest stays zero; it must not exceed size - 1. A 90-byte notice
// in 91 bytes fills the message with no terminator.
std::vector<uint8_t> Message(uint8_t type, size_t size, const std::string& body = "") {
  std::vector<uint8_t> m(size, 0);
  m[0] = type;
  std::memcpy(m.data() + 1, body.data(), body.size());
  return m;
}

struct StandIn : ::testing::Test {
  std::vector<std::string> log;
  std::mutex logMu;
  RemoteControlServer server;  // last: its thread logs until it is destroyed
  void Start(RemoteOptions::Fault fault = RemoteOptions::kNoFault) {
    RemoteOptions o;
    o.port = 0;
    o.debugPort = 0;
    o.accounts = {{"gm01", "secret"}, {"gm02", "other"}};
    o.fault = fault;
    // Runs on the server's thread as well, hence the lock shared with Log().
    server.SetLog([this](const std::string& l) {
      std::lock_guard<std::mutex> lock(logMu);
      log.push_back(l);
    });
    std::string error;
    ASSERT_TRUE(server.Start(o, &error)) << error;
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(logMu);
    std::string s;
    for (auto& l : log) s += l + "\n";
    return s;
  }
};

TEST_F(StandIn, ChecksTheLoginAndRecordsEveryCommand) {
  Start();
  Raw wrong(server.Port());
  ASSERT_TRUE(wrong.ok());
  wrong.Write(Login("gm01", "nope"));
  // Waiting for the refusal before the second connection sends anything keeps the order of events
  // that the indices below rely on.
  EXPECT_EQ(wrong.Read(2), std::string("\x05\x01", 2));

  Raw tool(server.Port());
  tool.Write(Message(16, 9, std::string("\x01", 1)));  // PK before the login: recorded as such
  tool.Write(Login("gm01", "secret"));
  // The explicit length 2 keeps the zero result byte; built from the literal alone, the string
  // would end after \x05.
  EXPECT_EQ(tool.Read(2), std::string("\x05\x00", 2));
  tool.Write(Message(2, 91, std::string(90, 'n')));
  tool.Write(Message(16, 9));
  tool.Write(Message(33, 257, "spawn;wait;end"));
  tool.Write(Message(7, 1));
  // Seven is the refused login, the early PK mode, the accepted login and the four commands after
  // it.
  ASSERT_TRUE(server.WaitForEvents(7));
  std::vector<RemoteEvent> e = server.Events();
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].kind, RemoteEvent::kLoginRefused);
  EXPECT_EQ(e[0].account, "gm01");
  EXPECT_EQ(e[1].kind, RemoteEvent::kPkMode);
  EXPECT_FALSE(e[1].loggedIn);
  EXPECT_EQ(e[1].mode, 1);
  EXPECT_EQ(e[2].kind, RemoteEvent::kLogin);
  EXPECT_EQ(e[3].kind, RemoteEvent::kMent);
  EXPECT_EQ(e[3].text, std::string(90, 'n'));
  EXPECT_TRUE(e[3].loggedIn);
  EXPECT_EQ(e[4].kind, RemoteEvent::kPkMode);
  EXPECT_EQ(e[4].mode, 0);
  EXPECT_EQ(e[5].kind, RemoteEvent::kScenario);
  EXPECT_EQ(e[5].text, "spawn;wait;end");
  EXPECT_EQ(e[6].kind, RemoteEvent::kListen);
  for (const RemoteEvent& ev : e) {
    // Only logins are 31 bytes long here, so this checks that the password bytes were blanked in
    // both the refused and the accepted one.
    if (ev.raw.size() == 31) {
      EXPECT_EQ(std::string(ev.raw.begin() + 16, ev.raw.end()), std::string(15, '\0'));
    }
  }
  EXPECT_EQ(Log().find("secret"), std::string::npos) << "the password is never logged";
  EXPECT_NE(Log().find("notice \"nnnn"), std::string::npos);
}

TEST_F(StandIn, ShutdownEndsOnlyTheRemoteSide) {
  Start();
  Raw viewer(server.DebugPort());
  // A connect can succeed before the server has accepted it, and a line sent in between would miss
  // this viewer.
  ASSERT_TRUE(server.WaitForDebugPeers(1));
  Raw tool(server.Port());
  tool.Write(Login("gm02", "other"));
  EXPECT_EQ(tool.Read(2), std::string("\x05\x00", 2));
  tool.Write(Message(1, 1));
  // Blocks until the server has acted on the shutdown, so the checks below do not run ahead of it.
  EXPECT_TRUE(tool.Closed());
  EXPECT_FALSE(server.RemoteSideRunning());
  EXPECT_EQ(server.Events().back().kind, RemoteEvent::kShutdown);
  Raw late(server.Port());
  EXPECT_FALSE(late.ok()) << "nobody listens for remote control any more";
  // The debug output goes on.
  server.EngineLine("still here");
  EXPECT_EQ(viewer.Read(11), "still here\n");
}

TEST_F(StandIn, DebugViewersGetTheEngineLinesOfEachScenarioAction) {
  Start();
  Raw viewer(server.DebugPort());
  ASSERT_TRUE(server.WaitForDebugPeers(1));
  Raw tool(server.Port());
  tool.Write(Login("gm01", "secret"));
  tool.Read(2);
  tool.Write(Message(33, 257, "open gate;ring bell"));
  // The start line repeats the whole action, then each part between semicolons gets its own step,
  // numbered from 1.
  std::string want =
      "[scenario 1] start: open gate;ring bell\n[scenario 1] step 1: open gate\n"
      "[scenario 1] step 2: ring bell\n[scenario 1] end\n";
  EXPECT_EQ(viewer.Read(want.size()), want);
  server.DropDebugPeers();
  EXPECT_TRUE(viewer.Closed());
}

TEST_F(StandIn, MisbehavesOnRequest) {
  Start(RemoteOptions::kRefuseLogin);
  {
    Raw tool(server.Port());
    tool.Write(Login("gm01", "secret"));
    EXPECT_EQ(tool.Read(2), std::string("\x05\x01", 2)) << "refused even with the right password";
  }
  // The fault is changed while the server runs, so each case logs in on a fresh connection.
  server.SetFault(RemoteOptions::kCloseMidMessage);
  {
    Raw tool(server.Port());
    tool.Write(Login("gm01", "secret"));
    // Asks for two bytes but gets one, because Read returns what it has when the stream ends.
    EXPECT_EQ(tool.Read(2), std::string("\x05", 1));
  }
  server.SetFault(RemoteOptions::kUnknownType);
  {
    Raw tool(server.Port());
    tool.Write(Login("gm01", "secret"));
    EXPECT_EQ(tool.Read(3), std::string("\x05\x00\x63", 3));
  }
  // A byte of a type it does not know ends that connection.
  server.SetFault(RemoteOptions::kNoFault);
  Raw odd(server.Port());
  odd.Write({200});
  EXPECT_TRUE(odd.Closed());
  EXPECT_TRUE(server.RemoteSideRunning());
}

TEST(RemoteOptionsParse, TakesItsOwnOptions) {
  const char* argv[] = {"x",
                        "--remote-port",
                        "0",
                        "--debug-port",
                        "-1",
                        "--remote-accounts",
                        "a:b,c:d",
                        "--remote-fault",
                        "unknown-type",
                        "--debug-heartbeat",
                        "500",
                        "--other"};
  int argc = 12;
  RemoteOptions o;
  int i = 1;
  // The parser leaves i on the option's value and ++i moves past it: 1 becomes 2, then 3, until i
  // reaches 11, "--other".
  for (int want : {1, 1, 1, 1, 1}) {
    EXPECT_EQ(testpeers::ParseRemoteOption(argc, const_cast<char**>(argv), i, o), want);
    ++i;
  }
  EXPECT_EQ(testpeers::ParseRemoteOption(argc, const_cast<char**>(argv), i, o), 0);
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.debugPort, -1);
  ASSERT_EQ(o.accounts.size(), 2u);
  EXPECT_EQ(o.accounts[1].password, "d");
  EXPECT_EQ(o.fault, RemoteOptions::kUnknownType);
  EXPECT_EQ(o.heartbeatMs, 500);
  testsupport::TempDir dir("remote-accounts");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.File("accounts.txt");
  ASSERT_TRUE(testsupport::WriteFile(path, "gm01:first\r\ngm02:second\n"));
  const char* fromFile[] = {"x", "--remote-accounts-file", path.c_str()};
  i = 1;
  EXPECT_EQ(testpeers::ParseRemoteOption(3, const_cast<char**>(fromFile), i, o), 1);
  // Still two, not four: accounts from the file replace those given earlier in the same options.
  ASSERT_EQ(o.accounts.size(), 2u);
  // The first line ends in \r\n, so this also shows that the carriage return is not kept in the
  // password.
  EXPECT_EQ(o.accounts[0].password, "first");
  EXPECT_EQ(o.accounts[1].name, "gm02");
  const char* bad[] = {"x", "--remote-fault", "explode"};
  i = 1;
  EXPECT_EQ(testpeers::ParseRemoteOption(3, const_cast<char**>(bad), i, o), -1);
}

}  // namespace
