/*
 * Moves text between UTF-8 and fixed-width CP949 fields, and parses bounded numbers. The UTF-8
 * functions convert and then rely on the CP949 form, so limits are counted in CP949 bytes. Field
 * writers report whether the whole text fitted.
 */
#include "mendrel/records/RecordText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Text.h"

namespace mendrel::records {

bool SetFieldCp949(char* field, size_t width, std::string_view cp949) {
  if (width == 0) return cp949.empty();
  // A NUL inside the text ends it, as it would end it in the field.
  size_t len = cp949.size();
  if (const void* z = std::memchr(cp949.data(), 0, len))
    len = static_cast<size_t>(static_cast<const char*>(z) - cp949.data());
  // One byte is held back for the NUL, so a 15-byte field takes at most 14 bytes of text.
  size_t n = platform::Cp949CutLength(cp949.data(), len, width - 1);
  std::memcpy(field, cp949.data(), n);
  // Clears the rest of the field so no old text stays behind the new.
  std::memset(field + n, 0, width - n);
  return n == len;
}

bool SetFieldUtf8(char* field, size_t width, std::string_view utf8) {
  return SetFieldCp949(field, width, platform::Utf8ToCp949(utf8));
}

std::string FieldCp949(const char* field, size_t width) { return std::string(platform::FieldText(field, width)); }

std::string FieldUtf8(const char* field, size_t width) {
  return platform::Cp949ToUtf8(platform::FieldText(field, width));
}

size_t Cp949Length(std::string_view utf8) { return platform::Utf8ToCp949(utf8).size(); }

std::string CutUtf8ToCp949Bytes(std::string_view utf8, size_t maxBytes) {
  std::string cp = platform::Utf8ToCp949(utf8);
  // Text that fits is returned as it came, without a trip through CP949 and back.
  if (cp.size() <= maxBytes) return std::string(utf8);
  size_t n = platform::Cp949CutLength(cp.data(), cp.size(), maxBytes);
  return platform::Cp949ToUtf8(std::string_view(cp.data(), n));
}

// Accepts a decimal number with blanks around it: " 42 " within 0 to 100 gives 42, while "42a", ""
// and "101" fail. On failure *out is not written.
bool ParseNumberInRange(std::string_view text, long long lo, long long hi, long long* out) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  std::string s(text.substr(b, e - b));
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno == ERANGE || end == s.c_str() || *end != 0) return false;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace mendrel::records
