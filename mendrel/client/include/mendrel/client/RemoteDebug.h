// The remote debug connection of the server manager: a game server's
// scenario engines write their output lines, unframed, to whoever connects to
// its debug port. Non-blocking throughout; the owner's Poll passes report the
// connect's outcome (a refused or timed-out connect is said as such), the text
// as it comes and the server's close. Belongs to one thread.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/Socket.h"

namespace mendrel {

constexpr uint16_t kRemoteDebugPort = 5559;

class IRemoteDebugSink {
 public:
  virtual ~IRemoteDebugSink() = default;
  virtual void OnDebugConnected() = 0;
  // winsockCode: why (10061 refused, 10060 timed out, ...).
  virtual void OnDebugConnectFailed(int winsockCode) = 0;
  virtual void OnDebugText(std::string_view bytes) = 0;
  virtual void OnDebugClosed() = 0;
};

class CRemoteDebugClient {
 public:
  static constexpr int kReadSize = 2048;
  static constexpr uint32_t kDefaultConnectTimeoutMs = 5000;
  // Reads of one pass, so that a peer that never pauses cannot hold the
  // user-interface thread.
  static constexpr int kReadsPerPass = 16;

  CRemoteDebugClient() = default;
  ~CRemoteDebugClient() { Close(); }
  CRemoteDebugClient(const CRemoteDebugClient&) = delete;
  CRemoteDebugClient& operator=(const CRemoteDebugClient&) = delete;

  // Closes any previous connection and starts connecting. False (nothing
  // open) when the address is not a dotted address or no socket can be made.
  bool Connect(const char* address, uint16_t port, uint32_t connectTimeoutMs = kDefaultConnectTimeoutMs);
  // One pass without waiting; the sink hears what happened.
  void Poll(IRemoteDebugSink& sink);
  void Close();
  bool IsOpen() const { return m_hSocket != platform::kNoSocket; }
  bool IsConnected() const { return m_bConnected; }
  platform::SocketHandle GetSocket() const { return m_hSocket; }

 private:
  platform::SocketHandle m_hSocket = platform::kNoSocket;
  bool m_bConnected = false;
  uint32_t m_dwStart = 0;
  uint32_t m_dwTimeout = 0;
};

}  // namespace mendrel
