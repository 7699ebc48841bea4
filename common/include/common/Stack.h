// Fixed-capacity stacks: CStack of 32-bit integers (the list sort's work
// stack), CStack2 of fixed-size elements. Storage is taken by Initialize and
// freed by Destroy or the destructor. No lock: the owner guards a shared stack.
// Stacks are not copied.
#pragma once
#include <cstdint>

class CStack {
 public:
  CStack();
  ~CStack();

  CStack(const CStack&) = delete;
  CStack& operator=(const CStack&) = delete;

  // Frees earlier storage and takes room for capacity values. The capacity is
  // recorded only when the allocation succeeds; otherwise every push fails.
  void Initialize(int capacity);
  // 0 when the stack is full.
  int Push(int value);
  // The value on top, or -1 when the stack is empty (indistinguishable from a
  // pushed -1; the sort only pushes indices).
  int Pop();
  // 1 while at least one value is held.
  int IsStack();
  void Destroy();
  void Clean();

 protected:
  int32_t* m_pItems;
  int32_t m_nTop;
  int32_t m_nCapacity;
};

class CStack2 {
 public:
  CStack2();
  ~CStack2();

  CStack2(const CStack2&) = delete;
  CStack2& operator=(const CStack2&) = delete;

  // Frees earlier storage and takes capacity x elementSize bytes; both numbers
  // are recorded only when the allocation succeeds.
  void Initialize(int capacity, int elementSize);
  // Copies min(length, element size) bytes into the next element; 0 when full.
  int Push(const void* src, int length);
  // Drops the top element and copies min(length, element size) of its bytes
  // to dst; 0 when empty.
  int Pop(void* dst, int length);
  int IsStack();
  void Destroy();
  void Clean();

 protected:
  uint8_t* m_pBuffer;
  int32_t m_nTop;
  int32_t m_nCapacity;
  int32_t m_nElementSize;
};
