/*
 * Gives a character record its starting values and moves it between memory and disk as one raw
 * block. Reading goes from the file through a size check into the caller's record, which is
 * overwritten only when the size is exact. Writing replaces the whole file, so unused fields
 * survive a round trip.
 */
#include "mendrel/records/CharData.h"

#include <cstring>

#include "platform/File.h"

namespace mendrel {

const char* const kClassNames[5] = {"No Class", "Fighter", "Valkyrie", "Magician", "Savage"};
const char* const kApprenticeRelations[8] = {"Master",   "Pupil_L",  "Pupil_R",  "Pupil_LL",
                                             "Pupil_LR", "Pupil_RL", "Pupil_RR", "Big Master"};

// Presence byte, name, class, HP and MP are not set here, so the caller must fill them.
void InitBlankCharacter(CHARDATA* c) {
  // Only the text and its NUL: bytes 11 to 14 of the field keep what they held.
  std::memcpy(c->version, kBlankCharacterVersion, std::strlen(kBlankCharacterVersion) + 1);
  c->adminLevel = 0;
  c->level = 1;
  c->lastZone = 0;
  c->str = c->dex = c->con = c->intel = 14;
  c->versionNumber = 100;
  c->statPoints = 0;
  c->skillPoints = 0;
  c->exp = 0.0;
  c->gold = 0;
  c->unused65 = 0;
  c->unused69 = 0;
  std::memset(c->skillId, 0, sizeof c->skillId);
  std::memset(c->skillPoint, 0, sizeof c->skillPoint);
  std::memset(c->questData1, 0, sizeof c->questData1);
  std::memset(c->friends, 0, sizeof c->friends);
  // An unused slot is marked by slot 0xFF and id 0; its other bytes keep what they held.
  for (ITEMDATA& it : c->items) {
    it.slot = 0xFF;
    it.id = 0;
  }
  std::memset(c->apprentices, 0, sizeof c->apprentices);
  std::memset(c->questData2, 0, sizeof c->questData2);
  uint8_t* raw = reinterpret_cast<uint8_t*>(c);
  std::memset(raw + offsetof(CHARDATA, createTime), 0, sizeof(CHARDATA) - offsetof(CHARDATA, createTime));
  // Must follow the memset above, which zeroes from createTime to the end of the record and so
  // covers alignment too.
  c->alignment = 320000;
}

void ClearQuestData(CHARDATA* c) {
  std::memset(c->questData1, 0, sizeof c->questData1);
  std::memset(c->questData2, 0, sizeof c->questData2);
}

bool LoadCharacterBytes(std::string_view bytes, CHARDATA* out) {
  if (bytes.size() != sizeof(CHARDATA)) return false;
  std::memcpy(out, bytes.data(), sizeof *out);
  return true;
}

// Returns 1 when loaded, 0 when the file cannot be read and -1 when its size is wrong.
int ReadCharacterFile(const std::string& path, CHARDATA* out) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return 0;
  return LoadCharacterBytes(bytes, out) ? 1 : -1;
}

bool WriteCharacterFile(const std::string& path, const CHARDATA& c) {
  return platform::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
}

}  // namespace mendrel
