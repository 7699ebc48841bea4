// The operator tool's numbered text blocks ("colorstrings.tbl"): the
// library's table, whose lookup never fails but yields a placeholder.
//
// User-interface thread only: the placeholder buffer is shared by every
// table of the tool.
#pragma once
#include <cstdint>

#include "common/StringTable.h"

namespace mendrel {

class CStringTable : public ::CStringTable {
 public:
  // The text of the first entry with that number; when there is none, the
  // number formatted as "#%d#" in a buffer shared by all tables, which the
  // next miss overwrites. Never null.
  const char* FindStringTable(uint32_t number);
};

}  // namespace mendrel
