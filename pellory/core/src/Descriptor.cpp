/*
 * Buffers the byte stream of one socket in both directions. Receive appends what the socket
 * delivers, Cut moves whole packets from the front of that buffer into the packet ring, and
 * PullPacket hands them out. QueueSend gathers outgoing bytes, which Send drains as far as the
 * socket takes them. Attach has to come first, because it sets up the ring.
 */
#include "pellory/Descriptor.h"

#include <cstring>

#include "common/StringBuffer.h"

namespace pellory {

CDescriptor::CDescriptor() {
  std::memset(m_RecvBuf, 0, sizeof m_RecvBuf);
  std::memset(m_SendBuf, 0, sizeof m_SendBuf);
}

CDescriptor::~CDescriptor() { Close(); }

int CDescriptor::Attach(platform::SocketHandle socket, const char* addressText, uint32_t addressWord) {
  m_Socket = socket;
  std::memset(m_szAddress, 0, sizeof m_szAddress);
  if (addressText) std::strncpy(m_szAddress, addressText, sizeof m_szAddress - 1);
  m_dwAddress = addressWord;
  m_Packet.Initialize(CPacket::kSlots, kPacketSize);
  platform::SetNonBlocking(socket, true);
  platform::SetRecvBufferSize(socket, kReceiveBufferSize);
  return 1;
}

int CDescriptor::Cut(bool& ringFull) {
  ringFull = false;
  while (m_nReceived >= kHeaderSize) {
    int32_t length;
    std::memcpy(&length, m_RecvBuf + offsetof(PACKET_HEADER, length), sizeof length);
    // With a length outside 0 to kMaxBody the start of the next packet cannot be found, so the
    // whole stream is given up.
    if (length < 0 || length > kMaxBody) return 0;
    const uint32_t whole = kHeaderSize + static_cast<uint32_t>(length);
    if (whole > m_nReceived) return 1;
    if (!m_Packet.PushPacket(m_RecvBuf)) {
      ringFull = true;
      return 1;
    }
    std::memmove(m_RecvBuf, m_RecvBuf + whole, m_nReceived - whole);
    m_nReceived -= whole;
    std::memset(m_RecvBuf + m_nReceived, 0, whole);
  }
  return 1;
}

int CDescriptor::Receive(CStringBuffer* log) {
  if (m_Socket == platform::kNoSocket) return 0;
  // A full buffer skips the read, since asking for 0 bytes could return 0 and look like the peer
  // closing. Cutting still runs and can make room.
  if (m_nReceived < kBufferSize) {
    int n = platform::Recv(m_Socket, m_RecvBuf + m_nReceived, static_cast<int>(kBufferSize - m_nReceived));
    if (n == 0) return 0;
    if (n < 0) {
      int err = platform::LastSocketError();
      if (err == platform::kWsaEwouldblock) return 1;
      if (err == platform::kWsaEconnaborted || err == platform::kWsaEconnreset) return 0;
    } else {
      m_nReceived += static_cast<uint32_t>(n);
    }
  }
  bool ringFull = false;
  if (!Cut(ringFull)) return 0;
  // The bytes stay buffered and are cut on a later pass; the poll thread does
  // not sleep here, it holds the server lock.
  if (ringFull && log) log->PushLine(1, "%s", "#Syserr: Packet buffer full.");
  return 1;
}

int CDescriptor::CutPackets() {
  bool ringFull = false;
  return Cut(ringFull);
}

int CDescriptor::Send() {
  if (m_nPending == 0) return 1;
  if (m_Socket == platform::kNoSocket) return 0;
  int n = platform::Send(m_Socket, m_SendBuf, static_cast<int>(m_nPending));
  if (n == 0) return 0;
  if (n < 0) return 1;
  const uint32_t sent = static_cast<uint32_t>(n);
  if (sent >= m_nPending) {
    std::memset(m_SendBuf, 0, m_nPending);
    m_nPending = 0;
  } else {
    // After a partial send the rest moves to the front: with 100 bytes pending and 30 sent, 70 are
    // kept and the 30 behind them are zeroed.
    std::memmove(m_SendBuf, m_SendBuf + sent, m_nPending - sent);
    std::memset(m_SendBuf + (m_nPending - sent), 0, sent);
    m_nPending -= sent;
  }
  return 1;
}

int CDescriptor::QueueSend(const void* bytes, uint32_t length) {
  // Comparing with the room left avoids the overflow that adding length to m_nPending could cause.
  // A packet that does not fit is refused whole, never queued in part.
  if (!bytes || length > kBufferSize - m_nPending) return 0;
  std::memcpy(m_SendBuf + m_nPending, bytes, length);
  m_nPending += length;
  return 1;
}

void CDescriptor::Close() {
  if (m_Socket == platform::kNoSocket) return;
  platform::CloseSocket(m_Socket);
  m_Packet.Destroy();
  std::memset(m_RecvBuf, 0, sizeof m_RecvBuf);
  std::memset(m_SendBuf, 0, sizeof m_SendBuf);
  m_nReceived = 0;
  m_nPending = 0;
  m_nKind = PEER_UNKNOWN;
}

int CDescriptor::PullPacket(uint8_t* dst) { return m_Packet.PullPacket(dst); }

}  // namespace pellory
