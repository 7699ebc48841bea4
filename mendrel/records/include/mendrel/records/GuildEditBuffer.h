// A working copy of a guild record for adding members by name. It manages
// the first 30 member slots only: the first free one, inserting at a slot
// with the later members moved up, and numbering the positions again. Page
// logic copies it back into the working record when a step succeeded.
// User-interface thread only.
#pragma once
#include <string_view>

#include "mendrel/records/GuildData.h"

namespace mendrel {

class CGuildEditBuffer {
 public:
  CGuildEditBuffer() { Clear(); }

  void Clear();
  // Copies the record when the buffer is not valid yet; 1, else 0.
  int Set(const GUILDDATA& guild);
  // The copy, or null while not valid.
  const GUILDDATA* Get() const { return m_valid ? &m_guild : nullptr; }
  bool Valid() const { return m_valid; }

  // The first of the slots 0..29 whose position is 0, or -1.
  int FirstFree() const;
  bool IsFull() const { return FirstFree() < 0; }
  // Fills the first free slot (position = index + 1, the name cut to 15
  // bytes on a character boundary); 1, or 0 when not valid or full.
  int Append(std::string_view name, uint8_t level, uint8_t charClass);
  // Puts a member at `slot`: appends when that slot is free; otherwise moves
  // the slots from `slot` to 28 one place up, fills `slot` and renumbers.
  // Refused (0) when not valid, `slot` is outside 0..29, or slot 29 or every
  // managed slot is taken.
  int Insert(int slot, std::string_view name, uint8_t level, uint8_t charClass);
  // Positions from slot 0 on, while slots are taken (at most 30); the count.
  int Renumber();

 private:
  void Fill(int slot, std::string_view name, uint8_t level, uint8_t charClass);

  GUILDDATA m_guild;
  bool m_valid = false;
};

// Empties the given slots, then closes the gaps among all 40: each taken slot
// behind a free one moves into the first free slot with its position set to
// the new index + 1. The order of the remaining members is kept.
void GuildDeleteMembers(GUILDDATA& guild, const int* slots, int count);

// The first free slot among all 40, or -1.
int GuildFirstFreeSlot(const GUILDDATA& guild);
// Fills slot `slot` whole: position index + 1, the name (15 bytes at most),
// class and level; every other byte of the slot zero.
void GuildFillSlot(GUILDDATA& guild, int slot, std::string_view name, uint8_t level, uint8_t charClass);

}  // namespace mendrel
