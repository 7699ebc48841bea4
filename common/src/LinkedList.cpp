/*
 * Keeps caller-owned item pointers in a doubly linked chain that starts with an item-less head
 * node, so inserting and unlinking need no special case at the front. Initialize must succeed
 * before items can be added; most other calls then hand positions, which are node addresses, back
 * and forth. Changes to the chain drop the optional node index, so lookups by number either use a
 * current index or walk the chain. Sorting moves item pointers between nodes and leaves the nodes
 * where they are.
 */
#include "common/LinkedList.h"

#include <cstring>
#include <new>

#include "ListSort.h"

namespace {

// A position is the node's own address: 0 means no position, and a kept one becomes invalid once
// its node is deleted.
inline _LList_* AsNode(LISTPOS pos) { return reinterpret_cast<_LList_*>(pos); }
inline LISTPOS AsPos(_LList_* node) { return reinterpret_cast<LISTPOS>(node); }

template <class T>
int CompareValues(const void* a, const void* b) {
  // The key can lie at any offset inside an item, so it is copied out instead of being read
  // through a possibly misaligned pointer.
  T x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  // Yields -1, 0 or 1 without subtracting the keys, which could overflow: INT32_MIN against 1
  // gives 0 - 1 = -1.
  return (x > y) - (x < y);
}

// Bytes are taken as signed values, so the CP949 lead and trail bytes
// (0x80..0xFF) order before every ASCII character. Only a's length is walked:
// b's terminator meets a's next byte and decides there.
int CompareSignedText(const char* a, const char* b) {
  for (size_t k = 0; a[k] != 0; k++) {
    int x = static_cast<int8_t>(a[k]);
    int y = static_cast<int8_t>(b[k]);
    if (x != y) return x - y;
  }
  return 0;
}

}  // namespace

CLinkedList::CLinkedList() { Clean(); }

CLinkedList::~CLinkedList() { Destroy(); }

// Frees nothing, so it may only run on a new object or after Destroy has released the storage. The
// null pointers it sets let the first Initialize call Destroy without harm.
void CLinkedList::Clean() {
  m_nIndexCount = 0;
  m_nDataSize = 0;
  m_ppIndex = nullptr;
  m_nCount = 0;
  m_nMaxCount = 0;
  m_pHead = nullptr;
  m_pTail = nullptr;
  m_pSnapshot = nullptr;
  m_posCursor = 0;
}

int CLinkedList::Initialize(int32_t maxCount, uint32_t dataSize) {
  Destroy();
  m_pHead = new (std::nothrow) _LList_{nullptr, nullptr, nullptr};
  if (!m_pHead) return 0;
  m_nCount = 0;
  m_pTail = m_pHead;
  m_nMaxCount = maxCount;
  m_nDataSize = dataSize;
  Home();
  return 1;
}

// Deletes the nodes, the index and any snapshot, but not the items, which stay with the caller.
void CLinkedList::Destroy() {
  if (m_pHead) {
    _LList_* node = m_pHead->pNext;
    while (node) {
      _LList_* next = node->pNext;
      delete node;
      node = next;
    }
    delete m_pHead;
  }
  delete[] m_ppIndex;
  delete[] static_cast<uint8_t*>(m_pSnapshot);
  Clean();
}

// Unlike Destroy, this keeps the head node and the maximum count, so the list can be refilled
// without Initialize. A snapshot from Lock also stays until Unlock.
void CLinkedList::Clear() {
  if (!m_pHead) return;
  _LList_* node = m_pHead->pNext;
  while (node) {
    _LList_* next = node->pNext;
    delete node;
    node = next;
  }
  m_pHead->pNext = nullptr;
  m_pTail = m_pHead;
  m_nCount = 0;
  m_posCursor = 0;
  DestroyIndex();
}

int CLinkedList::IsInitialize() { return m_pHead ? 1 : 0; }

// A maximum of 0 means no limit.
int CLinkedList::IsFull() { return (m_nMaxCount != 0 && m_nCount >= m_nMaxCount) ? 1 : 0; }

int CLinkedList::AddListToTail(void* item) {
  if (!m_pHead || IsFull()) return 0;
  _LList_* node = new (std::nothrow) _LList_{item, m_pTail, nullptr};
  if (!node) return 0;
  // On an empty list the tail is the head node, so the first append links up like any other.
  m_pTail->pNext = node;
  m_pTail = node;
  m_nCount++;
  DestroyIndex();
  return 1;
}

// A where of 1 inserts after pos and 0 inserts before it. The head node accepts only 1, which puts
// the item at the front.
int CLinkedList::InsertItem(LISTPOS pos, void* item, int where) {
  if (!m_pHead || IsFull() || pos == 0) return 0;
  if (where != 0 && where != 1) return 0;
  _LList_* at = AsNode(pos);
  if (where == 0 && at == m_pHead) return 0;
  _LList_* node = new (std::nothrow) _LList_{item, nullptr, nullptr};
  if (!node) return 0;
  if (where == 1) {
    node->pPrev = at;
    node->pNext = at->pNext;
    if (at->pNext)
      at->pNext->pPrev = node;
    else
      m_pTail = node;
    at->pNext = node;
  } else {
    node->pNext = at;
    node->pPrev = at->pPrev;
    at->pPrev->pNext = node;
    at->pPrev = node;
  }
  m_nCount++;
  DestroyIndex();
  return 1;
}

