// Fixed-capacity allocator of slot indexes keyed by a 32-bit value (the
// connection table maps sockets to host slots with it). Freed indexes are
// reused most recently freed first; never-used ones are handed out in order.
// Not thread-safe: worker A owns it.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace gatrion {

class CIndexMap {
 public:
  // Empties the map; room for `capacity` indexes is reserved.
  void Init(int capacity);
  // The most recently freed index, else the next never-used one; -1 when all are in use.
  int AllocIndex();
  // Allocates an index for `key`; -1 when the key is present or no index is free.
  int Add(uint32_t key);
  // The key's index, -1 when absent.
  int Find(uint32_t key) const;
  // Frees the key's index; false when the key is absent.
  bool Remove(uint32_t key);
  int Count() const { return m_count; }
  int Capacity() const { return m_capacity; }

 private:
  int m_count = 0;
  int m_capacity = 0;
  std::vector<int> m_free;
  std::map<uint32_t, int> m_map;
};

}  // namespace gatrion
