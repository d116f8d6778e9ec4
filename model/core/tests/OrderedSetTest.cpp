#include "model/core/ordered_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/core/ordered_set_iterator.h"
#include "model/core/tests/TestEntities.h"

namespace {

using Set = OrderedSet<int>;

std::vector<int> Live(Set& set) {
  std::vector<int> keys;
  set.ForEach([&](int key) { keys.push_back(key); });
  return keys;
}

Set Filled(int count) {
  Set set;
  for (int i = 0; i < count; ++i) set.Insert(i);
  return set;
}

TEST(OrderedSetTest, InsertKeepsOrderAndRemovingTheLastPopsTrailingMarks) {
  Set set;
  EXPECT_TRUE(set.Insert(3));
  EXPECT_TRUE(set.Insert(1));
  EXPECT_TRUE(set.Insert(2));
  EXPECT_FALSE(set.Insert(1));
  EXPECT_FALSE(set.Remove(9));
  EXPECT_TRUE(set.Remove(1));
  EXPECT_EQ(set.RecordCount(), 3u);  // marked only
  EXPECT_EQ(Live(set), (std::vector<int>{3, 2}));
  EXPECT_TRUE(set.Remove(2));  // the last record goes, and the mark before it
  EXPECT_EQ(set.RecordCount(), 1u);
  EXPECT_TRUE(set.Insert(1));  // a removed key comes back at the end
  EXPECT_EQ(Live(set), (std::vector<int>{3, 1}));
}

TEST(OrderedSetTest, RemovalCompactsOnceABigSetIsMostlyMarks) {
  // 210 records: removing from the front, the 105th removal leaves 105 live
  // of 210 (not fewer than half), the 106th leaves 104 and compacts.
  Set set = Filled(210);
  for (int i = 0; i < 105; ++i) set.Remove(i);
  EXPECT_EQ(set.RecordCount(), 210u);
  set.Remove(105);
  EXPECT_EQ(set.RecordCount(), 104u);
  EXPECT_EQ(set.Count(), 104u);
  EXPECT_EQ(set.RecordAt(0).key, 106);
  EXPECT_FALSE(set.IsCompactionPending());
  // The indices were rewritten: later removals still find their records.
  EXPECT_TRUE(set.Remove(150));
  EXPECT_TRUE(set.Remove(209));
  EXPECT_EQ(Live(set).front(), 106);
  EXPECT_EQ(Live(set).back(), 208);
  EXPECT_EQ(Live(set).size(), 102u);

  // With 100 live keys or fewer, marks stay whatever their number.
  Set small = Filled(150);
  for (int i = 0; i < 149; ++i) small.Remove(i);
  EXPECT_EQ(small.RecordCount(), 150u);
}

TEST(OrderedSetTest, RemovalsDuringWalksCompactWhenTheLastWalkEnds) {
  Set set = Filled(210);
  std::vector<int> seen;
  {
    OrderedSetGuard<int> outer(&set);
    {
      OrderedSetGuard<int> inner(&set);
      int key = 0;
      while (inner.Next(key)) {
        seen.push_back(key);
        if (key < 106) set.Remove(key);  // the one just returned
      }
      EXPECT_TRUE(set.IsCompactionPending());
    }
    EXPECT_EQ(set.RecordCount(), 210u);  // the outer walk is still open
    int key = 0;
    ASSERT_TRUE(outer.Next(key));
    EXPECT_EQ(key, 106);
  }
  EXPECT_FALSE(set.IsCompactionPending());
  EXPECT_EQ(set.RecordCount(), 104u);
  EXPECT_EQ(set.GetIterationCount(), 0);
  EXPECT_EQ(seen.size(), 210u);  // removing during the walk skipped nothing
}

TEST(OrderedSetTest, WalksSeeKeysAddedMeanwhileAndNothingOfAnEmptiedSet) {
  Set set = Filled(3);
  std::vector<int> seen;
  set.ForEach([&](int key) {
    seen.push_back(key);
    if (key == 0) set.Insert(7);
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 7}));

  Set emptied = Filled(5);
  for (int i : {0, 2, 1, 3}) emptied.Remove(i);
  emptied.Insert(9);
  emptied.Remove(4);  // pops the last and every mark before it
  emptied.Remove(9);
  EXPECT_EQ(emptied.RecordCount(), 0u);
  Set marked = Filled(3);
  marked.Remove(0);
  marked.Remove(1);
  OrderedSetGuard<int> walk(&marked);
  marked.Remove(2);
  int key = -1;
  EXPECT_FALSE(walk.Next(key));
}

TEST(OrderedSetTest, CompactWithoutMarksChangesNothingAndCopiesTakeOnlyLiveKeys) {
  Set set = Filled(4);
  set.Compact();
  EXPECT_EQ(set.RecordCount(), 4u);
  set.Remove(1);
  {
    OrderedSetGuard<int> walk(&set);
    const Set copy(set);
    EXPECT_EQ(copy.RecordCount(), 3u);
    EXPECT_EQ(copy.GetIterationCount(), 0);
    EXPECT_TRUE(copy.Contains(3));
    EXPECT_FALSE(copy.Contains(1));
  }
  set.Compact();
  EXPECT_EQ(set.RecordCount(), 3u);
  EXPECT_EQ(Live(set), (std::vector<int>{0, 2, 3}));
}

TEST(OrderedSetTest, EntityIteratorWalksLiveMembersAndResets) {
  testentities::ValueEntity a, b, c;
  OrderedSet<CEntity*> set;
  for (CEntity* entity : {static_cast<CEntity*>(&a), static_cast<CEntity*>(&b), static_cast<CEntity*>(&c)}) set.Insert(entity);
  set.Remove(&a);
  auto iterator = std::make_unique<OrderedSetIterator<CEntity*>>(&set);
  EXPECT_EQ(set.GetIterationCount(), 1);
  CEntity* out = nullptr;
  ASSERT_TRUE(iterator->Next(out));
  EXPECT_EQ(out, &b);
  set.Remove(&b);  // erasing the member just returned
  ASSERT_TRUE(iterator->Next(out));
  EXPECT_EQ(out, &c);
  EXPECT_FALSE(iterator->Next(out));
  EXPECT_EQ(out, nullptr);
  iterator->Reset();
  ASSERT_TRUE(iterator->Next(out));
  EXPECT_EQ(out, &c);
  iterator.reset();
  EXPECT_EQ(set.GetIterationCount(), 0);
}

}  // namespace
