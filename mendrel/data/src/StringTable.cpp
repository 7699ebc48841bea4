/*
 * Looks a text up in the library's table and substitutes a printable number on a miss.
 */
#include "mendrel/data/StringTable.h"

#include <cstdio>

namespace mendrel {

const char* CStringTable::FindStringTable(uint32_t number) {
  if (const char* text = ::CStringTable::FindStringTable(number)) return text;
  // The longest result, "#-2147483648#", takes 14 bytes with its terminator.
  static char placeholder[16];
  std::snprintf(placeholder, sizeof placeholder, "#%d#", static_cast<int>(number));
  return placeholder;
}

}  // namespace mendrel
