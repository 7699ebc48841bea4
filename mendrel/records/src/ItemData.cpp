/*
 * Derives an item's grade and growth file name, and blanks item records.
 */
#include "mendrel/records/ItemData.h"

#include <cstring>

namespace mendrel {

const char* const kGradeNames[kGradeCount] = {"General", "Excellent",   "Imperial", "Extreme", "Divine",
                                              "Combine", "Upgradeable", "Set",      "Quest"};

// The id range decides before the option count: id 3500 is divine whatever its options, while id
// 100 is excellent with 3 options and general with 2.
int8_t GradeFromId(int id, int options) {
  if (id >= 3000 && id <= 3999) return GRADE_DIVINE;
  if (id >= 4000 && id <= 4999) return GRADE_COMBINE;
  if (id >= 5000 && id <= 5999) return GRADE_QUEST;
  return options > 2 ? GRADE_EXCELLENT : GRADE_GENERAL;
}

// The numbers are joined without a separator: 12 and 345 give 12345.itm.
std::string ItmFileName(uint32_t serialCount, uint32_t serialTime) {
  return std::to_string(serialCount) + std::to_string(serialTime) + ".itm";
}

void ClearItem(ITEMDATA* item) { std::memset(item, 0, sizeof *item); }

}  // namespace mendrel
