#include "gatrion/IndexMap.h"

#include <cstddef>

namespace gatrion {

void CIndexMap::Init(int capacity) {
  count_ = 0;
  capacity_ = capacity;
  free_.clear();
  free_.reserve(static_cast<std::size_t>(capacity));
  map_.clear();
}

int CIndexMap::AllocIndex() {
  if (!free_.empty()) {
    int i = free_.back();
    free_.pop_back();
    return i;
  }
  if (count_ < capacity_) return count_++;
  return -1;
}

int CIndexMap::Add(uint32_t key) {
  int i = AllocIndex();
  if (i < 0) return -1;
  if (!map_.emplace(key, i).second) {
    free_.push_back(i);
    return -1;
  }
  return i;
}

int CIndexMap::Find(uint32_t key) const {
  auto it = map_.find(key);
  return it == map_.end() ? -1 : it->second;
}

bool CIndexMap::Remove(uint32_t key) {
  auto it = map_.find(key);
  if (it == map_.end()) return false;
  free_.push_back(it->second);
  map_.erase(it);
  return true;
}

}  // namespace gatrion
