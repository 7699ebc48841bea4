/*
 * Builds fixed-layout request records and exchanges them with the service over one TCP socket. The
 * request methods of the client fill a zeroed record, push it out through Send and take the answer
 * from Receive, which stops at the requested length so that the next read starts on a packet
 * boundary. All of them share the one descriptor, so a Connect must succeed first, and replies are
 * matched to requests by order alone. The free functions build the same records as strings, for
 * callers that batch or pace the sending themselves.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "gatrion/BlockEntry.h"
#include "gatrion/CertifyPacket.h"
#include "platform/Socket.h"
#include "platform/Text.h"

namespace gatrion::service::test {

// Both parts are cut to their low eight bits, so 256 wraps to 0. Loopback(4, 2) is 0x7F000402
// before the byte swap, which is 127.0.4.2.
uint32_t Loopback(int third, int last) {
  return htonl(127u << 24 | static_cast<uint32_t>(third & 255) << 8 | static_cast<uint32_t>(last & 255));
}

CertifyClient& CertifyClient::operator=(CertifyClient&& other) noexcept {
  // Without this test a self-assignment would close the socket and then lose its descriptor.
  if (this != &other) {
    platform::CloseSocket(m_fd);
    m_fd = other.m_fd;
    // The source gives up the descriptor, or its destructor would close the socket now owned here.
    other.m_fd = -1;
  }
  return *this;
}

CertifyClient::~CertifyClient() { platform::CloseSocket(m_fd); }

bool CertifyClient::Connect(uint16_t port, uint32_t source) {
  platform::CloseSocket(m_fd);
  m_fd = platform::TcpSocket();
  if (m_fd == platform::kNoSocket) return false;
  // The source address has to be bound before connecting, since connecting an unbound socket makes
  // the system choose one. Port 0 leaves the local port to the system.
  if ((source != 0 && !platform::BindLocal(m_fd, source, 0)) ||
      platform::TcpConnect(m_fd, platform::InetAddr("127.0.0.1"), port) != 0) {
    platform::CloseSocket(m_fd);
    return false;
  }
  platform::SetNoDelay(m_fd, true);
  return true;
}

void CertifyClient::SetNonBlocking() { platform::SetNonBlocking(m_fd, true); }

bool CertifyClient::ClosedByPeer(int timeoutMs) {
  // POLLRDHUP must be asked for, while POLLHUP and POLLERR are reported regardless. POLLIN is left
  // out so that unread data does not end the wait.
  pollfd p{m_fd, POLLRDHUP, 0};
  return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool CertifyClient::WaitClosed(int timeoutMs) {
  bool closed = false;
  testsupport::WaitUntil(
      [&] {
        platform::PollSet set;
        set.Add(m_fd, platform::PollSet::kRead);
        // Short waits hand control back to WaitUntil, so one quiet socket does not use up the
        // whole bound in a single call.
        if (set.Wait(10) <= 0) return false;
        char buf[4096];
        int n = platform::Recv(m_fd, buf, sizeof buf);
        // Received data is thrown away and the loop goes on. Only end of stream or an error other
        // than "would block" counts as closed.
        closed = n == 0 || (n < 0 && platform::LastSocketError() != platform::kWsaEwouldblock);
        return closed;
      },
      static_cast<uint32_t>(timeoutMs));
  return closed;
}

bool CertifyClient::Send(const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < len) {
    // One call may take only part of the data, so the loop resumes at the first unsent byte. On a
    // non-blocking socket a full buffer also ends in false, with the earlier part already sent.
    int n = platform::Send(m_fd, p + done, static_cast<int>(len - done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string CertifyClient::Receive(size_t len, int timeoutMs) {
  std::string out;
  bool failed = false;
  testsupport::WaitUntil(
      [&] {
        platform::PollSet set;
        set.Add(m_fd, platform::PollSet::kRead);
        if (set.Wait(10) <= 0) return false;
        char buf[4096];
        // Capped at what is still missing: with len 5000 and 4096 bytes already held, at most 904
        // are read, and later bytes stay in the socket for the next call.
        int n = platform::Recv(m_fd, buf, static_cast<int>(std::min(sizeof buf, len - out.size())));
        if (n < 0 && platform::LastSocketError() == platform::kWsaEwouldblock) return false;
        // Returns true to end the wait early; the flag then tells this apart from a complete read.
        if (n <= 0) return failed = true;
        out.append(buf, static_cast<size_t>(n));
        return out.size() >= len;
      },
      static_cast<uint32_t>(timeoutMs));
  // Bytes of an incomplete read are consumed and dropped, so the stream is no longer at a packet
  // boundary afterwards.
  return failed || out.size() < len ? std::string() : out;
}

int CertifyClient::Login(const std::string& account, const std::string& password, int32_t key) {
  LOGIN_REQUEST r{};
  r.type = kTypeLogin;
  platform::CopyField(r.account, sizeof r.account, account);
  r.key = key;
  platform::CopyField(r.password, sizeof r.password, password);
  if (!Send(&r, sizeof r)) return -1;
  for (;;) {
    // The type byte is read alone because it decides how many more bytes belong to the packet.
    std::string type = Receive(1);
    if (type.empty()) return -1;
    if (static_cast<uint8_t>(type[0]) == kTypeKick) {  // an older session of the account, held by this connection
      if (Receive(sizeof(KICK_PACKET) - 1).empty()) return -1;
      continue;
    }
    std::string rest = Receive(sizeof(CONFIRM_PACKET) - 1);
    if (rest.empty()) return -1;
    // The type byte is already taken, so index 19 here is byte 20 of the packet. The unsigned cast
    // keeps codes within 0 to 255, apart from the -1 of a failure.
    return static_cast<uint8_t>(rest[19]);
  }
}

int CertifyClient::CheckPassword(const std::string& account, const std::string& password) {
  CHECK_REQUEST r{};
  r.type = kTypeCheckPassword;
  platform::CopyField(r.account, sizeof r.account, account);
  r.key = 9;
  platform::CopyField(r.password, sizeof r.password, password);
  if (!Send(&r, sizeof r)) return -1;
  std::string reply = Receive(sizeof(CONFIRM_PACKET));
  // Unlike Login, this skips no kicks: a packet of another type in front of the reply gives -1.
  if (reply.empty() || static_cast<uint8_t>(reply[0]) != kTypeCheckResult) return -1;
  return static_cast<uint8_t>(reply[20]);
}

int CertifyClient::SetBlock(const std::string& account, int32_t blockCode) {
  BLOCK_ENTRY e{};
  e.type = kTypeBlockSet;
  platform::CopyField(e.account, sizeof e.account, account);
  e.blockCode = blockCode;
  if (!Send(&e, sizeof e)) return -1;
  std::string reply = Receive(sizeof(BLOCK_ENTRY));
  return reply.empty() ? -1 : static_cast<uint8_t>(reply[0]);
}

int CertifyClient::FindBlock(const std::string& account) {
  BLOCK_ENTRY e{};
  e.type = kTypeBlockFind;
  platform::CopyField(e.account, sizeof e.account, account);
  if (!Send(&e, sizeof e)) return -1;
  std::string reply = Receive(sizeof(BLOCK_ENTRY));
  return reply.empty() ? -1 : static_cast<uint8_t>(reply[0]);
}

std::string CheckRequest(const std::string& account, uint32_t key, const std::string& password) {
  CHECK_REQUEST r{};
  r.type = kTypeCheckPassword;
  platform::CopyField(r.account, sizeof r.account, account);
  // The cast keeps the bit pattern, so a key above the signed range compares equal again once
  // KeyOf reads it back as unsigned.
  r.key = static_cast<int32_t>(key);
  platform::CopyField(r.password, sizeof r.password, password);
  // The explicit length keeps the zero bytes inside the record, which a plain C string would end
  // at.
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

std::string LoginRequest(const std::string& account, uint32_t key, const std::string& password) {
  LOGIN_REQUEST r{};
  r.type = kTypeLogin;
  platform::CopyField(r.account, sizeof r.account, account);
  r.key = static_cast<int32_t>(key);
  platform::CopyField(r.password, sizeof r.password, password);
  r.value = 1;
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

std::string BlockRequest(uint8_t type, const std::string& account, uint8_t timed, uint32_t endTime, int32_t code) {
  BLOCK_ENTRY e{};
  e.type = type;
  platform::CopyField(e.account, sizeof e.account, account);
  e.timed = timed;
  e.startTime = 1000;
  e.endTime = endTime;
  e.blockCode = code;
  return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}

uint32_t KeyOf(const std::string& reply) {
  uint32_t key = 0;
  // Copied with memcpy because the string's bytes need not be aligned for an integer. A shorter
  // reply gives 0, which looks the same as a real key of 0, so callers check the length
  // separately.
  if (reply.size() >= 20) std::memcpy(&key, reply.data() + 16, 4);
  return key;
}

}  // namespace gatrion::service::test