// Gives the head node's position, not that of the first item, because GetNextItem steps forward
// before it reads.
LISTPOS CLinkedList::GetFirstItem() {
  if (!m_pHead || m_nCount == 0) return 0;
  return AsPos(m_pHead);
}

// Past the last node pos becomes 0 and the result is null. A stored null item gives the same
// result, so pos tells the two apart.
void* CLinkedList::GetNextItem(LISTPOS& pos) {
  if (!m_pHead || m_nCount == 0 || pos == 0) return nullptr;
  _LList_* next = AsNode(pos)->pNext;
  pos = AsPos(next);
  return next ? next->pItem : nullptr;
}

void* CLinkedList::GetCurItem(LISTPOS pos) {
  if (!m_pHead || m_nCount == 0 || pos == 0) return nullptr;
  return AsNode(pos)->pItem;
}

// On an empty list the cursor becomes 0, as it does in Initialize, so Home has to be called again
// after items are added and before Next.
void CLinkedList::Home() { m_posCursor = GetFirstItem(); }

void* CLinkedList::Next() { return GetNextItem(m_posCursor); }

_LList_* CLinkedList::NodeAt(int index) {
  if (!m_pHead || index < 0 || index >= m_nCount) return nullptr;
  // With an index this is a direct lookup; otherwise the walk below takes index steps from the
  // first item.
  if (m_ppIndex) return index < m_nIndexCount ? m_ppIndex[index] : nullptr;
  _LList_* node = m_pHead->pNext;
  for (int k = 0; k < index && node; k++) node = node->pNext;
  return node;
}

LISTPOS CLinkedList::GetState(int index) { return AsPos(NodeAt(index)); }

void* CLinkedList::GetAt(int index) {
  _LList_* node = NodeAt(index);
  return node ? node->pItem : nullptr;
}

int CLinkedList::SetAt(int index, void* item) {
  _LList_* node = NodeAt(index);
  if (!node) return 0;
  // The index holds nodes and not items, so it stays valid here.
  node->pItem = item;
  return 1;
}

// Afterwards pos names the following node when direction is nonzero, or the preceding one when it
// is 0. With 0, a GetNextItem loop goes on without a gap: deleting B from A, B, C leaves pos on A,
// and the next call returns C.
int CLinkedList::DeleteItem(LISTPOS& pos, int direction) {
  if (!m_pHead || pos == 0) return 0;
  _LList_* node = AsNode(pos);
  if (node == m_pHead) return 0;
  _LList_* prev = node->pPrev;
  _LList_* next = node->pNext;
  prev->pNext = next;
  if (next)
    next->pPrev = prev;
  else
    m_pTail = prev;
  // A cursor left on a freed node would be followed by the next Next(); it
  // steps back as a direction-0 delete would leave it.
  if (&pos != &m_posCursor && m_posCursor == AsPos(node)) m_posCursor = AsPos(prev);
  delete node;
  m_nCount--;
  DestroyIndex();
  pos = direction ? AsPos(next) : AsPos(prev);
  return 1;
}

int CLinkedList::Delete(int direction) { return DeleteItem(m_posCursor, direction); }

int CLinkedList::DeleteAt(int index) {
  LISTPOS pos = GetState(index);
  if (pos == 0) return 0;
  return DeleteItem(pos, 1);
}

// Removes the first node holding this pointer; further duplicates stay. The loop must end there,
// since its node has been freed.
int CLinkedList::DeleteAt(void* item) {
  if (!m_pHead) return 0;
  for (_LList_* node = m_pHead->pNext; node; node = node->pNext) {
    if (node->pItem == item) {
      LISTPOS pos = AsPos(node);
      return DeleteItem(pos, 1);
    }
  }
  return 0;
}

int CLinkedList::DeleteList(uintptr_t item) { return DeleteAt(reinterpret_cast<void*>(item)); }

// Matches a prefix: key "ab" finds an item whose text at offset is "abc". An empty key matches the
// first non-null item.
void* CLinkedList::FindList(const char* key, int offset) {
  if (!m_pHead || !key) return nullptr;
  size_t len = std::strlen(key);
  for (_LList_* node = m_pHead->pNext; node; node = node->pNext) {
    if (!node->pItem) continue;
    const char* at = static_cast<const char*>(node->pItem) + offset;
    // strncmp, not memcmp: a stored text shorter than the key differs at its
    // terminator, and nothing beyond it is read.
    if (std::strncmp(at, key, len) == 0) return node->pItem;
  }
  return nullptr;
}

// Compares raw bytes, so items need length readable bytes at offset. A length of 0 or less matches
// the first non-null item.
void* CLinkedList::FindList(const void* key, int length, int offset) {
  if (!m_pHead || (!key && length > 0)) return nullptr;
  size_t len = length > 0 ? static_cast<size_t>(length) : 0;
  for (_LList_* node = m_pHead->pNext; node; node = node->pNext) {
    if (!node->pItem) continue;
    const char* at = static_cast<const char*>(node->pItem) + offset;
    if (len == 0 || std::memcmp(at, key, len) == 0) return node->pItem;
  }
  return nullptr;
}

