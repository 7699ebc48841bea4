// The whole certification road in memory, without sockets or threads: a
// login server with an in-memory account store and the billing worker run on
// the calling thread. Connections are fake socket numbers that are never
// polled; replies are captured per connection. For tests, benchmarks and fuzzing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gatrion/AuthSocket.h"
#include "gatrion/BillingQueue.h"
#include "gatrion/LoginServer.h"
#include "gatrion/MemoryAccountStore.h"

namespace gatrion {

class CCertifyHarness {
 public:
  // The block file is kept in memory only; `domainFile` may be empty.
  explicit CCertifyHarness(const std::string& mailDomain = "example.com", const std::string& domainFile = "");
  ~CCertifyHarness();
  bool Valid() const { return m_server != nullptr; }

  CMemoryAccountStore& Accounts() { return m_accounts; }
  CLoginServer& Server() { return *m_server; }
  CAuthSocket& Billing() { return *m_billing; }

  // Registers a connection from `address` (network order); returns its fake
  // socket number, -1 when the table is full.
  int Connect(uint32_t address);
  // Bytes received on the connection: cut, handled, passed through the billing
  // worker and confirmed. False when the server closed the connection.
  bool Feed(int connection, std::string_view bytes);
  // Closes a connection as a peer's hang-up would.
  void Disconnect(int connection);
  // Bytes sent to the connection since the last call.
  std::string TakeOutput(int connection);
  // One connection from 127.0.0.1 that receives `bytes` and returns what came back.
  std::string Run(std::string_view bytes);

 private:
  static int Capture(void* ctx, int socket, const void* data, int len);
  void Pump();

  CMemoryAccountStore m_accounts;
  std::unique_ptr<CBillingQueue> m_queue;
  std::unique_ptr<CLoginServer> m_server;
  std::unique_ptr<CAuthSocket> m_billing;
  std::map<int, std::string> m_output;
  int m_nextSocket = 1 << 20;
  int m_runConnection = -1;
};

}  // namespace gatrion
