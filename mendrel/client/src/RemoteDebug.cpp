/*
 * Receives text over a non-blocking connection and passes it to a sink. Connect only starts the
 * attempt; each later Poll looks at the socket without waiting and reports the outcome, new text
 * or the close through the sink.
 */
#include "mendrel/client/RemoteDebug.h"

#include "platform/Time.h"

namespace mendrel {

bool CRemoteDebugClient::Connect(const char* address, uint16_t port, uint32_t connectTimeoutMs) {
  Close();
  uint32_t addr = platform::InetAddr(address ? address : "");
  if (addr == platform::kInaddrNone || port == 0) return false;
  m_hSocket = platform::TcpSocket();
  if (m_hSocket == platform::kNoSocket) return false;
  if (!platform::SetNonBlocking(m_hSocket, true)) {
    Close();
    return false;
  }
  m_dwStart = platform::GetTickCount();
  m_dwTimeout = connectTimeoutMs;
  if (platform::TcpConnect(m_hSocket, addr, port) == 0) return true;  // Poll reports it
  int err = platform::LastSocketError();
  if (err == platform::kWsaEwouldblock || err == platform::kWsaEinprogress) return true;
  // Refused at once: Poll reports it as any other failed connect.
  return true;
}

void CRemoteDebugClient::Close() {
  platform::CloseSocket(m_hSocket);
  m_bConnected = false;
}

void CRemoteDebugClient::Poll(IRemoteDebugSink& sink) {
  if (m_hSocket == platform::kNoSocket) return;
  platform::PollSet ps;
  ps.Add(m_hSocket, m_bConnected ? platform::PollSet::kRead : platform::PollSet::kWrite);
  ps.Wait(0);
  if (!m_bConnected) {
    // No event yet means the connect is still pending, so only the time-out can end it here.
    if (!ps.Ready(m_hSocket)) {
      if (platform::TickElapsed(platform::GetTickCount(), m_dwStart, m_dwTimeout)) {
        Close();
        sink.OnDebugConnectFailed(platform::kWsaEtimedout);
      }
      return;
    }
    int result = platform::ConnectResult(m_hSocket);
    if (result != 0) {
      // Closed before the sink is told, so a Connect made inside the callback is not undone here.
      Close();
      sink.OnDebugConnectFailed(result);
      return;
    }
    m_bConnected = true;
    sink.OnDebugConnected();
    return;
  }
  if (!ps.Ready(m_hSocket)) return;
  // The limit keeps a steady stream from holding the caller; what is left is read on the next
  // Poll.
  for (int i = 0; i < kReadsPerPass; ++i) {
    char buf[kReadSize];
    int n = platform::Recv(m_hSocket, buf, sizeof buf);
    if (n > 0) {
      // The view points into a local buffer and is valid only during the call. Text arrives as it
      // was read, so a line may be split between calls.
      sink.OnDebugText(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0) {
      int err = platform::LastSocketError();
      if (err == platform::kWsaEwouldblock || err == platform::kWsaEintr) return;
    }
    Close();
    sink.OnDebugClosed();
    return;
  }
}

}  // namespace mendrel
