// The tool's side of one remote-control connection to a game server. The
// server manager makes one per chosen server for each work and deletes it when
// the work is done. The socket is non-blocking: Connect only starts the
// connect, and the owner's Poll passes finish it (or give up after the
// connect time-out), read the replies, send what could not go at once and
// notice the server closing, so nothing here ever waits on the network.
//
// Every outcome is a log line sent synchronously to the window (the server
// manager's output pane); texts are CP949 as on the wire. The password is
// sent and never logged. Belongs to one thread (the user-interface thread).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Socket.h"

namespace mendrel {

// What receives the client's log lines (the page's WM_REMOTE_LOG).
class IRemoteWindow {
 public:
  virtual ~IRemoteWindow() = default;
  virtual void RemoteLog(const std::string& text) = 0;
};

class CRemoteClient {
 public:
  static constexpr int kBufferSize = 3000;
  static constexpr uint32_t kDefaultConnectTimeoutMs = 5000;
  // Bytes waiting for the socket to take them; a server that stops reading
  // cannot make the tool hold more than this.
  static constexpr size_t kMaxPendingSend = 64 * 1024;

  enum State {
    STATE_NONE = 0,        // no socket
    STATE_CONNECTING = 1,  // connect under way
    STATE_CONNECTED = 2,   // connected (logged in or not)
    STATE_REFUSED = 3,     // the login was refused; socket closed
    STATE_LOST = 4,        // the server closed, or sent what cannot be read
    STATE_FAILED = 5,      // the connect failed or timed out
  };

  CRemoteClient();
  // Closes the socket.
  ~CRemoteClient();
  CRemoteClient(const CRemoteClient&) = delete;
  CRemoteClient& operator=(const CRemoteClient&) = delete;

  // Starts a non-blocking connect to the dotted address and port; the window
  // gets the log lines. True when the connect is under way or done
  // ("Connected\n" once it is); false with "Connection Failed\n" when it
  // cannot even start (no socket: no text). Poll finishes it.
  bool Connect(IRemoteWindow* window, const char* address, int port,
               uint32_t connectTimeoutMs = kDefaultConnectTimeoutMs);
  // One pass without waiting: the connect's outcome, received data (OnRead),
  // the server's close (OnClose), and the rest of a send.
  void Poll();

  // The commands. Each logs as the page expects; those that need a login log
  // "Log in first.\n" without one.
  void Login(const char* account, const char* password);
  void Shutdown();
  void SendMent(const char* text);
  void Listen();
  void SetPKMode(int32_t mode);
  void SendScenario(const void* data, int length);

  // Socket events; false when the socket is not this client's.
  bool OnRead(platform::SocketHandle s);
  bool OnClose(platform::SocketHandle s);
  // Queues the bytes and sends what the socket takes. False without a socket
  // ("socket error - send failed\n") or when the socket failed; a failed send
  // never closes the socket.
  bool Send(const void* data, int length);
  void Log(const std::string& text);

  platform::SocketHandle GetSocket() const { return m_hSocket; }
  State GetState() const { return m_nState; }
  bool IsLoggedIn() const { return m_bLoggedIn; }
  // The login was answered with a refusal.
  bool IsRefused() const { return m_nState == STATE_REFUSED; }
  // Nothing more can come of this client: refused, lost or failed.
  bool IsFinished() const { return m_nState >= STATE_REFUSED; }
  const char* GetAddress() const { return m_szAddress; }
  // Bytes of a message received in part, kept at the start of the buffer.
  int BufferedBytes() const { return m_nBufferEnd; }

 private:
  void Receive();
  void CloseSocket(State state);
  void Flush();

  IRemoteWindow* m_pWindow = nullptr;
  platform::SocketHandle m_hSocket = platform::kNoSocket;
  State m_nState = STATE_NONE;
  bool m_bLoggedIn = false;
  char m_Buffer[kBufferSize] = {};
  int m_nBufferEnd = 0;
  char m_szAddress[17] = {};
  uint32_t m_dwConnectStart = 0;
  uint32_t m_dwConnectTimeout = 0;
  std::string m_Pending;  // bytes not yet taken by the socket
  bool m_bSendFailed = false;
};

}  // namespace mendrel
