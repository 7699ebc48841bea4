// The records of one of the tool's tables (a CLinkedList of copies) as a
// vector of typed pointers, in list order. The table keeps ownership.
#pragma once
#include <vector>

#include "common/LinkedList.h"

namespace mendrel::pages {

template <typename T>
std::vector<T*> ListRecords(CLinkedList& list) {
  std::vector<T*> out;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) out.push_back(static_cast<T*>(item));
  return out;
}

}  // namespace mendrel::pages
