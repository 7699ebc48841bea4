/*
 * Implements three fixed-size ring queues: one for bare pointers, one that copies each entry into
 * a slot of its own, and one for a plain stream of bytes. Each needs a successful Initialize,
 * which first releases earlier storage; until then pushes and pulls fail. Data enters at the tail
 * and leaves at the head, both wrapping to the start. One unit of the requested size always stays
 * unused, so a queue set up with 4 holds at most 3.
 */
#include "common/Queue.h"

#include <cstring>
#include <new>

// ---- CQueue ----------------------------------------------------------------

CQueue::CQueue() { Clean(); }
CQueue::~CQueue() { CQueue::Destroy(); }

void CQueue::Clean() {
  m_nSize = 0;
  m_nHead = 0;
  m_nTail = 0;
  m_pBuffer = nullptr;
  m_nCount = 0;
}

// Pointers still queued are dropped without being deleted; their targets remain the caller's
// concern.
void CQueue::Destroy() {
  delete[] m_pBuffer;
  Clean();
}

int CQueue::Initialize(uint32_t n) {
  Destroy();
  if (n == 0) return 0;
  m_pBuffer = new (std::nothrow) void*[n]();
  if (!m_pBuffer) return 0;
  m_nSize = n;
  return 1;
}

int CQueue::Push(void* item) {
  if (m_nSize == 0) return 0;
  // Equal head and tail mean empty, so a push that would make them meet is refused. With size 4,
  // head 0 and tail 3, (3 + 1) % 4 is 0: full.
  if ((m_nTail + 1) % m_nSize == m_nHead) return 0;
  m_pBuffer[m_nTail] = item;
  m_nTail = (m_nTail + 1) % m_nSize;
  m_nCount++;
  return 1;
}

// Null means empty, but also a null that was pushed; GetItemCount beforehand tells which.
void* CQueue::Pull() {
  if (m_nSize == 0 || m_nHead == m_nTail) return nullptr;
  void* item = m_pBuffer[m_nHead];
  m_nHead = (m_nHead + 1) % m_nSize;
  m_nCount--;
  return item;
}

int CQueue::GetItemCount() { return m_nCount; }
// This is the ring size given to Initialize, not the number of queued items.
int CQueue::GetCount() { return static_cast<int>(m_nSize); }
int CQueue::GetEmptyCount() { return m_nSize == 0 ? 0 : static_cast<int>(m_nSize) - m_nCount - 1; }

// ---- CQueue2 ---------------------------------------------------------------

CQueue2::CQueue2() { Clean(); }
CQueue2::~CQueue2() { CQueue2::Destroy(); }

void CQueue2::Clean() {
  m_nSize = 0;
  m_nHead = 0;
  m_nTail = 0;
  m_pSlots = nullptr;
  m_nCount = 0;
  m_nSlotSize = 0;
}

void CQueue2::Destroy() {
  if (m_pSlots) {
    for (uint32_t i = 0; i < m_nSize; i++) delete[] m_pSlots[i].data;
    delete[] m_pSlots;
  }
  Clean();
}

int CQueue2::Initialize(uint32_t n, uint32_t slotSize) {
  // Storage of an earlier Initialize would otherwise be lost.
  CQueue2::Destroy();
  if (n == 0) return 0;
  SLOT* slots = new (std::nothrow) SLOT[n]();
  if (!slots) return 0;
  for (uint32_t i = 0; i < n; i++) {
    // A slot size of 0 still gets one byte, though no data is ever copied into it.
    slots[i].data = new (std::nothrow) uint8_t[slotSize > 0 ? slotSize : 1]();
    if (!slots[i].data) {
      for (uint32_t k = 0; k < i; k++) delete[] slots[k].data;
      delete[] slots;
      return 0;
    }
  }
  // The members are set only once every slot has its buffer, so a failure above leaves an empty,
  // uninitialized queue.
  m_pSlots = slots;
  m_nSize = n;
  m_nSlotSize = slotSize;
  return 1;
}

// Data longer than a slot is cut without notice: 12 bytes into 8-byte slots store 8 and still
// return 1. Null data queues an entry of length 0.
int CQueue2::Push(const void* data, uint32_t length) {
  if (m_nSize == 0) return 0;
  if ((m_nTail + 1) % m_nSize == m_nHead) return 0;
  uint32_t n = length < m_nSlotSize ? length : m_nSlotSize;
  if (n > 0 && data) std::memcpy(m_pSlots[m_nTail].data, data, n);
  if (!data) n = 0;
  m_pSlots[m_nTail].length = n;
  m_nTail = (m_nTail + 1) % m_nSize;
  m_nCount++;
  return 1;
}

