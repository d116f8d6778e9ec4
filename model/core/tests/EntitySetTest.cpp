/*
 * Checks that a set of entity pointers keeps its members unique and sorted by address, and that a
 * cursor over it ends once the set changes. The entities sit in local arrays, so a higher index
 * means a higher address, and the sets must not free them.
 */
#include "model/core/entity_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/core/tests/TestEntities.h"

namespace {

using testentities::ValueEntity;

TEST(EntitySetTest, MembersAreKeptOnceInAddressOrder) {
  ValueEntity entities[4];
  CEntitySet set;
  // Inserted as 2, 0, 3 but kept as 0, 2, 3, which is why GetAt(1) gives entities[2].
  EXPECT_TRUE(set.Insert(&entities[2]));
  EXPECT_TRUE(set.Insert(&entities[0]));
  EXPECT_TRUE(set.Insert(&entities[3]));
  const uint64_t stamp = set.GetModificationStamp();
  EXPECT_FALSE(set.Insert(&entities[0]));
  EXPECT_FALSE(set.Remove(&entities[1]));
  EXPECT_EQ(set.GetModificationStamp(), stamp);  // no change, no new stamp
  EXPECT_EQ(set.GetFirst(), &entities[0]);
  EXPECT_EQ(set.GetLast(), &entities[3]);
  EXPECT_EQ(set.GetAt(1), &entities[2]);
  EXPECT_EQ(set.GetAt(3), nullptr);
  EXPECT_EQ(set.GetAt(-1), nullptr);

  // The entry already in the vector shows that ToVector appends: it returns the 3 it added, while
  // out ends with 4.
  std::vector<CEntity*> out = {&entities[1]};
  EXPECT_EQ(set.ToVector(out), 3);
  EXPECT_EQ(out, (std::vector<CEntity*>{&entities[1], &entities[0], &entities[2], &entities[3]}));
  std::vector<CEntity*> untouched;
  EXPECT_EQ(CEntitySet().ToVector(untouched), 0);
  EXPECT_EQ(untouched.capacity(), 0u);

  CEntitySet copy(set);
  copy.RemoveVector({&entities[0], &entities[1]});
  EXPECT_EQ(copy.Size(), 2u);
  set.RemoveAll(copy);
  EXPECT_EQ(set.Size(), 1u);
  EXPECT_TRUE(set.Contains(&entities[0]));
  set.Assign(copy);
  EXPECT_FALSE(set.Contains(&entities[0]));
  EXPECT_EQ(set.Size(), 2u);
  CEntitySet empty;
  EXPECT_EQ(empty.GetFirst(), nullptr);
  EXPECT_EQ(empty.GetLast(), nullptr);
}

TEST(EntitySetTest, IteratorStopsAtAnyChangeUntilReset) {
  ValueEntity entities[4];
  struct Case {
    const char* name;
    bool remove;  // an insertion, or an insertion and a removal (same size)
  };
  for (const Case& test : {Case{"insertion", false}, Case{"insertion and removal", true}}) {
    SCOPED_TRACE(test.name);
    CEntitySet set;
    set.InsertVector({&entities[0], &entities[1], &entities[2]});
    std::unique_ptr<IEntityIterator> iterator(set.NewIterator());
    CEntity* out = nullptr;
    ASSERT_TRUE(iterator->Next(out));
    EXPECT_EQ(out, &entities[0]);
    // With the removal the size is 3 again, so a cursor that only compared sizes would miss the
    // change and carry on from a removed node.
    set.Insert(&entities[3]);
    if (test.remove) set.Remove(&entities[1]);  // the node the cursor stands on
    EXPECT_FALSE(iterator->Next(out));
    EXPECT_EQ(out, nullptr);
    iterator->Reset();
    int count = 0;
    while (iterator->Next(out)) ++count;
    EXPECT_EQ(count, test.remove ? 3 : 4);
  }
}

}  // namespace
