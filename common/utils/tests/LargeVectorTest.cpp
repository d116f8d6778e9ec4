// The vector of plain values grown one entry at a time past the mapped size,
// where its room moves instead of being copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "common/utils/block_pool.h"
#include "common/utils/large_blocks.h"
#include "common/utils/large_vector.h"
#include "testsupport/ThreadsScope.h"

namespace {

using mirova::utils::LargeVector;

struct Entry {
  uint64_t key;
  bool removed;
};

// While a load's thread makes the pages of the room ahead of the filling,
// across moves of the room as it doubles: every entry keeps its value.
TEST(LargeVectorTest, EntriesSurviveGrowthWhileTheirPagesAreMadeAhead) {
  mirova::testing::ThreadsScope two(2);
  mirova::utils::ChunksMadeAhead scope;
  const uint64_t count = 9 * mirova::utils::kTablePagesAhead / sizeof(uint64_t) + 77;
  LargeVector<uint64_t> grown;
  for (uint64_t value = 0; value < count; ++value) grown.push_back(value * 2654435761u + 3);
  ASSERT_EQ(grown.size(), count);
  for (uint64_t value = 0; value < count; ++value) ASSERT_EQ(grown[value], value * 2654435761u + 3) << value;
}

TEST(LargeVectorTest, EntriesSurviveGrowthCopiesAndSwaps) {
  // Several doublings past the mapped size.
  const uint64_t count = 5 * mirova::utils::kLargeBlockFrom / sizeof(Entry);
  LargeVector<Entry> grown;
  for (uint64_t value = 0; value < count; ++value) grown.push_back(Entry{value * 7, value % 3 == 0});
  ASSERT_EQ(grown.size(), count);
  for (uint64_t value = 0; value < count; ++value) {
    ASSERT_EQ(grown[value].key, value * 7) << value;
    ASSERT_EQ(grown[value].removed, value % 3 == 0) << value;
  }

  LargeVector<Entry> copy(grown);
  grown.resize(10);
  grown.pop_back();
  EXPECT_EQ(grown.size(), 9u);
  EXPECT_EQ(grown.back().key, 8u * 7);
  ASSERT_EQ(copy.size(), count);
  EXPECT_EQ(copy.back().key, (count - 1) * 7);

  LargeVector<Entry> moved(std::move(copy));
  EXPECT_TRUE(copy.empty());
  moved.swap(grown);
  EXPECT_EQ(moved.size(), 9u);
  EXPECT_EQ(grown.size(), count);
  uint64_t sum = 0;
  for (const Entry& entry : moved) sum += entry.key;
  EXPECT_EQ(sum, 7u * 36);
  grown.clear();
  EXPECT_EQ(grown.capacity(), 0u);
  grown.push_back(Entry{1, false});
  EXPECT_EQ(grown[0].key, 1u);
}

}  // namespace
