// "Find Item" (window: CDlgFindItem): the next row of an inventory view whose
// item has the given id and serial words. The inventory view owns it, so the
// values stay between openings. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mendrel/pages/ToolPrompt.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

class CFindItem {
 public:
  explicit CFindItem(IToolPrompt& prompt) : m_Prompt(prompt) {}

  // Takes the typed values: "Item ID" 0..32767, the serial words as uint32.
  // A value outside its field is refused with a message (false).
  bool SetValues(const std::string& id, const std::string& serialTime, const std::string& serialCount);
  // "Find Next" over the rows' items, starting after the selection mark (-1:
  // from the first row). The matching row, which becomes the row found last
  // and the new mark; -1 with "Not found item. Just Set first sel." when none,
  // so that the next search starts at the first row.
  int FindNext(const std::vector<const ITEMDATA*>& rows, int selectionMark);

  uint32_t m_nItemId = 0;
  uint32_t m_nSerialTime = 0;
  uint32_t m_nSerialCount = 0;
  int m_nFoundRow = -1;

 private:
  IToolPrompt& m_Prompt;
};

}  // namespace mendrel::pages
