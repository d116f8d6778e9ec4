/*
 * Checks the bounds and growth rules of the pointer array. Reading outside it throws, while
 * SetAtGrow past the end enlarges it and fills the gap with null. SetSize can enlarge it but not
 * shrink it; RemoveAll empties it.
 */
#include "common/utils/mfc/ptr_array.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mirova::mfc {
namespace {

// These pointers are only stored and compared; they point at nothing and must not be dereferenced.
void* PtrArrayP(uintptr_t value) { return reinterpret_cast<void*>(value); }

// A missing exception comes back as text too, so it shows up as an ordinary mismatch.
std::string OutOfRangeText(const CPtrArray& array, int index) {
  try {
    array.GetAt(index);
  } catch (const std::out_of_range& error) {
    return error.what();
  }
  return "no error";
}

TEST(PtrArrayTest, GetAtOutsideTheArrayFails) {
  CPtrArray array;
  EXPECT_EQ(OutOfRangeText(array, 0), "invalid vector subscript");
  array.Add(PtrArrayP(5));
  EXPECT_EQ(array.GetAt(0), PtrArrayP(5));
  EXPECT_EQ(OutOfRangeText(array, 1), "invalid vector subscript");
  EXPECT_EQ(OutOfRangeText(array, -1), "invalid vector subscript");
}

TEST(PtrArrayTest, SetAtGrowAndSetSizeFillWithNullAndNeverShrink) {
  CPtrArray array;
  array.SetAtGrow(10, PtrArrayP(1));
  ASSERT_EQ(array.GetSize(), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(array.GetAt(i), nullptr) << i;
  EXPECT_EQ(array.GetAt(10), PtrArrayP(1));
  array.SetAtGrow(3, PtrArrayP(2));
  EXPECT_EQ(array.GetSize(), 11);
  EXPECT_EQ(array.GetAt(3), PtrArrayP(2));
  array.SetSize(4);
  EXPECT_EQ(array.GetSize(), 11);
  array.SetSize(13);
  EXPECT_EQ(array.GetSize(), 13);
  EXPECT_EQ(array.GetAt(12), nullptr);
  array.RemoveAll();
  EXPECT_EQ(array.GetSize(), 0);
}

}  // namespace
}  // namespace mirova::mfc
