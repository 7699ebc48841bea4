/*
 * Two last-in, first-out stacks of fixed capacity, one for int values and one for byte elements of
 * a size chosen at run time. Initialize frees the old storage and allocates anew; until it
 * succeeds the capacity is 0, so Push returns 0 and never touches the null buffer. m_nTop counts
 * the elements held and is also the index of the next free slot.
 */
#include "common/Stack.h"

#include <cstring>
#include <new>

// ---- CStack ----------------------------------------------------------------

CStack::CStack() { Clean(); }
CStack::~CStack() { Destroy(); }

void CStack::Clean() {
  m_pItems = nullptr;
  m_nTop = 0;
  m_nCapacity = 0;
}

void CStack::Destroy() {
  delete[] m_pItems;
  Clean();
}

void CStack::Initialize(int capacity) {
  Destroy();
  if (capacity <= 0) return;
  m_pItems = new (std::nothrow) int32_t[static_cast<size_t>(capacity)];
  if (m_pItems) m_nCapacity = capacity;
}

int CStack::Push(int value) {
  if (m_nTop >= m_nCapacity) return 0;
  m_pItems[m_nTop++] = value;
  return 1;
}

int CStack::Pop() {
  // A pushed -1 looks the same as an empty stack; IsStack tells them apart beforehand.
  if (m_nTop <= 0) return -1;
  return m_pItems[--m_nTop];
}

int CStack::IsStack() { return m_nTop > 0 ? 1 : 0; }

// ---- CStack2 ---------------------------------------------------------------

CStack2::CStack2() { Clean(); }
CStack2::~CStack2() { Destroy(); }

void CStack2::Clean() {
  m_pBuffer = nullptr;
  m_nTop = 0;
  m_nCapacity = 0;
  m_nElementSize = 0;
}

void CStack2::Destroy() {
  delete[] m_pBuffer;
  Clean();
}

void CStack2::Initialize(int capacity, int elementSize) {
  Destroy();
  if (capacity <= 0 || elementSize <= 0) return;
  m_pBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(capacity) * static_cast<size_t>(elementSize)]();
  if (!m_pBuffer) return;
  m_nCapacity = capacity;
  m_nElementSize = elementSize;
}

int CStack2::Push(const void* src, int length) {
  if (m_nTop >= m_nCapacity) return 0;
  uint8_t* slot = m_pBuffer + static_cast<size_t>(m_nTop) * static_cast<size_t>(m_nElementSize);
  // Copies at most one element: with size 8, a length of 12 copies 8 bytes, and a length of 3
  // leaves the slot's other 5 as they were.
  int n = length < m_nElementSize ? length : m_nElementSize;
  if (n > 0 && src) std::memcpy(slot, src, static_cast<size_t>(n));
  m_nTop++;
  return 1;
}

int CStack2::Pop(void* dst, int length) {
  if (m_nTop <= 0) return 0;
  m_nTop--;
  const uint8_t* slot = m_pBuffer + static_cast<size_t>(m_nTop) * static_cast<size_t>(m_nElementSize);
  int n = length < m_nElementSize ? length : m_nElementSize;
  if (n > 0 && dst) std::memcpy(dst, slot, static_cast<size_t>(n));
  return 1;
}

int CStack2::IsStack() { return m_nTop > 0 ? 1 : 0; }
