/*
 * Reads whole numbers, points and ranges from the start of a text. Everything rests on ScanInt,
 * which moves its cursor only on success, so ParsePointText and ScanRange can call it repeatedly
 * and check the separator in between.
 */
#include "ScenarioText.h"

#include <climits>

#include "common/Functions.h"

namespace mendrel {

bool ScanInt(const char*& cursor, int32_t& value) {
  if (cursor == nullptr) return false;
  const char* p = cursor;
  while (*p != 0 && IsSpaceChar(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Once v passes 2147483648, further digits are skipped over and not added, so v stays far
    // inside 64 bits and the clamps below decide: "99999999999" gives 2147483647.
    if (v <= static_cast<int64_t>(INT32_MAX) + 1) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  value = static_cast<int32_t>(v);
  cursor = p;
  return true;
}

bool WordInt(const char* word, int32_t& value) {
  const char* p = word;
  return ScanInt(p, value);
}

int32_t ReadInt(const char* text) {
  int32_t v = 0;
  return WordInt(text, v) ? v : 0;
}

bool ParsePointText(const char* text, int32_t& x, int32_t& y, int32_t& z) {
  const char* p = text;
  int32_t a, b, c;
  if (!ScanInt(p, a) || *p++ != ',') return false;
  if (!ScanInt(p, b) || *p++ != ',') return false;
  if (!ScanInt(p, c)) return false;
  x = a;
  y = b;
  z = c;
  return true;
}

int ScanRange(const char* text, int32_t& low, int32_t& high) {
  const char* p = text;
  if (!ScanInt(p, low)) return 0;
  if (*p++ != '-') return 1;
  return ScanInt(p, high) ? 2 : 1;
}

}  // namespace mendrel
