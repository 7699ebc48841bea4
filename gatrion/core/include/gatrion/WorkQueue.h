// FIFO of item indexes over a fixed array of items that the caller owns (the
// connection table's 5,000 work items). Push hands out a free index and queues
// it; Pop returns the oldest to the free stack. Nothing allocates after Init.
// Not thread-safe: worker A owns it.
#pragma once
#include <vector>

namespace gatrion {

class CWorkQueue {
 public:
  void Init(int capacity);
  // A free index appended to the pending FIFO; -1 when none is free.
  int Push();
  // The oldest pending index; -1 when none.
  int Front() const;
  // Removes the oldest pending index and frees it; -1 when none.
  int Pop();
  int Pending() const { return m_size; }
  int Capacity() const { return m_capacity; }

 private:
  int m_count = 0;  // high-water mark of indexes ever handed out
  int m_capacity = 0;
  std::vector<int> m_fifo;  // ring of capacity slots
  int m_head = 0;
  int m_size = 0;
  std::vector<int> m_free;
};

}  // namespace gatrion
