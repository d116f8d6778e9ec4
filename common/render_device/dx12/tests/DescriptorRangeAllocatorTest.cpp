#include "common/render_device/dx12/descriptor_range_allocator.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace mirova::dx12 {
namespace {

TEST(DescriptorRangeAllocatorTest, FreedRangesAreReusedFirstFitAndMerged) {
  DescriptorRangeAllocator ranges(10);
  EXPECT_EQ(ranges.Allocate(3), 0u);
  EXPECT_EQ(ranges.Allocate(2), 3u);
  EXPECT_EQ(ranges.Allocate(4), 5u);
  ranges.Free(0, 3);
  ranges.Free(3, 2);  // merges with the run before it: 0..4 free
  EXPECT_EQ(ranges.Allocate(5), 0u);
  ranges.Free(0, 5);
  EXPECT_EQ(ranges.Allocate(1), 0u);  // the first run that fits, split
  EXPECT_EQ(ranges.Allocate(4), 1u);
  // A run freed at the end gives its room back to the untouched tail.
  ranges.Free(5, 4);
  EXPECT_EQ(ranges.Allocate(5), 5u);
}

TEST(DescriptorRangeAllocatorTest, ExhaustionThrowsInsteadOfRunningPastTheEnd) {
  DescriptorRangeAllocator ranges(4);
  EXPECT_EQ(ranges.Allocate(0), 0u);
  EXPECT_EQ(ranges.Allocate(2), 0u);
  EXPECT_EQ(ranges.Allocate(1), 2u);
  EXPECT_THROW(ranges.Allocate(2), std::runtime_error);
  ranges.Free(0, 2);
  // Two free runs of one and two cannot hold three in a row.
  EXPECT_THROW(ranges.Allocate(3), std::runtime_error);
  EXPECT_EQ(ranges.Allocate(2), 0u);
  EXPECT_EQ(ranges.Allocate(1), 3u);
  EXPECT_THROW(ranges.Allocate(1), std::runtime_error);
}

}  // namespace
}  // namespace mirova::dx12
