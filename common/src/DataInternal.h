// Helpers shared by the data-file readers of the library (not installed).
#pragma once
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace common_internal {

// The octets of a dotted text, the first in the lowest byte. Empty parts are
// passed over, so a text without any part gives 0; at most four parts count,
// each as a decimal number cut to its low 8 bits; missing parts are 0.
inline uint32_t DottedToDword(const char* text) {
  if (!text) return 0;
  uint32_t result = 0;
  int part = 0;
  const char* p = text;
  while (*p && part < 4) {
    if (*p == '.') {
      ++p;
      continue;
    }
    const char* end = p;
    while (*end && *end != '.') ++end;
    std::string token(p, end);
    long long v = std::strtoll(token.c_str(), nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    result |= (static_cast<uint32_t>(v) & 0xFFu) << (8 * part);
    ++part;
    p = end;
  }
  return result;
}

// A pattern whose fourth octet (highest byte) is 0 admits its whole /24.
inline int AddressMatches(uint32_t pattern, uint32_t address) {
  if ((pattern >> 24) == 0) return (pattern & 0x00FFFFFFu) == (address & 0x00FFFFFFu) ? 1 : 0;
  return pattern == address ? 1 : 0;
}

// The bytes as a Windows text-mode read delivers them: every CR LF pair
// arrives as a single LF, a lone CR stays, and a Ctrl-Z ends the data (files
// from old editors carry one at their end).
inline std::string TextModeBytes(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1A') break;
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.push_back(raw[i]);
  }
  return out;
}

}  // namespace common_internal
