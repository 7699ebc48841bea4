#include "Histogram.h"

#include <algorithm>
#include <cmath>

namespace bench {

int CHistogram::BucketOf(uint64_t ns) {
  if (ns < kLinear) return static_cast<int>(ns);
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
  ++buckets_[BucketOf(ns)];
  ++count_;
  sum_ += ns;
  min_ = std::min(min_, ns);
  max_ = std::max(max_, ns);
}

void CHistogram::Merge(const CHistogram& o) {
  for (int i = 0; i < kBuckets; ++i) buckets_[i] += o.buckets_[i];
  count_ += o.count_;
  sum_ += o.sum_;
  min_ = std::min(min_, o.min_);
  max_ = std::max(max_, o.max_);
}

void CHistogram::Reset() { *this = CHistogram(); }

uint64_t CHistogram::Percentile(double p) const {
  if (count_ == 0) return 0;
  p = std::clamp(p, 0.0, 1.0);
  uint64_t rank = static_cast<uint64_t>(std::ceil(p * static_cast<double>(count_)));
  if (rank == 0) rank = 1;
  uint64_t seen = 0;
  for (int i = 0; i < kBuckets; ++i) {
    seen += buckets_[i];
    if (seen >= rank) return std::min(BucketUpper(i), max_);
  }
  return max_;
}

}  // namespace bench
