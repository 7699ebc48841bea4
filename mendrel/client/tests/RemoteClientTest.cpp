// The remote-control client against a raw loopback peer that the test drives
// byte by byte, and the remote debug client against a raw text peer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/client/RemoteClient.h"
#include "mendrel/client/RemoteDebug.h"
#include "mendrel/client/RemoteProtocol.h"
#include "platform/Socket.h"
#include "platform/Time.h"
#include "testsupport/Wait.h"

namespace {

using mendrel::CRemoteClient;

using testsupport::WaitUntil;

// Keeps each log call as its own entry, in order. Has compares whole entries, so the trailing
// newline is part of the match, and lines.back() shows what the latest call said.
struct LogWindow : mendrel::IRemoteWindow {
  std::vector<std::string> lines;
  void RemoteLog(const std::string& text) override { lines.push_back(text); }
  bool Has(const std::string& text) const {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  }
  // Joins the entries without separators, so a search also finds text inside a longer line.
  std::string All() const {
    std::string s;
    for (const auto& l : lines) s += l;
    return s;
  }
};

// A listener on a free loopback port and the one connection it accepted.
class RawPeer {
 public:
  // Listening starts in the constructor, before a client exists. The backlog lets the kernel
  // complete a client's connect before the test gets round to Accept, so both ends can run on one
  // thread.
  RawPeer() {
    m_listener = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 4);
    m_port = platform::LocalPort(m_listener);
  }
  ~RawPeer() {
    platform::CloseSocket(m_conn);
    platform::CloseSocket(m_listener);
  }
  uint16_t Port() const { return m_port; }
  bool Accept() {
    m_conn = platform::TcpAccept(m_listener);
    // The receive timeout makes a Read for bytes that never come end short, and the test then
    // fails on the length instead of hanging.
    if (m_conn != platform::kNoSocket) platform::SetRecvTimeout(m_conn, 10000);
    return m_conn != platform::kNoSocket;
  }
  // Exactly n bytes, or fewer when the connection ended first.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    // TCP may deliver one message in pieces, so this loops until n bytes are there. With n = 31
    // and arrivals of 20 and 11 it takes two rounds. Bytes beyond n stay in the socket for the
    // next Read.
    while (got < n) {
      int r = platform::Recv(m_conn, out.data() + got, static_cast<int>(n - got));
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  void Write(const std::vector<uint8_t>& bytes) {
    platform::Send(m_conn, bytes.data(), static_cast<int>(bytes.size()));
  }
  void CloseConnection() { platform::CloseSocket(m_conn); }

 private:
  platform::SocketHandle m_listener = platform::kNoSocket;
  platform::SocketHandle m_conn = platform::kNoSocket;
  uint16_t m_port = 0;
};

// A client connected to the peer, the peer's side accepted.
struct RemoteClientConnected : ::testing::Test {
  RawPeer peer;
  LogWindow log;
  CRemoteClient client;
  // Connect only begins the attempt, the peer accepts, and polling then carries the client to
  // STATE_CONNECTED. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(client.Connect(&log, "127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitUntil([&] {
      client.Poll();
      return client.GetState() == CRemoteClient::STATE_CONNECTED;
    }));
    EXPECT_TRUE(log.Has("Connected\n"));
  }
  // The client gets no background progress in these tests, so each round polls it before checking
  // the condition.
  bool PollUntil(const std::function<bool()>& done) {
    return WaitUntil([&] {
      client.Poll();
      return done();
    });
  }
  void LogIn() {
    client.Login("gm01", "secret");
    // The request must be taken off the socket even where its content does not matter, or the next
    // Read would start inside it. It is one type byte plus two fields of 15 bytes, 31 in all.
    ASSERT_EQ(peer.Read(31).size(), 31u);
    // Type 5 is the login reply, and a second byte of 0 means accepted.
    peer.Write({5, 0});
    ASSERT_TRUE(PollUntil([&] { return client.IsLoggedIn(); }));
  }
};

