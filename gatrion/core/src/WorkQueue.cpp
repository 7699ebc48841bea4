/*
 * Hands out slot numbers from 0 to capacity - 1 and queues them first in, first out; Push prefers
 * the number freed last and returns -1 when none is left.
 */
#include "gatrion/WorkQueue.h"

#include <cstddef>

namespace gatrion {

void CWorkQueue::Init(int capacity) {
  m_count = 0;
  m_capacity = capacity;
  m_fifo.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 0), 0);
  m_head = 0;
  m_size = 0;
  m_free.clear();
  m_free.reserve(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
}

int CWorkQueue::Push() {
  int i;
  if (!m_free.empty()) {
    i = m_free.back();
    m_free.pop_back();
  } else if (m_count < m_capacity) {
    i = m_count++;
  } else {
    return -1;
  }
  // Every handed-out index is either pending or free, so the FIFO never overflows.
  m_fifo[static_cast<std::size_t>((m_head + m_size) % m_capacity)] = i;
  ++m_size;
  return i;
}

int CWorkQueue::Front() const { return m_size ? m_fifo[static_cast<std::size_t>(m_head)] : -1; }

// The number may come back from the very next Push, so use its data through Front before popping.
int CWorkQueue::Pop() {
  if (!m_size) return -1;
  int i = m_fifo[static_cast<std::size_t>(m_head)];
  m_head = (m_head + 1) % m_capacity;
  --m_size;
  m_free.push_back(i);
  return i;
}

}  // namespace gatrion
