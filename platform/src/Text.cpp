/*
 * Compares, lowers, cuts and converts text held in CP949 or UTF-8. The lowering and cutting
 * functions walk the bytes by character, since a CP949 character may take two bytes and its second
 * can look like an ASCII letter. CopyField and FieldText are a pair for fixed-size fields, and
 * both public converters run through Convert.
 */
#include "platform/Text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

// Stops at the first difference, at a shared terminator or after n bytes. Bytes compare as
// unsigned, so those from 0x80 sort after ASCII.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = LowerAscii(static_cast<unsigned char>(a[i]));
    unsigned char cb = LowerAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

// The largest size_t stands for no limit, so both strings must be terminated.
int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, static_cast<size_t>(-1)); }

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = LowerAscii(static_cast<unsigned char>(a[i]));
    unsigned char cb = LowerAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With an equal common part the shorter text sorts first: "abc" comes before "ABCD".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void LowerAsciiInPlace(char* s) {
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (IsCp949Lead(c)) {
      // A lead byte right before the terminator has no trail; skipping two here would run past the
      // end of the string.
      if (s[1] == 0) break;
      ++s;  // the trail byte belongs to the character
      continue;
    }
    *s = static_cast<char>(LowerAscii(c));
  }
}

void LowerAsciiInPlace(std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsCp949Lead(c)) {
      ++i;
      continue;
    }
    s[i] = static_cast<char>(LowerAscii(c));
  }
}

std::string LowerAsciiCopy(std::string_view s) {
  std::string r(s);
  LowerAsciiInPlace(r);
  return r;
}

// Returns the longest length up to max that splits no character. For 'A' followed by two-byte
// characters and max 2, it takes 'A', finds that 1 + 2 exceeds 2, and returns 1.
size_t Cp949CutLength(const char* s, size_t len, size_t max) {
  if (len <= max) return len;
  size_t i = 0;
  while (i < max) {
    size_t w = (IsCp949Lead(static_cast<unsigned char>(s[i])) && i + 1 < len) ? 2 : 1;
    if (i + w > max) break;
    i += w;
  }
  return i;
}

void CopyCp949(char* dst, size_t dstSize, std::string_view src) {
  if (dstSize == 0) return;
  size_t n = Cp949CutLength(src.data(), src.size(), dstSize - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// Pads with zeros, but a text that fills the field gets no terminator, so read it back with
// FieldText rather than as a C string.
void CopyField(char* dst, size_t size, std::string_view src) {
  size_t n = Cp949CutLength(src.data(), src.size(), size);
  std::memcpy(dst, src.data(), n);
  std::memset(dst + n, 0, size - n);
}

std::string_view FieldText(const char* field, size_t size) {
  const void* z = std::memchr(field, 0, size);
  return std::string_view(field, z ? static_cast<size_t>(static_cast<const char*>(z) - field) : size);
}

namespace {

std::string Convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  // Without a converter for this pair the input comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t outPos = 0;
  while (inLeft > 0) {
    // Recomputed on each pass because growing out may move its buffer; iconv itself has advanced
    // inp and inLeft, so work resumes where it stopped.
    char* outp = out.data() + outPos;
    size_t outLeft = out.size() - outPos;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    outPos = static_cast<size_t>(outp - out.data());
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      // An invalid or cut sequence: show one '?' for the byte and go on.
      if (out.size() - outPos < 1) out.resize(out.size() * 2);
      out[outPos++] = '?';
      ++inp;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  out.resize(outPos);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) { return Convert("UTF-8", "CP949", cp949); }
std::string Utf8ToCp949(std::string_view utf8) { return Convert("CP949", "UTF-8", utf8); }

// Makes control bytes visible, so a newline becomes the four characters \x0A. Bytes from 0x80 up
// pass unchanged, which keeps multibyte text whole.
std::string EscapeControls(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace platform
