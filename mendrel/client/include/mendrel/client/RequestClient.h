// The record transfer dialog's connection to a game server or the backup
// server: a non-blocking client polled by the dialog's 20 ms timer, rings of
// 16,384 bytes, a connect time-out of 3,000 ms. It queues the login (command
// 100 with the operator's name) first on every connection and never waits
// for its answer: login answers and keep-alive frames are dropped as soon as
// their header is buffered, so they never pass for a reply. Belongs to the
// user-interface thread.
#pragma once
#include <cstdint>

#include "mendrel/net/ClientSocket.h"
#include "mendrel/net/GamePacket.h"

namespace mendrel {

class CRequestClient : public CClientSocket {
 public:
  static constexpr uint32_t kRingSize = 16384;
  static constexpr uint32_t kConnectTimeoutMs = 3000;

  CRequestClient();
  ~CRequestClient() override;

  // Connects with the ring size and time-out above; with a name, queues the
  // login packet. 1 when the connect is under way (and the login queued).
  int Connect(const char* address, int32_t port, const char* operatorName);
  // Queues the whole packet: 64 + length bytes (64 for a negative length).
  // 0 when the out-ring lacks room.
  int Send(const GAME_PACKET_HEADER* packet);
  // 1 when a reply header is buffered (peeked, not taken); login answers and
  // keep-alive frames are dropped on the way.
  int HasHeader();
  // As HasHeader, and 1 only when the whole packet is buffered; its size.
  int HasPacket(uint32_t* size);
  // Takes one whole packet as HasPacket measures it; 0 when none is whole.
  // destination must hold that many bytes.
  int ReadPacket(void* destination);
  // Takes up to length buffered bytes; the number taken.
  uint32_t Take(void* destination, uint32_t length);

  // Driven only by its owner's calls: every module message is answered 0.
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override;

 private:
  uint32_t m_dwSkip = 0;  // payload bytes of a dropped frame still to come
};

}  // namespace mendrel
