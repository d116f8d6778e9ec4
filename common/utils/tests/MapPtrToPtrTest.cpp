/*
 * Drives the pointer map through insertion, lookup and walks. A walk starts with GetStartPosition,
 * and GetNextAssoc moves the position on until it is null; a walk given up earlier must hand its
 * position to ReleasePosition.
 */
#include "common/utils/mfc/map_ptr_to_ptr.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mirova::mfc {
namespace {

// Makes keys and values from plain numbers; they are compared but must never be dereferenced.
void* P(uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(MapPtrToPtrTest, LookupSetAtAndRemoveAll) {
  CMapPtrToPtr map;
  // Not needed before inserting: the other tests call SetAt without it.
  map.InitHashTable();
  void* value = P(99);
  EXPECT_FALSE(map.Lookup(P(1), value));
  EXPECT_EQ(value, P(99));  // untouched on a miss
  map.SetAt(P(1), P(10));
  map.SetAt(P(1), P(11));
  ASSERT_TRUE(map.Lookup(P(1), value));
  EXPECT_EQ(value, P(11));
  map.RemoveAll();
  EXPECT_FALSE(map.Lookup(P(1), value));
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(MapPtrToPtrTest, WalkVisitsEveryPairInKeyOrderAndEndsWithNull) {
  CMapPtrToPtr map;
  // Inserted out of order, so the sorted result below cannot be mere insertion order.
  for (uintptr_t key : {30, 10, 20}) map.SetAt(P(key), P(key + 1));
  std::vector<std::pair<void*, void*>> seen;
  POSITION position = map.GetStartPosition();
  while (position != nullptr) {
    void* key = nullptr;
    void* value = nullptr;
    map.GetNextAssoc(position, key, value);
    seen.emplace_back(key, value);
  }
  const std::vector<std::pair<void*, void*>> expected = {{P(10), P(11)}, {P(20), P(21)}, {P(30), P(31)}};
  EXPECT_EQ(seen, expected);
}

TEST(MapPtrToPtrTest, CountedPositionsOutliveACopyAndForeignPositionsAreReleased) {
  CMapPtrToPtr map;
  map.SetAt(P(1), P(2));
  map.SetAt(P(3), P(4));
  POSITION position = map.GetStartPosition();
  // A copy holds its own reference: releasing it leaves the walk intact.
  dynamic_cast<CMapPtrToPtrIterator*>(position)->AddRef();
  POSITION copy = position;
  CMapPtrToPtr::ReleasePosition(copy);
  EXPECT_EQ(copy, nullptr);
  void* key = nullptr;
  void* value = nullptr;
  // Returns the first pair and moves the position on to key 3, so it is still held and needs the
  // release below.
  map.GetNextAssoc(position, key, value);
  EXPECT_EQ(key, P(1));
  CMapPtrToPtr::ReleasePosition(position);  // stopping early

  struct OtherPosition : CPositionIterator {};
  POSITION other = new OtherPosition;
  key = value = P(7);
  // A position of another type ends the walk: it becomes null, while key and value keep what they
  // held.
  map.GetNextAssoc(other, key, value);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(key, P(7));
  EXPECT_EQ(value, P(7));
}

}  // namespace
}  // namespace mirova::mfc