void* CLinkedList::FindList(uintptr_t item) {
  if (!m_pHead) return nullptr;
  void* p = reinterpret_cast<void*>(item);
  for (_LList_* node = m_pHead->pNext; node; node = node->pNext)
    if (node->pItem == p) return p;
  return nullptr;
}

// An empty list counts as success although no array is made.
int CLinkedList::CreateIndex() {
  DestroyIndex();
  if (!m_pHead) return 0;
  if (m_nCount == 0) return 1;
  _LList_** index = new (std::nothrow) _LList_*[static_cast<size_t>(m_nCount)];
  if (!index) return 0;
  int k = 0;
  for (_LList_* node = m_pHead->pNext; node && k < m_nCount; node = node->pNext) index[k++] = node;
  m_ppIndex = index;
  m_nIndexCount = k;
  return 1;
}

void CLinkedList::DestroyIndex() {
  delete[] m_ppIndex;
  m_ppIndex = nullptr;
  m_nIndexCount = 0;
}

// Copies step bytes of each item, in list order, into one block that stays valid until Unlock or
// Destroy. Every non-null item must be at least step bytes long; a null item leaves its part zero.
// A second Lock fails while a block is held.
void* CLinkedList::Lock(uint32_t step, uint32_t* size) {
  if (!m_pHead || step == 0 || m_pSnapshot) return nullptr;
  // Multiplied in 64 bits so that an oversized product is refused instead of wrapping: 70000 items
  // of 70000 bytes make 4900000000, above UINT32_MAX.
  uint64_t total = static_cast<uint64_t>(step) * static_cast<uint64_t>(m_nCount);
  if (total > UINT32_MAX) return nullptr;
  uint8_t* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(total)]();
  if (!buffer) return nullptr;
  uint8_t* out = buffer;
  for (_LList_* node = m_pHead->pNext; node; node = node->pNext, out += step)
    if (node->pItem) std::memcpy(out, node->pItem, step);
  m_pSnapshot = buffer;
  if (size) *size = static_cast<uint32_t>(total);
  return buffer;
}

int CLinkedList::Unlock() {
  if (!m_pSnapshot) return 0;
  delete[] static_cast<uint8_t*>(m_pSnapshot);
  m_pSnapshot = nullptr;
  return 1;
}

int CLinkedList::intCmp(void* a, void* b, int offset, int kind) {
  const char* ka = static_cast<const char*>(a) + offset;
  const char* kb = static_cast<const char*>(b) + offset;
  switch (kind) {
    case KEY_INT32: return CompareValues<int32_t>(ka, kb);
    case KEY_INT16: return CompareValues<int16_t>(ka, kb);
    case KEY_INT8: return CompareValues<int8_t>(ka, kb);
    case KEY_TEXT_LENGTH: {
      size_t la = std::strlen(ka);
      size_t lb = std::strlen(kb);
      // Shorter texts order first, so "z" comes before "aa"; only equal lengths go on to the byte
      // comparison.
      if (la != lb) return la > lb ? 1 : -1;
      return CompareSignedText(ka, kb);
    }
    case KEY_TEXT: return CompareSignedText(ka, kb);
    default: return 0;
  }
}

namespace {

// The sort's view of the list through the node index: only item pointers
// move, the nodes keep their places.
struct IndexedItems {
  _LList_** index;
  void*& operator[](int k) { return index[k]->pItem; }
};

}  // namespace

// Order 1 sorts ascending, 0 descending. The comparison reads each item at offset, so the list
// must hold no null items. Positions kept by the caller stay valid but may name other items
// afterwards.
int CLinkedList::Sort(int offset, int order, int kind) {
  if (!m_pHead || m_nCount < 2) return 1;
  auto cmp = [this, offset, kind](void* a, void* b) { return intCmp(a, b, offset, kind); };
  if (!CreateIndex()) {
    // No memory for the index: finish by insertion along the chain.
    for (_LList_* node = m_pHead->pNext ? m_pHead->pNext->pNext : nullptr; node; node = node->pNext) {
      // Larger items (for order 1) shift one node back until cur fits: 3, 1, 2 becomes 1, 3, 2 and
      // then 1, 2, 3.
      void* cur = node->pItem;
      _LList_* at = node;
      while (at->pPrev != m_pHead && (order == 1 ? cmp(at->pPrev->pItem, cur) > 0 : cmp(at->pPrev->pItem, cur) < 0)) {
        at->pItem = at->pPrev->pItem;
        at = at->pPrev;
      }
      at->pItem = cur;
    }
    return 1;
  }
  IndexedItems items{m_ppIndex};
  common_detail::QuickSortItems(items, m_nCount, order, cmp, m_SortStack);
  // This also discards an index the caller had built, so lookups by number walk the chain again
  // until the next CreateIndex.
  DestroyIndex();
  return 1;
}
