/*
 * Connect opens a socket and hands it to the session base class, and each Poll then asks for
 * readiness without waiting and moves the state at most a step or two. While connected, a pass
 * receives first, then runs OnIdle, then sends, so an answer that OnIdle writes can leave in the
 * same pass. The remembered connect error and the start tick link Connect to the later passes.
 */
#include "mendrel/net/ClientSocket.h"

#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel {
namespace {
// Errors a connect may report at once on Linux that Winsock reports only
// later, through the socket's error state; they stay in the connecting state
// like any other connect error.
bool ShowsLater(int err) {
  return err == platform::kWsaEconnrefused || err == platform::kWsaEnetunreach || err == platform::kWsaEhostunreach ||
         err == platform::kWsaEtimedout;
}
}  // namespace

CClientSocket::CClientSocket() = default;

CClientSocket::~CClientSocket() { CClientSocket::Close(); }

int CClientSocket::Connect(const char* server, int32_t port, uint32_t ringSize, uint32_t connectTimeoutMs) {
  // This also leaves the state closed, which is what every early return below relies on.
  Close();
  m_bConnected = 0;
  m_nConnectError = 0;
  uint32_t addr = platform::InetAddr(server);
  if (addr == platform::kInaddrNone || port < 0 || port > 65535) return 0;
  platform::SocketHandle s = platform::TcpSocket();
  if (s == platform::kNoSocket) return 0;
  if (!platform::SetNonBlocking(s, true)) {
    platform::CloseSocket(s);
    return 0;
  }
  if (platform::TcpConnect(s, addr, static_cast<uint16_t>(port)) != 0) {
    int err = platform::LastSocketError();
    if (ShowsLater(err)) {
      // With an error already stored, Poll never asks for the connect result and waits for the
      // time-out.
      m_nConnectError = err;
    } else if (err != platform::kWsaEwouldblock) {
      platform::CloseSocket(s);
      return 0;
    }
  }
  m_dwStartTick = platform::GetTickCount();
  if (!Attach(s, ringSize)) {
    // A failed Attach has not adopted the socket, so it must be closed here.
    platform::CloseSocket(s);
    return 0;
  }
  platform::CopyCp949(m_szServer, sizeof m_szServer, server);
  m_nPort = port;
  m_dwRingSize = ringSize;
  m_dwConnectTimeout = connectTimeoutMs;
  m_nState = STATE_CONNECTING;
  return 1;
}

void CClientSocket::Close() {
  if (m_nState == STATE_CLOSED) return;
  CSessionSocket::Close();
  m_nState = STATE_CLOSED;
}

int CClientSocket::Poll() {
  if (m_nState == STATE_CLOSED) return 1;
  if (m_nState == STATE_FAILED) {
    Close();
    return 1;
  }
  platform::PollSet ps;
  ps.Add(m_hSocket, platform::PollSet::kRead | platform::PollSet::kWrite);
  if (ps.Size() == 0 || ps.Wait(0) < 0) return 1;

  if (m_nState == STATE_CONNECTING) {
    if (ps.Writable(m_hSocket) && m_nConnectError == 0) {
      // Writable alone proves nothing on Linux: a refused connect is writable too.
      m_nConnectError = platform::ConnectResult(m_hSocket);
      if (m_nConnectError == 0 && !ps.Failed(m_hSocket)) {
        m_bConnected = 1;
        m_nState = STATE_CONNECTED;
      }
    }
    if (m_nState == STATE_CONNECTING) {
      bool error = m_nConnectError != 0 || ps.Failed(m_hSocket);
      uint32_t now = platform::GetTickCount();
      // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
      if (error && static_cast<uint32_t>(now - m_dwStartTick) > m_dwConnectTimeout) {
        m_nState = STATE_FAILED;
        m_dwStartTick = now;
      }
      return 1;
    }
  }

  // Not an else: a pass that has just completed the connect can already move data.
  if (m_nState == STATE_CONNECTED) {
    if (ps.Readable(m_hSocket) && !Receive()) {
      m_nState = STATE_FAILED;
      return 0;
    }
    if (!OnIdle()) {
      m_nState = STATE_FAILED;
      return 0;
    }
    if (ps.Writable(m_hSocket) && !Send()) {
      m_nState = STATE_FAILED;
      return 0;
    }
  }
  return 1;
}

int CClientSocket::OnIdle() { return 1; }

}  // namespace mendrel
