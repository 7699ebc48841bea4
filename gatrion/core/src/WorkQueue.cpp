#include "gatrion/WorkQueue.h"

#include <cstddef>

namespace gatrion {

void CWorkQueue::Init(int capacity) {
  count_ = 0;
  capacity_ = capacity;
  fifo_.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 0), 0);
  head_ = 0;
  size_ = 0;
  free_.clear();
  free_.reserve(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
}

int CWorkQueue::Push() {
  int i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
  } else if (count_ < capacity_) {
    i = count_++;
  } else {
    return -1;
  }
  // Every handed-out index is either pending or free, so the FIFO never overflows.
  fifo_[static_cast<std::size_t>((head_ + size_) % capacity_)] = i;
  ++size_;
  return i;
}

int CWorkQueue::Front() const { return size_ ? fifo_[static_cast<std::size_t>(head_)] : -1; }

int CWorkQueue::Pop() {
  if (!size_) return -1;
  int i = fifo_[static_cast<std::size_t>(head_)];
  head_ = (head_ + 1) % capacity_;
  --size_;
  free_.push_back(i);
  return i;
}

}  // namespace gatrion
