/*
 * Checks CHistogram against exact values, and the /proc reader against made-up lines and the
 * running process. The histogram tests allow an error in one direction only: a reported value may
 * lie above the true one by up to 1/64, never below it. The ProcStat tests give ParseStatLine
 * fixed text and then call SampleProcess on the test's own pid, which needs a mounted /proc.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Histogram.h"
#include "ProcStat.h"

using bench::CHistogram;

TEST(Histogram, BucketsCoverTheRangeInOrderWithSmallError) {
  // Every value falls into a bucket whose upper edge is at or above it and
  // within 1/64 of it; buckets are ordered like the values.
  int last = -1;
  const uint64_t values[] = {0,         1, 127, 128, 129, 255, 256, 1000, 123456789, 1ull << 40, (1ull << 63) + 12345,
                             UINT64_MAX};
  for (uint64_t v : values) {
    int b = CHistogram::BucketOf(v);
    // Equal is allowed because neighbours such as 128 and 129 may share a bucket.
    EXPECT_GE(b, last) << v;
    last = b;
    uint64_t up = CHistogram::BucketUpper(b);
    EXPECT_GE(up, v) << v;
    if (v >= 128)
      EXPECT_LE(double(up - v), double(v) / 64.0) << v;
    else
      EXPECT_EQ(up, v);
  }
}

TEST(Histogram, PercentilesMatchTheSortedValues) {
  struct Case {
    const char* name;
    std::vector<uint64_t> values;
  };
  std::mt19937_64 rng(7);
  Case cases[3] = {{"uniform", {}}, {"long tail", {}}, {"single", {42000}}};
  for (int i = 0; i < 100000; ++i) cases[0].values.push_back(10000 + rng() % 90000);
  std::exponential_distribution<double> ex(1.0 / 50000.0);
  for (int i = 0; i < 100000; ++i) cases[1].values.push_back(static_cast<uint64_t>(ex(rng)) + 1000);
  for (auto& c : cases) {
    CHistogram h, a, b;
    // Values go alternately to two histograms, so the figures checked below are those of merged
    // data. For "single", `a` stays empty, which also tests merging an empty histogram.
    for (size_t i = 0; i < c.values.size(); ++i) (i % 2 ? a : b).Record(c.values[i]);
    h.Merge(a);
    h.Merge(b);
    std::vector<uint64_t> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(h.Count(), sorted.size()) << c.name;
    EXPECT_EQ(h.Max(), sorted.back()) << c.name;
    EXPECT_EQ(h.Min(), sorted.front()) << c.name;
    for (double p : {0.5, 0.99, 0.999, 1.0}) {
      // Nearest rank, counted from 1: p 0.5 of 100000 values is rank 50000, index 49999; for the
      // single value ceil(0.5) gives rank 1, index 0.
      size_t rank = static_cast<size_t>(std::ceil(p * sorted.size()));
      double exact = double(sorted[std::max<size_t>(rank, 1) - 1]);
      double got = double(h.Percentile(p));
      EXPECT_GE(got, exact) << c.name << " p" << p;
      EXPECT_LE(got, exact * (1 + 1.0 / 64)) << c.name << " p" << p;
    }
  }
  CHistogram empty;
  EXPECT_EQ(empty.Percentile(0.99), 0u);
}

TEST(ProcStat, StatLinesAreReadPastTheLastParenthesis) {
  struct Row {
    std::string line;
    bool ok;
    std::string name;
    double ticks;  // utime + stime
  } rows[] = {
      {"123 (gatrion) S 1 2 3 4 5 6 7 8 9 10 250 50 0 0", true, "gatrion", 300},
      {"77 (a b) c)) R 1 2 3 4 5 6 7 8 9 10 1 2 3 4", true, "a b) c)", 3},
      {"12 (short) S 1 2", false, "", 0},
      {"no parenthesis at all", false, "", 0},
      {"5 (x) S 1 2 3 4 5 6 7 8 9 10 notanumber 2", false, "", 0},
  };
  long hz = sysconf(_SC_CLK_TCK);
  for (auto& r : rows) {
    std::string name;
    double secs = -1;
    ASSERT_EQ(bench::ParseStatLine(r.line, name, secs), r.ok) << r.line;
    // A refused line may already have set the name, so the outputs are not checked.
    if (!r.ok) continue;
    EXPECT_EQ(name, r.name);
    EXPECT_DOUBLE_EQ(secs, r.ticks / double(hz));
  }
}

TEST(ProcStat, SamplesThisProcessAndNotAMissingOne) {
  bench::ProcSample self = bench::SampleProcess(getpid());
  ASSERT_TRUE(self.ok);
  EXPECT_GT(self.rssKiB, 0u);
  EXPECT_GE(self.peakRssKiB, self.rssKiB);
  EXPECT_FALSE(self.threads.empty());
  EXPECT_FALSE(bench::SampleProcess(0).ok);
  EXPECT_FALSE(bench::SampleProcess(-5).ok);
}
