// Text helpers shared by every program: ASCII-only case folding on unsigned
// bytes (the Windows programs compared names that way, and Korean bytes must
// never be folded), and code page 949 conversion for what a person sees or types.
// Texts in records, on the wire and in files stay CP949 bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
inline unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// strcmp/strncmp without regard to ASCII case; bytes compare unsigned.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
int CompareNoCase(std::string_view a, std::string_view b);
// Lower-cases ASCII letters in place; the second byte of a CP949 double-byte
// character is left alone even when it looks like an ASCII letter.
void LowerAsciiInPlace(char* s);
void LowerAsciiInPlace(std::string& s);
std::string LowerAsciiCopy(std::string_view s);

// A lead byte of a CP949 double-byte character (0x81..0xFE).
inline bool IsCp949Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// The longest prefix of s[0..len) that fits `max` bytes without splitting a
// double-byte character.
size_t Cp949CutLength(const char* s, size_t len, size_t max);
// Copies a zero-terminated CP949 text into dst[dstSize], cut on a character
// boundary, always terminated. dstSize 0 writes nothing.
void CopyCp949(char* dst, size_t dstSize, std::string_view src);
// Copies into a fixed field of `size` bytes that need not be terminated when
// full (as the wire records carry names); the rest of the field is zeroed.
void CopyField(char* dst, size_t size, std::string_view src);
// The text of a fixed field: up to the first zero or the field's end.
std::string_view FieldText(const char* field, size_t size);

// Outside text made fit for one log line: every control byte (0x00..0x1F
// and 0x7F) becomes "\xHH" with two upper-case hex digits, so a name that
// carries a line break cannot start a line of its own in a log. Every other
// byte, CP949 ones included, is kept.
std::string EscapeControls(std::string_view text);

// Conversions through glibc iconv; invalid input bytes become '?'.
std::string Cp949ToUtf8(std::string_view cp949);
std::string Utf8ToCp949(std::string_view utf8);

}  // namespace platform
