/*
 * Reads, writes and queries guild records, which are stored on disk as the raw bytes of one
 * GUILDDATA. Text goes into the fixed-width fields through SetGuildField and comes back through
 * GuildFieldText. A member slot counts as taken when its position is not zero.
 */
#include "mendrel/records/GuildData.h"

#include <cstring>
#include <filesystem>

#include "mendrel/records/RecordText.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace mendrel {

const char* GuildClassName(uint8_t charClass) {
  switch (charClass) {
    case 1: return "Fighter";
    case 2: return "Valkyrie";
    case 3: return "Magician";
    case 4: return "Savage";
    default: return "Wrong class.";
  }
}

std::string GuildFieldText(const char* field, size_t width) { return std::string(platform::FieldText(field, width)); }

void SetGuildField(char* field, size_t width, std::string_view text) {
  // A zero-width field has no room even for a NUL.
  if (width == 0) return;
  // The text may carry its own NUL (a field copied from another record).
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  records::SetFieldCp949(field, width, text);
}

// Looks at the whole table, so gaps before the first member do not matter.
bool GuildHasMembers(const GUILDDATA& guild) {
  for (const GUILD_MEMBER& m : guild.members)
    if (m.position != 0) return true;
  return false;
}

bool LoadGuildFile(const std::string& path, GUILDDATA& out) {
  // Measured first, so a large file dropped by mistake is never read whole.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size != sizeof(GUILDDATA)) return false;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return false;
  // Checked again because the file may have changed size since it was measured; the copy below
  // needs exactly this many bytes.
  if (bytes.size() != sizeof(GUILDDATA)) return false;
  std::memcpy(&out, bytes.data(), sizeof out);
  return true;
}

bool SaveGuildFile(const std::string& path, const GUILDDATA& guild) {
  return platform::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(&guild), sizeof guild));
}

}  // namespace mendrel
