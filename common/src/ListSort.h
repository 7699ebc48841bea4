// The quicksort behind CLinkedList::Sort, over any array-like view of item
// pointers, so that tests can drive it with their own comparisons. Internal to
// the library.
#pragma once
#include <cstdint>

#include "common/Stack.h"

namespace common_detail {

// Order 1 keeps a[k-1] <= a[k]; every other order keeps a[k-1] >= a[k] (the
// descending comparisons), as the quicksort's scans do.
template <class Items, class Cmp>
void InsertionSortRange(Items& a, int lo, int hi, int order, Cmp& cmp) {
  for (int k = lo + 1; k <= hi; k++) {
    void* cur = a[k];
    int m = k;
    while (m > lo && (order == 1 ? cmp(a[m - 1], cur) > 0 : cmp(a[m - 1], cur) < 0)) {
      a[m] = a[m - 1];
      m--;
    }
    a[m] = cur;
  }
}

// Iterative median-of-three quicksort on a[0 .. count-1] with `stack` as the
// work stack. The smaller part of every partition is taken first, so the stack
// never holds more than about 2 log2(count) values and the sort never has to
// give up; should a push fail all the same (no stack memory), the range is
// finished by insertion instead.
template <class Items, class Cmp>
void QuickSortItems(Items& a, int count, int order, Cmp cmp, CStack& stack) {
  if (count < 2) return;
  stack.Initialize(count >= 400 ? count / 4 : 100);
  auto swap = [&a](int x, int y) {
    void* t = a[x];
    a[x] = a[y];
    a[y] = t;
  };
  auto pushRange = [&](int lo, int hi) {
    if (hi - lo + 1 <= 1) return;
    if (stack.Push(hi) && stack.Push(lo)) return;
    InsertionSortRange(a, lo, hi, order, cmp);
  };
  if (!(stack.Push(count - 1) && stack.Push(0))) {
    InsertionSortRange(a, 0, count - 1, order, cmp);
    stack.Destroy();
    return;
  }
  while (stack.IsStack()) {
    int lo = stack.Pop();
    int hi = stack.Pop();
    if (hi - lo + 1 <= 1) continue;
    int mid = (lo + hi) >> 1;
    if (order == 1) {
      if (cmp(a[lo], a[mid]) > 0) swap(lo, mid);
      if (cmp(a[lo], a[hi]) > 0) swap(lo, hi);
      if (cmp(a[mid], a[hi]) > 0) swap(mid, hi);
    } else if (order == 0) {
      if (cmp(a[lo], a[mid]) < 0) swap(lo, mid);
      if (cmp(a[lo], a[hi]) < 0) swap(lo, hi);
      if (cmp(a[mid], a[hi]) < 0) swap(mid, hi);
    }
    void* pivot = a[mid];
    a[mid] = a[hi - 1];
    a[hi - 1] = pivot;
    int i = lo;
    int j = hi - 1;
    for (;;) {
      // The pivot itself at hi-1 stops the left scan; lo stops the right one.
      while (i + 1 < hi) {
        i++;
        if (order == 1 ? cmp(a[i], pivot) >= 0 : cmp(a[i], pivot) <= 0) break;
      }
      while (j > lo) {
        j--;
        if (order == 1 ? cmp(a[j], pivot) <= 0 : cmp(a[j], pivot) >= 0) break;
      }
      if (i < j)
        swap(i, j);
      else
        break;
    }
    swap(i, hi - 1);
    // Push the larger part first so that the smaller one is popped next.
    if (i - lo <= hi - i) {
      pushRange(i + 1, hi);
      pushRange(lo, i - 1);
    } else {
      pushRange(lo, i - 1);
      pushRange(i + 1, hi);
    }
  }
  stack.Destroy();
}

}  // namespace common_detail
