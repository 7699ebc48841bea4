// A TCP socket with an incoming and an outgoing byte ring, moved one socket
// call at a time (at most 8,192 bytes per receive or send step) by an owner
// that polls it. A ring of N bytes holds N - 1. The socket object belongs to
// one thread, its owner's; nothing is locked. It is a module only by descent:
// it is never plugged into a tree and gets no module messages.
#pragma once
#include <cstdint>

#include "mendrel/base/Module.h"
#include "mendrel/base/Queue.h"
#include "platform/Socket.h"

namespace mendrel {

class CSessionSocket : public CModule {
 public:
  // Bytes one receive or send call moves at most.
  static constexpr uint32_t kIoBufferSize = 8192;

  CSessionSocket();
  // Closes the socket when one is still held.
  ~CSessionSocket() override;

  // Adopts a connected or connecting socket and gives both rings ringSize
  // bytes. 1, or 0 when a ring cannot be made (the socket is not adopted then).
  int Attach(platform::SocketHandle socket, uint32_t ringSize);
  // Frees both rings, closes the socket when there is one, clears the buffers.
  virtual void Close();

  // One receive step: 1 to go on, 0 when the connection is over. A full
  // in-ring reads nothing this time and loses nothing.
  int Receive();
  // One send step: 1 to go on, 0 when the connection is over. Bytes the
  // socket did not take stay at the front of the out-ring, in order.
  int Send();

  // Copies length bytes from the in-ring; with remove they are taken, else
  // only peeked. A null destination drops them. 0 when the in-ring is empty
  // or holds fewer than length bytes; nonzero on success.
  int Read(void* destination, uint32_t length, int remove);
  // Appends to the out-ring, all or nothing: 0 when it has less free room
  // than length, else the number of bytes it now holds.
  int Write(const void* data, uint32_t length);
  // Bytes waiting in the in-ring, and in the out-ring.
  uint32_t GetReadSize();
  uint32_t GetWriteSize();
  platform::SocketHandle GetSocket() const { return m_hSocket; }

 protected:
  // Filters on the bytes of one send or receive call; nonzero lets them pass,
  // 0 ends the connection. Both accept everything here.
  virtual int OnSendData(const uint8_t* data, uint32_t length);
  virtual int OnReceiveData(const uint8_t* data, uint32_t length);

  // kNoSocket when there is none: descriptor 0 is a socket like any other.
  platform::SocketHandle m_hSocket = platform::kNoSocket;
  CQueue3 m_InRing;
  CQueue3 m_OutRing;
  uint8_t m_ReceiveBuffer[kIoBufferSize];
  uint8_t m_SendBuffer[kIoBufferSize];
};

}  // namespace mendrel
