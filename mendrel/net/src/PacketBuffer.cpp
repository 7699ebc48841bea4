/*
 * Keeps one packet in a single zeroed heap block whose size is set by Create. Fill assembles a
 * header and passes it to SetPacket, which checks the length against the room before it writes
 * anything.
 */
#include "mendrel/net/PacketBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace mendrel {

int CPacketBase::Alloc(uint32_t size) {
  Free();
  // At least one byte is requested, so a null result can only mean failure.
  m_buffer = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  return m_buffer ? 1 : 0;
}

void CPacketBase::Free() {
  std::free(m_buffer);
  m_buffer = nullptr;
}

CPacketBuffer::CPacketBuffer(uint32_t payloadSize) { Create(payloadSize); }

CPacketBuffer::~CPacketBuffer() { Free(); }

int CPacketBuffer::Create(uint32_t payloadSize) {
  // A payload size near 4 GiB would wrap the capacity below the header.
  if (payloadSize > UINT32_MAX - kGameHeaderSize || !Alloc(payloadSize + kGameHeaderSize)) {
    // A size refused before Alloc still has the old buffer to release, and a failed Alloc leaves
    // the old capacity to clear.
    Free();
    return 0;
  }
  m_capacity = payloadSize + kGameHeaderSize;
  return 1;
}

void CPacketBuffer::Free() {
  CPacketBase::Free();
  m_capacity = 0;
}

int CPacketBuffer::Fill(uint8_t command, const GAME_KEY* key, int32_t length, const void* payload, uint32_t sequence,
                        int32_t parameter1, int32_t result, int32_t parameter2, uint32_t checksum) {
  GAME_PACKET_HEADER h = MakeGameRequestHeader(command, key, length, sequence, parameter2);
  h.checksum = checksum;
  h.result = result;
  h.parameter1 = parameter1;
  return SetPacket(&h, payload);
}

int CPacketBuffer::SetPacket(const GAME_PACKET_HEADER* header, const void* payload) {
  if (!header || !m_buffer) return 0;
  if (header->length > 0 && static_cast<uint32_t>(header->length) > GetPayloadRoom()) return 0;
  // memmove allows the source to overlap this buffer, as when the packet's own payload pointer is
  // passed back in.
  if (header->length > 0 && payload)
    std::memmove(m_buffer + kGameHeaderSize, payload, static_cast<size_t>(header->length));
  std::memmove(m_buffer, header, sizeof *header);
  return 1;
}

int32_t CPacketBuffer::GetLength() const {
  if (!m_buffer) return 0;
  int32_t v;
  // Byte 21 is the length field, copied out because it is not aligned for an int32_t.
  std::memcpy(&v, m_buffer + 21, 4);
  return v;
}

}  // namespace mendrel
