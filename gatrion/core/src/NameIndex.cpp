/*
 * Finds the slot of a name, ignoring case, through a hash table with linear probing. Buckets hold
 * only the hash and the slot number; the text stays in the caller's array. A name must therefore
 * be in its slot before Insert and stay unchanged there until Erase.
 */
#include "gatrion/NameIndex.h"

#include <cstdlib>
#include <cstring>

#include "gatrion/NoCaseLess.h"

namespace gatrion {

CNameIndex::~CNameIndex() { Release(); }

bool CNameIndex::Init(int capacity, const char* names, size_t stride) {
  Release();
  if (capacity < 0) return false;
  // A power of two, so that masking replaces the modulo, and at least twice the capacity, so that
  // Probe always meets an empty bucket: capacity 100 gives 256.
  uint32_t buckets = 16;
  while (buckets < 2u * static_cast<uint32_t>(capacity)) buckets <<= 1;
  // calloc leaves the pages of an empty table unmapped until names arrive.
  m_table = static_cast<Bucket*>(std::calloc(buckets, sizeof(Bucket)));
  if (!m_table) return false;
  m_mask = buckets - 1;
  m_capacity = capacity;
  m_names = names;
  m_stride = stride;
  return true;
}

void CNameIndex::Release() {
  std::free(m_table);
  m_table = nullptr;
  m_mask = 0;
  m_size = 0;
  m_capacity = 0;
}

void CNameIndex::Clear() {
  if (m_table && m_size > 0) std::memset(m_table, 0, (static_cast<size_t>(m_mask) + 1) * sizeof(Bucket));
  m_size = 0;
}

uint32_t CNameIndex::Hash(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a over the folded bytes
  for (char c : name) {
    h ^= platform::LowerAscii(static_cast<unsigned char>(c));
    h *= 16777619u;
  }
  return h;
}

std::string_view CNameIndex::NameOf(int slot) const {
  return FieldName(m_names + static_cast<size_t>(slot) * m_stride);
}

// Returns the bucket that holds the name, or the empty one where it would go.
uint32_t CNameIndex::Probe(std::string_view name, uint32_t hash) const {
  uint32_t i = hash & m_mask;
  for (;;) {
    const Bucket& b = m_table[i];
    if (b.slotPlusOne == 0) return i;
    if (b.hash == hash && platform::CompareNoCase(NameOf(b.slotPlusOne - 1), name) == 0) return i;
    i = (i + 1) & m_mask;
  }
}

int CNameIndex::Find(std::string_view name) const {
  if (!m_table || m_size == 0) return -1;
  const Bucket& b = m_table[Probe(name, Hash(name))];
  // An empty bucket holds 0, so a missing name gives -1.
  return b.slotPlusOne - 1;
}

bool CNameIndex::Insert(int slot) {
  if (!m_table || m_size >= m_capacity) return false;
  std::string_view name = NameOf(slot);
  uint32_t hash = Hash(name);
  Bucket& b = m_table[Probe(name, hash)];
  if (b.slotPlusOne != 0) return false;
  b.hash = hash;
  b.slotPlusOne = slot + 1;
  ++m_size;
  return true;
}

int CNameIndex::Erase(std::string_view name) {
  if (!m_table || m_size == 0) return -1;
  uint32_t i = Probe(name, Hash(name));
  int slot = m_table[i].slotPlusOne - 1;
  if (slot < 0) return -1;
  // Backward shift: later names of the same run move up, so a lookup never
  // stops at a hole before the name it looks for.
  for (uint32_t j = (i + 1) & m_mask;; j = (j + 1) & m_mask) {
    const Bucket& next = m_table[j];
    if (next.slotPlusOne == 0) break;
    uint32_t home = next.hash & m_mask;
    // An entry may fill the hole only if its home is not past it. With the hole at 5 and an entry
    // at 7, home 5 moves (2 >= 2) but home 6 stays (1 < 2). The mask keeps the distances right
    // across the table's end.
    if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
      m_table[i] = next;
      i = j;
    }
  }
  m_table[i] = Bucket{0, 0};
  --m_size;
  return slot;
}

}  // namespace gatrion
