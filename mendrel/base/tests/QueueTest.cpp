/*
 * Checks that pulling to a null destination drops the oldest bytes whatever the remove flag,
 * including across the ring's end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mendrel/base/Queue.h"

namespace {

TEST(ToolQueue3Test, NullDestinationDiscardsWhateverRemoveSays) {
  for (int remove : {0, 1}) {
    SCOPED_TRACE(remove);
    mendrel::CQueue3 q;
    ASSERT_EQ(q.Initialize(16), 1);
    ASSERT_EQ(q.Push("abcdef", 6), 1);
    EXPECT_EQ(q.Pull(nullptr, 2, remove), 1);
    EXPECT_EQ(q.GetCurrentSize(), 4u);
    char out[4] = {};
    ASSERT_EQ(q.Pull(out, 4, 0), 1);
    EXPECT_EQ(std::memcmp(out, "cdef", 4), 0) << "the dropped bytes were the oldest";
    EXPECT_EQ(q.GetCurrentSize(), 4u) << "a given destination with remove 0 still peeks";
    // Refusal is all or nothing: asking for 5 with 4 held drops none.
    EXPECT_EQ(q.Pull(nullptr, 5, 1), 0) << "more than held is refused even when discarding";
    EXPECT_EQ(q.GetCurrentSize(), 4u);
  }
}

TEST(ToolQueue3Test, DiscardAcrossTheWrap) {
  mendrel::CQueue3 q;
  ASSERT_EQ(q.Initialize(8), 1);
  ASSERT_EQ(q.Push("12345", 5), 1);
  // Emptying the ring this way moves its start forward, so the next six bytes must wrap.
  ASSERT_EQ(q.Pull(nullptr, 5, 0), 1);
  ASSERT_EQ(q.Push("abcdef", 6), 1);  // runs over the end of the seven usable bytes
  ASSERT_EQ(q.Pull(nullptr, 4, 0), 1);
  char out[2] = {};
  ASSERT_EQ(q.Pull(out, 2, 1), 1);
  EXPECT_EQ(std::memcmp(out, "ef", 2), 0);
  EXPECT_EQ(q.GetCurrentSize(), 0u);
  // Used through the library's type the ring still refuses a null destination.
  ::CQueue3& base = q;
  // The queue is empty here; without this byte the refusal below could merely mean too little
  // data.
  ASSERT_EQ(q.Push("x", 1), 1);
  EXPECT_EQ(base.Pull(nullptr, 1, 1), 0);
}

}  // namespace
