/*
 * Names operator levels and decides which action codes each level may use; callers test the codes
 * that need no particular level first, because a known level does not inherit them.
 */
#include "pellory/Protocol.h"

namespace pellory {

const char* LevelName(int32_t level) {
  switch (level) {
    case LEVEL_LOOKIE: return "Lookie";
    case LEVEL_OPERATOR: return "Operator";
    case LEVEL_EDITOR: return "Editor";
    case LEVEL_DIRECTOR: return "Director";
    default: return "None";
  }
}

// Only the low byte counts: 357 is 256 + 101 and passes as 101.
int IsNoSessionAction(int action) {
  switch (static_cast<uint8_t>(action)) {
    case 101:
    case 102:
    case 104:
    case 105:
    case 106:
    case 107:
    case 110: return 1;
    default: return 0;
  }
}

// An Editor passes 115 but not 121; a Director passes both.
int CheckPermission(int action, int level) {
  const uint8_t code = static_cast<uint8_t>(action);
  switch (level) {
    case LEVEL_LOOKIE:
    case LEVEL_OPERATOR: return code == 111 || code == 122;
    case LEVEL_EDITOR: return code == 111 || (code >= 112 && code <= 115) || code == 122 || code == 139;
    case LEVEL_DIRECTOR:
      return code == 111 || (code >= 112 && code <= 115) || code == 121 || code == 122 || (code >= 133 && code <= 139);
    default: return IsNoSessionAction(code);
  }
}

}  // namespace pellory
