/*
 * Exercises a session socket over real descriptors, mostly a loopback TCP connection whose far end
 * the test drives by hand, and once a local stream pair. The socket under test is non-blocking, so
 * one Receive or Send may move nothing; the tests repeat the call inside WaitUntil until the ring
 * sizes or the return value show the expected state. Attach comes first in each test, since it
 * supplies the descriptor and the ring size.
 */
#include "mendrel/net/SessionSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "TestDriver.h"
#include "platform/Socket.h"

using namespace mendrel;
using mendrel::test::WaitUntil;

namespace {

// A connected loopback pair: `near` non-blocking for the socket under test,
// `far` blocking for the test's side.
struct Pair {
  platform::SocketHandle near = platform::kNoSocket, far = platform::kNoSocket;
  // Port 0 lets the system pick a free port, which is read back before connecting. The connection
  // completes against the listener's backlog, so one thread can connect and then accept. `near`
  // turns non-blocking only afterwards; earlier, the connect could return before it had finished.
  Pair() {
    platform::PrepareProcessForSockets();
    platform::SocketHandle l = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 1);
    uint16_t port = platform::LocalPort(l);
    near = platform::TcpSocket();
    EXPECT_EQ(platform::TcpConnect(near, platform::InetAddr("127.0.0.1"), port), 0);
    far = platform::TcpAccept(l);
    platform::CloseSocket(l);
    platform::SetNonBlocking(near, true);
  }
  // `near` is left out because the session socket closes the descriptor it was given; a second
  // close could hit a reused number.
  ~Pair() { platform::CloseSocket(far); }
};

// The factor 131 is odd, so 256 neighbouring bytes all differ, and the i >> 8 term shifts each
// following block by one. With seed 0, index 0 gives 0 and index 256 gives 1, so data displaced by
// a whole block is noticed.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + seed) * 131 + (i >> 8));
  return v;
}

class Refusing : public CSessionSocket {
 public:
  // Nonzero makes the matching hook return 0, which refuses the data; a test can switch it in
  // mid-connection.
  int refuseSend = 0, refuseReceive = 0;

 protected:
  int OnSendData(const uint8_t*, uint32_t) override { return !refuseSend; }
  int OnReceiveData(const uint8_t*, uint32_t) override { return !refuseReceive; }
};

}  // namespace

// A ring of 16,384 bytes holds 16,383; a write that does not fit is refused whole.
TEST(SessionSocket, RingsHoldOneByteLessThanTheirSize) {
  Pair p;
  CSessionSocket s;
  ASSERT_EQ(s.Attach(p.near, 16384), 1);
  std::vector<uint8_t> packet = Pattern(16384);
  EXPECT_EQ(s.Write(packet.data(), 16384), 0);
  EXPECT_EQ(s.GetWriteSize(), 0u);
  EXPECT_EQ(s.Write(packet.data(), 16000), 16000);
  EXPECT_EQ(s.Write(packet.data(), 384), 0) << "the ring is left as it was";
  // 16,000 + 384 would be one byte too many, while 383 fills the ring exactly. The result is the
  // total now held, not the bytes this call added.
  EXPECT_EQ(s.Write(packet.data(), 383), 16383);
  EXPECT_EQ(s.Write(packet.data(), 1), 0);
}

// The peer sends more than the in-ring holds: receiving pauses at 16,383
// bytes until the owner reads, and every byte arrives once, in order.
TEST(SessionSocket, FullInRingPausesReceivingWithoutLoss) {
  Pair p;
  CSessionSocket s;
  ASSERT_EQ(s.Attach(p.near, 16384), 1);
  std::vector<uint8_t> sent = Pattern(40000, 7);
  // The 23,617 bytes beyond the ring's 16,383 wait in the system's socket buffers.
  ASSERT_EQ(platform::Send(p.far, sent.data(), static_cast<int>(sent.size())), 40000);

  ASSERT_TRUE(WaitUntil([&] { return s.Receive() == 1 && s.GetReadSize() == 16383; }));
  EXPECT_EQ(s.Receive(), 1) << "no room: nothing is read, the connection goes on";
  EXPECT_EQ(s.GetReadSize(), 16383u);

  std::vector<uint8_t> got;
  ASSERT_TRUE(WaitUntil([&] {
    // An ended connection also stops the wait; the comparison below then shows what is missing.
    if (s.Receive() != 1) return true;
    uint32_t n = s.GetReadSize();
    if (n) {
      std::vector<uint8_t> chunk(n);
      EXPECT_NE(s.Read(chunk.data(), n, 1), 0);
      got.insert(got.end(), chunk.begin(), chunk.end());
    }
    return got.size() >= sent.size();
  }));
  EXPECT_EQ(got, sent);
}

TEST(SessionSocket, ReadPeeksTakesAndDiscards) {
  Pair p;
  CSessionSocket s;
  ASSERT_EQ(s.Attach(p.near, 1024), 1);
  EXPECT_EQ(s.Read(nullptr, 0, 1), 0) << "an empty in-ring fails every read";
  ASSERT_EQ(platform::Send(p.far, "abcdefgh", 8), 8);
  ASSERT_TRUE(WaitUntil([&] { return s.Receive() == 1 && s.GetReadSize() == 8; }));

  char a[4] = {}, b[4] = {};
  EXPECT_NE(s.Read(a, 4, 0), 0);
  EXPECT_NE(s.Read(b, 4, 0), 0);
  EXPECT_EQ(std::string(a, 4), "abcd");
  EXPECT_EQ(std::string(b, 4), "abcd") << "peeking twice gives the same bytes";
  EXPECT_EQ(s.GetReadSize(), 8u);

  char big[16];
  EXPECT_EQ(s.Read(big, 9, 1), 0) << "more than held";
  EXPECT_EQ(s.GetReadSize(), 8u);

  // This drops "ab" although remove is 0, so the next read starts at "c" and leaves "gh".
  EXPECT_NE(s.Read(nullptr, 2, 0), 0) << "a null destination drops, whatever remove says";
  EXPECT_NE(s.Read(a, 4, 1), 0);
  EXPECT_EQ(std::string(a, 4), "cdef");
  EXPECT_EQ(s.GetReadSize(), 2u);
}

