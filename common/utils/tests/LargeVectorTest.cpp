// The vector of plain values grown one entry at a time past the mapped size,
// where its room moves instead of being copied.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>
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

// Given back piece by piece, pages wholly inside the pieces leave the
// process and read as zeros; a page shared with a byte not given back stays,
// and no page is lost where two pieces join.
TEST(LargeBlocksTest, PagesGivenBackInPiecesLeaveOnlyTheirPartPagesResident) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = 64;
  void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* block = static_cast<char*>(mapped);
  for (size_t at = 0; at < pages * page; ++at) block[at] = 7;
  // From half a page in to half a page before the end, in pieces of a page
  // and a third, so that every join falls inside a page.
  char* const begin = block + page / 2;
  char* const end = block + pages * page - page / 2;
  char* next = begin;
  for (char* to = begin; to < end;) {
    to = std::min(end, to + page + page / 3);
    char* const reached = mirova::utils::GiveBackPages(next, to);
    if (reached != next) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(reached) % page, 0u);
    }
    next = reached;
  }
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(block, pages * page, resident.data()), 0);
  EXPECT_TRUE(resident.front() & 1) << "the first page holds bytes not given back";
  EXPECT_TRUE(resident.back() & 1) << "the last page holds bytes not given back";
  for (size_t at = 1; at + 1 < pages; ++at) EXPECT_FALSE(resident[at] & 1) << "page " << at;
  EXPECT_EQ(block[page / 2 - 1], 7);
  EXPECT_EQ(block[page], 0);
  EXPECT_EQ(block[pages * page - page / 2], 7);
  // A range holding no whole page gives nothing back and stays where it is.
  EXPECT_EQ(mirova::utils::GiveBackPages(block + 1, block + page), block + 1);
  EXPECT_EQ(block[1], 7);
  munmap(mapped, pages * page);
}

}  // namespace
