/*
 * Runs one remote connection without a thread of its own: Connect starts it, and repeated calls to
 * Poll finish the connect, read and send. Outgoing messages gather in m_Pending, which Flush
 * drains as far as the socket allows. Receive collects bytes in m_Buffer and steps through them
 * message by message, the size following from the type byte. Results show in m_nState, m_bLoggedIn
 * and the window's log lines. Nothing here is locked, so the calls must not overlap between
 * threads.
 */
#include "mendrel/client/RemoteClient.h"

#include <cstdio>
#include <cstring>

#include "mendrel/client/RemoteProtocol.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel {

// Sizes include the type byte itself, since Receive steps from one type byte to the next by this
// amount. A 0 marks an unknown type and makes Receive close the connection.
int GetRemotePacketSize(uint8_t type) {
  switch (type) {
    case 1: return 1;
    case 2: return 91;
    case 3: return 31;
    case 4: return 16;
    case 5: return 2;
    case 6: return 1;
    case 7: return 1;
    case 8: return 5;
    default: return 0;
  }
}

CRemoteClient::CRemoteClient() = default;

CRemoteClient::~CRemoteClient() { platform::CloseSocket(m_hSocket); }

void CRemoteClient::Log(const std::string& text) {
  if (m_pWindow) m_pWindow->RemoteLog(text);
}

// True means connected or still connecting; in the second case Poll settles the outcome. All state
// of an earlier connection is cleared first, including unsent bytes and the send failure flag.
bool CRemoteClient::Connect(IRemoteWindow* window, const char* address, int port, uint32_t connectTimeoutMs) {
  m_pWindow = window;
  platform::CloseSocket(m_hSocket);
  m_bLoggedIn = false;
  m_nBufferEnd = 0;
  m_Pending.clear();
  m_bSendFailed = false;
  m_nState = STATE_NONE;
  platform::CopyCp949(m_szAddress, sizeof m_szAddress, address ? address : "");
  m_hSocket = platform::TcpSocket();
  if (m_hSocket == platform::kNoSocket) return false;
  uint32_t addr = platform::InetAddr(m_szAddress);
  if (addr == platform::kInaddrNone || port <= 0 || port > 65535 || !platform::SetNonBlocking(m_hSocket, true)) {
    platform::CloseSocket(m_hSocket);
    m_nState = STATE_FAILED;
    Log("Connection Failed\n");
    return false;
  }
  // Taken before the connect starts, as Poll measures the time-out from this tick.
  m_dwConnectStart = platform::GetTickCount();
  m_dwConnectTimeout = connectTimeoutMs;
  int rc = platform::TcpConnect(m_hSocket, addr, static_cast<uint16_t>(port));
  if (rc == 0) {
    m_nState = STATE_CONNECTED;
    Log("Connected\n");
    return true;
  }
  int err = platform::LastSocketError();
  if (err == platform::kWsaEwouldblock || err == platform::kWsaEinprogress) {
    m_nState = STATE_CONNECTING;
    return true;
  }
  platform::CloseSocket(m_hSocket);
  m_nState = STATE_FAILED;
  Log("Connection Failed\n");
  return false;
}

// Unsent bytes are dropped so that they cannot go out on a later connection. The receive count is
// left alone: Receive clears it where it closes in the middle of a message run, and Connect clears
// it for a new start.
void CRemoteClient::CloseSocket(State state) {
  platform::CloseSocket(m_hSocket);
  m_bLoggedIn = false;
  m_nState = state;
  m_Pending.clear();
}

