// Texts and numbers going into the fixed fields of the tool's records. Every
// record writer of the tool (items, characters, accounts, guilds) copies what
// the operator typed through these, so a field never ends inside a CP949
// double-byte character, always holds its terminating NUL, and a number that
// does not fit its field is refused where it is typed instead of wrapping.
//
// Stateless; safe from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace mendrel::records {

// Copies CP949 text into field[width]: cut on a character boundary to at most
// width - 1 bytes, NUL-terminated, the rest of the field zeroed. Returns false
// when the text had to be cut (the field still holds the cut text).
bool SetFieldCp949(char* field, size_t width, std::string_view cp949);
// The same from UTF-8 as a widget gives it: converted to CP949 first.
bool SetFieldUtf8(char* field, size_t width, std::string_view utf8);
template <size_t N>
bool SetField(char (&field)[N], std::string_view utf8) {
  return SetFieldUtf8(field, N, utf8);
}

// The CP949 text of a field, up to its first NUL or its end.
std::string FieldCp949(const char* field, size_t width);
// The same converted to UTF-8 for a widget.
std::string FieldUtf8(const char* field, size_t width);
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldUtf8(field, N);
}

// CP949 bytes the UTF-8 text takes in a record (what a field's limit counts).
size_t Cp949Length(std::string_view utf8);
// The longest prefix of a UTF-8 text whose CP949 form fits maxBytes, cut
// between characters (for a line edit that must not overflow its field).
std::string CutUtf8ToCp949Bytes(std::string_view utf8, size_t maxBytes);

// Reads a whole decimal number (optional sign, blanks around it allowed) and
// checks it lies in [lo, hi]. False for an empty text, trailing garbage or a
// value outside the range; *out is then unchanged.
bool ParseNumberInRange(std::string_view text, long long lo, long long hi, long long* out);
// The same with the range of a field's type.
template <typename T>
bool ParseFieldNumber(std::string_view text, T* out) {
  long long v;
  if (!ParseNumberInRange(text, static_cast<long long>(std::numeric_limits<T>::min()),
                          static_cast<long long>(std::numeric_limits<T>::max()), &v))
    return false;
  *out = static_cast<T>(v);
  return true;
}

}  // namespace mendrel::records
