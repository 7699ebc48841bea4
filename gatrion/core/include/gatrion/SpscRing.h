// A ring of N slots without a lock between exactly one producer thread and
// one consumer thread (it holds N-1 items), with the "consumer sleeps" flag
// that lets the producer skip the wake-up while the consumer is awake.
//
// The consumer that means to sleep on its wake-up descriptor calls MaySleep
// first and sleeps only when it says true; once awake it calls Awake. The
// producer pushes a batch, then calls Announce once and writes the wake-up
// descriptor only when that says true. The two sequentially consistent
// fences make sure that at least one side sees the other: an item never
// waits for a sleeper that nobody wakes.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <type_traits>

#include "platform/Time.h"

namespace gatrion {

template <typename T>
class CSpscRing {
  static_assert(std::is_trivially_copyable_v<T>, "slots are copied as bytes");

 public:
  explicit CSpscRing(int size) : m_size(size < 2 ? 2 : size) {
    // calloc leaves untouched pages unmapped: a large ring costs memory only
    // as far as it is ever used.
    m_slots = static_cast<T*>(std::calloc(static_cast<size_t>(m_size), sizeof(T)));
  }
  ~CSpscRing() { std::free(m_slots); }
  CSpscRing(const CSpscRing&) = delete;
  CSpscRing& operator=(const CSpscRing&) = delete;

  bool Valid() const { return m_slots != nullptr; }

  // Producer only. False when the ring is full.
  bool Push(const T& item) {
    int32_t write = m_write.load(std::memory_order_relaxed);  // only the producer writes it
    int32_t next = write + 1 == m_size ? 0 : write + 1;
    if (next == m_read.load(std::memory_order_acquire)) return false;
    m_slots[write] = item;
    m_write.store(next, std::memory_order_release);
    m_unannounced = true;
    return true;
  }
  // Consumer only. False when the ring is empty.
  bool Pop(T& item) {
    int32_t read = m_read.load(std::memory_order_relaxed);  // only the consumer writes it
    if (read == m_write.load(std::memory_order_acquire)) return false;
    item = m_slots[read];
    m_read.store(read + 1 == m_size ? 0 : read + 1, std::memory_order_release);
    return true;
  }
  // Producer only: the slot the next Push fills, and the slot the consumer
  // takes next. Every slot from the second up to the first holds an item
  // not yet taken, so the producer can tell which of its items are gone.
  int32_t WriteIndex() const { return m_write.load(std::memory_order_relaxed); }
  int32_t ReadIndex() const { return m_read.load(std::memory_order_acquire); }
  int Size() const { return m_size; }
  // True when an item waits (a look, no system call).
  bool Waiting() const { return m_read.load(std::memory_order_relaxed) != m_write.load(std::memory_order_acquire); }

  // Consumer: false when an item waits already (it must not sleep then).
  bool MaySleep() {
    m_consumerSleeps.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!Waiting()) return true;
    m_consumerSleeps.store(false, std::memory_order_relaxed);
    return false;
  }
  void Awake() { m_consumerSleeps.store(false, std::memory_order_relaxed); }
  // Producer, after its batch: true when something was pushed since the
  // last call and the consumer must be woken for it. A consumer that never
  // says anything is taken to sleep.
  bool Announce() {
    if (!m_unannounced) return false;
    m_unannounced = false;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return m_consumerSleeps.load(std::memory_order_relaxed);
  }

 private:
  int m_size;
  T* m_slots = nullptr;
  alignas(64) std::atomic<int32_t> m_read{0};
  alignas(64) std::atomic<int32_t> m_write{0};
  bool m_unannounced = false;  // the producer's, beside its index
  alignas(64) std::atomic<bool> m_consumerSleeps{true};
};

// A consumer that has just handled something looks at its ring this long
// before it sleeps: under load the producer's next batch is near, and a
// sleeper costs the producer a system call and, on most machines, an
// interrupt to the sleeper's processor. Looking takes a processor; with
// fewer than four the producer may need it, and the consumer sleeps at once.
constexpr int kLookBeforeSleepUs = 200;
constexpr unsigned kLookProcessors = 4;

// True when `waiting()` became true while looking.
template <typename Waiting>
bool LookBeforeSleeping(const Waiting& waiting) {
  static const bool look = std::thread::hardware_concurrency() >= kLookProcessors;
  if (!look) return false;
  uint64_t until = platform::MonotonicMicros() + kLookBeforeSleepUs;
  do {
    for (int i = 0; i < 64; ++i) {
      if (waiting()) return true;
      platform::CpuRelax();
    }
  } while (platform::MonotonicMicros() < until);
  return false;
}

}  // namespace gatrion
