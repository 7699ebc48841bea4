/*
 * Stores packets in a ring, taking each one's size from its own header and refusing null or a body
 * length outside 0 to kMaxBody.
 */
#include "pellory/Packet.h"

#include <cstring>

#include "pellory/Protocol.h"

namespace pellory {

int CPacket::PushPacket(const uint8_t* packet) {
  if (!packet) return 0;
  int32_t length;
  std::memcpy(&length, packet + offsetof(PACKET_HEADER, length), sizeof length);
  if (length < 0 || length > kMaxBody) return 0;
  return Push(packet, kHeaderSize + static_cast<uint32_t>(length));
}

int CPacket::PullPacket(uint8_t* dst) { return Pull(dst, kPacketSize, 1); }

}  // namespace pellory
