// A login server on 127.0.0.1 driven from the test thread, with the billing
// worker's pass run between its steps (or held back), and small game-server
// clients that connect from chosen loopback addresses.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "gatrion/AuthSocket.h"
#include "gatrion/BillingQueue.h"
#include "gatrion/LoginServer.h"
#include "gatrion/MemoryAccountStore.h"
#include "platform/Socket.h"

namespace gatrion::test {

// One peer connection from a loopback address of its own.
class Peer {
 public:
  Peer(uint16_t port, const char* local);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool Connected() const { return fd_ != platform::kNoSocket; }
  void Send(std::string_view bytes);
  // Takes what has arrived without waiting; false once the server closed.
  bool Poll();
  std::string& Received() { return in_; }
  bool ClosedByServer() const { return closed_; }
  void Close() { platform::CloseSocket(fd_); }
  int Fd() const { return fd_; }

 private:
  int fd_ = platform::kNoSocket;
  std::string in_;
  bool closed_ = false;
};

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds and starts the server; call after changing the settings below.
  void Start();
  // One step of worker A, then (unless held) one pass of worker B.
  void Step();
  std::unique_ptr<Peer> Connect(const char* local = "127.0.0.1");
  // Steps until `n` bytes arrived at the peer (or a generous bound passed);
  // returns exactly the first n bytes and leaves the rest.
  std::string Read(Peer& p, size_t n);
  // Sends a game-server list request and reads its reply: every request sent
  // before it on that connection has been handled once this returns.
  std::string Sync(Peer& p);
  bool WaitClosed(Peer& p);
  // Steps until `part` was logged (bounded).
  bool WaitLogged(std::string_view part);
  int HostOf(Peer& p);  // the peer's host slot, -1 if none

  TempDir dir;
  LogCapture log;
  CMemoryAccountStore store;
  int ringSize = kBillingRingSize;
  bool holdBilling = false;
  std::string serverList = "[Local]\nServerCount=1\nIP1=127.0.0.0\nSubnetMask1=255.255.255.0\n";
  LoginServerConfig config;
  std::unique_ptr<CBillingQueue> queue;
  std::unique_ptr<CLoginServer> server;
  std::unique_ptr<CAuthSocket> billing;
  uint16_t port = 0;
};

}  // namespace gatrion::test