// With remove 0 the entry stays for the next call. Otherwise the whole entry goes, including bytes
// that did not fit into length. The result does not tell how many bytes were copied.
int CQueue2::Pull(void* dst, uint32_t length, int remove) {
  if (m_nSize == 0 || m_nHead == m_nTail) return 0;
  const SLOT& slot = m_pSlots[m_nHead];
  uint32_t n = length < slot.length ? length : slot.length;
  if (dst && n > 0) std::memcpy(dst, slot.data, n);
  if (remove) {
    m_nHead = (m_nHead + 1) % m_nSize;
    m_nCount--;
  }
  return 1;
}

void CQueue2::ClearAll() {
  m_nHead = 0;
  m_nTail = 0;
  m_nCount = 0;
}

int CQueue2::GetItemCount() { return m_nCount; }
int CQueue2::GetCount() { return static_cast<int>(m_nSize); }
int CQueue2::GetMaxCount() { return static_cast<int>(m_nSize); }
int CQueue2::GetEmptyCount() { return m_nSize == 0 ? 0 : static_cast<int>(m_nSize) - m_nCount - 1; }

// ---- CQueue3 ---------------------------------------------------------------

CQueue3::CQueue3() { Clean(); }
CQueue3::~CQueue3() { CQueue3::Destroy(); }

void CQueue3::Clean() {
  m_nSize = 0;
  m_nHead = 0;
  m_nTail = 0;
  m_pBuffer = nullptr;
  m_nCount = 0;
}

void CQueue3::Destroy() {
  delete[] m_pBuffer;
  Clean();
}

int CQueue3::Initialize(uint32_t n) {
  Destroy();
  if (n == 0) return 0;
  m_pBuffer = new (std::nothrow) uint8_t[n]();
  if (!m_pBuffer) return 0;
  m_nSize = n;
  return 1;
}

uint32_t CQueue3::GetEmptySize() { return m_nSize == 0 ? 0 : m_nSize - m_nCount - 1; }
uint32_t CQueue3::GetCurrentSize() { return m_nCount; }
uint32_t CQueue3::GetMaxSize() { return m_nSize; }

void CQueue3::ClearAll() {
  m_nHead = 0;
  m_nTail = 0;
  m_nCount = 0;
}

// The usable span is the first N-1 bytes; a copy that would run past it wraps
// to position 0, so it is done in at most two pieces.
int CQueue3::Push(const void* data, uint32_t length) {
  if (m_nSize == 0) return 0;
  if (length == 0) return 1;
  // A push is all or nothing. A size of 1 has no free space, so it returns here before span, then
  // 0, is used as a divisor.
  if (!data || GetEmptySize() < length) return 0;
  const uint32_t span = m_nSize - 1;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  // With span 10, tail 8 and length 5, 2 bytes go to the end and 3 to the start, and the tail
  // becomes 13 % 10 = 3.
  uint32_t first = span - m_nTail;
  if (first > length) first = length;
  std::memcpy(m_pBuffer + m_nTail, src, first);
  if (length > first) std::memcpy(m_pBuffer, src + first, length - first);
  m_nTail = static_cast<uint32_t>((static_cast<uint64_t>(m_nTail) + length) % span);
  // Here a full ring also has equal head and tail, so only this count separates full from empty.
  m_nCount += length;
  return 1;
}

int CQueue3::Pull(void* dst, uint32_t length, int remove) { return PullBytes(dst, length, remove, false); }

// Takes exactly length bytes or none. With discardOnNull a null dst skips them, whatever remove
// says; without it a null dst fails, which is what Pull asks for.
int CQueue3::PullBytes(void* dst, uint32_t length, int remove, bool discardOnNull) {
  if (m_nSize == 0) return 0;
  if (length == 0) return 1;
  if (m_nCount < length) return 0;
  if (!dst) {
    if (!discardOnNull) return 0;
    remove = 1;
  } else {
    const uint32_t span = m_nSize - 1;
    uint8_t* out = static_cast<uint8_t*>(dst);
    uint32_t first = span - m_nHead;
    if (first > length) first = length;
    std::memcpy(out, m_pBuffer + m_nHead, first);
    if (length > first) std::memcpy(out + first, m_pBuffer, length - first);
  }
  if (remove) {
    m_nHead = static_cast<uint32_t>((static_cast<uint64_t>(m_nHead) + length) % (m_nSize - 1));
    m_nCount -= length;
  }
  return 1;
}
