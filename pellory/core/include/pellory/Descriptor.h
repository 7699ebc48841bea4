// One accepted connection of the operators' server: the peer's address, its
// uncut received bytes, its receive ring of whole packets, its unsent bytes,
// and what the peer announced about itself (game server, rebooting). Both
// buffers hold one whole packet (37 + 16,384 bytes), so a full-size request
// is cut and a full-size reply is sent. Created by the server at acceptance
// and freed by it when the peer closes; every use is under the server lock.
#pragma once
#include <cstdint>

#include "pellory/Packet.h"
#include "pellory/Protocol.h"
#include "platform/Socket.h"

class CStringBuffer;

namespace pellory {

enum PeerKind : int32_t {
  PEER_UNKNOWN = 0,
  PEER_GAMESERVER = 1,  // announced itself with MSG_SERVER_HELLO
};

class CDescriptor {
 public:
  static constexpr uint32_t kBufferSize = kPacketSize;
  // The kernel's receive buffer asked for each accepted socket.
  static constexpr int kReceiveBufferSize = 16384;

  CDescriptor();
  virtual ~CDescriptor();
  CDescriptor(const CDescriptor&) = delete;
  CDescriptor& operator=(const CDescriptor&) = delete;

  // Binds the fresh descriptor to an accepted socket (which it then owns and
  // switches to non-blocking). Always 1.
  int Attach(platform::SocketHandle socket, const char* addressText, uint32_t addressWord);
  // Reads what the socket has and cuts it into packets. 0 when the connection
  // must be closed (peer closed, reset, aborted, or a header with a bad body
  // length), else 1. A full ring is logged to `log` (may be null) and the
  // bytes are kept for CutPackets.
  int Receive(CStringBuffer* log);
  // Cuts whole packets that are already buffered into the ring, as far as it
  // has room; the server calls it every pass so that bytes held back by a
  // full ring are not stranded. 0 when a header has a bad body length.
  int CutPackets();
  // Sends the pending bytes once. 0 when the connection must be closed.
  int Send();
  // Appends bytes to the send buffer; 0 (nothing queued) when they do not fit.
  int QueueSend(const void* bytes, uint32_t length);
  // Closes the socket, empties both buffers and the ring; kind back to 0.
  void Close();
  // The oldest packet into dst (room for 16,421 bytes); 0 when none waits.
  int PullPacket(uint8_t* dst);

  void SetKind(int kind) { m_nKind = kind; }
  int GetKind() const { return m_nKind; }
  void SetRebooting(int rebooting) { m_bRebooting = rebooting; }
  int GetRebooting() const { return m_bRebooting; }
  uint32_t GetAddress() const { return m_dwAddress; }
  const char* GetAddressText() const { return m_szAddress; }
  platform::SocketHandle GetSocket() const { return m_Socket; }
  uint32_t GetPendingSend() const { return m_nPending; }
  uint32_t GetBuffered() const { return m_nReceived; }
  int GetQueuedPackets() { return m_Packet.GetItemCount(); }

 private:
  // 1: nothing more to cut, or the ring is full (ringFull set); 0: bad length.
  int Cut(bool& ringFull);

  uint32_t m_dwAddress = 0;
  char m_szAddress[16] = {};
  CPacket m_Packet;
  uint32_t m_nReceived = 0;
  uint8_t m_RecvBuf[kBufferSize];
  uint32_t m_nPending = 0;
  uint8_t m_SendBuf[kBufferSize];
  platform::SocketHandle m_Socket = platform::kNoSocket;
  int32_t m_nKind = PEER_UNKNOWN;
  int32_t m_bRebooting = 0;
};

}  // namespace pellory
