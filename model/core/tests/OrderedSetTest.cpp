#include "model/core/ordered_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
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


// Removal sequences against what the records look like afterwards: the
// compaction threshold (more than 100 live, records more than twice the
// live count) and the popping of trailing marks.
TEST(OrderedSetTest, RecordsAfterRemovalSequences) {
  auto removeRange = [](Set& set, int from, int to) {
    for (int key = from; key <= to; ++key) set.Remove(key);
  };
  struct Case {
    const char* name;
    int filled;
    std::function<void(Set&)> steps;
    size_t live;
    size_t records;
  };
  const Case cases[] = {
      {"double insert keeps one record", 0, [](Set& s) { s.Insert(1), s.Insert(1); }, 1, 1},
      {"removing the last pops every mark before it", 5, [&](Set& s) { removeRange(s, 1, 4); }, 1, 1},
      {"a set whose records all go ends empty", 5, [&](Set& s) { removeRange(s, 1, 3), s.Remove(0), s.Remove(4); }, 0, 0},
      {"150 live: removals from the middle never compact", 150, [&](Set& s) { removeRange(s, 25, 124); }, 50, 150},
      {"250 live: 125 gone keeps twice the live count", 250, [&](Set& s) { removeRange(s, 50, 174); }, 125, 250},
      {"250 live: the 126th removal compacts", 250, [&](Set& s) { removeRange(s, 50, 175); }, 124, 124},
      {"204 live: compacts at 101 live", 204, [&](Set& s) { removeRange(s, 1, 103); }, 101, 101},
      {"204 live: not at 102 live", 204, [&](Set& s) { removeRange(s, 1, 102); }, 102, 204},
      {"an open walk defers the compaction", 250,
       [&](Set& s) {
         OrderedSetGuard<int> walk(&s);
         removeRange(s, 50, 175);
         EXPECT_EQ(s.RecordCount(), 250u);
         EXPECT_TRUE(s.IsCompactionPending());
       },
       124, 124},
      {"nested walks: the outer one's end compacts", 250,
       [&](Set& s) {
         OrderedSetGuard<int> outer(&s);
         {
           OrderedSetGuard<int> inner(&s);
           removeRange(s, 50, 175);
         }
         EXPECT_EQ(s.GetIterationCount(), 1);
         EXPECT_EQ(s.RecordCount(), 250u);
       },
       124, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set set = Filled(c.filled);
    c.steps(set);
    EXPECT_EQ(set.Count(), c.live);
    EXPECT_EQ(set.RecordCount(), c.records);
    EXPECT_EQ(set.GetIterationCount(), 0);
    EXPECT_FALSE(set.IsCompactionPending());
  }
}

TEST(OrderedSetTest, GetAtCountsLiveKeysWithOrWithoutAWalk) {
  for (const bool walking : {false, true}) {
    SCOPED_TRACE(walking ? "walk open" : "no walk");
    Set set;
    for (int key = 1; key <= 6; ++key) set.Insert(key);
    set.Remove(1);
    set.Remove(2);
    set.Remove(4);
    std::unique_ptr<OrderedSetGuard<int>> walk;
    if (walking) walk = std::make_unique<OrderedSetGuard<int>>(&set);
    EXPECT_EQ(set.GetAt(0), 3);
    EXPECT_EQ(set.GetAt(1), 5);
    EXPECT_EQ(set.GetAt(2), 6);
    EXPECT_EQ(set.GetAt(set.Count()), 0);  // the null key
    EXPECT_EQ(set.RecordCount(), walking ? 6u : 3u);
  }
}

TEST(OrderedSetTest, GetAtDuringAWalkNeitherSkipsNorRepeats) {
  Set set = Filled(250);
  std::vector<int> seen;
  {
    OrderedSetGuard<int> walk(&set);
    int key = 0;
    for (int i = 0; i < 10 && walk.Next(key); ++i) seen.push_back(key);
    for (int gone = 20; gone < 150; ++gone) set.Remove(gone);  // compaction now pending
    EXPECT_EQ(set.GetAt(15), 15);
    EXPECT_EQ(set.GetAt(20), 150);
    while (walk.Next(key)) seen.push_back(key);
  }
  std::vector<int> expected;
  for (int key = 0; key < 250; ++key)
    if (key < 20 || key >= 150) expected.push_back(key);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(set.RecordCount(), 120u);  // compacted when the walk ended
}

TEST(OrderedSetTest, InsertAllCopyToVectorAndRanges) {
  Set source;
  for (int key : {5, 1, 4, 2}) source.Insert(key);
  source.Remove(1);
  Set target;
  target.Insert(2);
  target.Insert(9);
  target.InsertAll(source);
  EXPECT_EQ(source.GetIterationCount(), 0);
  std::vector<int> keys{7};
  EXPECT_EQ(target.CopyToVector(keys), 5);
  EXPECT_EQ(keys, (std::vector<int>{7, 2, 9, 5, 4}));

  // A range between two positions; both are released.
  keys.clear();
  {
    OrderedSetGuard<int> begin(&target);
    int key = 0;
    begin.Next(key);  // past 2
    Set::CopyRange(std::move(begin), OrderedSetGuard<int>(&target, 3), keys);
  }
  EXPECT_EQ(keys, (std::vector<int>{9, 5}));
  EXPECT_EQ(target.GetIterationCount(), 0);
  // Positions of two sets copy nothing; equal positions are the same set and index.
  Set::CopyRange(OrderedSetGuard<int>(&target), OrderedSetGuard<int>(&source, 4), keys);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_TRUE(OrderedSetGuard<int>(&target, 1) == OrderedSetGuard<int>(&target, 1));
  EXPECT_FALSE(OrderedSetGuard<int>(&target, 1) == OrderedSetGuard<int>(&source, 1));
  EXPECT_EQ(target.GetIterationCount(), 0);
  EXPECT_EQ(source.GetIterationCount(), 0);

  // Clear keeps the walk count and drops a pending compaction.
  Set big = Filled(250);
  OrderedSetGuard<int> walk(&big);
  for (int key = 0; key < 200; ++key) big.Remove(key);
  ASSERT_TRUE(big.IsCompactionPending());
  big.Clear();
  EXPECT_FALSE(big.IsCompactionPending());
  EXPECT_EQ(big.GetIterationCount(), 1);
  int key = 0;
  EXPECT_FALSE(walk.Next(key));
}

// Keys appended unchecked leave the index unmade: a set of millions read
// from a file that nothing searches holds no index, and the first lookup
// makes one that finds and removes each key.
TEST(OrderedSetTest, KeysAppendedUncheckedAreIndexedAtTheFirstLookup) {
  Set set = Filled(3);
  set.DeferIndex();
  EXPECT_FALSE(set.IndexBuilt());
  for (int key = 3; key < 5000; ++key) set.InsertAbsent(key);
  EXPECT_FALSE(set.IndexBuilt());
  EXPECT_EQ(set.Count(), 5000u);
  EXPECT_EQ(set.GetAt(4321), 4321);
  std::vector<int> copied;
  set.CopyToVector(copied);
  EXPECT_EQ(copied.size(), 5000u);
  EXPECT_FALSE(set.IndexBuilt());

  EXPECT_TRUE(set.Contains(4999));
  EXPECT_TRUE(set.IndexBuilt());
  EXPECT_FALSE(set.Insert(17));
  EXPECT_TRUE(set.Remove(17));
  EXPECT_FALSE(set.Contains(17));
  EXPECT_EQ(set.Count(), 4999u);

  // Marks waiting for compaction keep the index: only it counts the live keys.
  set.DeferIndex();
  EXPECT_TRUE(set.IndexBuilt());
  EXPECT_EQ(set.Count(), 4999u);

  // A copy takes the live keys unchecked; removing builds its index first.
  Set copy(set);
  EXPECT_FALSE(copy.IndexBuilt());
  EXPECT_EQ(copy.Count(), 4999u);
  EXPECT_TRUE(copy.Remove(4998));
  EXPECT_FALSE(copy.Contains(4998));
  EXPECT_TRUE(copy.Contains(18));
}

// Random inserts, removals, nested walks, GetAt and ranges against a plain
// list in insertion order. A walk must visit, in order, every key that was
// live when it opened and stayed live; what it yields must be live and new to
// it (a key removed and inserted again is a new record).
// keyOf turns the numbers 1 to 400 into keys.
template <class Key, class KeyOf>
void RunRandomOperations(KeyOf keyOf) {
  struct Walk {
    std::unique_ptr<OrderedSetGuard<Key>> guard;
    std::set<Key> old;
    std::set<Key> yielded;
  };
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    OrderedSet<Key> set;
    std::vector<Key> reference;
    std::vector<Walk> walks;
    auto position = [&](Key key) { return std::find(reference.begin(), reference.end(), key) - reference.begin(); };
    // A large key range keeps the set above the compaction floor for long
    // stretches; the bias of inserts over removals swings with the step.
    for (int step = 0; step < 6000; ++step) {
      const int op = pick(100);
      const Key key = keyOf(1 + pick(400));
      const bool growing = (step / 1500) % 2 == 0;
      if (op < (growing ? 45 : 25)) {
        const bool fresh = std::find(reference.begin(), reference.end(), key) == reference.end();
        // A fresh key goes in unchecked at times, as a reader's do.
        if (fresh && op % 2 == 0) {
          set.InsertAbsent(key);
        } else {
          EXPECT_EQ(set.Insert(key), fresh);
        }
        if (fresh) reference.push_back(key);
      } else if (op < 27) {
        set.DeferIndex();
      } else if (op < 70) {
        const auto at = std::find(reference.begin(), reference.end(), key);
        EXPECT_EQ(set.Remove(key), at != reference.end());
        if (at != reference.end()) reference.erase(at);
        for (Walk& walk : walks) walk.old.erase(key), walk.yielded.erase(key);
      } else if (op < 74 && walks.size() < 4) {
        Walk walk;
        walk.guard = std::make_unique<OrderedSetGuard<Key>>(&set);
        walk.old.insert(reference.begin(), reference.end());
        walks.push_back(std::move(walk));
      } else if (op < 78 && !walks.empty()) {
        walks.erase(walks.begin() + pick(static_cast<int>(walks.size())));
      } else if (op < 90 && !walks.empty()) {
        Walk& walk = walks[static_cast<size_t>(pick(static_cast<int>(walks.size())))];
        Key got{};
        if (walk.guard->Next(got)) {
          ASSERT_NE(std::find(reference.begin(), reference.end(), got), reference.end()) << got;
          ASSERT_EQ(walk.yielded.count(got), 0u) << got;
          for (Key waiting : walk.old) {
            if (waiting != got && walk.yielded.count(waiting) == 0) {
              ASSERT_GT(position(waiting), position(got)) << got;
            }
          }
          walk.yielded.insert(got);
        } else {
          for (Key waiting : walk.old) {
            ASSERT_EQ(walk.yielded.count(waiting), 1u) << waiting;
          }
        }
      } else if (op < 95) {
        const size_t i = static_cast<size_t>(pick(static_cast<int>(reference.size()) + 2));
        ASSERT_EQ(set.GetAt(i), i < reference.size() ? reference[i] : Key{});
      } else {
        std::vector<Key> copied;
        OrderedSet<Key>::CopyRange(OrderedSetGuard<Key>(&set), OrderedSetGuard<Key>(&set, set.RecordCount()), copied);
        ASSERT_EQ(copied, reference);
      }
      std::vector<Key> live;
      set.CopyToVector(live);
      ASSERT_EQ(live, reference) << "step " << step;
      ASSERT_EQ(set.Count(), reference.size());
      ASSERT_EQ(set.GetIterationCount(), static_cast<int32_t>(walks.size()));
      ASSERT_TRUE(!walks.empty() || !set.IsCompactionPending());
    }
    walks.clear();
    EXPECT_EQ(set.GetIterationCount(), 0);
    EXPECT_FALSE(set.IsCompactionPending());
  }
}

TEST(OrderedSetTest, RandomOperationsMatchAPlainList) {
  RunRandomOperations<int>([](int number) { return number; });
}

// Pointers to objects keep the removal mark in the record's low bit, and
// neighbouring addresses share a window of the index.
TEST(OrderedSetTest, RandomOperationsOnObjectKeysMatchAPlainList) {
  struct Cell {
    int64_t a, b;
  };
  std::vector<Cell> cells(401);
  RunRandomOperations<Cell*>([&](int number) { return &cells[static_cast<size_t>(number)]; });
}

}  // namespace
