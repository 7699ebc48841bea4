/*
 * Moves bytes between a socket and two rings, so callers read and write memory while the socket is
 * served in separate passes. Attach must succeed first: it sizes both rings and takes the handle
 * that Close later closes. From Receive and Send, 1 means the connection goes on, even if nothing
 * moved, and 0 means it is over; neither closes anything itself.
 */
#include "mendrel/net/SessionSocket.h"

#include <algorithm>
#include <cstring>

#include "platform/Time.h"

namespace mendrel {

CSessionSocket::CSessionSocket() {
  std::memset(m_ReceiveBuffer, 0, sizeof m_ReceiveBuffer);
  std::memset(m_SendBuffer, 0, sizeof m_SendBuffer);
}

CSessionSocket::~CSessionSocket() { CSessionSocket::Close(); }

int CSessionSocket::Attach(platform::SocketHandle socket, uint32_t ringSize) {
  if (!m_InRing.Initialize(ringSize) || !m_OutRing.Initialize(ringSize)) {
    m_InRing.Destroy();
    m_OutRing.Destroy();
    return 0;
  }
  m_hSocket = socket;
  return 1;
}

void CSessionSocket::Close() {
  m_InRing.Destroy();
  m_OutRing.Destroy();
  platform::CloseSocket(m_hSocket);
  std::memset(m_ReceiveBuffer, 0, sizeof m_ReceiveBuffer);
  std::memset(m_SendBuffer, 0, sizeof m_SendBuffer);
}

int CSessionSocket::Receive() {
  uint32_t room = m_InRing.GetEmptySize();
  // A full ring leaves the bytes with the system; 1 keeps the connection going until Read makes
  // room.
  if (room == 0) return 1;
  int want = static_cast<int>(std::min(room, kIoBufferSize));
  int n = platform::Recv(m_hSocket, m_ReceiveBuffer, want);
  if (n == 0) return 0;
  if (n < 0) return platform::LastSocketError() == platform::kWsaEwouldblock ? 1 : 0;
  // The hook runs before the push, so a refused block never reaches Read.
  if (!OnReceiveData(m_ReceiveBuffer, static_cast<uint32_t>(n))) return 0;
  // The room was measured before the call, so the push always fits.
  m_InRing.Push(m_ReceiveBuffer, static_cast<uint32_t>(n));
  return 1;
}

int CSessionSocket::Send() {
  uint32_t pending = m_OutRing.GetCurrentSize();
  if (pending == 0) return 1;
  uint32_t take = std::min(pending, kIoBufferSize);
  // With remove 0 the bytes stay queued until the send count is known: of 100 taken and 60 sent,
  // 40 remain and pass OnSendData again.
  m_OutRing.Pull(m_SendBuffer, take, 0);
  if (!OnSendData(m_SendBuffer, take)) return 0;
  int n = platform::Send(m_hSocket, m_SendBuffer, static_cast<int>(take));
  if (n == 0) return 0;
  if (n > 0) {
    m_OutRing.Pull(nullptr, static_cast<uint32_t>(n), 1);
    return 1;
  }
  int err = platform::LastSocketError();
  if (err == platform::kWsaEwouldblock || err == platform::kWsaEnotconn) {
    // Nothing left the ring; the caller is held for 10 ms before it can try again.
    platform::Sleep(10);
    return 1;
  }
  return 0;
}

int CSessionSocket::Read(void* destination, uint32_t length, int remove) {
  if (m_InRing.GetCurrentSize() == 0) return 0;
  return m_InRing.Pull(destination, length, remove);
}

int CSessionSocket::Write(const void* data, uint32_t length) {
  if (!m_OutRing.Push(data, length)) return 0;
  return static_cast<int>(m_OutRing.GetCurrentSize());
}

uint32_t CSessionSocket::GetReadSize() { return m_InRing.GetCurrentSize(); }
uint32_t CSessionSocket::GetWriteSize() { return m_OutRing.GetCurrentSize(); }

int CSessionSocket::OnSendData(const uint8_t*, uint32_t) { return 1; }
int CSessionSocket::OnReceiveData(const uint8_t*, uint32_t) { return 1; }

}  // namespace mendrel
