/*
 * Turns each operator request into a packet, sends it and blocks until the matching reply comes or
 * the time is up. The request methods fill in a code, an account and a body and go through
 * Request, which numbers the packet and filters what Receive returns. Receive decodes from m_in,
 * which ReadSome fills from the socket, so bytes beyond one packet wait there for the next call. A
 * true return means that a reply came, not that the server agreed; that is in the reply's result.
 */
#include "testpeers/opsclient/OpsClient.h"

#include "platform/Socket.h"
#include "platform/Time.h"

namespace testpeers {

COpsClient::~COpsClient() { Close(); }

bool COpsClient::Connect(const std::string& host, uint16_t port, const std::string& localAddr) {
  Close();
  m_sock = ConnectFrom(host, port, localAddr);
  // Leftover bytes of the previous connection would otherwise be decoded as the start of the new
  // stream.
  m_in.clear();
  return m_sock >= 0;
}

void COpsClient::Close() {
  platform::SocketHandle s = m_sock;
  platform::CloseSocket(s);
  m_sock = -1;
}

bool COpsClient::SendRaw(const std::string& bytes) { return SendAll(m_sock, bytes); }

bool COpsClient::Send(const OpsPacket& p) { return SendRaw(EncodeOps(p)); }

bool COpsClient::Receive(OpsPacket& out, uint32_t ms) {
  if (m_sock < 0) return false;
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    // Buffered bytes are tried before the clock and the socket, so a packet that is already whole
    // is returned even with `ms` at 0.
    long used = DecodeOps(m_in, out);
    if (used < 0) return false;
    if (used > 0) {
      m_in.erase(0, static_cast<size_t>(used));
      return true;
    }
    uint32_t spent = platform::GetTickCount() - start;
    if (spent >= ms) return false;
    int n = ReadSome(ms - spent);
    if (n == kNothingYet) continue;
    if (n <= 0) return false;
  }
}

int COpsClient::ReadSome(uint32_t ms) {
  platform::PollSet ps;
  ps.Add(m_sock, platform::PollSet::kRead);
  // Returns a value of its own on time-out, because 0 from the receive means that the peer closed.
  if (ps.Wait(static_cast<int>(ms)) <= 0) return kNothingYet;
  char buf[65536];
  int n = platform::Recv(m_sock, buf, sizeof buf);
  if (n > 0) m_in.append(buf, static_cast<size_t>(n));
  return n;
}

bool COpsClient::Request(OpsPacket req, OpsPacket& reply, uint32_t ms) {
  req.sequence = m_sequence++;
  if (!Send(req)) return false;
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    uint32_t spent = platform::GetTickCount() - start;
    if (spent >= ms) return false;
    // Skipped packets use up the same bound: after 2000 of 5000 ms, the next wait gets 3000.
    if (!Receive(reply, ms - spent)) return false;
    if (reply.code == req.code && reply.sequence == req.sequence) return true;
  }
}

bool COpsClient::WaitClosed(uint32_t ms) {
  if (m_sock < 0) return true;
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    uint32_t spent = platform::GetTickCount() - start;
    if (spent >= ms) return false;
    // Pending data must be read before the close shows up. It is kept in m_in, where Receive can
    // still find it.
    int n = ReadSome(ms - spent);
    if (n == kNothingYet) continue;
    if (n == 0) return true;
    if (n < 0) {
      int e = platform::LastSocketError();
      // These two errors say nothing about the connection; another one, such as a reset, counts as
      // closed.
      if (e != platform::kWsaEwouldblock && e != platform::kWsaEintr) return true;
    }
  }
}

bool COpsClient::Login(const std::string& acc, const std::string& password, int32_t version, OpsPacket& reply) {
  OpsPacket p;
  p.code = 130;
  p.account = acc;
  p.parameter = version;
  p.body = password;
  return Request(p, reply);
}

bool COpsClient::ListOperators(std::vector<OperatorRecord>& out, OpsPacket& reply) {
  OpsPacket p;
  p.code = 133;
  p.account = account;
  out.clear();
  if (!Request(p, reply)) return false;
  // Takes whole records only: a body of 400 bytes gives two, at 0 and 188, and the last 24 bytes
  // are ignored.
  for (size_t at = 0; at + kOperatorRecordSize <= reply.body.size(); at += kOperatorRecordSize)
    out.push_back(OperatorRecord::Decode(std::string_view(reply.body).substr(at, kOperatorRecordSize)));
  return true;
}

bool COpsClient::SetOperator(const OperatorRecord& rec, OpsPacket& reply) {
  OpsPacket p;
  p.code = 134;
  // The header names the operator being changed, not the tool's own account.
  p.account = rec.account;
  p.body = rec.Encode();
  return Request(p, reply);
}

bool COpsClient::DeleteOperator(const std::string& acc, OpsPacket& reply) {
  OpsPacket p;
  p.code = 135;
  p.account = acc;
  return Request(p, reply);
}

bool COpsClient::ListAddresses(std::vector<std::string>& out, OpsPacket& reply) {
  OpsPacket p;
  p.code = 136;
  p.account = account;
  out.clear();
  if (!Request(p, reply)) return false;
  for (size_t at = 0; at + 16 <= reply.body.size(); at += 16) out.push_back(FieldText(reply.body, at, 16));
  return true;
}

bool COpsClient::AddAddress(const std::string& address, OpsPacket& reply) {
  OpsPacket p;
  p.code = 137;
  p.account = account;
  p.body = Field(address, 16);
  return Request(p, reply);
}

bool COpsClient::DeleteAddress(const std::string& address, OpsPacket& reply) {
  OpsPacket p;
  p.code = 138;
  p.account = account;
  p.body = Field(address, 16);
  return Request(p, reply);
}

bool COpsClient::ItemSerial(const std::string& acc, const std::string& character, int32_t itemCode, uint32_t& serial,
                            uint32_t& time, OpsPacket& reply) {
  OpsPacket p;
  p.code = 139;
  p.account = account;
  // The first 8 bytes are where the reply carries serial and time. With the two names they make 40
  // bytes, and the item code at 40 extends the body to 44.
  p.body = std::string(8, '\0') + Field(acc, 16) + Field(character, 16);
  PutU32(p.body, 40, static_cast<uint32_t>(itemCode));
  if (!Request(p, reply)) return false;
  // GetU32 gives 0 for a body too short to hold the value.
  serial = GetU32(reply.body, 0);
  time = GetU32(reply.body, 4);
  return true;
}

}  // namespace testpeers
