// The guild record as the game servers, the backup server and ".gld" files
// carry it: GUILDDATA with its 40 member slots and ten notices, packed and
// little-endian, moved whole. Slot 0 holds the guild master; adding members
// uses the first 30 slots only (GuildEditBuffer.h), the page shows all 40.
// Plain data; the file functions may be called from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mendrel {

#pragma pack(push, 1)

struct GUILD_MEMBER {
  uint8_t position;    // 0: counted from 1; 0 marks a free slot
  char name[15];       // 1: character name, CP949
  uint8_t unused[30];  // 16
  uint8_t charClass;   // 46: 1 Fighter, 2 Valkyrie, 3 Magician, 4 Savage
  uint8_t level;       // 47
};
static_assert(sizeof(GUILD_MEMBER) == 48);

struct GUILD_NOTICE {
  char text[300];   // 0
  char writer[19];  // 300: empty for a notice that is not shown
};
static_assert(sizeof(GUILD_NOTICE) == 319);

constexpr int kGuildMemberSlots = 40;
constexpr int kGuildNotices = 10;
// Slots that adding by name manages; the slots behind them are only shown.
constexpr int kGuildManagedSlots = 30;

struct GUILDDATA {
  char name[20];                            // 0: the key of the record on the servers
  uint32_t creationTime;                    // 20: seconds since 1970
  GUILD_MEMBER members[kGuildMemberSlots];  // 24
  int32_t gold;                             // 1944
  uint8_t unused1[6400];                    // 1948
  GUILD_NOTICE notices[kGuildNotices];      // 8348
  int32_t nonpayment;                       // 11538
  int32_t nonpaymentValue;                  // 11542: shown beside the nonpayment
  int32_t guildCode;                        // 11546
  uint32_t unionCode;                       // 11550: the key of the guild's union record
  uint8_t unused2[1016];                    // 11554
};
static_assert(sizeof(GUILDDATA) == 12570);
static_assert(offsetof(GUILDDATA, gold) == 1944);
static_assert(offsetof(GUILDDATA, notices) == 8348);
static_assert(offsetof(GUILDDATA, unionCode) == 11550);

#pragma pack(pop)

// Longest guild name in bytes: the record's name field keeps its terminator.
constexpr size_t kGuildNameMax = sizeof(GUILDDATA::name) - 1;

// The class names of the member list; "Wrong class." for any other value.
const char* GuildClassName(uint8_t charClass);

// A text field of the record up to its first NUL (or its width).
std::string GuildFieldText(const char* field, size_t width);
template <size_t N>
std::string GuildFieldText(const char (&field)[N]) {
  return GuildFieldText(field, N);
}

// Writes a CP949 text into a field of `width` bytes: at most width - 1 bytes,
// cut on a character boundary, NUL-terminated, the rest of the field zeroed.
void SetGuildField(char* field, size_t width, std::string_view text);
template <size_t N>
void SetGuildField(char (&field)[N], std::string_view text) {
  SetGuildField(field, N, text);
}

// Whether any of the 40 member slots is taken.
bool GuildHasMembers(const GUILDDATA& guild);

// ".gld" files: the 12,570 bytes of the record and nothing else. Loading
// takes a file of exactly that size and nothing else, so a truncated or
// foreign file never lands half over the working record; `out` is untouched
// on failure. Saving replaces the file through a temporary file.
bool LoadGuildFile(const std::string& path, GUILDDATA& out);
bool SaveGuildFile(const std::string& path, const GUILDDATA& guild);

}  // namespace mendrel
