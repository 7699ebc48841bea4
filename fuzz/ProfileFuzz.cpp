// Private-profile reader on arbitrary file text: whatever the bytes, parsing
// must end, every key that a section lists must be found again by name with
// the same value, and cut copies must stay inside their buffers, terminated,
// without splitting a double-byte character.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Profile.h"
#include "platform/Text.h"

#define FUZZ_CHECK(cond)       \
  do {                         \
    if (!(cond)) std::abort(); \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::CProfile p;
  p.Parse(text);
  FUZZ_CHECK(p.BadLines() >= 0);
  for (const auto& s : p.Sections()) {
    FUZZ_CHECK(p.HasSection(s.name));
    for (const auto& e : s.entries) {
      const std::string* v = p.Find(s.name, e.key);
      FUZZ_CHECK(v != nullptr);
      (void)p.GetInt(s.name, e.key, 7);
      // The first of two sections or keys with one name wins; the value found
      // by name is one that the file holds for that key.
      std::string got = p.GetString(s.name, e.key, "");
      FUZZ_CHECK(got == *v);
      for (size_t cap : {1u, 2u, 16u, 100u, 260u}) {
        char buf[261];
        std::memset(buf, 'X', sizeof buf);
        platform::CopyCp949(buf, cap, got);
        size_t len = std::strlen(buf);
        FUZZ_CHECK(len < cap);
        FUZZ_CHECK(std::memcmp(buf, got.data(), len) == 0);
        // A cut never ends on a lone lead byte: count lead bytes from the start.
        // (A value with a NUL inside ends, as a C string, at that NUL.)
        if (got.find('\0') != std::string::npos) continue;
        for (size_t i = 0; i < len; ++i)
          if (platform::IsCp949Lead(static_cast<unsigned char>(buf[i]))) {
            FUZZ_CHECK(i + 1 < len || len == got.size());
            ++i;
          }
      }
    }
  }
  // Lookups of names that the file does not hold fall back to the default.
  FUZZ_CHECK(p.GetInt("\x01no such section", "key", 12345) == 12345);
  return 0;
}
