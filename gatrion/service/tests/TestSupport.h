// What the service's tests share beyond the tree's test-support library
// (temporary folders, the ODBC drivers, the service's root and program, a
// private PostgreSQL: testsupport/): a client of the certification protocol
// that connects from a chosen loopback address, and the requests it sends.
#pragma once
#include <cstdint>
#include <string>

#include "testsupport/Odbc.h"
#include "testsupport/Programs.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace gatrion::service::test {

using testsupport::CreateDemoAccounts;
using testsupport::FindOdbcDriver;
using testsupport::GatrionProcess;
using testsupport::PostgresServer;
using testsupport::ReadFile;
using testsupport::RunGatrion;
using testsupport::SqliteExec;
using testsupport::TempDir;
using testsupport::WriteFile;
using ServiceRoot = testsupport::GatrionRoot;

// 127.0.<third>.<last>, network order.
uint32_t Loopback(int third, int last);

// One connection to the certification service, blocking.
class CertifyClient {
 public:
  CertifyClient() = default;
  ~CertifyClient();
  CertifyClient(CertifyClient&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  // Closes this connection and takes over the other.
  CertifyClient& operator=(CertifyClient&& other) noexcept;
  CertifyClient(const CertifyClient&) = delete;
  CertifyClient& operator=(const CertifyClient&) = delete;

  // To 127.0.0.1:port, from `source` (network order; 127.0.0.1 by default).
  bool Connect(uint16_t port, uint32_t source = 0);
  bool Send(const void* data, size_t len);
  bool Send(const std::string& bytes) { return Send(bytes.data(), bytes.size()); }
  // Reads exactly `len` bytes; empty on time-out or close.
  std::string Receive(size_t len, int timeoutMs = 30000);
  // True once the service closed the connection (end of stream or reset),
  // without reading what it sent before: looks at the socket only.
  bool ClosedByPeer(int timeoutMs);
  // Reads until end of stream or reset within the bound: true when closed.
  bool WaitClosed(int timeoutMs);
  void SetNonBlocking();
  int Fd() const { return m_fd; }

  // Sends a login (type 1) and returns the 21-byte reply's code, -1 when none
  // came. Kicks that arrive first (this connection held the account) are read past.
  int Login(const std::string& account, const std::string& password, int32_t key = 7);
  // Password check (9); the 21-byte reply's code, -1 when none came.
  int CheckPassword(const std::string& account, const std::string& password);
  // Block set (201) and look-up (202); the reply's type byte, -1 when none came.
  int SetBlock(const std::string& account, int32_t blockCode);
  int FindBlock(const std::string& account);

 private:
  int m_fd = -1;
};

// Requests as bytes.
std::string CheckRequest(const std::string& account, uint32_t key, const std::string& password);
std::string LoginRequest(const std::string& account, uint32_t key, const std::string& password);
std::string BlockRequest(uint8_t type, const std::string& account, uint8_t timed, uint32_t endTime, int32_t code);
uint32_t KeyOf(const std::string& reply);  // bytes 16-19

}  // namespace gatrion::service::test
