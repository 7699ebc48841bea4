// Latency histogram with log-linear buckets: exact below 128 ns, then 64
// buckets per power of two (under 1.6 % error), from 1 ns to the full 64-bit
// range in a fixed 30 KiB array, so recording never allocates. One owner
// thread records; histograms of several threads are merged after they stop.
#pragma once
#include <array>
#include <cstdint>

namespace bench {

class CHistogram {
 public:
  void Record(uint64_t ns);
  void Merge(const CHistogram& other);
  void Reset();
  uint64_t Count() const { return m_count; }
  uint64_t Min() const { return m_count ? m_min : 0; }
  uint64_t Max() const { return m_max; }
  double Mean() const { return m_count ? double(m_sum) / double(m_count) : 0.0; }
  // The value at or below which the fraction p (0..1) of the recordings lie,
  // as the upper edge of its bucket (never above Max); 0 when empty.
  uint64_t Percentile(double p) const;

  static int BucketOf(uint64_t ns);
  static uint64_t BucketUpper(int bucket);

 private:
  static constexpr int kLinear = 128;
  static constexpr int kSubBuckets = 64;
  static constexpr int kBuckets = kLinear + (63 - 6) * kSubBuckets;
  std::array<uint64_t, kBuckets> m_buckets{};
  uint64_t m_count = 0, m_sum = 0, m_min = UINT64_MAX, m_max = 0;
};

}  // namespace bench