void CRemoteClient::Poll() {
  if (m_hSocket == platform::kNoSocket) return;
  platform::PollSet ps;
  short events = platform::PollSet::kRead;
  // Writability is asked for only when it tells something: the end of a connect, or room for
  // pending bytes.
  if (m_nState == STATE_CONNECTING || !m_Pending.empty()) events |= platform::PollSet::kWrite;
  ps.Add(m_hSocket, events);
  // A wait of 0 only looks at the socket, so Poll does not hold up its caller.
  ps.Wait(0);
  if (m_nState == STATE_CONNECTING) {
    if (ps.Writable(m_hSocket) || ps.Failed(m_hSocket)) {
      if (platform::ConnectResult(m_hSocket) != 0) {
        CloseSocket(STATE_FAILED);
        Log("Connection Failed\n");
        return;
      }
      m_nState = STATE_CONNECTED;
      Log("Connected\n");
      // Messages queued during the connect go out now, such as a Login called right after Connect.
      Flush();
    } else {
      // A server that never answers must not hold the work's steps forever.
      if (platform::TickElapsed(platform::GetTickCount(), m_dwConnectStart, m_dwConnectTimeout)) {
        CloseSocket(STATE_FAILED);
        Log("Connection Failed\n");
      }
      return;
    }
  }
  if (ps.Readable(m_hSocket) || ps.Failed(m_hSocket)) OnRead(m_hSocket);
  // OnRead may have closed the socket, so it is checked again before sending.
  if (m_hSocket != platform::kNoSocket && !m_Pending.empty()) Flush();
}

// Sends until nothing is left or the socket is full. If 60 of 100 bytes are taken and the next
// send would block, the other 40 wait for a later Poll.
void CRemoteClient::Flush() {
  while (!m_Pending.empty() && m_hSocket != platform::kNoSocket) {
    int n = platform::Send(m_hSocket, m_Pending.data(), static_cast<int>(m_Pending.size()));
    if (n > 0) {
      m_Pending.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && platform::LastSocketError() == platform::kWsaEwouldblock) return;
    // The socket stays open: the read side reports the loss when it comes.
    m_bSendFailed = true;
    m_Pending.clear();
    return;
  }
}

// True means that the message was accepted, not that it has arrived: while connecting it is only
// queued. A message that would push the queue past kMaxPendingSend is refused whole, so the stream
// never carries part of one. After a send failure everything is refused until the next Connect.
bool CRemoteClient::Send(const void* data, int length) {
  if (m_hSocket == platform::kNoSocket) {
    Log("socket error - send failed\n");
    return false;
  }
  if (m_bSendFailed || length <= 0 || m_Pending.size() + static_cast<size_t>(length) > kMaxPendingSend) return false;
  m_Pending.append(static_cast<const char*>(data), static_cast<size_t>(length));
  if (m_nState == STATE_CONNECTED) Flush();
  return !m_bSendFailed;
}

// The answer comes later through Receive, which either sets m_bLoggedIn or closes with
// STATE_REFUSED.
void CRemoteClient::Login(const char* account, const char* password) {
  REMOTE_LOGIN msg;
  std::memset(&msg, 0, sizeof msg);
  msg.type = REMOTE_LOGIN_TYPE;
  platform::CopyField(msg.account, sizeof msg.account, account ? account : "");
  platform::CopyField(msg.password, sizeof msg.password, password ? password : "");
  Send(&msg, sizeof msg);
  // The message held the password; it does not stay in memory.
  std::memset(&msg, 0, sizeof msg);
}

void CRemoteClient::Shutdown() {
  if (!m_bLoggedIn) {
    Log("Log in first.\n");
    return;
  }
  uint8_t type = REMOTE_SHUTDOWN;
  Send(&type, 1);
  Log(std::string("Shutdown to ") + m_szAddress + "\n");
}

void CRemoteClient::SendMent(const char* text) {
  if (!m_bLoggedIn) {
    Log("Log in first.\n");
    return;
  }
  REMOTE_MENT_PACKET msg;
  // The packet goes out at its full fixed size, so clearing it keeps stray stack bytes from
  // following a short text.
  std::memset(&msg, 0, sizeof msg);
  msg.type = REMOTE_MENT;
  std::string_view t = text ? text : "";
  platform::CopyField(msg.text, sizeof msg.text, t);
  if (Send(&msg, sizeof msg))
    Log("SendMent " + std::string(t) + " to " + m_szAddress + "\n");
  else
    Log("SendMent Failed.\n");
}

void CRemoteClient::Listen() {
  if (!m_bLoggedIn) {
    Log("Log in first.\n");
    return;
  }
  uint8_t type = REMOTE_LISTEN;
  Send(&type, 1);
}

