/*
 * Edits the member list of a guild, either in a buffer that holds one copy or directly in a
 * record. The buffer takes a guild through Set and then accepts Append and Insert until Clear
 * empties it. The class works on the first kGuildManagedSlots slots, while the free functions
 * search and compact all kGuildMemberSlots. In both, position 0 marks a free slot and a filled one
 * holds its index plus one.
 */
#include "mendrel/records/GuildEditBuffer.h"

#include <cstring>

namespace mendrel {

void CGuildEditBuffer::Clear() {
  std::memset(&m_guild, 0, sizeof m_guild);
  m_valid = false;
}

int CGuildEditBuffer::Set(const GUILDDATA& guild) {
  // A loaded guild is not overwritten: Clear has to come first, so edits are not lost by accident.
  if (m_valid) return 0;
  std::memcpy(&m_guild, &guild, sizeof m_guild);
  m_valid = true;
  return 1;
}

int CGuildEditBuffer::FirstFree() const {
  for (int i = 0; i < kGuildManagedSlots; ++i)
    if (m_guild.members[i].position == 0) return i;
  return -1;
}

void CGuildEditBuffer::Fill(int slot, std::string_view name, uint8_t level, uint8_t charClass) {
  GuildFillSlot(m_guild, slot, name, level, charClass);
}

int CGuildEditBuffer::Append(std::string_view name, uint8_t level, uint8_t charClass) {
  if (!m_valid) return 0;
  int slot = FirstFree();
  if (slot < 0) return 0;
  Fill(slot, name, level, charClass);
  return 1;
}

int CGuildEditBuffer::Insert(int slot, std::string_view name, uint8_t level, uint8_t charClass) {
  if (!m_valid || slot < 0 || slot >= kGuildManagedSlots || IsFull()) return 0;
  // The shift below would push a member in the last managed slot out of the range.
  if (m_guild.members[kGuildManagedSlots - 1].position != 0) return 0;
  // Nothing has to move for a free slot, but the member goes to the first free slot, which may be
  // lower than the one asked for.
  if (m_guild.members[slot].position == 0) return Append(name, level, charClass);
  std::memmove(&m_guild.members[slot + 1], &m_guild.members[slot],
               sizeof(GUILD_MEMBER) * static_cast<size_t>(kGuildManagedSlots - 1 - slot));
  Fill(slot, name, level, charClass);
  // The shifted members still carry their old positions; the one moved from slot 2 to slot 3 goes
  // from 3 to 4.
  Renumber();
  return 1;
}

// Stops at the first free slot and returns how many members stand before it.
int CGuildEditBuffer::Renumber() {
  int n = 0;
  while (n < kGuildManagedSlots && m_guild.members[n].position != 0) {
    m_guild.members[n].position = static_cast<uint8_t>(n + 1);
    ++n;
  }
  return n;
}

void GuildFillSlot(GUILDDATA& guild, int slot, std::string_view name, uint8_t level, uint8_t charClass) {
  GUILD_MEMBER& m = guild.members[slot];
  std::memset(&m, 0, sizeof m);
  m.position = static_cast<uint8_t>(slot + 1);
  SetGuildField(m.name, name);
  m.charClass = charClass;
  m.level = level;
}

int GuildFirstFreeSlot(const GUILDDATA& guild) {
  for (int i = 0; i < kGuildMemberSlots; ++i)
    if (guild.members[i].position == 0) return i;
  return -1;
}

// Clears the listed slots, then closes the gaps in order. With A, B, C, D and slot 1 deleted, C
// moves to slot 1 with position 2, then D to slot 2 with position 3. Slots out of range are
// skipped.
void GuildDeleteMembers(GUILDDATA& guild, const int* slots, int count) {
  for (int i = 0; i < count; ++i)
    if (slots[i] >= 0 && slots[i] < kGuildMemberSlots) std::memset(&guild.members[slots[i]], 0, sizeof(GUILD_MEMBER));
  for (;;) {
    int free = GuildFirstFreeSlot(guild);
    if (free < 0) return;
    int taken = -1;
    for (int i = free + 1; i < kGuildMemberSlots; ++i)
      if (guild.members[i].position != 0) {
        taken = i;
        break;
      }
    if (taken < 0) return;
    guild.members[free] = guild.members[taken];
    guild.members[free].position = static_cast<uint8_t>(free + 1);
    std::memset(&guild.members[taken], 0, sizeof(GUILD_MEMBER));
  }
}

}  // namespace mendrel
