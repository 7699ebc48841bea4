// A small operator tool for tests and for use by hand: one blocking
// connection to the operators' server, one request at a time, each waiting for
// its reply with a bound. Speaks login (130) and the administration and serial
// requests (133..139). Not thread-safe: one thread drives one client.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testpeers/opsclient/OpsWire.h"

namespace testpeers {

class COpsClient {
 public:
  COpsClient() = default;
  ~COpsClient();
  COpsClient(const COpsClient&) = delete;
  COpsClient& operator=(const COpsClient&) = delete;

  // Connects to host:port (dotted IPv4; tests use 127.0.0.1). Optionally binds
  // the local end to `localAddr` first (another loopback address), so tests
  // can play peers from different addresses. False on failure.
  bool Connect(const std::string& host, uint16_t port, const std::string& localAddr = "");
  void Close();
  bool IsOpen() const { return m_sock >= 0; }

  // Sends bytes as they are (framing tests).
  bool SendRaw(const std::string& bytes);
  bool Send(const OpsPacket& p);
  // Waits up to `ms` for the next whole packet. False on time-out, on a
  // closed connection or on a header with a bad length.
  bool Receive(OpsPacket& out, uint32_t ms = 5000);
  // Sends `req` (its sequence set from an internal counter) and waits for the
  // reply with the same code and sequence, skipping anything else.
  bool Request(OpsPacket req, OpsPacket& reply, uint32_t ms = 5000);
  // True once the server has closed the connection (polled up to `ms`).
  bool WaitClosed(uint32_t ms = 5000);

  // 130: the password is sent without a terminator, as the tool does.
  bool Login(const std::string& account, const std::string& password, int32_t version, OpsPacket& reply);
  // 133: the records of the reply.
  bool ListOperators(std::vector<OperatorRecord>& out, OpsPacket& reply);
  bool SetOperator(const OperatorRecord& rec, OpsPacket& reply);
  bool DeleteOperator(const std::string& account, OpsPacket& reply);
  bool ListAddresses(std::vector<std::string>& out, OpsPacket& reply);
  bool AddAddress(const std::string& address, OpsPacket& reply);
  bool DeleteAddress(const std::string& address, OpsPacket& reply);
  // 139: serial and time of the reply's record.
  bool ItemSerial(const std::string& account, const std::string& character, int32_t itemCode, uint32_t& serial,
                  uint32_t& time, OpsPacket& reply);

  std::string account;  // the header account of tool requests other than 130

 private:
  // Waits up to `ms` for bytes and appends them to m_in: what the receive
  // answered (0 closed, -1 failed), or kNothingYet when nothing came in time.
  static constexpr int kNothingYet = -2;
  int ReadSome(uint32_t ms);

  int m_sock = -1;
  uint32_t m_sequence = 1;
  std::string m_in;
};

}  // namespace testpeers
