// One packet of the game-server data protocol while it is built or received:
// a 64-byte GAME_PACKET_HEADER at the start of one heap buffer, the payload
// from byte 64. The capacity is fixed by Create; a packet whose length does not
// fit is refused, never truncated. Belongs to one thread; not copyable.
#pragma once
#include <cstdint>

#include "mendrel/net/GamePacket.h"

namespace mendrel {

// Owner of one zeroed heap buffer. Destroying a CPacketBase does not free the
// buffer (CPacketBuffer's destructor does): kept so for the derived classes
// that hand the block on.
class CPacketBase {
 public:
  CPacketBase() = default;
  CPacketBase(const CPacketBase&) = delete;
  CPacketBase& operator=(const CPacketBase&) = delete;
  ~CPacketBase() = default;

  // Frees the old buffer and takes `size` zeroed bytes. 0 when the allocation
  // fails (then there is no buffer); nonzero otherwise.
  int Alloc(uint32_t size);
  // Releases the buffer and forgets it.
  void Free();
  uint8_t* GetBuffer() const { return m_buffer; }

 protected:
  uint8_t* m_buffer = nullptr;
};

class CPacketBuffer : public CPacketBase {
 public:
  CPacketBuffer() = default;
  // Create(payloadSize).
  explicit CPacketBuffer(uint32_t payloadSize);
  ~CPacketBuffer();

  // A zeroed buffer of 64 + payloadSize bytes replaces the old one. 1, or 0
  // when it cannot be had (then the packet has no buffer and capacity 0).
  int Create(uint32_t payloadSize);
  // Builds a request or reply header from these values, every other byte 0,
  // and stores it with SetPacket. `key` may be null (all-zero key).
  int Fill(uint8_t command, const GAME_KEY* key, int32_t length, const void* payload, uint32_t sequence = 0,
           int32_t parameter1 = 0, int32_t result = 0, int32_t parameter2 = 0, uint32_t checksum = 0);
  // Stores the header and, for a positive length, that many bytes of payload
  // (when `payload` is given) at byte 64. A length above the payload room, or
  // no buffer at all, stores nothing and keeps the old contents: 0. A zero or
  // negative length stores the header alone. 1 when stored.
  int SetPacket(const GAME_PACKET_HEADER* header, const void* payload);

  GAME_PACKET_HEADER* GetHeader() const { return reinterpret_cast<GAME_PACKET_HEADER*>(m_buffer); }
  // buffer + 64, or null without a buffer.
  uint8_t* GetPayload() const { return m_buffer ? m_buffer + kGameHeaderSize : nullptr; }
  // The header's length field (0 without a buffer).
  int32_t GetLength() const;
  // The length field + 64, as the header announces it.
  int32_t GetTotalSize() const { return GetLength() + static_cast<int32_t>(kGameHeaderSize); }
  uint32_t GetCapacity() const { return m_capacity; }
  // Payload bytes the buffer has room for.
  uint32_t GetPayloadRoom() const { return m_capacity >= kGameHeaderSize ? m_capacity - kGameHeaderSize : 0; }
  // Releases the buffer (used before Create gives it a new size).
  void Free();

 private:
  uint32_t m_capacity = 0;
};

}  // namespace mendrel
