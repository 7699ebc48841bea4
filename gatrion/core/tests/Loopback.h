// A login server on 127.0.0.1 driven from the test thread, with the billing
// worker's pass run between its steps (or held back), and small game-server
// clients that connect from chosen loopback addresses.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
  // kWait connects before the constructor returns, which needs a server that
  // accepts on a thread of its own. kNoWait only starts the connect, for a
  // server that the test thread steps: Progress() then finishes it.
  enum Mode { kWait, kNoWait };
  Peer(uint16_t port, const char* local, Mode mode = kWait);
  Peer() = default;  // never connected
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool Connected() const { return m_fd != platform::kNoSocket && !m_connecting; }
  // A kNoWait connect that has neither completed nor failed yet.
  bool Connecting() const { return m_connecting; }
  // Looks, without waiting, whether a connect under way has ended; a
  // completed one leaves a blocking socket, a failed one no socket.
  void Progress();
  void Send(std::string_view bytes);
  // Takes what has arrived without waiting; false once the server closed.
  bool Poll();
  std::string& Received() { return m_in; }
  bool ClosedByServer() const { return m_closed; }
  void Close() { platform::CloseSocket(m_fd); }
  int Fd() const { return m_fd; }

 private:
  int m_fd = platform::kNoSocket;
  std::string m_in;
  bool m_closed = false;
  bool m_connecting = false;
};

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds and starts the server; call after changing the settings below.
  void Start();
  // One step of worker A, then (unless held) one pass of worker B.
  void Step();
  // Connects from a loopback address while stepping the server, and steps on
  // until the server took the connection in or turned it away (bounded).
  std::unique_ptr<Peer> Connect(const char* local = "127.0.0.1");
  // The same for many addresses, with at most `window` connects under way at
  // once. A connect that makes no progress for
  // a while is started afresh instead of waiting out the kernel's SYN
  // retries, which back off to minutes on a loaded machine. The peers come
  // back in the order of `locals`; a connect that failed leaves a peer that
  // is not Connected().
  std::vector<std::unique_ptr<Peer>> ConnectAll(const std::vector<std::string>& locals, size_t window = 4);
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
  // Connections the server has taken in or turned away so far, by its log.
  int Admissions() const;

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
