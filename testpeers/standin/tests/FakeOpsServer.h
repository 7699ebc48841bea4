// A stand-in for the operators' server as far as the stand-in game server
// sees it: a loopback port that is bound first and listens only when the
// test says so (so a connect is refused until then), then accepts the game
// server and exchanges 37-byte-header packets with it.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/Socket.h"
#include "platform/Time.h"
#include "testpeers/opsclient/OpsWire.h"

namespace testpeers::test {

class FakeOpsServer {
 public:
  FakeOpsServer() {
    platform::PrepareProcessForSockets();
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = platform::InetAddr("127.0.0.1");
    a.sin_port = 0;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    port_ = platform::LocalPort(listener_);
  }
  ~FakeOpsServer() {
    platform::CloseSocket(peer_);
    platform::CloseSocket(listener_);
  }

  uint16_t Port() const { return port_; }
  void Listen() { EXPECT_EQ(::listen(listener_, 4), 0); }

  // Waits for the next game server; false after the bound.
  bool Accept(uint32_t boundMs = 15000) {
    platform::CloseSocket(peer_);
    in_.clear();
    platform::PollSet ps;
    ps.Add(listener_, platform::PollSet::kRead);
    if (ps.Wait(static_cast<int>(boundMs)) <= 0) return false;
    peer_ = platform::TcpAccept(listener_);
    if (peer_ != platform::kNoSocket) platform::SetRecvTimeout(peer_, boundMs);
    return peer_ != platform::kNoSocket;
  }
  // Drops the game server's connection.
  void Drop() { platform::CloseSocket(peer_); }

  bool Send(const OpsPacket& p) { return SendAll(peer_, EncodeOps(p)); }
  // The next whole packet from the game server; false when none came.
  bool Receive(OpsPacket& p) {
    for (;;) {
      long used = DecodeOps(in_, p);
      if (used < 0) return false;
      if (used > 0) {
        in_.erase(0, static_cast<size_t>(used));
        return true;
      }
      char buf[4096];
      int n = platform::Recv(peer_, buf, sizeof buf);
      if (n <= 0) return false;
      in_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  platform::SocketHandle listener_ = platform::kNoSocket;
  platform::SocketHandle peer_ = platform::kNoSocket;
  uint16_t port_ = 0;
  std::string in_;
};

}  // namespace testpeers::test