// One connection carries all the commands, and the peer reads the exact length expected for each.
// A surplus byte from any command would therefore shift the following comparison and fail it.
TEST_F(RemoteClientConnected, SendsEveryMessageByteForByte) {
  // PK mode before the login still goes out.
  client.SetPKMode(1);
  std::vector<uint8_t> pk = peer.Read(9);
  // Type 16 is followed by eight bytes, of which the first carries the mode. The other seven must
  // arrive as zero.
  EXPECT_EQ(pk, (std::vector<uint8_t>{16, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(log.Has("Set Allow PK\n"));
  // Commands that need a login say so and send nothing.
  client.SendMent("early");
  client.Listen();
  // That nothing was sent shows in the next Read: its first byte must be the 3 of the login, not
  // the 2 of a notice or the 7 of Listen.
  EXPECT_EQ(log.lines.back(), "Log in first.\n");

  client.Login("gm01", "secret");
  std::vector<uint8_t> login = peer.Read(31);
  // The account occupies bytes 1 to 15 and the password bytes 16 to 30. Zeros fill whatever the
  // texts leave over.
  std::vector<uint8_t> want(31, 0);
  want[0] = 3;
  std::memcpy(want.data() + 1, "gm01", 4);
  std::memcpy(want.data() + 16, "secret", 6);
  EXPECT_EQ(login, want);
  peer.Write({5, 0});
  ASSERT_TRUE(PollUntil([&] { return client.IsLoggedIn(); }));
  EXPECT_TRUE(log.Has("Login Succeed\n"));

  client.SetPKMode(0);
  EXPECT_EQ(peer.Read(9), (std::vector<uint8_t>{16, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(log.Has("Set Disallow PK\n"));

  char action[256] = "start event1";
  client.SendScenario(action, 256);
  std::vector<uint8_t> sc = peer.Read(257);
  // A scenario is always 257 bytes on the wire, the type 33 and a 256-byte field. The 12
  // characters of the text are followed by 244 zeros.
  want.assign(257, 0);
  want[0] = 33;
  std::memcpy(want.data() + 1, "start event1", 12);
  EXPECT_EQ(sc, want);

  client.Listen();
  // Listen and Shutdown have no body: each is its type byte alone, 7 and 1.
  EXPECT_EQ(peer.Read(1), (std::vector<uint8_t>{7}));
  client.Shutdown();
  EXPECT_EQ(peer.Read(1), (std::vector<uint8_t>{1}));
  EXPECT_TRUE(log.Has("Shutdown to 127.0.0.1\n"));
  // The search covers everything logged since the connect, including the lines written around the
  // login.
  EXPECT_EQ(log.All().find("secret"), std::string::npos) << "the password is never logged";
}

TEST_F(RemoteClientConnected, NoticeFillsItsNinetyBytesAndIsCutOnCharacterBoundaries) {
  LogIn();
  struct Case {
    std::string text;
    // How many leading bytes of the text must reach the wire. The rest of the 90-byte field must
    // be zero.
    size_t kept;
  } cases[] = {
      {std::string(90, 'a'), 90},               // exactly the field: no terminator
      {std::string(95, 'b'), 90},               // cut to the field
      {std::string(89, 'c') + "\xC7\xD1", 89},  // a double-byte character is not split
      {"hello", 5},
  };
  for (const Case& c : cases) {
    client.SendMent(c.text.c_str());
    // The message is 91 bytes whatever the text length: type 2 and the full field. "hello"
    // therefore arrives with 85 zeros behind it.
    std::vector<uint8_t> got = peer.Read(91);
    ASSERT_EQ(got.size(), 91u);
    EXPECT_EQ(got[0], 2);
    std::vector<uint8_t> want(90, 0);
    std::memcpy(want.data(), c.text.data(), c.kept);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 1, got.end()), want) << c.text.size();
    // The log shows the text as it was passed in, so the 95-character case is logged whole
    // although 90 characters were sent.
    EXPECT_EQ(log.lines.back(), "SendMent " + c.text + " to 127.0.0.1\n");
  }
}

TEST_F(RemoteClientConnected, LongAccountAndScenarioTextsAreCutToTheirFields) {
  // The account has 24 characters for 15 bytes, and the password has eight double-byte characters,
  // 16 bytes, for the same room.
  client.Login("averyverylongaccountname", "\xC7\xD1\xC7\xD1\xC7\xD1\xC7\xD1\xC7\xD1\xC7\xD1\xC7\xD1\xC7\xD1");
  std::vector<uint8_t> login = peer.Read(31);
  ASSERT_EQ(login.size(), 31u);
  // A single-byte text may fill its field to the last byte, which leaves no terminator in the
  // account.
  EXPECT_EQ(std::string(login.begin() + 1, login.begin() + 16), "averyverylongac");
  // 15 bytes hold seven double-byte characters and a zero.
  EXPECT_EQ(login[15 + 15], 0);
  // The password starts at byte 16, so its seventh character ends at byte 29 and byte 30 is the
  // padding. A cut at exactly 15 bytes would have left a lone 0xC7 there.
  EXPECT_EQ(login[15 + 14], 0xD1);
  peer.Write({5, 0});
  ASSERT_TRUE(PollUntil([&] { return client.IsLoggedIn(); }));
  std::string action(300, 'x');
  client.SendScenario(action.data(), static_cast<int>(action.size()));
  std::vector<uint8_t> sc = peer.Read(257);
  ASSERT_EQ(sc.size(), 257u);
  // Of the 300 characters, 255 land in bytes 1 to 255. Byte 256 stays zero, so unlike the notice
  // this field keeps its terminator.
  EXPECT_EQ(sc[255], 'x');
  EXPECT_EQ(sc[256], 0) << "at most 255 bytes of the action";
}

TEST_F(RemoteClientConnected, RefusedLoginClosesAndLaterSendsFail) {
  client.Login("gm01", "wrong");
  peer.Read(31);
  // A nonzero second byte refuses the login. The client then closes its own end, while the peer's
  // side is still open.
  peer.Write({5, 1});
  ASSERT_TRUE(PollUntil([&] { return client.IsFinished(); }));
  EXPECT_TRUE(client.IsRefused());
  EXPECT_FALSE(client.IsLoggedIn());
  EXPECT_TRUE(log.Has("Login Failed\n"));
  EXPECT_EQ(client.GetSocket(), platform::kNoSocket);
  // SendMent checks the login first and stops there, without reaching the socket.
  client.SendMent("late");
  EXPECT_EQ(log.lines.back(), "Log in first.\n");
  // SetPKMode has no login check, so it tries to send on the closed connection. This gives two
  // lines: the socket error, then the failure of the command itself.
  client.SetPKMode(1);
  EXPECT_TRUE(log.Has("socket error - send failed\n"));
  EXPECT_EQ(log.lines.back(), "Set Allow PK in failed\n");
}

TEST_F(RemoteClientConnected, HalfAMessageStaysInTheBufferUntilTheRestComes) {
  client.Login("gm01", "secret");
  peer.Read(31);
  // The reply and the first 41 bytes of a 91-byte message of type 2.
  std::vector<uint8_t> part{5, 0, 2};
  // The vector grows to 43 bytes: the two-byte reply, the type 2, and 40 filler bytes.
  part.resize(2 + 41, 'z');
  peer.Write(part);
  // The complete reply is consumed and 41 bytes wait, so the first message takes effect without
  // waiting for the one behind it.
  ASSERT_TRUE(PollUntil([&] { return client.BufferedBytes() == 41; }));
  EXPECT_TRUE(client.IsLoggedIn());
  // The other 50 bytes and a whole 5-byte message of type 8.
  std::vector<uint8_t> rest(50, 'y');
  // 41 + 50 makes the 91 bytes of the first message, and the next byte, 8, must then be read as a
  // type. If the client miscounted either length, the buffer would not drain to zero.
  for (uint8_t b : {8, 1, 2, 3, 4}) rest.push_back(b);
  peer.Write(rest);
  ASSERT_TRUE(PollUntil([&] { return client.BufferedBytes() == 0; }));
  // Messages of types 2 and 8 are taken in without ending the connection, unlike an unknown type.
  EXPECT_EQ(client.GetState(), CRemoteClient::STATE_CONNECTED);
}

TEST_F(RemoteClientConnected, UnknownTypeClosesTheConnectionWithALogLine) {
  client.Login("gm01", "secret");
  peer.Read(31);
  // The accepted login comes first, so the failure happens on a working session. Without a known
  // length for type 99 there is no telling where the next message starts, so the 5, 0 behind it
  // cannot be used.
  peer.Write({5, 0, 99, 5, 0});
  ASSERT_TRUE(PollUntil([&] { return client.IsFinished(); }));
  // STATE_LOST is for a connection that was up, while STATE_FAILED is for one that never came
  // about.
  EXPECT_EQ(client.GetState(), CRemoteClient::STATE_LOST);
  EXPECT_TRUE(log.Has("Unknown message type 99 from 127.0.0.1: connection closed\n"));
  EXPECT_EQ(client.GetSocket(), platform::kNoSocket);
}

TEST_F(RemoteClientConnected, ServerClosingIsAConnectionLoss) {
  LogIn();
  // An orderly close after a complete exchange still ends in "Connection Loss", and the login is
  // dropped with it.
  peer.CloseConnection();
  ASSERT_TRUE(PollUntil([&] { return client.IsFinished(); }));
  EXPECT_FALSE(client.IsLoggedIn());
  EXPECT_EQ(log.lines.back(), "Connection Loss\n");
}

TEST(RemoteClient, ReplyCutInTheMiddleThenClosedIsALoss) {
  RawPeer peer;
  LogWindow log;
  CRemoteClient client;
  ASSERT_TRUE(client.Connect(&log, "127.0.0.1", peer.Port()));
  // Sent before the connect is through: it waits for it.
  client.Login("gm01", "secret");
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(WaitUntil([&] {
    client.Poll();
    return client.GetState() == CRemoteClient::STATE_CONNECTED;
  }));
  EXPECT_EQ(peer.Read(31).size(), 31u);
  // Only the type of the reply arrives, without its result byte. The client must not take that
  // half as a login when the close follows.
  peer.Write({5});
  peer.CloseConnection();
  ASSERT_TRUE(WaitUntil([&] {
    client.Poll();
    return client.IsFinished();
  }));
  EXPECT_FALSE(client.IsLoggedIn());
  EXPECT_EQ(log.lines.back(), "Connection Loss\n");
}

TEST(RemoteClient, ConnectFailuresAreSaidAndNeverHang) {
  LogWindow log;
  // A port nobody listens on: refused.
  platform::SocketHandle bound = platform::TcpSocket();
  // The socket is bound but never listens. That reserves the port, so nothing else can answer on
  // it, and the connect is refused.
  ASSERT_TRUE(platform::BindLocal(bound, platform::InetAddr("127.0.0.1"), 0));
  uint16_t port = platform::LocalPort(bound);
  CRemoteClient refused;
  // The return value is left unchecked because the refusal is awaited through Poll.
  refused.Connect(&log, "127.0.0.1", port);
  ASSERT_TRUE(WaitUntil([&] {
    refused.Poll();
    return refused.IsFinished();
  }));
  EXPECT_EQ(refused.GetState(), CRemoteClient::STATE_FAILED);
  EXPECT_TRUE(log.Has("Connection Failed\n"));
  platform::CloseSocket(bound);

  // Not an address at all.
  log.lines.clear();
  CRemoteClient bad;
  EXPECT_FALSE(bad.Connect(&log, "not.an.address", 6110));
  // Text that is no address fails inside Connect, without a Poll, and logs exactly one line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Connection Failed\n"}));
  bad.SendMent("x");
  EXPECT_EQ(log.lines.back(), "Log in first.\n");
}

TEST(RemoteClient, ConnectThatIsNeverAnsweredTimesOut) {
  // A listener whose queue is full: its SYNs go unanswered.
  platform::SocketHandle l = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 0);
  uint16_t port = platform::LocalPort(l);
  std::vector<platform::SocketHandle> fillers;
  for (int i = 0; i < 4; ++i) {
    platform::SocketHandle s = platform::TcpSocket();
    // The fillers must not block, since some of their own connects may go unanswered too. They
    // stay open until the client is done, to keep the queue occupied.
    platform::SetNonBlocking(s, true);
    platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), port);
    fillers.push_back(s);
  }
  LogWindow log;
  CRemoteClient client;
  // The last argument is the connect timeout, kept short so that the test ends soon.
  ASSERT_TRUE(client.Connect(&log, "127.0.0.1", port, 300));
  ASSERT_TRUE(WaitUntil([&] {
    client.Poll();
    return client.GetState() != CRemoteClient::STATE_CONNECTING;
  }));
  // The kernel may still let it through; what matters is that the step ends.
  if (client.GetState() == CRemoteClient::STATE_FAILED) {
    EXPECT_TRUE(log.Has("Connection Failed\n"));
  }
  for (auto& s : fillers) platform::CloseSocket(s);
  platform::CloseSocket(l);
}

// Counters instead of flags, so an event delivered twice would not pass for one.
struct DebugSink : mendrel::IRemoteDebugSink {
  int connected = 0, closed = 0, failed = 0, failCode = 0;
  std::string text;
  void OnDebugConnected() override { ++connected; }
  void OnDebugConnectFailed(int code) override {
    ++failed;
    failCode = code;
  }
  // Appending makes the result independent of how the stream was cut into calls.
  void OnDebugText(std::string_view bytes) override { text.append(bytes); }
  void OnDebugClosed() override { ++closed; }
};

TEST(RemoteDebug, ReceivesTextUntilThePeerCloses) {
  RawPeer peer;
  mendrel::CRemoteDebugClient debug;
  DebugSink sink;
  ASSERT_TRUE(debug.Connect("127.0.0.1", peer.Port()));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(WaitUntil([&] {
    debug.Poll(sink);
    return sink.connected == 1;
  }));
  // A block of 5000 bytes and a short line follow each other, so text has to be gathered over
  // however many polls it takes. The wait ends at 5000 + 3 bytes, and the comparison then checks
  // their order.
  std::string big(5000, 'q');
  peer.Write(std::vector<uint8_t>(big.begin(), big.end()));
  peer.Write({'o', 'k', '\n'});
  ASSERT_TRUE(WaitUntil([&] {
    debug.Poll(sink);
    return sink.text.size() == 5003;
  }));
  EXPECT_EQ(sink.text, big + "ok\n");
  peer.CloseConnection();
  ASSERT_TRUE(WaitUntil([&] {
    debug.Poll(sink);
    return sink.closed == 1;
  }));
  EXPECT_FALSE(debug.IsOpen());
  // A close after a successful connect is reported through OnDebugClosed and not as a failed
  // connect.
  EXPECT_EQ(sink.failed, 0);
}

TEST(RemoteDebug, RefusedConnectIsReportedAsAFailure) {
  platform::SocketHandle bound = platform::TcpSocket();
  ASSERT_TRUE(platform::BindLocal(bound, platform::InetAddr("127.0.0.1"), 0));
  mendrel::CRemoteDebugClient debug;
  DebugSink sink;
  // Connect returns true although the port refuses: it reports that the attempt began, and the
  // outcome comes through the sink during Poll.
  ASSERT_TRUE(debug.Connect("127.0.0.1", platform::LocalPort(bound)));
  ASSERT_TRUE(WaitUntil([&] {
    debug.Poll(sink);
    return sink.failed == 1;
  }));
  EXPECT_EQ(sink.failCode, platform::kWsaEconnrefused);
  EXPECT_EQ(sink.connected, 0);
  EXPECT_FALSE(debug.IsOpen());
  platform::CloseSocket(bound);
}

}  // namespace
