// The reply sender's threads over real loopback connections: what is handed
// over arrives whole and in order per connection, a stop sends what was
// handed over, and a failed send is reported to its owner once.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gatrion/ConnectSend.h"
#include "gatrion/ReplySender.h"
#include "platform/Socket.h"
#include "testsupport/Wait.h"

namespace gatrion::test {
namespace {

// A connected pair: `ours` is the server's end, `peer` the game server's.
struct Pair {
  int ours = platform::kNoSocket;
  int peer = platform::kNoSocket;
  ~Pair() {
    platform::CloseSocket(ours);
    platform::CloseSocket(peer);
  }
};

void Connect(Pair& p) {
  int listener = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 4);
  ASSERT_NE(listener, platform::kNoSocket);
  p.peer = platform::TcpSocket();
  ASSERT_EQ(platform::TcpConnect(p.peer, platform::InetAddr("127.0.0.1"), platform::LocalPort(listener)), 0);
  p.ours = platform::TcpAccept(listener);
  platform::CloseSocket(listener);
  ASSERT_NE(p.ours, platform::kNoSocket);
  platform::SetRecvTimeout(p.peer, testsupport::kWaitBoundMs);
}

// Reads until `n` bytes came or the connection ended.
std::string ReadAll(int s, size_t n) {
  std::string in;
  char buf[65536];
  while (in.size() < n) {
    int r = platform::Recv(s, buf, sizeof buf);
    if (r <= 0) break;
    in.append(buf, static_cast<size_t>(r));
  }
  return in;
}

bool Readable(int fd, int waitMs = 0) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, waitMs) == 1;
}

std::string Batch(int connection, int number, size_t len) {
  std::string b(len, '\0');
  for (size_t i = 0; i < len; ++i) b[i] = static_cast<char>('a' + (connection * 7 + number + i) % 26);
  return b;
}

TEST(ReplySender, EachConnectionsBatchesArriveWholeAndInOrderAndAStopSendsWhatWasHandedOver) {
  constexpr int kConnections = 3;
  constexpr int kBatches = 200;
  Pair pairs[kConnections];
  for (Pair& p : pairs) ASSERT_NO_FATAL_FAILURE(Connect(p));
  // Sizes from a few bytes to more than a socket buffer takes at once.
  std::vector<std::string> batches[kConnections];
  std::string expected[kConnections];
  for (int c = 0; c < kConnections; ++c)
    for (int n = 0; n < kBatches; ++n) {
      batches[c].push_back(Batch(c, n, n % 50 == 49 ? 3'000'000 : 21 + (n * 37 + c) % 4000));
      expected[c] += batches[c].back();
    }
  std::string got[kConnections];
  std::vector<std::thread> readers;
  for (int c = 0; c < kConnections; ++c)
    readers.emplace_back([&, c] { got[c] = ReadAll(pairs[c].peer, expected[c].size()); });
  CReplySender sender(kConnections, 2);  // connections 0 and 2 share a thread
  ASSERT_TRUE(sender.Start(5000));
  for (int n = 0; n < kBatches; ++n) {
    for (int c = 0; c < kConnections; ++c) {
      sender.WaitIdle(c);
      EXPECT_EQ(sender.TakeError(c), 0);
      const std::string& b = batches[c][static_cast<size_t>(n)];
      sender.Post(c, pairs[c].ours, reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), false);
    }
    sender.Announce();
  }
  sender.Stop();  // the last batches are still out when it is asked to stop
  for (std::thread& t : readers) t.join();
  for (int c = 0; c < kConnections; ++c) {
    EXPECT_TRUE(sender.Idle(c));
    EXPECT_EQ(sender.TakeError(c), 0);
    ASSERT_EQ(got[c].size(), expected[c].size()) << "connection " << c;
    EXPECT_TRUE(got[c] == expected[c]) << "connection " << c << ": bytes differ";
  }
  EXPECT_FALSE(Readable(sender.FailureFd()));
}

TEST(ReplySender, AFailedSendIsReportedOnceWakesItsOwnerAndHoldsNoOtherConnection) {
  Pair gone, alive;
  ASSERT_NO_FATAL_FAILURE(Connect(gone));
  ASSERT_NO_FATAL_FAILURE(Connect(alive));
  platform::CloseSocketReset(gone.peer);
  CReplySender sender(2);
  ASSERT_TRUE(sender.Start(5000));
  // The first send to a reset peer may still be taken; one of these fails.
  // The thread wakes its owner just after the connection went idle, so the
  // error is there at once and the wake-up follows.
  std::string big(1'000'000, 'x');
  int error = 0;
  for (int i = 0; i < 3 && error == 0; ++i) {
    sender.Post(0, gone.ours, reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()), true);
    sender.WaitIdle(0);
    error = sender.TakeError(0);
  }
  EXPECT_TRUE(error == platform::kWsaEconnreset || error == platform::kWsaEconnaborted) << error;
  ASSERT_TRUE(Readable(sender.FailureFd(), 5000)) << "the owner is woken";
  EXPECT_EQ(sender.TakeError(0), 0) << "reported once";
  sender.DrainFailures();
  EXPECT_FALSE(Readable(sender.FailureFd()));

  std::string reply = Batch(1, 0, 21);
  sender.Post(1, alive.ours, reinterpret_cast<const uint8_t*>(reply.data()), 21, false);
  sender.Announce();
  EXPECT_EQ(ReadAll(alive.peer, 21), reply);
  sender.WaitIdle(1);
  EXPECT_EQ(sender.TakeError(1), 0);
}