// The far side reads slowly through a small socket buffer, so sends move only
// part of the peeked bytes. What the socket did not take goes out later, in
// order. A local stream pair cuts sends short reliably where loopback TCP
// tends to take all or nothing.
TEST(SessionSocket, PartialSendsKeepTheRestInOrder) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  platform::SetNonBlocking(sv[0], true);
  platform::SocketHandle far = sv[1];
  CSessionSocket s;
  ASSERT_EQ(s.Attach(sv[0], 65536), 1);

  const std::vector<uint8_t> stream = Pattern(1 << 20, 3);
  std::vector<uint8_t> got;
  // Only this thread touches `got` until the join, so the checks after it need no lock.
  std::thread reader([&] {
    std::vector<uint8_t> buf(1500);
    while (got.size() < stream.size()) {
      int n = platform::Recv(far, buf.data(), static_cast<int>(buf.size()));
      if (n <= 0) break;
      got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
  });
  size_t queued = 0;
  int partial = 0;
  bool ok = WaitUntil(
      [&] {
        while (queued < stream.size()) {
          uint32_t n = static_cast<uint32_t>(std::min<size_t>(5000, stream.size() - queued));
          // A refused write leaves `queued` alone, so the same chunk is offered again on the next
          // pass, after a send has made room.
          if (!s.Write(stream.data() + queued, n)) break;
          queued += n;
        }
        uint32_t before = s.GetWriteSize();
        if (!s.Send()) return true;
        uint32_t moved = before - s.GetWriteSize();
        // Counts a send that moved something, but less than one call could have taken. Moving
        // nothing means the socket was full, which is not a partial send.
        if (moved > 0 && moved < std::min<uint32_t>(before, CSessionSocket::kIoBufferSize)) ++partial;
        return queued == stream.size() && s.GetWriteSize() == 0;
      },
      60000);
  reader.join();
  platform::CloseSocket(far);
  ASSERT_TRUE(ok);
  EXPECT_GT(partial, 0) << "the small buffers should have cut some sends short";
  EXPECT_EQ(got.size(), stream.size());
  EXPECT_TRUE(got == stream);
}

TEST(SessionSocket, PeerCloseAndRefusingFiltersEndTheConnection) {
  {
    Pair p;
    CSessionSocket s;
    ASSERT_EQ(s.Attach(p.near, 1024), 1);
    EXPECT_EQ(s.Receive(), 1) << "nothing yet: would block";
    platform::CloseSocket(p.far);
    EXPECT_TRUE(WaitUntil([&] { return s.Receive() == 0; }));
    // Sending on into the closed peer ends in a reset, which ends the connection.
    EXPECT_TRUE(WaitUntil([&] {
      s.Write("x", 1);
      return s.Send() == 0;
    }));
  }
  {
    Pair p;
    Refusing s;
    ASSERT_EQ(s.Attach(p.near, 1024), 1);
    s.refuseReceive = 1;
    ASSERT_EQ(platform::Send(p.far, "x", 1), 1);
    EXPECT_TRUE(WaitUntil([&] { return s.Receive() == 0; }));
    EXPECT_EQ(s.GetReadSize(), 0u) << "refused bytes are not kept";

    s.refuseSend = 1;
    ASSERT_NE(s.Write("yz", 2), 0);
    EXPECT_EQ(s.Send(), 0);
    // Unlike refused incoming bytes, refused outgoing bytes stay in their ring.
    EXPECT_EQ(s.GetWriteSize(), 2u);
  }
}

TEST(SessionSocket, CloseFreesTheRingsAndTheSocket) {
  Pair p;
  CSessionSocket s;
  ASSERT_EQ(s.Attach(p.near, 1024), 1);
  ASSERT_NE(s.Write("abc", 3), 0);
  s.Close();
  EXPECT_EQ(s.GetSocket(), platform::kNoSocket);
  EXPECT_EQ(s.GetWriteSize(), 0u);
  EXPECT_EQ(s.Write("abc", 3), 0) << "no ring after Close";
  s.Close();  // twice is harmless
}

// Descriptor 0 is a socket like any other: it is attached, used and closed.
TEST(SessionSocket, DescriptorZeroIsASocket) {
  Pair p;
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  // Once the original descriptor is closed below, 0 is the only one left for this end of the
  // connection.
  ASSERT_EQ(dup2(p.near, 0), 0);
  ::close(p.near);
  {
    CSessionSocket s;
    ASSERT_EQ(s.Attach(0, 1024), 1);
    EXPECT_EQ(s.GetSocket(), 0);
    ASSERT_NE(s.Write("ping", 4), 0);
    EXPECT_TRUE(WaitUntil([&] { return s.Send() == 1 && s.GetWriteSize() == 0; }));
    char buf[4];
    EXPECT_EQ(platform::Recv(p.far, buf, 4), 4);
    s.Close();
    EXPECT_EQ(fcntl(0, F_GETFD), -1) << "Close closed descriptor 0";
  }
  // Gives the process its earlier descriptor 0 back, after the check above has seen it closed.
  dup2(saved, 0);
  ::close(saved);
}