void CRemoteClient::SetPKMode(int32_t mode) {
  // Sent whether logged in or not, as the servers have always accepted it.
  REMOTE_PKMODE_PACKET msg;
  std::memset(&msg, 0, sizeof msg);
  msg.type = REMOTE_PKMODE;
  msg.mode = mode;
  bool ok = Send(&msg, sizeof msg);
  // Any mode but 0 is logged as allow, while the value itself is sent unchanged.
  if (mode)
    Log(ok ? "Set Allow PK\n" : "Set Allow PK in failed\n");
  else
    Log(ok ? "Set Disallow PK\n" : "Set Disallow PK in failed\n");
}

void CRemoteClient::SendScenario(const void* data, int length) {
  if (!m_bLoggedIn) {
    Log("Log in first.\n");
    return;
  }
  REMOTE_SCENARIO_PACKET msg;
  std::memset(&msg, 0, sizeof msg);
  msg.type = REMOTE_SCENARIO;
  // With null data or a length of 0 or less, the scenario still goes out, with its data all zero.
  if (data && length > 0) {
    const char* p = static_cast<const char*>(data);
    const void* zero = std::memchr(p, 0, static_cast<size_t>(length));
    // The text ends at its first zero byte, or at length when there is none: a length of 10 with a
    // zero at index 4 gives 4.
    size_t textLen = zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : static_cast<size_t>(length);
    std::memcpy(msg.data, p, platform::Cp949CutLength(p, textLen, kRemoteScenarioSize));
  }
  Send(&msg, sizeof msg);
}

bool CRemoteClient::OnRead(platform::SocketHandle s) {
  // An event for any handle but the current one is turned down, so a late one from an earlier
  // socket does no harm to this connection.
  if (s == platform::kNoSocket || s != m_hSocket) return false;
  Receive();
  return true;
}

bool CRemoteClient::OnClose(platform::SocketHandle s) {
  if (s == platform::kNoSocket || s != m_hSocket) return false;
  CloseSocket(STATE_LOST);
  Log("Connection Loss\n");
  return true;
}

// Reads until the socket would block, is closed or the buffer is full. Each pass handles the whole
// messages and moves an unfinished one to the front, where the next read continues it.
void CRemoteClient::Receive() {
  for (;;) {
    if (m_hSocket == platform::kNoSocket) return;
    int room = kBufferSize - m_nBufferEnd;
    if (room <= 0) return;
    int n = platform::Recv(m_hSocket, m_Buffer + m_nBufferEnd, room);
    if (n == 0) {
      OnClose(m_hSocket);
      return;
    }
    if (n < 0) {
      int err = platform::LastSocketError();
      // Neither of these two errors means a loss; reading goes on at a later Poll.
      if (err != platform::kWsaEwouldblock && err != platform::kWsaEintr) OnClose(m_hSocket);
      return;
    }
    m_nBufferEnd += n;
    int pos = 0;
    while (pos < m_nBufferEnd) {
      uint8_t type = static_cast<uint8_t>(m_Buffer[pos]);
      int size = GetRemotePacketSize(type);
      if (size == 0) {
        // Nothing tells where the next message starts: the stream is given up
        // rather than read as garbage or left stalled on this byte.
        char line[80];
        std::snprintf(line, sizeof line, "Unknown message type %d from %s: connection closed\n", type, m_szAddress);
        CloseSocket(STATE_LOST);
        // The return skips the move at the loop's end, so the count is cleared here.
        m_nBufferEnd = 0;
        Log(line);
        return;
      }
      // A part of a message stays for the next read: with 3 bytes of a type 8 message, which has
      // 5, pos remains at its type byte.
      if (m_nBufferEnd - pos < size) break;
      if (type == REMOTE_LOGIN_REPLY_TYPE) {
        // A 0 behind the type byte accepts the login; any other value ends the connection as
        // refused.
        if (m_Buffer[pos + 1] == 0) {
          m_bLoggedIn = true;
          Log("Login Succeed\n");
        } else {
          CloseSocket(STATE_REFUSED);
          m_nBufferEnd = 0;
          Log("Login Failed\n");
          return;
        }
      }
      pos += size;
    }
    std::memmove(m_Buffer, m_Buffer + pos, static_cast<size_t>(m_nBufferEnd - pos));
    m_nBufferEnd -= pos;
  }
}

}  // namespace mendrel
