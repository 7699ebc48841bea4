/*
 * Counts durations in buckets that are exact for small values and grow with the value above that,
 * so memory stays fixed and the relative error small. BucketOf and BucketUpper must stay inverse,
 * since Percentile walks the counts and answers with a bucket's upper edge.
 */
#include "Histogram.h"

#include <algorithm>
#include <cmath>

namespace bench {

int CHistogram::BucketOf(uint64_t ns) {
  if (ns < kLinear) return static_cast<int>(ns);
  // For 1000 ns msb is 9, shift 3 and mantissa 125; the bucket spans 1000 to 1007.
  int msb = 63 - __builtin_clzll(ns);  // 7..63
  int shift = msb - 6;
  uint64_t mantissa = ns >> shift;  // 64..127
  return kLinear + (msb - 7) * kSubBuckets + static_cast<int>(mantissa - kSubBuckets);
}

uint64_t CHistogram::BucketUpper(int bucket) {
  if (bucket < kLinear) return static_cast<uint64_t>(bucket);
  int rel = bucket - kLinear;
  int msb = rel / kSubBuckets + 7;
  uint64_t mantissa = static_cast<uint64_t>(rel % kSubBuckets) + kSubBuckets;
  int shift = msb - 6;
  uint64_t upper = ((mantissa + 1) << shift) - 1;
  return upper < (mantissa << shift) ? UINT64_MAX : upper;  // the top bucket
}

void CHistogram::Record(uint64_t ns) {
  ++m_buckets[BucketOf(ns)];
  ++m_count;
  m_sum += ns;
  m_min = std::min(m_min, ns);
  m_max = std::max(m_max, ns);
}

void CHistogram::Merge(const CHistogram& o) {
  for (int i = 0; i < kBuckets; ++i) m_buckets[i] += o.m_buckets[i];
  m_count += o.m_count;
  m_sum += o.m_sum;
  m_min = std::min(m_min, o.m_min);
  m_max = std::max(m_max, o.m_max);
}

void CHistogram::Reset() { *this = CHistogram(); }

uint64_t CHistogram::Percentile(double p) const {
  if (m_count == 0) return 0;
  p = std::clamp(p, 0.0, 1.0);
  uint64_t rank = static_cast<uint64_t>(std::ceil(p * static_cast<double>(m_count)));
  if (rank == 0) rank = 1;
  uint64_t seen = 0;
  for (int i = 0; i < kBuckets; ++i) {
    seen += m_buckets[i];
    // The edge may lie above anything recorded, so the maximum caps it.
    if (seen >= rank) return std::min(BucketUpper(i), m_max);
  }
  return m_max;
}

}  // namespace bench
