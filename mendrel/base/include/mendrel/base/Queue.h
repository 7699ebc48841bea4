// The operator tool's byte ring. It is the library's CQueue3 but for one point:
// a pull with a null destination discards the bytes (whatever remove says),
// which the session sockets use to drop what they have handled.
#pragma once
#include <cstdint>

#include "common/Queue.h"

namespace mendrel {

class CQueue3 : public ::CQueue3 {
 public:
  // As the library's Pull; a null dst removes length bytes without copying.
  int Pull(void* dst, uint32_t length, int remove) { return PullBytes(dst, length, remove, true); }
};

}  // namespace mendrel
