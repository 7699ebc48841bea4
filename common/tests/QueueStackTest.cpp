/*
 * Pins down the limits of three ring queues and two stacks. One ring holds pointers, one copies
 * entries into fixed-size slots and one holds a stream of bytes; all three keep one place unused,
 * so a ring of N holds N-1. Storage comes from Initialize, and before that or after Destroy the
 * pushes and pulls tried here report failure. The byte ring is also driven with random operations
 * next to a std::deque that serves as the model.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "common/Queue.h"
#include "common/Stack.h"

namespace {

TEST(CQueueTest, RingOfFourHoldsThreeAndReusesPlaces) {
  CQueue q;
  ASSERT_EQ(q.Initialize(4), 1);
  int v[6] = {};
  EXPECT_EQ(q.Push(&v[0]), 1);
  EXPECT_EQ(q.Push(&v[1]), 1);
  EXPECT_EQ(q.Push(&v[2]), 1);
  EXPECT_EQ(q.GetEmptyCount(), 0);
  EXPECT_EQ(q.Push(&v[3]), 0);
  EXPECT_EQ(q.GetItemCount(), 3);
  EXPECT_EQ(q.Pull(), &v[0]);
  // The pull freed one place, so this push succeeds where the same one failed above.
  EXPECT_EQ(q.Push(&v[3]), 1);
  // Wrapped: the order is still oldest first.
  EXPECT_EQ(q.Pull(), &v[1]);
  EXPECT_EQ(q.Pull(), &v[2]);
  EXPECT_EQ(q.Pull(), &v[3]);
  EXPECT_EQ(q.Pull(), nullptr);
  EXPECT_EQ(q.GetItemCount(), 0);
  // GetCount is the size given to Initialize, not the number of entries held; that is
  // GetItemCount. The emptied ring reports 4, 0 and, with one place unused, 3 empty.
  EXPECT_EQ(q.GetCount(), 4);
  EXPECT_EQ(q.GetEmptyCount(), 3);
}

TEST(CQueueTest, WithoutStorageEverythingFails) {
  CQueue q;
  int x = 0;
  EXPECT_EQ(q.Push(&x), 0);
  EXPECT_EQ(q.Pull(), nullptr);
  // No places less the unused one would give -1, so a queue without storage needs its own answer
  // of 0.
  EXPECT_EQ(q.GetEmptyCount(), 0);
  ASSERT_EQ(q.Initialize(2), 1);
  EXPECT_EQ(q.Push(&x), 1);
  q.Destroy();
  EXPECT_EQ(q.GetCount(), 0);
  EXPECT_EQ(q.Push(&x), 0);
  EXPECT_EQ(q.Pull(), nullptr);
  // A ring of one place holds nothing.
  ASSERT_EQ(q.Initialize(1), 1);
  EXPECT_EQ(q.Push(&x), 0);
}

TEST(CQueue2Test, SlotCutsLongEntriesAndPullCopiesStoredLength) {
  CQueue2 q;
  ASSERT_EQ(q.Initialize(4, 200), 1);
  std::vector<uint8_t> in(300);
  for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(q.Push(in.data(), 300), 1);
  // The 0xEE filling marks bytes that Pull did not touch. in[200] is 200, or 0xC8, so copying one
  // byte too many would change out[200].
  std::vector<uint8_t> out(256, 0xEE);
  // The last argument chooses between removing the entry (1) and peeking at it (0).
  ASSERT_EQ(q.Pull(out.data(), 256, 1), 1);
  EXPECT_EQ(std::memcmp(out.data(), in.data(), 200), 0);
  EXPECT_EQ(out[200], 0xEE) << "only the 200 stored bytes are copied";
  // A short destination gets the first bytes only.
  ASSERT_EQ(q.Push(in.data(), 10), 1);
  uint8_t small[4] = {};
  ASSERT_EQ(q.Pull(small, 4, 1), 1);
  EXPECT_EQ(std::memcmp(small, in.data(), 4), 0);
  // The short pull took the whole entry away. The six bytes that did not fit are gone and cannot
  // be fetched by a second call.
  EXPECT_EQ(q.Pull(small, 4, 1), 0);
}

TEST(CQueue2Test, PeekLeavesEntryAndFullRingRefuses) {
  CQueue2 q;
  ASSERT_EQ(q.Initialize(3, 8), 1);
  EXPECT_EQ(q.GetMaxCount(), 3);
  // The lengths count the terminator, so the pulled bytes can be compared as strings: "first" is 5
  // + 1 = 6.
  ASSERT_EQ(q.Push("first", 6), 1);
  ASSERT_EQ(q.Push("second", 7), 1);
  EXPECT_EQ(q.Push("third", 6), 0);
  EXPECT_EQ(q.GetEmptyCount(), 0);
  char buf[8];
  // The second round would read "second" if a peek moved the head. Clearing buf each time keeps
  // text from the first round from passing the check.
  for (int round = 0; round < 2; round++) {
    std::memset(buf, 0, sizeof buf);
    ASSERT_EQ(q.Pull(buf, sizeof buf, 0), 1);
    EXPECT_STREQ(buf, "first");
    EXPECT_EQ(q.GetItemCount(), 2);
  }
  ASSERT_EQ(q.Pull(nullptr, 0, 1), 1) << "a null destination still drops the entry";
  ASSERT_EQ(q.Pull(buf, sizeof buf, 1), 1);
  EXPECT_STREQ(buf, "second");
  q.ClearAll();
  EXPECT_EQ(q.GetItemCount(), 0);
  EXPECT_EQ(q.Pull(buf, sizeof buf, 1), 0);
  ASSERT_EQ(q.Push("again", 6), 1) << "slot buffers survive ClearAll";
  ASSERT_EQ(q.Pull(buf, sizeof buf, 1), 1);
  EXPECT_STREQ(buf, "again");
}

TEST(CQueue2Test, WithoutStorageEverythingFails) {
  CQueue2 q;
  char buf[4];
  EXPECT_EQ(q.Push("x", 1), 0);
  EXPECT_EQ(q.Pull(buf, 4, 1), 0);
  EXPECT_EQ(q.GetEmptyCount(), 0);
  EXPECT_EQ(q.Initialize(0, 10), 0);
  // Initialize again on a ring with storage must not lose the old slots
  // (the sanitizer build reports a leak otherwise).
  ASSERT_EQ(q.Initialize(2, 4), 1);
  ASSERT_EQ(q.Initialize(5, 4), 1);
  EXPECT_EQ(q.GetCount(), 5);
}

TEST(CQueue3Test, SplitPushAsInTheWorkedExample) {
  CQueue3 q;
  ASSERT_EQ(q.Initialize(8), 1);
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(q.Push(five, 5), 1);
  uint8_t out[8] = {};
  ASSERT_EQ(q.Pull(out, 3, 1), 1);
  EXPECT_EQ(q.GetCurrentSize(), 2u);
  const uint8_t four[4] = {6, 7, 8, 9};
  // Two bytes are left from the first push, and four more make six. With 8 - 1 = 7 usable bytes
  // one stays free, so the next push of two is refused as a whole instead of storing one byte.
  ASSERT_EQ(q.Push(four, 4), 1);
  EXPECT_EQ(q.GetCurrentSize(), 6u);
  EXPECT_EQ(q.GetEmptySize(), 1u);
  EXPECT_EQ(q.Push(four, 2), 0) << "all or nothing";
  EXPECT_EQ(q.GetCurrentSize(), 6u);
  ASSERT_EQ(q.Pull(out, 6, 1), 1);
  const uint8_t expected[6] = {4, 5, 6, 7, 8, 9};
  EXPECT_EQ(std::memcmp(out, expected, 6), 0);
  // This is the full ring size, one more than the ring can hold.
  EXPECT_EQ(q.GetMaxSize(), 8u);
}

TEST(CQueue3Test, RefusalsLeaveTheRingUnchanged) {
  CQueue3 q;
  uint8_t buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(q.Push(buf, 1), 0) << "no storage";
  EXPECT_EQ(q.Push(buf, 0), 0) << "no storage fails even for 0 bytes";
  EXPECT_EQ(q.GetEmptySize(), 0u);

  ASSERT_EQ(q.Initialize(1), 1);
  EXPECT_EQ(q.GetEmptySize(), 0u);
  EXPECT_EQ(q.Push(buf, 1), 0);
  // A ring of one byte has no usable place, yet moving 0 bytes succeeds because storage exists.
  // Without storage the same push failed above.
  EXPECT_EQ(q.Push(buf, 0), 1);
  EXPECT_EQ(q.Pull(buf, 0, 1), 1);

  ASSERT_EQ(q.Initialize(16), 1);
  ASSERT_EQ(q.Push("abc", 3), 1);
  EXPECT_EQ(q.Pull(buf, 4, 1), 0) << "more than held";
  EXPECT_EQ(q.GetCurrentSize(), 3u);
  // Unlike CQueue2, where a null destination drops the entry, this ring refuses it and keeps its
  // bytes.
  EXPECT_EQ(q.Pull(nullptr, 2, 1), 0) << "the library's ring needs a destination";
  EXPECT_EQ(q.GetCurrentSize(), 3u);
  // The first peek copies "ab" and the second copies "a" behind it. Had the first one moved the
  // head, buf would read "abc".
  ASSERT_EQ(q.Pull(buf, 2, 0), 1);
  ASSERT_EQ(q.Pull(buf + 2, 1, 0), 1);
  EXPECT_EQ(std::memcmp(buf, "aba", 3), 0) << "peeks start at the head each time";
  q.ClearAll();
  EXPECT_EQ(q.GetCurrentSize(), 0u);
  EXPECT_EQ(q.GetEmptySize(), 15u);
}

// Random pushes, peeks and pulls against a plain model: catches any slip in
// the modulo N-1 arithmetic or the split copies at every wrap position.
TEST(CQueue3Test, MatchesAByteModelThroughManyWraps) {
  // A ring of 2 holds a single byte and wraps constantly. Seeding the generator with n repeats the
  // same sequence on every run, so a failure can be reproduced.
  for (uint32_t n : {2u, 3u, 8u, 37u, 256u}) {
    SCOPED_TRACE(n);
    CQueue3 q;
    ASSERT_EQ(q.Initialize(n), 1);
    std::deque<uint8_t> model;
    std::mt19937 rng(n);
    uint8_t next = 0;
    for (int step = 0; step < 20000; step++) {
      // Lengths run from 0 to n. Both ends matter: 0 bytes must succeed, and n bytes can never fit
      // into n - 1 places.
      uint32_t len = rng() % (n + 1);
      // 0 pushes, 1 pulls and removes, 2 peeks.
      int op = rng() % 3;
      if (op == 0) {
        std::vector<uint8_t> in(len);
        for (auto& b : in) b = next++;
        bool fits = model.size() + len <= n - 1;
        ASSERT_EQ(q.Push(in.data(), len), fits ? 1 : 0);
        // A refused push takes the counter back, so the stored bytes stay one unbroken sequence.
        // With next at 250 and len 10 it has run on to 4, and 4 - 10 wraps back to 250.
        if (fits)
          model.insert(model.end(), in.begin(), in.end());
        else
          next = static_cast<uint8_t>(next - len);
      } else {
        // The extra byte keeps data() from being null when len is 0, since this ring refuses a
        // null destination.
        std::vector<uint8_t> out(len + 1, 0);
        bool enough = model.size() >= len;
        int remove = op == 1;
        ASSERT_EQ(q.Pull(out.data(), len, remove), enough ? 1 : 0);
        if (enough) {
          for (uint32_t i = 0; i < len; i++) ASSERT_EQ(out[i], model[i]);
          if (remove) model.erase(model.begin(), model.begin() + len);
        }
      }
      ASSERT_EQ(q.GetCurrentSize(), model.size());
      ASSERT_EQ(q.GetEmptySize(), n - 1 - model.size());
    }
  }
}

TEST(CStackTest, CapacityTwo) {
  CStack s;
  s.Initialize(2);
  EXPECT_EQ(s.IsStack(), 0);
  EXPECT_EQ(s.Push(5), 1);
  EXPECT_EQ(s.Push(6), 1);
  EXPECT_EQ(s.Push(7), 0);
  EXPECT_EQ(s.IsStack(), 1);
  EXPECT_EQ(s.Pop(), 6);
  EXPECT_EQ(s.Pop(), 5);
  // -1 is the answer for an empty stack, so a stored -1 could not be told from it by the result
  // alone.
  EXPECT_EQ(s.Pop(), -1);
  EXPECT_EQ(s.IsStack(), 0);
  // Re-initializing starts empty with the new capacity.
  s.Initialize(1);
  EXPECT_EQ(s.Push(1), 1);
  EXPECT_EQ(s.Push(2), 0);
  s.Destroy();
  EXPECT_EQ(s.Push(3), 0);
  EXPECT_EQ(s.Pop(), -1);
}

TEST(CStackTest, UninitializedAndZeroCapacityRefusePushes) {
  CStack fresh;
  EXPECT_EQ(fresh.Push(1), 0);
  EXPECT_EQ(fresh.Pop(), -1);
  CStack zero;
  zero.Initialize(0);
  EXPECT_EQ(zero.Push(1), 0);
}

TEST(CStack2Test, ElementsAreCutToTheElementSizeAndPoppedLastFirst) {
  CStack2 s;
  s.Initialize(2, 4);
  // Six bytes go into an element of four, which leaves "abcd". The push still reports success.
  EXPECT_EQ(s.Push("abcdef", 6), 1);
  EXPECT_EQ(s.Push("xy", 2), 1);
  EXPECT_EQ(s.Push("zz", 2), 0);
  char out[8];
  std::memset(out, 0, sizeof out);
  ASSERT_EQ(s.Pop(out, 8), 1);
  EXPECT_EQ(std::memcmp(out, "xy", 2), 0);
  // Pop copies four bytes without a terminator. The zeros set here end the string for the
  // comparison.
  std::memset(out, 0, sizeof out);
  ASSERT_EQ(s.Pop(out, 8), 1);
  EXPECT_STREQ(out, "abcd") << "four bytes kept, four copied out";
  EXPECT_EQ(s.Pop(out, 8), 0);
  EXPECT_EQ(s.IsStack(), 0);

  // A short destination receives only what it asked for.
  ASSERT_EQ(s.Push("1234", 4), 1);
  // The '!' is a guard: it survives if Pop writes no more than the two bytes asked for.
  char two[3] = {0, 0, '!'};
  ASSERT_EQ(s.Pop(two, 2), 1);
  EXPECT_EQ(two[0], '1');
  EXPECT_EQ(two[1], '2');
  EXPECT_EQ(two[2], '!');

  CStack2 none;
  EXPECT_EQ(none.Push("a", 1), 0);
  EXPECT_EQ(none.Pop(out, 1), 0);
}

}  // namespace
