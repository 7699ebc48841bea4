#include "gatrion/NameIndex.h"

#include <cstdlib>
#include <cstring>

#include "gatrion/NoCaseLess.h"

namespace gatrion {

CNameIndex::~CNameIndex() { Release(); }

bool CNameIndex::Init(int capacity, const char* names, size_t stride) {
  Release();
  if (capacity < 0) return false;
  uint32_t buckets = 16;
  while (buckets < 2u * static_cast<uint32_t>(capacity)) buckets <<= 1;
  // calloc leaves the pages of an empty table unmapped until names arrive.
  table_ = static_cast<Bucket*>(std::calloc(buckets, sizeof(Bucket)));
  if (!table_) return false;
  mask_ = buckets - 1;
  capacity_ = capacity;
  names_ = names;
  stride_ = stride;
  return true;
}

void CNameIndex::Release() {
  std::free(table_);
  table_ = nullptr;
  mask_ = 0;
  size_ = 0;
  capacity_ = 0;
}

void CNameIndex::Clear() {
  if (table_ && size_ > 0) std::memset(table_, 0, (static_cast<size_t>(mask_) + 1) * sizeof(Bucket));
  size_ = 0;
}

uint32_t CNameIndex::Hash(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a over the folded bytes
  for (char c : name) {
    h ^= platform::LowerAscii(static_cast<unsigned char>(c));
    h *= 16777619u;
  }
  return h;
}

std::string_view CNameIndex::NameOf(int slot) const { return FieldName(names_ + static_cast<size_t>(slot) * stride_); }

uint32_t CNameIndex::Probe(std::string_view name, uint32_t hash) const {
  uint32_t i = hash & mask_;
  for (;;) {
    const Bucket& b = table_[i];
    if (b.slotPlusOne == 0) return i;
    if (b.hash == hash && platform::CompareNoCase(NameOf(b.slotPlusOne - 1), name) == 0) return i;
    i = (i + 1) & mask_;
  }
}

int CNameIndex::Find(std::string_view name) const {
  if (!table_ || size_ == 0) return -1;
  const Bucket& b = table_[Probe(name, Hash(name))];
  return b.slotPlusOne - 1;
}

bool CNameIndex::Insert(int slot) {
  if (!table_ || size_ >= capacity_) return false;
  std::string_view name = NameOf(slot);
  uint32_t hash = Hash(name);
  Bucket& b = table_[Probe(name, hash)];
  if (b.slotPlusOne != 0) return false;
  b.hash = hash;
  b.slotPlusOne = slot + 1;
  ++size_;
  return true;
}

int CNameIndex::Erase(std::string_view name) {
  if (!table_ || size_ == 0) return -1;
  uint32_t i = Probe(name, Hash(name));
  int slot = table_[i].slotPlusOne - 1;
  if (slot < 0) return -1;
  // Backward shift: later names of the same run move up, so a lookup never
  // stops at a hole before the name it looks for.
  for (uint32_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
    const Bucket& next = table_[j];
    if (next.slotPlusOne == 0) break;
    uint32_t home = next.hash & mask_;
    if (((j - home) & mask_) >= ((j - i) & mask_)) {
      table_[i] = next;
      i = j;
    }
  }
  table_[i] = Bucket{0, 0};
  --size_;
  return slot;
}

}  // namespace gatrion
