// A hash index from account name to slot, for the tables of the service that
// find names but never walk them in order (the user list, the billing
// worker's time buffer). Names compare without regard to ASCII case, as
// everywhere in the service; a name is a 15-byte field up to its first NUL.
// The index keeps no copy of a name: it reads it from the table's own slots
// (`names` + slot × `stride`), so a slot must hold its name while indexed.
// Open addressing over a table allocated once by Init, twice the capacity,
// so no insert allocates. Owned by one thread; no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gatrion {

class CNameIndex {
 public:
  CNameIndex() = default;
  ~CNameIndex();
  CNameIndex(const CNameIndex&) = delete;
  CNameIndex& operator=(const CNameIndex&) = delete;

  // Room for `capacity` names read from the slots at `names` every `stride`
  // bytes. False when the table cannot be allocated.
  bool Init(int capacity, const char* names, size_t stride);
  void Release();
  // The slot of the name, -1 when absent.
  int Find(std::string_view name) const;
  // Indexes the slot under the name its field holds; false when that name is
  // indexed already (or the index is full).
  bool Insert(int slot);
  // Forgets the name; its slot, or -1 when it was absent.
  int Erase(std::string_view name);
  void Clear();
  int Size() const { return m_size; }
  bool Empty() const { return m_size == 0; }

 private:
  struct Bucket {
    uint32_t hash;
    int32_t slotPlusOne;  // 0: empty (a zeroed table is an empty one)
  };
  static uint32_t Hash(std::string_view name);
  std::string_view NameOf(int slot) const;
  // The bucket holding the name, or the empty one where it would go.
  uint32_t Probe(std::string_view name, uint32_t hash) const;

  Bucket* m_table = nullptr;
  uint32_t m_mask = 0;
  int m_size = 0;
  int m_capacity = 0;
  const char* m_names = nullptr;
  size_t m_stride = 0;
};

}  // namespace gatrion
