/*
 * Zeroes the siege block of a castle record by byte offset and leaves the bytes around it alone.
 */
#include "mendrel/records/CastleData.h"

#include <cstring>

namespace mendrel {

void ClearSiege(CASTLEDATA& castle) {
  std::memset(reinterpret_cast<uint8_t*>(&castle) + kSiegeBlockOffset, 0, kSiegeBlockSize);
}

}  // namespace mendrel
