/*
 * Searches item rows for an id and a two-part serial that were checked and stored beforehand.
 */
#include "mendrel/pages/FindItem.h"

#include "mendrel/records/RecordText.h"

namespace mendrel::pages {

bool CFindItem::SetValues(const std::string& id, const std::string& serialTime, const std::string& serialCount) {
  long long v;
  uint32_t t, c;
  // Item ids are 16-bit and never negative in the tables.
  if (!records::ParseNumberInRange(id, 0, 32767, &v)) {
    m_Prompt.MessageBox("Item ID must be a whole number from 0 to 32767.", "Error", BUTTONS_OK);
    return false;
  }
  // All three numbers are parsed into locals and stored only when each is valid, so refused input
  // keeps the former search values.
  if (!records::ParseFieldNumber<uint32_t>(serialTime, &t) || !records::ParseFieldNumber<uint32_t>(serialCount, &c)) {
    m_Prompt.MessageBox("A serial must be a whole number from 0 to 4294967295.", "Error", BUTTONS_OK);
    return false;
  }
  m_nItemId = static_cast<uint32_t>(v);
  m_nSerialTime = t;
  m_nSerialCount = c;
  return true;
}

int CFindItem::FindNext(const std::vector<const ITEMDATA*>& rows, int selectionMark) {
  // Begins after the marked row: a mark of -1 starts at row 0, and 4 starts at row 5. The search
  // does not wrap round to the top.
  for (size_t i = static_cast<size_t>(selectionMark + 1); i < rows.size(); ++i) {
    const ITEMDATA* it = rows[i];
    if (it && static_cast<uint32_t>(it->id) == m_nItemId && it->serial_time == m_nSerialTime &&
        it->serial_count == m_nSerialCount) {
      m_nFoundRow = static_cast<int>(i);
      return m_nFoundRow;
    }
  }
  m_Prompt.MessageBox("Not found item. Just Set first sel.", "Error", BUTTONS_OK);
  return -1;
}

}  // namespace mendrel::pages
