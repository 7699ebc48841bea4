// Order of account names without regard to ASCII letter case, as every name
// index of the service uses it. A name is the text of a 15-byte field up to
// its first NUL. Bytes compare unsigned; Korean bytes are never folded.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace gatrion {

struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return platform::CompareNoCase(a, b) < 0; }
};

// The name held by a fixed field of `size` bytes.
inline std::string_view FieldName(const char* field, size_t size = 15) { return platform::FieldText(field, size); }

}  // namespace gatrion