// With a thread for both connections, and with the owner's thread sending.
TEST(ReplySender, APeerThatStopsReadingHoldsNoOtherConnectionAndFailsAtItsDeadline) {
  for (int threads : {1, 0}) {
    SCOPED_TRACE(threads ? "one thread for both" : "the owner sends");
    Pair stuck, alive;
    ASSERT_NO_FATAL_FAILURE(Connect(stuck));
    ASSERT_NO_FATAL_FAILURE(Connect(alive));
    CReplySender sender(2, threads);
    ASSERT_TRUE(sender.Start(2000));
    std::string big(16'000'000, 'y');  // more than both socket buffers hold
    sender.Post(0, stuck.ours, reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()), false);
    std::string reply = Batch(1, 0, 21);
    sender.Post(1, alive.ours, reinterpret_cast<const uint8_t*>(reply.data()), 21, false);
    sender.Announce();
    EXPECT_EQ(ReadAll(alive.peer, 21), reply);
    // The peer may have the bytes before the send returns: the batch is the
    // sender's until its connection is idle.
    sender.WaitIdle(1);
    EXPECT_EQ(sender.TakeError(1), 0);
    EXPECT_FALSE(sender.Idle(0)) << "the other batch went while this one waits";
    EXPECT_TRUE(sender.NotifyWhenIdle(0));
    sender.WaitIdle(0);
    EXPECT_EQ(sender.TakeError(0), platform::kWsaEtimedout);
    EXPECT_TRUE(Readable(sender.FailureFd(), 5000)) << "the owner is woken";
  }
}

// A batch that waits for its peer is dropped at once when its connection
// closes: the close waits for nobody, and the socket is the owner's again.
TEST(ReplySender, AbandoningAWaitingBatchEndsItAtOnceWithoutAFailure) {
  for (int threads : {1, 0}) {
    SCOPED_TRACE(threads ? "a thread" : "the owner sends");
    Pair stuck;
    ASSERT_NO_FATAL_FAILURE(Connect(stuck));
    CReplySender sender(1, threads);
    ASSERT_TRUE(sender.Start(0));  // no deadline: only the abandon can end it
    std::string big(16'000'000, 'z');
    sender.Post(0, stuck.ours, reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()), false);
    sender.Announce();
    sender.Abandon(0);
    EXPECT_TRUE(sender.Idle(0));
    EXPECT_EQ(sender.TakeError(0), 0);
    sender.Stop();  // nothing is left to wait for
    EXPECT_FALSE(Readable(sender.FailureFd()));
  }
}

// The connection table with the thread: replies of a connection that closes
// right after its pass reach the peer before the close, never a later
// connection that gets the same descriptor.
TEST(ReplySender, TheConnectionTableClosesASocketOnlyAfterItsRepliesWent) {
  CConnectSend table;
  ASSERT_TRUE(table.Init());
  ASSERT_TRUE(table.StartSender(2));
  for (int round = 0; round < 50; ++round) {
    Pair p;
    ASSERT_NO_FATAL_FAILURE(Connect(p));
    ASSERT_TRUE(table.AddHost(p.ours, platform::InetAddr("127.0.0.1")));
    int host = table.FindHost(p.ours);
    BILLING_RECORD r{};
    r.socket = p.ours;
    r.hostIndex = host;
    std::memcpy(r.Account(), "alice", 5);
    for (int i = 0; i < 100; ++i) {
      r.SetKey(round * 1000 + i);
      ASSERT_TRUE(table.SendCheckResult(r, i % 2));
    }
    table.FlushReplies();
    ASSERT_TRUE(table.RemoveHost(p.ours));
    platform::CloseSocket(p.ours);
    std::string got = ReadAll(p.peer, 100 * 21 + 1);
    ASSERT_EQ(got.size(), 100u * 21) << "round " << round << ": every reply, then the close";
    for (int i = 0; i < 100; ++i) ASSERT_EQ(got[static_cast<size_t>(i) * 21], static_cast<char>(kTypeCheckResult));
  }
  EXPECT_EQ(table.TakeFailedSocket(), -1);
}

}  // namespace
}  // namespace gatrion::test
