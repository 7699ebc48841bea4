/*
 * Drives the socket wrapper over real loopback TCP connections: plain transfer, refused connects,
 * time limits, resets, and the two ways to wait for readiness, PollSet and EventSet.
 * LastSocketError reports Winsock numbers on a POSIX system, so the tests compare against those
 * and read the code right after the failing call. Listeners ask for port 0 and read the chosen
 * port back, which keeps the tests independent of a fixed port. Closing a socket also resets the
 * caller's handle to kNoSocket.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>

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
  // The last argument makes this a peek: the five bytes stay queued, and the next Recv returns
  // them again.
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
  // The first send after the peer has closed can still succeed, because the failure shows only
  // once the peer's reset has come back. Hence the repeated sends until one fails.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return (r = Send(a, "x", 1)) < 0; }));
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(LastSocketError() == kWsaEconnreset || LastSocketError() == kWsaEconnaborted);
  CloseSocket(a);
  CloseSocket(l);
}

TEST(Socket, RefusedNonBlockingConnectIsReadThroughSoError) {
  // Opening and closing a listener yields a port number on which nothing listens any more, so the
  // connect below is refused.
  SocketHandle l = TcpListen(InetAddr("127.0.0.1"), 0, 1);
  uint16_t port = LocalPort(l);
  CloseSocket(l);
  SocketHandle c = TcpSocket();
  SetNonBlocking(c, true);
  int r = TcpConnect(c, InetAddr("127.0.0.1"), port);
  if (r != 0) {
    EXPECT_TRUE(LastSocketError() == kWsaEwouldblock || LastSocketError() == kWsaEconnrefused);
    PollSet ps;
    // A pending connect makes the socket writable when it ends, whether it worked or not.
    // Writability alone therefore proves nothing, and ConnectResult must be asked for the outcome.
    ps.Add(c, PollSet::kWrite);
    ASSERT_EQ(ps.Wait(1000), 1);
    EXPECT_EQ(ConnectResult(c), kWsaEconnrefused);
  }
  CloseSocket(c);
  EXPECT_EQ(InetAddr("300.1.1.1"), kInaddrNone);
  // The address is held in network byte order: the bytes 0A 00 00 01 read as a little-endian word
  // give 0x0100000A.
  EXPECT_EQ(InetAddr("10.0.0.1"), 0x0100000Au);
}

TEST(Socket, PollSetCoversDescriptorsAbove1023) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  TESTSUPPORT_NEED(rl.rlim_max >= 2100, "a descriptor limit of 2,100");
  rl.rlim_cur = 2100;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
  // New descriptors take the lowest free number, so holding 1,100 sockets pushes the event
  // descriptor above 1023, the highest that select's fd_set can carry. The limit of 2,100 leaves
  // room for them.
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

namespace {

// A connected pair over loopback: `a` accepted, `c` the connecting side.
struct Pair {
  SocketHandle l = kNoSocket, c = kNoSocket, a = kNoSocket;
  // Connect and accept can run one after the other in one thread, since the kernel completes the
  // handshake from the listener's backlog. If the connect fails, a stays kNoSocket, which the
  // tests check first.
  Pair() {
    l = TcpListen(InetAddr("127.0.0.1"), 0, 4);
    c = TcpSocket();
    if (TcpConnect(c, InetAddr("127.0.0.1"), LocalPort(l)) == 0) a = TcpAccept(l);
  }
  ~Pair() {
    CloseSocket(a);
    CloseSocket(c);
    CloseSocket(l);
  }
};

}  // namespace

TEST(Socket, SendWithinHasOneTimeLimitForTheWholeBufferHoweverThePeerDrains) {
  PrepareProcessForSockets();
  Pair p;
  ASSERT_NE(p.a, kNoSocket);
  // Small buffers keep the kernel from swallowing much of the large send, so its progress depends
  // on the reader.
  int small = 4096;
  ::setsockopt(p.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(p.c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string fits = "twenty-one bytes long";
  EXPECT_EQ(SendWithin(p.a, fits.data(), static_cast<int>(fits.size()), 1000), static_cast<int>(fits.size()));
  char buf[64];
  EXPECT_EQ(Recv(p.c, buf, sizeof buf), static_cast<int>(fits.size()));

  // A reader that takes a few bytes now and then makes progress all along;
  // a limit per piece would never run out while it reads.
  std::atomic<bool> stop{false};
  std::thread drainer([&] {
    // At most 6000 rounds of 16 bytes take 96,000 bytes out of the 8,388,608 being sent, so the
    // reader can never let the send finish, however fast it runs.
    for (int i = 0; i < 6000 && !stop; ++i) {
      PollSet ps;
      ps.Add(p.c, PollSet::kRead);
      if (ps.Wait(10) > 0 && Recv(p.c, buf, 16) <= 0) return;
    }
  });
  const std::string big(8 << 20, 'x');
  int sent = SendWithin(p.a, big.data(), static_cast<int>(big.size()), 300);
  // Saved before the join and the checks, as later calls on this thread could replace the code.
  int error = LastSocketError();
  stop = true;
  drainer.join();
  EXPECT_LT(sent, static_cast<int>(big.size()));
  EXPECT_EQ(error, kWsaEtimedout);
}

TEST(Socket, AResetCloseEndsTheConnectionWithAResetNotAnOrderlyEnd) {
  Pair p;
  ASSERT_NE(p.a, kNoSocket);
  ASSERT_EQ(Send(p.a, "sent", 4), 4);
  CloseSocketReset(p.a);
  EXPECT_EQ(p.a, kNoSocket);
  char buf[16];
  int r = 0;
  for (int i = 0; i < 10; ++i) {
    PollSet ps;
    ps.Add(p.c, PollSet::kRead);
    ASSERT_EQ(ps.Wait(5000), 1);
    r = Recv(p.c, buf, sizeof buf);
    if (r <= 0) break;  // what arrived before the reset may still be read first
  }
  EXPECT_EQ(r, -1);  // an orderly close would read as 0
  EXPECT_EQ(LastSocketError(), kWsaEconnreset);
}

TEST(Socket, AUserTimeOutIsSetOnAConnectedSocket) {
  Pair p;
  ASSERT_NE(p.a, kNoSocket);
  EXPECT_TRUE(SetUserTimeout(p.a, 5000));
  unsigned int v = 0;
  socklen_t len = sizeof v;
  ASSERT_EQ(::getsockopt(p.a, IPPROTO_TCP, TCP_USER_TIMEOUT, &v, &len), 0);
  EXPECT_EQ(v, 5000u);
}

TEST(Socket, AnEventSetReportsOnlyWhatIsReadyAndForgetsRemovedSockets) {
  Pair p;
  ASSERT_NE(p.a, kNoSocket);
  EventFd wake;
  EventSet set;
  ASSERT_TRUE(set.Valid());
  ASSERT_TRUE(set.Add(p.a, EventSet::kRead));
  ASSERT_TRUE(set.Add(wake.Fd(), EventSet::kRead));
  EXPECT_EQ(set.Wait(0), 0);
  wake.Notify();
  ASSERT_EQ(set.Wait(1000), 1);
  // The wake descriptor was added second but is at index 0: the list holds the ready descriptors
  // only, not a slot for each registered one.
  EXPECT_EQ(set.ReadyList()[0].fd, wake.Fd());
  EXPECT_TRUE(set.ReadyList()[0].readable);
  wake.Drain();
  ASSERT_EQ(Send(p.c, "x", 1), 1);
  ASSERT_EQ(set.Wait(1000), 1);
  EXPECT_EQ(set.ReadyList()[0].fd, p.a);
  // Level-triggered: still ready until read.
  EXPECT_EQ(set.Wait(0), 1);
  char c;
  ASSERT_EQ(Recv(p.a, &c, 1), 1);
  EXPECT_EQ(set.Wait(0), 0);
  // A peer that goes away shows as readable and failed or as an end of stream.
  set.Remove(wake.Fd());
  // Notified after its removal on purpose: if the set still watched it, it could turn up in the
  // list below beside or instead of the socket.
  wake.Notify();
  CloseSocketReset(p.c);
  ASSERT_EQ(set.Wait(1000), 1);
  EXPECT_EQ(set.ReadyList()[0].fd, p.a);
  EXPECT_TRUE(set.ReadyList()[0].readable);
}
