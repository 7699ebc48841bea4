// Number and point reading of scenario arguments, with the C library's
// "%d" rules (leading white space, an optional sign, decimal digits) but
// saturating instead of overflowing, since arguments come from files.
#pragma once
#include <cstdint>

namespace mendrel {

// Reads one "%d" at *cursor and moves the cursor past it; false (cursor
// unchanged) when no number begins there.
bool ScanInt(const char*& cursor, int32_t& value);
// The number a word begins with, as sscanf "%d" reads it; false when none.
bool WordInt(const char* word, int32_t& value);
// As atoi: 0 when the text begins with no number.
int32_t ReadInt(const char* text);
// "%d,%d,%d"; false unless all three numbers are read.
bool ParsePointText(const char* text, int32_t& x, int32_t& y, int32_t& z);
// "%d-%d": the number of values read (0, 1 or 2).
int ScanRange(const char* text, int32_t& low, int32_t& high);

}  // namespace mendrel
