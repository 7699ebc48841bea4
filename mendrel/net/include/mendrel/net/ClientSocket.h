// A non-blocking TCP client driven by its owner's Poll calls (the record
// transfer dialog polls it from a 20 ms timer). States: 0 idle, 1 closed,
// 2 connecting, 3 connected, 4 failed. A failure moves to 4 in the pass that
// sees it; the next pass closes (1), so bytes already received stay readable
// in between. A connect error is tolerated until the connect time-out has
// passed, as on the system the tool was written for: a refused connect goes
// 2 -> 4 -> 1 and never shows as connected. Belongs to one thread.
#pragma once
#include <cstdint>

#include "mendrel/net/SessionSocket.h"

namespace mendrel {

class CClientSocket : public CSessionSocket {
 public:
  enum { STATE_IDLE = 0, STATE_CLOSED = 1, STATE_CONNECTING = 2, STATE_CONNECTED = 3, STATE_FAILED = 4 };

  CClientSocket();
  ~CClientSocket() override;

  // Closes the current connection, then starts a non-blocking connect to the
  // dotted IPv4 server text and port with both rings of ringSize bytes.
  // 1 when the connect is under way (state 2), 0 otherwise (state 1).
  int Connect(const char* server, int32_t port, uint32_t ringSize, uint32_t connectTimeoutMs);
  // Nothing when already closed; otherwise closes the session: state 1.
  void Close() override;
  // One pass of the state machine, never blocking but for the 10 ms pause of
  // a send that would block. 0 when this pass ended the connection, else 1.
  virtual int Poll();

  int32_t GetState() const { return m_nState; }
  const char* GetServer() const { return m_szServer; }
  int32_t GetPort() const { return m_nPort; }
  int32_t IsConnected() const { return m_bConnected; }

 protected:
  // Called on every pass while connected; 0 ends the connection.
  virtual int OnIdle();

  int32_t m_nState = STATE_IDLE;
  char m_szServer[20] = {};
  int32_t m_nPort = 0;
  uint32_t m_dwRingSize = 0;
  uint32_t m_dwConnectTimeout = 0;
  uint32_t m_dwStartTick = 0;
  int32_t m_bConnected = 0;
  // The connect's outcome as SO_ERROR gave it: Linux clears SO_ERROR once it
  // is read and keeps showing a failed socket as writable, so the error is
  // kept here for the later passes. 0 while none was seen.
  int32_t m_nConnectError = 0;
};

}  // namespace mendrel
