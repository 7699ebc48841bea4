/*
 * Cuts whole game frames out of the byte stream that the base socket collects. Read with a last
 * argument of 0 peeks and with 1 consumes, so HasHeader and HasPacket leave a wanted frame in
 * place until ReadPacket takes it out. Keep-alive and login frames are discarded on the way, over
 * several calls if need be.
 */
#include "mendrel/client/RequestClient.h"

#include <cstring>

namespace mendrel {

CRequestClient::CRequestClient() = default;
CRequestClient::~CRequestClient() = default;

int CRequestClient::Connect(const char* address, int32_t port, const char* operatorName) {
  // A skip left over from the last connection would eat the first bytes of this one.
  m_dwSkip = 0;
  if (!CClientSocket::Connect(address, port, kRingSize, kConnectTimeoutMs)) return 0;
  if (operatorName) {
    GAME_KEY key = MakeNameKey(operatorName);
    GAME_PACKET_HEADER login = MakeGameRequestHeader(kGameLogin, &key, 0);
    if (!Write(&login, sizeof login)) return 0;
  }
  return 1;
}

int CRequestClient::Send(const GAME_PACKET_HEADER* packet) {
  if (!packet) return 0;
  return Write(packet, GameFrameSize(*packet)) ? 1 : 0;
}

int CRequestClient::HasHeader() {
  while (true) {
    // Resumes where an earlier call ran dry: a payload of 5,000 bytes goes as 4,096 and then 904,
    // and what has not arrived yet stays counted in m_dwSkip.
    while (m_dwSkip > 0) {
      uint8_t sink[4096];
      uint32_t n = Take(sink, m_dwSkip < sizeof sink ? m_dwSkip : sizeof sink);
      if (n == 0) return 0;
      m_dwSkip -= n;
    }
    if (GetReadSize() < kGameHeaderSize) return 0;
    GAME_PACKET_HEADER h;
    if (!Read(&h, sizeof h, 0)) return 0;
    if (h.command != kGameKeepAlive && h.command != kGameLogin) return 1;
    // A frame the dialog never waits for: dropped whole, payload and all,
    // so that the next frame starts where it should.
    Read(nullptr, sizeof h, 1);
    m_dwSkip = h.length > 0 ? static_cast<uint32_t>(h.length) : 0u;
  }
}

int CRequestClient::HasPacket(uint32_t* size) {
  if (!HasHeader()) return 0;
  GAME_PACKET_HEADER h;
  Read(&h, sizeof h, 0);
  uint32_t total = GameFrameSize(h);
  if (GetReadSize() < total) return 0;
  if (size) *size = total;
  return 1;
}

// The destination must have room for the whole frame, header included; HasPacket tells the size
// beforehand.
int CRequestClient::ReadPacket(void* destination) {
  uint32_t size = 0;
  if (!HasPacket(&size)) return 0;
  return Read(destination, size, 1) ? 1 : 0;
}

uint32_t CRequestClient::Take(void* destination, uint32_t length) {
  uint32_t n = GetReadSize();
  if (n > length) n = length;
  if (n == 0) return 0;
  return Read(destination, n, 1) ? n : 0;
}

int CRequestClient::ProcessMessage(int, uintptr_t, uintptr_t, CModule*) { return 0; }

}  // namespace mendrel
