/*
 * Adds and removes guilds in the fixed places of a union record.
 */
#include "mendrel/records/UnionData.h"

#include <cstring>

#include "mendrel/records/GuildData.h"

namespace mendrel {

// Code 0 marks a free place, so guildCode must not be 0. Returns the place used, or -1 when all
// are taken.
int UnionInsert(UNIONDATA& u, uint32_t guildCode, std::string_view guildName) {
  for (int i = 0; i < kUnionPlaces; ++i) {
    if (u.guildCodes[i] != 0) continue;
    u.guildCodes[i] = guildCode;
    SetGuildField(u.guildNames[i], guildName);
    return i;
  }
  return -1;
}

// Later guilds keep their places; the gap is reused by the next insert.
int UnionDelete(UNIONDATA& u, std::string_view guildName) {
  for (int i = 0; i < kUnionPlaces; ++i) {
    if (GuildFieldText(u.guildNames[i]) != guildName) continue;
    u.guildCodes[i] = 0;
    std::memset(u.guildNames[i], 0, sizeof u.guildNames[i]);
    return i;
  }
  return -1;
}

}  // namespace mendrel
