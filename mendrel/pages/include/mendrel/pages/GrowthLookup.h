// The growth item lookup (window: CDlgGrowthFind): asks one game server
// whether it holds the growth record of an item serial (command 25) and shows
// the record's level and experience, through the record transfer dialog.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mendrel/pages/ToolState.h"

namespace mendrel::pages {

class CGrowthLookup {
 public:
  explicit CGrowthLookup(CToolState& state) : m_State(state) {}

  // Opening: the game servers of the data list (names beginning with "!" or
  // "@" left out), the first one chosen by the window.
  std::vector<std::string> Servers() const;
  // "Make": the serial words as typed (uint32 each; a value outside the field
  // is refused with a message). Connects, fetches, says "has it." or
  // "Nothing", closes, and fills Result(). 1 when the record came.
  int Make(const std::string& server, const std::string& serialCount, const std::string& serialTime);
  // "Level: %d\r\nExp: %d\r\n" of the record received last; after a failed
  // transfer it stays empty (no record to read it from).
  const std::string& Result() const { return m_Result; }

 private:
  CToolState& m_State;
  std::string m_Result;
};

}  // namespace mendrel::pages
