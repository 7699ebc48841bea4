// Fixed-capacity rings: CQueue of pointers, CQueue2 of fixed-size byte slots,
// CQueue3 of a byte stream. Storage is taken once by Initialize and kept until
// Destroy; a ring never grows. A ring of N places holds at most N-1 entries, so
// head == tail always means empty. No ring takes a lock: a ring shared between
// threads is guarded by its owner. Every operation fails (0 or null) while the
// ring has no storage. Rings are not copied.
#pragma once
#include <cstdint>

// Ring of untyped pointers; the ring never frees what they point to.
class CQueue {
 public:
  CQueue();
  virtual int GetItemCount();
  virtual ~CQueue();
  // Frees the buffer and zeroes every member; safe to call twice.
  virtual void Destroy();

  CQueue(const CQueue&) = delete;
  CQueue& operator=(const CQueue&) = delete;

  // Destroys earlier storage, then takes n zeroed pointer places. 0 when the
  // allocation fails (the ring then has no storage).
  int Initialize(uint32_t n);
  // 0 when full ((tail+1) mod N == head) or without storage.
  int Push(void* item);
  // The oldest pointer, or null when empty.
  void* Pull();
  int GetCount();       // N, the places
  int GetEmptyCount();  // N - count - 1: pushes that still fit
  // Zeroes the members without freeing (the storage is forgotten, not released).
  void Clean();

 protected:
  uint32_t m_nSize;
  uint32_t m_nHead;
  uint32_t m_nTail;
  void** m_pBuffer;
  int32_t m_nCount;
};

// Ring of N slots of S bytes each; every slot remembers how many bytes it holds.
// Entries longer than S are cut to S bytes.
class CQueue2 {
 public:
  CQueue2();
  virtual int GetItemCount();
  // Frees every slot buffer and the slot table; zeroes every member.
  virtual void Destroy();
  virtual ~CQueue2();

  CQueue2(const CQueue2&) = delete;
  CQueue2& operator=(const CQueue2&) = delete;

  // Takes n slots of slotSize zeroed bytes (earlier storage is destroyed first).
  // 0 when any allocation fails; what was taken is released again.
  int Initialize(uint32_t n, uint32_t slotSize);
  // Copies min(length, S) bytes into the tail slot; 0 when full.
  int Push(const void* data, uint32_t length);
  // Copies min(length, stored length) bytes of the oldest entry to dst and,
  // when remove is non-zero, drops the entry (remove 0 peeks). 0 when empty.
  // A null dst copies nothing (the entry is still dropped when remove is set).
  int Pull(void* dst, uint32_t length, int remove);
  // Forgets every entry; the slot buffers stay allocated.
  void ClearAll();
  int GetCount();       // N
  int GetMaxCount();    // N
  int GetEmptyCount();  // N - count - 1
  void Clean();

 protected:
  struct SLOT {
    uint32_t length;  // bytes stored
    uint8_t* data;    // S bytes, owned
  };
  uint32_t m_nSize;
  uint32_t m_nHead;
  uint32_t m_nTail;
  SLOT* m_pSlots;
  int32_t m_nCount;
  uint32_t m_nSlotSize;
};

// Ring of bytes. Positions run modulo N-1: the first N-1 bytes of the buffer
// are used and at most N-1 bytes are held. Pushes are all or nothing; a push or
// pull of 0 bytes changes nothing and succeeds.
class CQueue3 {
 public:
  CQueue3();
  virtual void Destroy();
  virtual ~CQueue3();

  CQueue3(const CQueue3&) = delete;
  CQueue3& operator=(const CQueue3&) = delete;

  // Destroys earlier storage, then takes n zeroed bytes. A size below 2 gives a
  // ring that holds nothing. 0 when the allocation fails.
  int Initialize(uint32_t n);
  // 0 when GetEmptySize() < length; nothing is stored then.
  int Push(const void* data, uint32_t length);
  // Copies length bytes from the head to dst and, when remove is non-zero,
  // drops them (remove 0 peeks). 0 when fewer than length bytes are held.
  // A null dst is refused here (0, nothing removed); the operator tool's ring
  // discards instead.
  int Pull(void* dst, uint32_t length, int remove);
  uint32_t GetCurrentSize();  // bytes held
  uint32_t GetMaxSize();      // N
  uint32_t GetEmptySize();    // N - count - 1 (0 without storage)
  void ClearAll();
  void Clean();

 protected:
  // The common pull; with discardOnNull a null dst drops length bytes
  // whatever remove says.
  int PullBytes(void* dst, uint32_t length, int remove, bool discardOnNull);

  uint32_t m_nSize;
  uint32_t m_nHead;
  uint32_t m_nTail;
  uint8_t* m_pBuffer;
  uint32_t m_nCount;
};
