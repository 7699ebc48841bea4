// The slot lookups and the description rule that every module tree shares:
// the library's CModule and the operator tool's own version both keep their
// children in a fixed array of slots (null marks a free one) and a
// NUL-terminated description of fixed size.
#pragma once
#include <cstddef>
#include <cstring>

#include "platform/Text.h"

namespace common {

// The module in slots[index]; null for a free slot, an index outside
// 0..capacity-1, or no slots at all.
template <class Module>
Module* SlotModule(Module* const* slots, int capacity, int index) {
  if (!slots || index < 0 || index >= capacity) return nullptr;
  return slots[index];
}

// The index of the first slot holding module, or of the first free slot when
// module is null; -1 when there is none (or no slots at all).
template <class Module>
int SlotIndexOf(Module* const* slots, int capacity, const Module* module) {
  if (!slots) return -1;
  for (int k = 0; k < capacity; k++)
    if (slots[k] == module) return k;
  return -1;
}

// The first module in slot order whose description equals text without regard
// to ASCII case; null when none does.
template <class Module>
Module* SlotModuleByDescription(Module* const* slots, int capacity, const char* text) {
  if (!slots || !text) return nullptr;
  for (int k = 0; k < capacity; k++) {
    Module* m = slots[k];
    if (m && platform::CompareNoCase(m->GetDescription(), text) == 0) return m;
  }
  return nullptr;
}

// Copies at most size - 1 characters of text (null: empty) and terminates.
inline void CopyDescription(char* field, size_t size, const char* text) {
  if (!field || size == 0) return;
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(field, text, n);
  field[n] = 0;
}

}  // namespace common
