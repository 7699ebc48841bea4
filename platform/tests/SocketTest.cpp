#include <gtest/gtest.h>
#include <sys/resource.h>


#include "platform/Socket.h"
#include "testsupport/Require.h"
#include "testsupport/Wait.h"

using namespace platform;

TEST(Socket, ListenConnectSendReceiveOverLoopback) {
  PrepareProcessForSockets();
  SocketHandle l = TcpListen(InetAddr("127.0.0.1"), 0, 16);
  ASSERT_NE(l, kNoSocket);
  uint16_t port = LocalPort(l);
  ASSERT_NE(port, 0);
  // The same port again is taken: Winsock's 10048.
  SocketHandle again = TcpListen(InetAddr("127.0.0.1"), port, 16);
  EXPECT_EQ(again, kNoSocket);
  EXPECT_EQ(LastSocketError(), kWsaEaddrinuse);

  SocketHandle c = TcpSocket();
  ASSERT_EQ(TcpConnect(c, InetAddr("127.0.0.1"), port), 0);
  uint32_t peer = 0;
  SocketHandle a = TcpAccept(l, &peer);
  ASSERT_NE(a, kNoSocket);
  EXPECT_EQ(InetNtoa(peer), "127.0.0.1");
  ASSERT_EQ(Send(c, "hello", 5), 5);
  char buf[8] = {};
  PollSet ps;
  ps.Add(a, PollSet::kRead);
  ASSERT_EQ(ps.Wait(1000), 1);
  EXPECT_TRUE(ps.Readable(a));
  EXPECT_EQ(Recv(a, buf, 8, true), 5);
  EXPECT_EQ(Recv(a, buf, 8), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // Non-blocking receive with nothing waiting: 10035.
  SetNonBlocking(a, true);
  EXPECT_EQ(Recv(a, buf, 8), -1);
  EXPECT_EQ(LastSocketError(), kWsaEwouldblock);
  CloseSocket(c);
  EXPECT_EQ(c, kNoSocket);
  // A send to a closed peer fails with a code and never raises SIGPIPE.
  int r = 0;
  EXPECT_TRUE(testsupport::WaitUntil([&] { return (r = Send(a, "x", 1)) < 0; }));
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(LastSocketError() == kWsaEconnreset || LastSocketError() == kWsaEconnaborted);
  CloseSocket(a);
  CloseSocket(l);
}

TEST(Socket, RefusedNonBlockingConnectIsReadThroughSoError) {
  SocketHandle l = TcpListen(InetAddr("127.0.0.1"), 0, 1);
  uint16_t port = LocalPort(l);
  CloseSocket(l);
  SocketHandle c = TcpSocket();
  SetNonBlocking(c, true);
  int r = TcpConnect(c, InetAddr("127.0.0.1"), port);
  if (r != 0) {
    EXPECT_TRUE(LastSocketError() == kWsaEwouldblock || LastSocketError() == kWsaEconnrefused);
    PollSet ps;
    ps.Add(c, PollSet::kWrite);
    ASSERT_EQ(ps.Wait(1000), 1);
    EXPECT_EQ(ConnectResult(c), kWsaEconnrefused);
  }
  CloseSocket(c);
  EXPECT_EQ(InetAddr("300.1.1.1"), kInaddrNone);
  EXPECT_EQ(InetAddr("10.0.0.1"), 0x0100000Au);
}

TEST(Socket, PollSetCoversDescriptorsAbove1023) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  TESTSUPPORT_NEED(rl.rlim_max >= 2100, "a descriptor limit of 2,100");
  rl.rlim_cur = 2100;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
  std::vector<SocketHandle> hold;
  while (hold.size() < 1100) hold.push_back(TcpSocket());
  EventFd ev;
  ASSERT_GT(ev.Fd(), 1023);
  PollSet ps;
  ps.Add(ev.Fd(), PollSet::kRead);
  EXPECT_EQ(ps.Wait(0), 0);
  ev.Notify();
  ps.Clear();
  ps.Add(ev.Fd(), PollSet::kRead);
  EXPECT_EQ(ps.Wait(1000), 1);
  EXPECT_TRUE(ps.Readable(ev.Fd()));
  ev.Drain();
  for (auto& s : hold) CloseSocket(s);
}
