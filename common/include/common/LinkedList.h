// The general list of the library: a doubly linked list of untyped item
// pointers behind a sentinel node, with a built-in cursor, caller-held
// positions, an optional maximum count, an optional node index, a flat snapshot
// and an in-place sort on a key inside the items.
//
// The list stores pointers only: it never allocates, copies or frees an item,
// also not when the node holding it is deleted. The class that allocated an
// item frees it.
//
// No lock: a list shared between threads is guarded by its owner.
//
// Positions are opaque pointer-wide values naming a node; 0 names nothing.
// GetFirstItem returns the sentinel's position, which stands before the first
// item; GetNextItem moves a position on and returns the item it reaches, so a
// position names the node whose item was returned last. A position stays valid
// until its node is deleted. Sort and SetAt move items between nodes.
#pragma once
#include <cstdint>

#include "common/Stack.h"

using LISTPOS = uintptr_t;

struct _LList_ {
  void* pItem;
  _LList_* pPrev;
  _LList_* pNext;
};

class CLinkedList {
 public:
  // Key kinds of Sort.
  enum {
    KEY_INT32 = 0,
    KEY_INT16 = 1,
    KEY_INT8 = 2,
    KEY_TEXT_LENGTH = 3,  // longer text greater, equal lengths as KEY_TEXT
    KEY_TEXT = 4,         // signed bytes over the length of the first text
  };
  // Orders of Sort.
  enum { ORDER_DESCENDING = 0, ORDER_ASCENDING = 1 };

  CLinkedList();
  virtual ~CLinkedList();

  CLinkedList(const CLinkedList&) = delete;
  CLinkedList& operator=(const CLinkedList&) = delete;

  // Destroys what the list held, then sets up an empty list. maxCount 0 means
  // unlimited; dataSize is only kept for GetDataSize. 0 when the sentinel
  // cannot be allocated.
  int Initialize(int32_t maxCount = 0, uint32_t dataSize = 0);
  // Frees every node, the sentinel, the index and the snapshot; the list is
  // no longer initialized afterwards. The items are not freed.
  void Destroy();
  // Frees every node; the list stays initialized and empty.
  void Clear();

  // Appends the item. 0 when not initialized, full, or out of memory.
  int AddListToTail(void* item);
  int AddList(void* item) { return AddListToTail(item); }
  // where 0 puts the item before the node at pos, where 1 after it. Refused
  // when not initialized, full, pos is 0, where is neither 0 nor 1, or the new
  // item would stand before the sentinel.
  int InsertItem(LISTPOS pos, void* item, int where);

  // The sentinel's position; 0 when not initialized or empty.
  LISTPOS GetFirstItem();
  // Moves pos to the next node and returns its item; null (pos set to 0) past
  // the last node, null when pos is 0 or the list is empty.
  void* GetNextItem(LISTPOS& pos);
  // The item of the node at pos; null for 0, for the sentinel, or when empty.
  void* GetCurItem(LISTPOS pos);
  // Cursor: Home puts it where GetFirstItem points; Next walks it.
  void Home();
  void* Next();
  // Position of the index-th node (from 0); 0 when out of range. Goes through
  // the node index while one is built.
  LISTPOS GetState(int index);
  void* GetAt(int index);
  // Replaces the item pointer of the index-th node; 0 when there is none.
  int SetAt(int index, void* item);

  // Unlinks and frees the node at pos (never the sentinel: then 0). Afterwards
  // pos names the following node (direction non-zero; 0 when none) or the
  // preceding one (direction 0; the sentinel when the first node went), so a
  // walk with GetNextItem continues at the item after the deleted one only
  // with direction 0.
  int DeleteItem(LISTPOS& pos, int direction);
  int Delete(int direction);  // DeleteItem on the cursor
  int DeleteAt(int index);    // with direction 1
  // Delete the first node holding the item pointer; 0 when none does.
  int DeleteAt(void* item);
  int DeleteList(uintptr_t item);

  // First item whose bytes at offset begin with the key's characters (the
  // terminator is not compared); an empty key matches the first item.
  void* FindList(const char* key, int offset);
  // First item whose length bytes at offset equal the key's.
  void* FindList(const void* key, int length, int offset);
  // The pointer itself when a node holds it, else null.
  void* FindList(uintptr_t item);

  // (Re)builds the node index over the current nodes; any insertion or
  // deletion discards it. 0 when out of memory (nothing built).
  int CreateIndex();
  void DestroyIndex();

  // Copies the first step bytes of every item, in list order, into one
  // zero-filled buffer of step x count bytes, keeps it as the snapshot and
  // returns it; *size receives step x count when given. Null when step is 0, a
  // snapshot already exists, or out of memory. Takes no lock despite its name.
  void* Lock(uint32_t step, uint32_t* size = nullptr);
  // Frees the snapshot; 0 when there was none.
  int Unlock();

  int IsInitialize();
  int IsFull();
  int GetMaxCount() { return m_nMaxCount; }
  int GetCurrentCount() { return m_nCount; }
  uint32_t GetDataSize() { return m_nDataSize; }

  // Sorts the items in place by the key at offset inside each item; order 1
  // ascending, 0 descending; kind one of the KEY_ constants (other kinds
  // compare equal). Always completes and returns 1 (not stable).
  int Sort(int offset, int order, int kind);

 protected:
  // Positive when a's key is greater, negative when smaller, 0 when equal.
  int intCmp(void* a, void* b, int offset, int kind);
  _LList_* GetHead() { return m_pHead; }
  void Clean();

 private:
  _LList_* NodeAt(int index);
  void Unlink(_LList_* node);

  int32_t m_nIndexCount;
  uint32_t m_nDataSize;
  _LList_** m_ppIndex;
  int32_t m_nCount;
  int32_t m_nMaxCount;
  _LList_* m_pHead;
  _LList_* m_pTail;
  CStack m_SortStack;
  void* m_pSnapshot;
  LISTPOS m_posCursor;
};
