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
  bool Valid() const { return server_ != nullptr; }

  CMemoryAccountStore& Accounts() { return accounts_; }
  CLoginServer& Server() { return *server_; }
  CAuthSocket& Billing() { return *billing_; }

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

  CMemoryAccountStore accounts_;
  std::unique_ptr<CBillingQueue> queue_;
  std::unique_ptr<CLoginServer> server_;
  std::unique_ptr<CAuthSocket> billing_;
  std::map<int, std::string> output_;
  int nextSocket_ = 1 << 20;
  int runConnection_ = -1;
};

}  // namespace gatrion
