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
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = platform::InetAddr("127.0.0.1");
    a.sin_port = 0;
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    m_port = platform::LocalPort(m_listener);
  }
  ~FakeOpsServer() {
    platform::CloseSocket(m_peer);
    platform::CloseSocket(m_listener);
  }

  uint16_t Port() const { return m_port; }
  void Listen() { EXPECT_EQ(::listen(m_listener, 4), 0); }

  // Waits for the next game server; false after the bound.
  bool Accept(uint32_t boundMs = 15000) {
    platform::CloseSocket(m_peer);
    m_in.clear();
    platform::PollSet ps;
    ps.Add(m_listener, platform::PollSet::kRead);
    if (ps.Wait(static_cast<int>(boundMs)) <= 0) return false;
    m_peer = platform::TcpAccept(m_listener);
    if (m_peer != platform::kNoSocket) platform::SetRecvTimeout(m_peer, boundMs);
    return m_peer != platform::kNoSocket;
  }
  // Drops the game server's connection.
  void Drop() { platform::CloseSocket(m_peer); }

  bool Send(const OpsPacket& p) { return SendAll(m_peer, EncodeOps(p)); }
  // The next whole packet from the game server; false when none came.
  bool Receive(OpsPacket& p) {
    for (;;) {
      long used = DecodeOps(m_in, p);
      if (used < 0) return false;
      if (used > 0) {
        m_in.erase(0, static_cast<size_t>(used));
        return true;
      }
      char buf[4096];
      int n = platform::Recv(m_peer, buf, sizeof buf);
      if (n <= 0) return false;
      m_in.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  platform::SocketHandle m_listener = platform::kNoSocket;
  platform::SocketHandle m_peer = platform::kNoSocket;
  uint16_t m_port = 0;
  std::string m_in;
};

}  // namespace testpeers::test
