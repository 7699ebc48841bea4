// What the files of CServerSelect share: the copy of a request's text
// field, the loopback test and the Korean literals in code page 949.
#pragma once
#include <cstring>
#include <string>

#include "pellory/Protocol.h"
#include "platform/Socket.h"
#include "platform/Text.h"

namespace pellory {

// A text field of a request: at most its width, always terminated.
struct FieldCopy {
  static constexpr size_t kWidth = sizeof(PACKET_HEADER::account);
  char text[kWidth + 1];
  explicit FieldCopy(const void* field) {
    std::memcpy(text, field, kWidth);
    text[kWidth] = 0;
  }
  const char* c_str() const { return text; }
  // For a log line: a peer's control characters cannot start a line of their own.
  std::string Logged() const { return platform::EscapeControls(text); }
};

inline bool IsLoopback(uint32_t addressWord) { return (platform::NetToHost32(addressWord) >> 24) == 127; }

// A Korean text of the system, in the code page it goes out in.
inline std::string K(const char* utf8) { return platform::Utf8ToCp949(utf8); }

}  // namespace pellory
