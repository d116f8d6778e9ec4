/*
 * Checks a growable pointer array with 16-bit limits through its counts, capacities and entries.
 * The tests fix the growth rule, the refusal to go beyond the maximum count, the order kept by
 * removals, and what setting, reserving or assigning does to capacity. The last test follows the
 * special form with capacity 1, where the entry sits inside the object, through copying, growing,
 * shrinking, swapping and assigning.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "model/topology/short_ptr_array.h"

namespace {

// The values are numbers dressed as pointers and must never be dereferenced. Numbering starts at 1
// in these tests because Item(0) would be a null pointer.
void* Item(uintptr_t n) { return reinterpret_cast<void*>(n); }

// A full array grows by an eighth of its capacity, rounded down, but by no less than 4 and no more
// than 1024: 32 + 4 = 36, 40 + 5 = 45, 45 + 5 = 50.
TEST(ShortPtrArrayTest, GrowsByAnEighthClampedToFourAndAThousand) {
  ShortPtrArray array;
  EXPECT_EQ(array.GetCapacity(), 0);
  EXPECT_EQ(array.GetData(), nullptr);
  // Count after the add -> capacity.
  // From 8200 entries on the step is 1024: 7337 + 917, then 8254 + 1024.
  const std::map<int, int> expected = {{1, 4},   {4, 4},   {5, 8},      {9, 12},     {32, 32},   {33, 36},
                                       {37, 40}, {41, 45}, {46, 50},    {7338, 8254}, {8255, 9278}};
  for (int n = 1; n <= 8255; ++n) {
    ASSERT_EQ(array.Add(Item(n)), n);
    if (auto found = expected.find(n); found != expected.end()) {
      EXPECT_EQ(array.GetCapacity(), found->second) << n;
    }
  }
  // Reading everything back shows that no entry was lost or moved in the reallocations on the way.
  for (int n = 0; n < 8255; ++n) ASSERT_EQ(array.GetAt(n), Item(n + 1));
}

TEST(ShortPtrArrayTest, StopsAtTheSixteenBitLimitWithoutWrapping) {
  ShortPtrArray array;
  for (int n = 1; n <= ShortPtrArray::kMaxCount; ++n) {
    ASSERT_EQ(array.Add(Item(n)), n);
    ASSERT_GE(array.GetCapacity(), array.GetCount());
  }
  // The last growth step is cut short, so that capacity ends exactly on the maximum.
  EXPECT_EQ(array.GetCapacity(), ShortPtrArray::kMaxCount);
  // Add normally returns the new count, so 0 can only mean that nothing was added.
  EXPECT_EQ(array.Add(Item(1)), 0);
  EXPECT_EQ(array.GetCount(), ShortPtrArray::kMaxCount);
  EXPECT_EQ(array.GetAt(ShortPtrArray::kMaxCount - 1), Item(ShortPtrArray::kMaxCount));
  EXPECT_FALSE(array.Reserve(ShortPtrArray::kMaxCount + 1));
  // Cut down to 16 bits, 70000 would become 4464 and look like a harmless request; it has to be
  // refused at full width.
  EXPECT_FALSE(array.Resize(70000));
  EXPECT_EQ(array.GetCount(), ShortPtrArray::kMaxCount);
}

TEST(ShortPtrArrayTest, SearchesAndRemovalsKeepTheOrder) {
  ShortPtrArray array;
  for (int n : {1, 2, 3, 2, 4}) array.Add(Item(n));
  EXPECT_EQ(array.IndexOf(Item(2)), 1);
  EXPECT_EQ(array.IndexOf(Item(9)), -1);
  EXPECT_FALSE(array.Remove(Item(9)));
  // Only the first of the two equal entries goes, which turns 1, 2, 3, 2, 4 into 1, 3, 2, 4.
  EXPECT_TRUE(array.Remove(Item(2)));
  ASSERT_EQ(array.GetCount(), 4);
  const uintptr_t kept[] = {1, 3, 2, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(array.GetAt(i), Item(kept[i]));
  array.RemoveRange(1, 2);
  ASSERT_EQ(array.GetCount(), 2);
  EXPECT_EQ(array.GetAt(1), Item(4));
  // A length reaching past the end is cut to what is there, so only the first entry remains.
  array.RemoveRange(1, 10);
  EXPECT_EQ(array.GetCount(), 1);
}

TEST(ShortPtrArrayTest, CapacityAndCountSetters) {
  ShortPtrArray array;
  for (int n = 1; n <= 6; ++n) array.Add(Item(n));
  EXPECT_EQ(array.GetCapacity(), 8);
  array.Resize(3);  // never shrinks
  EXPECT_EQ(array.GetCount(), 6);
  array.Resize(10);  // grows by the rule: 8 + 4
  EXPECT_EQ(array.GetCount(), 10);
  EXPECT_EQ(array.GetCapacity(), 12);
  // Slots gained by Resize read as null.
  EXPECT_EQ(array.GetAt(9), nullptr);
  // One more than the capacity of 12 triggers a normal growth step: an eighth is 1, raised to 4,
  // giving 16 and not 13.
  array.Reserve(13);
  EXPECT_EQ(array.GetCapacity(), 16);
  array.SetCapacity(5);  // cuts the count
  EXPECT_EQ(array.GetCapacity(), 5);
  EXPECT_EQ(array.GetCount(), 5);
  EXPECT_EQ(array.GetAt(4), Item(5));
  array.SetCapacity(0);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetCapacity(), 0);
  EXPECT_EQ(array.GetData(), nullptr);
}

TEST(ShortPtrArrayTest, AssignReallocatesOnlyWhenTooSmall) {
  ShortPtrArray source;
  for (int n = 1; n <= 5; ++n) source.Add(Item(n));  // capacity 8
  ShortPtrArray roomy;
  roomy.SetCapacity(20);
  roomy.Assign(source);
  EXPECT_EQ(roomy.GetCapacity(), 20);
  EXPECT_EQ(roomy.GetCount(), 5);
  ShortPtrArray small;
  small.SetCapacity(2);
  small.Assign(source);
  // The new capacity is the source's 8, not its count of 5.
  EXPECT_EQ(small.GetCapacity(), 8);
  EXPECT_EQ(small.GetAt(4), Item(5));
  const ShortPtrArray copy(source);
  EXPECT_EQ(copy.GetCapacity(), 8);
  EXPECT_EQ(copy.GetAt(0), Item(1));
  EXPECT_NE(copy.GetData(), source.GetData());
}

// Capacity 1 keeps its entry where the block's address would be: every
// change into and out of that form keeps the entries.
TEST(ShortPtrArrayTest, ASingleEntryIsHeldInPlaceThroughEveryChange) {
  ShortPtrArray array;
  array.SetCapacity(1);
  ASSERT_EQ(array.Add(Item(7)), 1);
  EXPECT_EQ(array.GetCapacity(), 1);
  EXPECT_EQ(array.GetAt(0), Item(7));
  // The data address has to fall within the object's own bytes, which shows that no separate block
  // is in use.
  const auto* inside = reinterpret_cast<const char*>(array.GetData());
  EXPECT_TRUE(inside >= reinterpret_cast<const char*>(&array) &&
              inside < reinterpret_cast<const char*>(&array) + sizeof(array));

  const ShortPtrArray copy(array);
  EXPECT_EQ(copy.GetCapacity(), 1);
  EXPECT_EQ(copy.GetAt(0), Item(7));
  // Each object has its own slot, so a copy must not take over the address of the original's.
  EXPECT_NE(copy.GetData(), array.GetData());

  // Out to a block by the growth rule (1 + 4), and back.
  array.Add(Item(8));
  EXPECT_EQ(array.GetCapacity(), 5);
  EXPECT_EQ(array.GetAt(0), Item(7));
  EXPECT_EQ(array.GetAt(1), Item(8));
  // Shrinking back to 1 drops the second entry and brings the first one back into the object.
  array.SetCapacity(1);
  EXPECT_EQ(array.GetCount(), 1);
  EXPECT_EQ(array.GetAt(0), Item(7));

  ShortPtrArray block;
  for (int n = 1; n <= 3; ++n) block.Add(Item(n));
  // The two sides are in different forms here, one with a block and one with its entry in place,
  // so both contents have to change over correctly.
  array.Swap(block);
  ASSERT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.GetAt(2), Item(3));
  ASSERT_EQ(block.GetCount(), 1);
  EXPECT_EQ(block.GetAt(0), Item(7));

  // Emptied and filled again in place; assigned into an empty array.
  EXPECT_TRUE(block.Remove(Item(7)));
  // Removing the last entry leaves the capacity at 1, so the next Add fills the same slot without
  // growing.
  EXPECT_EQ(block.GetCapacity(), 1);
  block.Add(Item(9));
  ShortPtrArray target;
  target.Assign(block);
  EXPECT_EQ(target.GetCapacity(), 1);
  EXPECT_EQ(target.GetAt(0), Item(9));
  // Too small for a longer source: the source's capacity.
  target.Assign(array);
  EXPECT_EQ(target.GetCapacity(), array.GetCapacity());
  EXPECT_EQ(target.GetAt(2), Item(3));
  block.SetCapacity(0);
  // With capacity 0 the data address is null again, not that of the slot inside the object.
  EXPECT_EQ(block.GetData(), nullptr);
}

}  // namespace
