/*
 * Hands out indexes in [0, capacity) for 32-bit keys. Freed indexes are reused first, the latest
 * freed before the others, and only then does the counter grow, so Init must run before Add.
 */
#include "gatrion/IndexMap.h"

#include <cstddef>

namespace gatrion {

void CIndexMap::Init(int capacity) {
  m_count = 0;
  m_capacity = capacity;
  m_free.clear();
  m_free.reserve(static_cast<std::size_t>(capacity));
  m_map.clear();
}

int CIndexMap::AllocIndex() {
  if (!m_free.empty()) {
    int i = m_free.back();
    m_free.pop_back();
    return i;
  }
  if (m_count < m_capacity) return m_count++;
  return -1;
}

int CIndexMap::Add(uint32_t key) {
  int i = AllocIndex();
  if (i < 0) return -1;
  // A key already present keeps its index: the one just taken returns to the free list.
  if (!m_map.emplace(key, i).second) {
    m_free.push_back(i);
    return -1;
  }
  return i;
}

int CIndexMap::Find(uint32_t key) const {
  auto it = m_map.find(key);
  return it == m_map.end() ? -1 : it->second;
}

bool CIndexMap::Remove(uint32_t key) {
  auto it = m_map.find(key);
  if (it == m_map.end()) return false;
  m_free.push_back(it->second);
  m_map.erase(it);
  return true;
}

}  // namespace gatrion
