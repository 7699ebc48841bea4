/*
 * Tests a linked list that stores pointers to items owned by the caller, and the quicksort behind
 * its Sort. Small helpers fill a list and read it back in order, so that most tests compare whole
 * sequences of ids or texts. The list is walked in two ways: through LISTPOS values held by the
 * caller, and through one built-in cursor moved by Home and Next; deletion has to keep both
 * usable. Initialize must come before other calls have an effect. The sort tests compare with
 * std::sort where the order is unambiguous, and the last of them builds a worst-case input by
 * answering the quicksort's own comparisons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../src/ListSort.h"
#include "common/LinkedList.h"

namespace {

// Sort and FindList are given these byte offsets as plain numbers, so moving or resizing a field
// here means changing the offsets in the tests too.
struct Item {
  int32_t i32;    // offset 0
  int16_t i16;    // offset 4
  int8_t i8;      // offset 6
  char pad;       // offset 7
  char text[24];  // offset 8
};
constexpr int kTextOffset = 8;

// GetFirstItem gives the position of the sentinel in front of the first node, or 0 for an empty
// list. GetNextItem first advances the position and then returns the item there, so the loop
// starts with the first real item and ends on null.
std::vector<void*> Walk(CLinkedList& list) {
  std::vector<void*> out;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) out.push_back(item);
  return out;
}

std::vector<std::string> Texts(CLinkedList& list) {
  std::vector<std::string> out;
  for (void* p : Walk(list)) out.push_back(static_cast<Item*>(p)->text);
  return out;
}

// Owns the items and a list of pointers to them, with ids 0 to n - 1 in insertion order. The
// vector is sized once and must not grow afterwards, since that would move the items and leave the
// list with dangling pointers.
class ListOf {
 public:
  // A max of 0 sets no limit; a positive one is the count at which additions are refused.
  explicit ListOf(int n, int32_t max = 0) : items(n) {
    list.Initialize(max, sizeof(Item));
    for (int k = 0; k < n; k++) {
      items[k].i32 = k;
      list.AddList(&items[k]);
    }
  }
  std::vector<int> Ids() {
    std::vector<int> out;
    for (void* p : Walk(list)) out.push_back(static_cast<Item*>(p)->i32);
    return out;
  }
  std::vector<Item> items;
  CLinkedList list;
};

// Before Initialize, calls must fail quietly with 0 or null and must not touch nodes that do not
// exist yet.
TEST(CLinkedListTest, UninitializedListRefusesEverything) {
  CLinkedList list;
  int x = 0;
  LISTPOS pos = 0;
  EXPECT_EQ(list.IsInitialize(), 0);
  EXPECT_EQ(list.AddList(&x), 0);
  EXPECT_EQ(list.GetFirstItem(), 0u);
  EXPECT_EQ(list.GetNextItem(pos), nullptr);
  EXPECT_EQ(list.GetAt(0), nullptr);
  EXPECT_EQ(list.DeleteAt(&x), 0);
  EXPECT_EQ(list.FindList("a", 0), nullptr);
  EXPECT_EQ(list.Lock(4), nullptr);
  EXPECT_EQ(list.CreateIndex(), 0);
  // Sort is the exception: having nothing to sort counts as success, as it does for an empty list
  // below.
  EXPECT_EQ(list.Sort(0, 1, 0), 1);
  list.Home();
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.Delete(1), 0);
}

TEST(CLinkedListTest, EmptyListAndCursorThatNeedsANewHome) {
  CLinkedList list;
  ASSERT_EQ(list.Initialize(0, 12), 1);
  EXPECT_EQ(list.GetDataSize(), 12u);
  EXPECT_EQ(list.GetFirstItem(), 0u);
  // Home on an empty list leaves the cursor without a node to start from. Items added later do not
  // repair that, so Home has to be called again before Next finds them.
  list.Home();
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.Sort(0, 1, 0), 1);
  uint32_t size = 99;
  // An empty list still gives a snapshot that is not null, with size 0. Callers must therefore
  // judge emptiness by the size, and must still call Unlock.
  void* snap = list.Lock(4, &size);
  EXPECT_NE(snap, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(list.Unlock(), 1);

  int a = 1, b = 2;
  ASSERT_EQ(list.AddList(&a), 1);
  ASSERT_EQ(list.AddListToTail(&b), 1);
  EXPECT_EQ(list.Next(), nullptr) << "the cursor was set while the list was empty";
  list.Home();
  EXPECT_EQ(list.Next(), &a);
  EXPECT_EQ(list.Next(), &b);
  EXPECT_EQ(list.Next(), nullptr);
  // Next stays at the end once it has got there; it does not wrap round to the first item.
  EXPECT_EQ(list.Next(), nullptr);
}

// The limit holds for InsertItem as well as for AddList, and a refused call leaves the count
// alone. One deletion makes room for exactly one more item.
TEST(CLinkedListTest, MaximumCountRefusesAddAndInsert) {
  ListOf l(3, 3);
  Item extra{};
  EXPECT_EQ(l.list.IsFull(), 1);
  EXPECT_EQ(l.list.AddList(&extra), 0);
  EXPECT_EQ(l.list.InsertItem(l.list.GetFirstItem(), &extra, 1), 0);
  EXPECT_EQ(l.list.GetCurrentCount(), 3);
  EXPECT_EQ(l.list.GetMaxCount(), 3);
  // The 0 is an index here, not a null item pointer: DeleteAt takes either.
  ASSERT_EQ(l.list.DeleteAt(0), 1);
  EXPECT_EQ(l.list.IsFull(), 0);
  EXPECT_EQ(l.list.AddList(&extra), 1);
  // Clear drops the nodes but leaves the list initialised, so it can be filled again at once,
  // unlike after Destroy.
  l.list.Clear();
  EXPECT_EQ(l.list.IsInitialize(), 1);
  EXPECT_EQ(l.list.GetCurrentCount(), 0);
  EXPECT_EQ(l.list.AddList(&extra), 1);
}

// A where of 0 inserts before the position and 1 after it; other values are refused. Nothing may
// go before the sentinel, so putting an item in front means inserting after the sentinel or before
// the first node.
TEST(CLinkedListTest, InsertItemAtEveryKindOfPosition) {
  enum At { kSentinel, kFirst, kLast, kNone };
  struct Case {
    const char* name;
    At at;
    int where;
    int result;
    std::vector<int> ids;  // 9 is the inserted item
  };
  const Case cases[] = {
      {"before sentinel", kSentinel, 0, 0, {0, 1, 2}}, {"after sentinel", kSentinel, 1, 1, {9, 0, 1, 2}},
      {"before first", kFirst, 0, 1, {9, 0, 1, 2}},    {"after first", kFirst, 1, 1, {0, 9, 1, 2}},
      {"before last", kLast, 0, 1, {0, 1, 9, 2}},      {"after last", kLast, 1, 1, {0, 1, 2, 9}},
      {"position 0", kNone, 1, 0, {0, 1, 2}},          {"where 2", kFirst, 2, 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListOf l(3);
    Item extra{};
    extra.i32 = 9;
    LISTPOS pos = 0;
    // GetFirstItem yields the sentinel, while GetState(0) yields the first real node. Mixing them
    // up shifts an insertion by one place.
    if (c.at == kSentinel) pos = l.list.GetFirstItem();
    if (c.at == kFirst) pos = l.list.GetState(0);
    if (c.at == kLast) pos = l.list.GetState(2);
    EXPECT_EQ(l.list.InsertItem(pos, &extra, c.where), c.result);
    EXPECT_EQ(l.Ids(), c.ids);
    // The tail must follow an insertion after the last node.
    Item tail{};
    tail.i32 = 7;
    ASSERT_EQ(l.list.AddList(&tail), 1);
    EXPECT_EQ(l.Ids().back(), 7);
    // The ids column already shows the list after the attempt, whether it worked or not, so the
    // added tail item accounts for the one extra.
    EXPECT_EQ(l.list.GetCurrentCount(), static_cast<int>(c.ids.size()) + 1);
  }
}

// Direction 0 moves the cursor back to the node before the deleted one. After item 0 goes, the
// cursor is on the sentinel and Next returns item 1, so deleting while walking misses nothing.
TEST(CLinkedListTest, CursorWalkDeletingWithDirectionZeroVisitsEveryItem) {
  ListOf l(6);
  std::vector<int> visited;
  l.list.Home();
  while (void* p = l.list.Next()) {
    visited.push_back(static_cast<Item*>(p)->i32);
    ASSERT_EQ(l.list.Delete(0), 1);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(l.list.GetCurrentCount(), 0);
  // The tail went back to the sentinel: appending works again.
  ASSERT_EQ(l.list.AddList(&l.items[0]), 1);
  EXPECT_EQ(l.Ids(), std::vector<int>{0});
}

// Direction 1 moves the cursor on to the follower, and the following Next steps past it. Deleting
// 0 puts the cursor on 1, Next returns 2, and so 1, 3 and 5 survive.
TEST(CLinkedListTest, CursorWalkDeletingWithDirectionOneSkipsTheFollower) {
  ListOf l(6);
  std::vector<int> visited;
  l.list.Home();
  EXPECT_EQ(l.list.Delete(1), 0) << "the cursor on the sentinel deletes nothing";
  EXPECT_EQ(l.list.GetCurrentCount(), 6);
  while (void* p = l.list.Next()) {
    visited.push_back(static_cast<Item*>(p)->i32);
    ASSERT_EQ(l.list.Delete(1), 1);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(l.Ids(), (std::vector<int>{1, 3, 5}));
}

// DeleteItem changes the caller's position: direction 0 leaves it on the node before, direction 1
// on the node after. For index 1 of 0, 1, 2 that means node 0 or node 2. Deleting the first node
// backwards ends on the sentinel, and deleting the last one forwards ends on position 0.
TEST(CLinkedListTest, DeleteItemLeavesThePositionWhereTheDirectionSays) {
  struct Case {
    int index;
    int direction;
    int curAfter;   // id of GetCurItem(pos) after the delete; -1 null
    int nextAfter;  // id of GetNextItem(pos); -1 null
    bool sentinel;  // pos is the sentinel afterwards
  };
  const Case cases[] = {
      {0, 0, -1, 1, true},  {0, 1, 1, 2, false},  {1, 0, 0, 2, false},
      {1, 1, 2, -1, false}, {2, 0, 1, -1, false}, {2, 1, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " direction " << c.direction);
    ListOf l(3);
    LISTPOS pos = l.list.GetState(c.index);
    ASSERT_EQ(l.list.DeleteItem(pos, c.direction), 1);
    if (c.sentinel) {
      EXPECT_EQ(pos, l.list.GetFirstItem());
    }
    if (c.index == 2 && c.direction == 1) {
      EXPECT_EQ(pos, 0u);
    }
    auto id = [](void* p) { return p ? static_cast<Item*>(p)->i32 : -1; };
    // GetCurItem has to come first, because GetNextItem moves the position.
    EXPECT_EQ(id(l.list.GetCurItem(pos)), c.curAfter);
    EXPECT_EQ(id(l.list.GetNextItem(pos)), c.nextAfter);
    EXPECT_EQ(l.list.GetCurrentCount(), 2);
  }
  ListOf l(1);
  // Neither the sentinel nor position 0 stands for an item, so both are refused and the position
  // is passed as a variable only because the call may change it.
  LISTPOS sentinel = l.list.GetFirstItem();
  EXPECT_EQ(l.list.DeleteItem(sentinel, 1), 0);
  LISTPOS none = 0;
  EXPECT_EQ(l.list.DeleteItem(none, 1), 0);
}

// After index 4 is deleted only 0 to 3 remain, so the same call fails the second time. Deletion by
// pointer compares addresses, and DeleteList does the same with the address given as an integer.
TEST(CLinkedListTest, DeleteByIndexAndByPointer) {
  ListOf l(5);
  EXPECT_EQ(l.list.DeleteAt(4), 1);
  EXPECT_EQ(l.list.DeleteAt(4), 0);
  EXPECT_EQ(l.list.DeleteAt(-1), 0);
  EXPECT_EQ(l.list.DeleteAt(static_cast<void*>(&l.items[1])), 1);
  EXPECT_EQ(l.list.DeleteAt(static_cast<void*>(&l.items[1])), 0);
  EXPECT_EQ(l.list.DeleteList(reinterpret_cast<uintptr_t>(&l.items[0])), 1);
  EXPECT_EQ(l.Ids(), (std::vector<int>{2, 3}));
  // Deleting the last node moves the tail back.
  EXPECT_EQ(l.list.DeleteAt(1), 1);
  // If the tail still pointed at the deleted node, this item would be linked behind it and would
  // not show up in the walk.
  ASSERT_EQ(l.list.AddList(&l.items[4]), 1);
  EXPECT_EQ(l.Ids(), (std::vector<int>{2, 4}));
}

// Any deletion that hits the cursor's node must move the cursor back, not just Delete. After item
// 0 goes, Next gives item 1; that is now index 0, and removing it still leaves Next on item 2.
TEST(CLinkedListTest, CursorSurvivesDeletionOfItsNodeThroughAnotherPath) {
  ListOf l(3);
  l.list.Home();
  ASSERT_EQ(l.list.Next(), &l.items[0]);
  ASSERT_EQ(l.list.DeleteAt(static_cast<void*>(&l.items[0])), 1);
  EXPECT_EQ(l.list.Next(), &l.items[1]);
  ASSERT_EQ(l.list.DeleteAt(0), 1);
  EXPECT_EQ(l.list.Next(), &l.items[2]);
}

TEST(CLinkedListTest, IndexedAccessWithAndWithoutTheNodeIndex) {
  ListOf l(4);
  // The first round finds nodes by walking and the second through the index, and both must give
  // the same answers, also for indexes outside the list.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round ? "indexed" : "walked");
    if (round) {
      ASSERT_EQ(l.list.CreateIndex(), 1);
    }
    EXPECT_EQ(l.list.GetAt(2), &l.items[2]);
    EXPECT_EQ(l.list.GetAt(4), nullptr);
    EXPECT_EQ(l.list.GetAt(-1), nullptr);
    EXPECT_EQ(l.list.GetState(4), 0u);
    EXPECT_EQ(l.list.GetCurItem(l.list.GetState(3)), &l.items[3]);
  }
  // An addition discards the index; the new node is reached all the same.
  Item extra{};
  ASSERT_EQ(l.list.AddList(&extra), 1);
  EXPECT_EQ(l.list.GetAt(4), &extra);
  // SetAt replaces the item pointer in an existing node. The same item now sits at 0 and 4, which
  // the list allows: it does not look for duplicates.
  EXPECT_EQ(l.list.SetAt(0, &extra), 1);
  EXPECT_EQ(l.list.GetAt(0), &extra);
  EXPECT_EQ(l.list.SetAt(5, &extra), 0);
  l.list.DestroyIndex();
}

// A text key matches an item whose text begins with it, and the first match in list order wins.
// "ab" finds "abc" before "abd", "abcd" finds nothing, and the empty key matches the first item.
// The form with a length compares that many bytes, and the integer form compares addresses.
TEST(CLinkedListTest, FindByTextPrefixBytesAndPointer) {
  std::vector<Item> items(3);
  std::strcpy(items[0].text, "xyz");
  std::strcpy(items[1].text, "abc");
  std::strcpy(items[2].text, "abd");
  CLinkedList list;
  list.Initialize();
  for (auto& it : items) list.AddList(&it);
  EXPECT_EQ(list.FindList("ab", kTextOffset), &items[1]);
  EXPECT_EQ(list.FindList("abd", kTextOffset), &items[2]);
  EXPECT_EQ(list.FindList("abcd", kTextOffset), nullptr);
  EXPECT_EQ(list.FindList("", kTextOffset), &items[0]);
  EXPECT_EQ(list.FindList(static_cast<const void*>("abd"), 3, kTextOffset), &items[2]);
  EXPECT_EQ(list.FindList(static_cast<const void*>("abe"), 3, kTextOffset), nullptr);
  EXPECT_EQ(list.FindList(reinterpret_cast<uintptr_t>(&items[2])), &items[2]);
  Item other{};
  EXPECT_EQ(list.FindList(reinterpret_cast<uintptr_t>(&other)), nullptr);
}

TEST(CLinkedListTest, FindByTextStopsAtTheEndOfAShorterStoredText) {
  // Items as short as their text: a key longer than a stored text must not be
  // compared beyond that text's terminator.
  std::vector<std::string> texts = {"ab", "a", "abcdefghijklmnopqrstuvwxyz0123456789"};
  std::vector<std::unique_ptr<char[]>> items;
  CLinkedList list;
  list.Initialize();
  for (const std::string& t : texts) {
    // Each allocation is exactly as long as its text and terminator, so a read past the end leaves
    // the block and a memory checker can report it. The vector may grow during the loop, but the
    // character blocks stay where they are and the pointers in the list remain valid.
    items.emplace_back(new char[t.size() + 1]);
    std::memcpy(items.back().get(), t.c_str(), t.size() + 1);
    list.AddList(items.back().get());
  }
  EXPECT_EQ(list.FindList("abcdefghijklmnopqrstuvwxyz0123", 0), items[2].get());
  // This key differs from the long text only in its last character, so the comparison must run
  // through the whole key.
  EXPECT_EQ(list.FindList("abcdefghijklmnopqrstuvwxyz0124", 0), nullptr);
  EXPECT_EQ(list.FindList("ab", 0), items[0].get());
}

// Lock returns one block with the first bytes of each item packed together. Three items of 4 bytes
// give the size 12, which counts bytes, not items. A length of 0 is refused.
TEST(CLinkedListTest, LockCopiesTheFirstBytesOfEachItemOnce) {
  ListOf l(3);
  for (int k = 0; k < 3; k++) l.items[k].i32 = 100 + k;
  EXPECT_EQ(l.list.Lock(0), nullptr);
  uint32_t size = 0;
  auto* snap = static_cast<int32_t*>(l.list.Lock(4, &size));
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(snap[0], 100);
  EXPECT_EQ(snap[2], 102);
  // A second Lock is refused until Unlock, so each successful Lock has to be paired with an
  // Unlock, or ended by Destroy.
  EXPECT_EQ(l.list.Lock(4), nullptr) << "one snapshot at a time";
  EXPECT_EQ(l.list.Unlock(), 1);
  EXPECT_EQ(l.list.Unlock(), 0);
  EXPECT_NE(l.list.Lock(2), nullptr);
  l.list.Destroy();  // frees the snapshot too
  EXPECT_EQ(l.list.IsInitialize(), 0);
}

// Sort exchanges the item pointers and leaves the nodes linked as they were. A LISTPOS kept across
// a sort stays valid but may then lead to another item: the first node held key 3 and now holds
// the item with key 1.
TEST(CLinkedListTest, SortNodesKeepTheirPlaces) {
  ListOf l(3);
  l.items[0].i32 = 3;
  l.items[1].i32 = 1;
  l.items[2].i32 = 2;
  LISTPOS first = l.list.GetState(0);
  ASSERT_EQ(l.list.Sort(0, 1, CLinkedList::KEY_INT32), 1);
  EXPECT_EQ(l.list.GetState(0), first);
  EXPECT_EQ(l.list.GetCurItem(first), &l.items[1]);
}

struct SortCase {
  const char* name;
  // Kind 3 compares lengths first and bytes second, while kind 4 compares bytes alone.
  int kind;
  // 1 sorts ascending and 0 descending.
  int order;
  std::vector<std::string> in;
  std::vector<std::string> out;
};

TEST(CLinkedListTest, SortKindsOnTexts) {
  // Bytes are compared as signed values, so 0xB0 counts as -80 and sorts before "A" at 65. Among
  // the syllables, 0xB0 comes before 0xB3, which is -77.
  const std::string ga = "\xB0\xA1";  // a Korean syllable in CP949
  const std::string na = "\xB3\xAA";
  const SortCase cases[] = {
      {"length first", 3, 1, {"b", "aa", "c"}, {"b", "c", "aa"}},
      {"bytes", 4, 1, {"b", "aa", "c"}, {"aa", "b", "c"}},
      {"bytes descending", 4, 0, {"b", "aa", "c"}, {"c", "b", "aa"}},
      {"length descending", 3, 0, {"aaa", "b", "cc"}, {"aaa", "cc", "b"}},
      {"Korean before Latin", 4, 1, {"Zeta", ga + na, "apple", "Alpha"}, {ga + na, "Alpha", "Zeta", "apple"}},
      {"Korean before Latin by length too", 3, 1, {"Zz", ga}, {ga, "Zz"}},
      {"Korean pairs by signed bytes", 4, 1, {na, ga + "x", ga}, {ga, ga + "x", na}},
      {"prefix first", 4, 1, {"abc", "ab", "abd"}, {"ab", "abc", "abd"}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Item> items(c.in.size());
    CLinkedList list;
    list.Initialize();
    for (size_t k = 0; k < c.in.size(); k++) {
      std::strcpy(items[k].text, c.in[k].c_str());
      list.AddList(&items[k]);
    }
    ASSERT_EQ(list.Sort(kTextOffset, c.order, c.kind), 1);
    EXPECT_EQ(Texts(list), c.out);
  }
}

// An unsigned comparison would put -1 after the largest positive value. The minimum and maximum of
// each width also expose a comparison that subtracts and overflows.
TEST(CLinkedListTest, SortKindsOnSignedIntegers) {
  struct Case {
    int kind;
    std::vector<int> in;
  };
  const Case cases[] = {
      {CLinkedList::KEY_INT32, {INT_MAX, 0, INT_MIN, -1, 7}},
      {CLinkedList::KEY_INT16, {-300, 32767, 0, -32768, 200}},
      {CLinkedList::KEY_INT8, {127, -1, 5, -128, 0}},
  };
  for (const Case& c : cases) {
    for (int order : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " order " << order);
      std::vector<Item> items(c.in.size());
      CLinkedList list;
      list.Initialize();
      for (size_t k = 0; k < c.in.size(); k++) {
        // Each value fits the width of the kind under test, so the 32-bit copy can serve as the id
        // that is read back after sorting by the narrower field.
        items[k].i32 = c.in[k];
        items[k].i16 = static_cast<int16_t>(c.in[k]);
        items[k].i8 = static_cast<int8_t>(c.in[k]);
        list.AddList(&items[k]);
      }
      const int offset = c.kind == 0 ? 0 : c.kind == 1 ? 4 : 6;
      ASSERT_EQ(list.Sort(offset, order, c.kind), 1);
      std::vector<int> got;
      for (void* p : Walk(list)) got.push_back(static_cast<Item*>(p)->i32);
      std::vector<int> want = c.in;
      std::sort(want.begin(), want.end());
      if (order == 0) std::reverse(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
  }
}

// Inputs of 10,000 items in shapes that trouble quicksorts. The keys are
// checked against std::sort; the list must hold a permutation of its items.
TEST(CLinkedListTest, SortLargeInputsCompletely) {
  const int n = 10000;
  // std::mt19937 gives the same numbers for the same seed everywhere, so a failing shape can be
  // reproduced.
  std::mt19937 rng(42);
  struct Shape {
    const char* name;
    std::vector<int32_t> keys;
  };
  std::vector<Shape> shapes;
  auto make = [&](const char* name, auto f) {
    Shape s{name, std::vector<int32_t>(n)};
    for (int k = 0; k < n; k++) s.keys[k] = f(k);
    shapes.push_back(std::move(s));
  };
  make("sorted", [](int k) { return k; });
  make("reversed", [](int k) { return n - k; });
  make("all equal", [](int) { return 5; });
  make("few distinct", [&](int) { return static_cast<int32_t>(rng() % 3); });
  make("random", [&](int) { return static_cast<int32_t>(rng()); });
  // Rises to the middle and falls again, so that almost every key occurs twice, once in each half.
  make("organ pipe", [](int k) { return k < n / 2 ? k : n - k; });
  make("sawtooth", [](int k) { return k % 97; });

  for (const Shape& s : shapes) {
    for (int order : {1, 0}) {
      SCOPED_TRACE(testing::Message() << s.name << " order " << order);
      std::vector<Item> items(n);
      CLinkedList list;
      list.Initialize();
      for (int k = 0; k < n; k++) {
        items[k].i32 = s.keys[k];
        list.AddList(&items[k]);
      }
      ASSERT_EQ(list.Sort(0, order, CLinkedList::KEY_INT32), 1);
      std::vector<void*> walked = Walk(list);
      ASSERT_EQ(walked.size(), static_cast<size_t>(n));
      std::vector<int32_t> got;
      for (void* p : walked) got.push_back(static_cast<Item*>(p)->i32);
      std::vector<int32_t> want = s.keys;
      std::sort(want.begin(), want.end());
      if (order == 0) std::reverse(want.begin(), want.end());
      EXPECT_EQ(got, want);
      // Correct keys alone would not reveal an item stored twice in place of another with the same
      // key. With n pointers in the list and no two equal after sorting, each item must be there
      // exactly once.
      std::sort(walked.begin(), walked.end());
      EXPECT_EQ(std::adjacent_find(walked.begin(), walked.end()), walked.end()) << "an item went missing";
    }
  }
}

TEST(CLinkedListTest, SortRandomTextsAsSignedBytes) {
  const int n = 3000;
  std::mt19937 rng(7);
  std::vector<Item> items(n);
  CLinkedList list;
  list.Initialize();
  std::vector<std::string> keys;
  for (int k = 0; k < n; k++) {
    // Mixed ASCII and high bytes, of several lengths.
    int len = 1 + rng() % 6;
    std::string t;
    // The high bytes 0xB0 to 0xBF are -80 to -65 when signed, so they must all sort before the
    // letters. At most six characters are made, well within the text field.
    for (int c = 0; c < len; c++) t += static_cast<char>(rng() % 2 ? 'A' + rng() % 26 : 0xB0 + rng() % 16);
    std::strcpy(items[k].text, t.c_str());
    keys.push_back(t);
    list.AddList(&items[k]);
  }
  // Whether plain char is signed depends on the platform, so the cast fixes the meaning that the
  // list's order is expected to have.
  auto signedLess = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<int8_t>(x) < static_cast<int8_t>(y); });
  };
  ASSERT_EQ(list.Sort(kTextOffset, 1, CLinkedList::KEY_TEXT_LENGTH), 1);
  std::vector<std::string> want = keys;
  // Length first and then bytes ties only identical texts, so there is exactly one right sequence
  // and whole lists can be compared.
  std::sort(want.begin(), want.end(), [&](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : signedLess(a, b);
  });
  EXPECT_EQ(Texts(list), want);
  // Kind 4 treats a prefix as equal to the longer text, so check the order
  // pairwise instead of against one fixed sequence.
  ASSERT_EQ(list.Sort(kTextOffset, 1, CLinkedList::KEY_TEXT), 1);
  std::vector<std::string> got = Texts(list);
  for (size_t k = 1; k < got.size(); k++) {
    const std::string& a = got[k - 1];
    const std::string& b = got[k];
    // Either text may be the prefix, so both directions are tested. "A" next to "AB" is accepted
    // in any order, but "B" before "A" fails.
    bool prefix = b.compare(0, a.size(), a) == 0 || a.compare(0, b.size(), b) == 0;
    EXPECT_TRUE(prefix || !signedLess(b, a)) << k << ": " << a << " before " << b;
  }
}

// An adversary in the manner of McIlroy's: keys are decided only as the sort
// compares them, always so as to make the partition as bad as possible. The
// keys it settles on are an input that drives this quicksort to its deepest
// nesting, which is what once made the sort stop half-way.
TEST(CLinkedListTest, SortSurvivesAnAdversarialInput) {
  const int n = 10000;
  // Decided keys are below n, so an undecided key compares as larger than every decided one.
  std::vector<int> val(n, n);  // n stands for "not yet decided"
  std::vector<int> ids(n);
  // The sort moves pointers, and each points to its own index in ids, so the comparison can tell
  // which key it is looking at wherever the pointer has gone.
  std::vector<void*> order(n);
  for (int k = 0; k < n; k++) {
    ids[k] = k;
    order[k] = &ids[k];
  }
  int solid = 0;
  int candidate = 0;
  long comparisons = 0;
  auto cmp = [&](void* a, void* b) {
    int x = *static_cast<int*>(a);
    int y = *static_cast<int*>(b);
    comparisons++;
    // When two undecided keys meet, one must be fixed at the next smallest value. With candidate
    // 0, comparing 3 and 8 sets val[8] to 0 and makes 3 the candidate; comparing 3 and 5 next sets
    // val[3] to 1 and leaves 5 as the candidate. Fixing the candidate, the likely pivot, keeps it
    // smaller than nearly all that is still undecided.
    if (val[x] == n && val[y] == n) {
      if (x == candidate)
        val[x] = solid++;
      else
        val[y] = solid++;
    }
    if (val[x] == n)
      candidate = x;
    else if (val[y] == n)
      candidate = y;
    return (val[x] > val[y]) - (val[x] < val[y]);
  };
  CStack stack;
  common_detail::QuickSortItems(order, n, 1, cmp, stack);
  // Keys still undecided get the remaining numbers, which makes val a permutation of 0 to n - 1
  // and free of ties.
  for (int k = 0; k < n; k++)
    if (val[k] == n) val[k] = solid++;
  // This guards the test itself: n log n is about 133,000 comparisons here and the bound is
  // 200,000. If a change to the sort defeats the adversary, the check fails and tells that the
  // input below is no longer a hard one.
  EXPECT_GT(comparisons, 20L * n) << "the adversary should have forced far more than n log n work";

  for (int sortOrder : {1, 0}) {
    SCOPED_TRACE(sortOrder);
    std::vector<Item> items(n);
    CLinkedList list;
    list.Initialize();
    for (int k = 0; k < n; k++) {
      // Negated keys under descending order compare just as the plain keys do under ascending
      // order, so both rounds meet the same bad partitions.
      items[k].i32 = sortOrder ? val[k] : -val[k];
      list.AddList(&items[k]);
    }
    ASSERT_EQ(list.Sort(0, sortOrder, CLinkedList::KEY_INT32), 1);
    std::vector<void*> walked = Walk(list);
    ASSERT_EQ(walked.size(), static_cast<size_t>(n));
    for (int k = 1; k < n; k++) {
      int32_t a = static_cast<Item*>(walked[k - 1])->i32;
      int32_t b = static_cast<Item*>(walked[k])->i32;
      ASSERT_TRUE(sortOrder ? a <= b : a >= b) << "unsorted at " << k;
    }
  }
}

// Initialize on a list in use starts afresh with the new limit.
TEST(CLinkedListTest, ReinitializeAndDestroyReleaseNodes) {
  ListOf l(10);
  ASSERT_EQ(l.list.CreateIndex(), 1);
  ASSERT_NE(l.list.Lock(4), nullptr);
  ASSERT_EQ(l.list.Initialize(2, 0), 1);  // frees the old nodes, index and snapshot
  EXPECT_EQ(l.list.GetCurrentCount(), 0);
  EXPECT_EQ(l.list.GetMaxCount(), 2);
  // The earlier snapshot was not unlocked, so a new one is possible only because Initialize
  // released it.
  EXPECT_NE(l.list.Lock(4), nullptr);
  l.list.Destroy();
  EXPECT_EQ(l.list.AddList(&l.items[0]), 0);
}

}  // namespace
