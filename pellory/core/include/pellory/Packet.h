// The receive ring of one peer: whole packets (header and body) cut from the
// peer's byte stream, waiting for their dispatch turn. Ten slots of one whole
// packet each, so at most nine packets wait. Owned by its CDescriptor and
// used under the server lock.
#pragma once
#include <cstdint>

#include "common/Queue.h"

namespace pellory {

class CPacket : public CQueue2 {
 public:
  static constexpr uint32_t kSlots = 10;

  // Queues the packet that starts at `packet` (37 bytes plus the body length
  // its header announces). 0 when that length is negative or above 16,384,
  // or when no slot is free.
  int PushPacket(const uint8_t* packet);
  // Takes the oldest packet into dst (room for 16,421 bytes) and removes it.
  // 0 when none is queued.
  int PullPacket(uint8_t* dst);
};

}  // namespace pellory
