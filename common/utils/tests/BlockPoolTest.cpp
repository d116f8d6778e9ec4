// The block pool under a long seeded run of allocations and frees: every live
// block keeps what was written into it (no two overlap), and chunks go back
// to the system once their blocks are all free; the same while a thread makes
// chunks ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "common/utils/block_pool.h"
#include "common/utils/large_blocks.h"
#include "common/utils/small_blocks.h"
#include "testsupport/ThreadsScope.h"

namespace {

using mirova::utils::BlockPool;

struct LiveBlock {
  void* block;
  uint64_t stamp;
};

void FillWithStamp(void* block, size_t size, uint64_t stamp) {
  for (size_t at = 0; at + sizeof stamp <= size; at += sizeof stamp)
    std::memcpy(static_cast<char*>(block) + at, &stamp, sizeof stamp);
}

bool HoldsStamp(const void* block, size_t size, uint64_t stamp) {
  for (size_t at = 0; at + sizeof stamp <= size; at += sizeof stamp)
    if (std::memcmp(static_cast<const char*>(block) + at, &stamp, sizeof stamp) != 0) return false;
  return true;
}

void AllocateAndFreeSeeded() {
  for (const size_t size : {size_t{16}, size_t{56}, size_t{96}, size_t{512}}) {
    SCOPED_TRACE(size);
    BlockPool pool(size);
    std::vector<LiveBlock> live;
    std::mt19937_64 random(7);
    uint64_t stamp = 0;
    const size_t perChunk = BlockPool::kChunkSize / size;
    // Grows past several chunks, then shrinks to nothing.
    for (int step = 0; step < 40000; ++step) {
      const bool growing = step < 20000;
      if (live.empty() || random() % 10 < (growing ? 7u : 2u)) {
        void* block = pool.Allocate();
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % (size % 16 == 0 ? 16 : 8), 0u);
        FillWithStamp(block, size, ++stamp);
        live.push_back({block, stamp});
      } else {
        std::swap(live[random() % live.size()], live.back());
        ASSERT_TRUE(HoldsStamp(live.back().block, size, live.back().stamp));
        pool.Free(live.back().block);
        live.pop_back();
      }
    }
    EXPECT_GE(pool.GetChunkCount(), (live.size() + perChunk - 1) / perChunk);
    for (const LiveBlock& entry : live) {
      ASSERT_TRUE(HoldsStamp(entry.block, size, entry.stamp));
      pool.Free(entry.block);
    }
    // The last chunk with room stays for the next allocation.
    EXPECT_LE(pool.GetChunkCount(), 1u);
    void* again = pool.Allocate();
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    pool.Free(again);
  }
}

TEST(BlockPoolTest, LiveBlocksNeverOverlapAndEmptyChunksGoBack) { AllocateAndFreeSeeded(); }

TEST(BlockPoolTest, ChunksMadeAheadServeThePoolsWhileTheirScopeLives) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's heap takes the pools' place";
#endif
  using mirova::utils::ChunksMadeAhead;
  {
    mirova::testing::ThreadsScope one(1);
    ChunksMadeAhead scope;
    EXPECT_FALSE(scope.IsWorking());
  }
  mirova::testing::ThreadsScope two(2);
  {
    ChunksMadeAhead scope;
    ASSERT_TRUE(scope.IsWorking());
    ChunksMadeAhead second;
    EXPECT_FALSE(second.IsWorking());
    for (int turn = 0; turn < 10000 && ChunksMadeAhead::GetReadyCount() == 0; ++turn)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(ChunksMadeAhead::GetReadyCount(), 0u);
    AllocateAndFreeSeeded();
  }
  EXPECT_EQ(ChunksMadeAhead::GetReadyCount(), 0u);
  ChunksMadeAhead again;
  EXPECT_TRUE(again.IsWorking());
}

// A scope started ahead of a load makes what it was asked to first, however
// many chunks then wait, and gives back at its end what no pool took.
TEST(BlockPoolTest, ChunksMadeFirstWaitAllAtOnceUntilTheirScopeEnds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's heap takes the pools' place";
#endif
  using mirova::utils::BlockPool;
  using mirova::utils::ChunksMadeAhead;
  constexpr size_t kFirst = 96;
  mirova::testing::ThreadsScope two(2);
  {
    ChunksMadeAhead scope(kFirst * BlockPool::kChunkSize);
    ASSERT_TRUE(scope.IsWorking());
    for (int turn = 0; turn < 20000 && ChunksMadeAhead::GetReadyCount() < kFirst; ++turn)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(ChunksMadeAhead::GetReadyCount(), kFirst);
    // Taken by a pool, a made chunk is not made again: the count only falls.
    BlockPool pool(4096);
    const size_t ready = ChunksMadeAhead::GetReadyCount();
    void* block = pool.Allocate();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ChunksMadeAhead::GetReadyCount(), ready - 1);
    pool.Free(block);
  }
  EXPECT_EQ(ChunksMadeAhead::GetReadyCount(), 0u);
}

// A table filled in order while the scope's thread makes its pages ahead,
// the asks reaching back over what the filler wrote: every entry keeps its
// value and the room past the filled part reads as empty, as a first write
// would find it; past the scope an ask does nothing.
TEST(BlockPoolTest, TablePagesMadeAheadKeepWhatTheTableHolds) {
  using mirova::utils::ChunksMadeAhead;
  using mirova::utils::kTablePagesAhead;
  mirova::testing::ThreadsScope two(2);
  const size_t bytes = 4 * kTablePagesAhead + 12345 * sizeof(uint64_t);
  const size_t entries = bytes / sizeof(uint64_t);
  auto* table = static_cast<uint64_t*>(mirova::utils::AllocateLargeBlock(bytes));
  const size_t filled = entries - 4321;
  {
    ChunksMadeAhead scope;
    const size_t stride = kTablePagesAhead / 2 / sizeof(uint64_t);
    for (size_t at = 0; at < filled; ++at) {
      table[at] = at * 2654435761u + 1;
      if (at % stride == 0) mirova::utils::MakeTablePagesAhead(table + at / 2, table + entries);
    }
  }
  mirova::utils::MakeTablePagesAhead(table, table + entries);
  for (size_t at = 0; at < entries; ++at)
    ASSERT_EQ(table[at], at < filled ? at * 2654435761u + 1 : 0u) << at;
  mirova::utils::FreeLargeBlock(table, bytes);
}

// Taken several at once, blocks come in the order single allocations would
// give them, across a chunk's end too.
// Batches run over fresh chunks, the made pages' edge inside a chunk, and
// chunks where freed blocks wait among carved ones: each pool goes through
// the same steps, one block at a time or in batches, and hands out blocks
// at the same places of the same chunks.
TEST(BlockPoolTest, BlocksTakenAtOnceComeInTheOrderOfSingleOnes) {
  for (const size_t size : {size_t{48}, size_t{4096}}) {
    SCOPED_TRACE(size);
    BlockPool one(size);
    BlockPool some(size);
    const size_t count = 2 * BlockPool::kChunkSize / size + 3;
    std::vector<void*> single, batched;
    auto take = [&](size_t blocks) {
      const size_t from = single.size();
      for (size_t at = 0; at < blocks; ++at) single.push_back(one.Allocate());
      batched.resize(from + blocks);
      for (size_t at = from; at < from + blocks;)
        at += some.AllocateSome(batched.data() + at, std::min<size_t>(from + blocks - at, 5));
    };
    take(count);
    // Every third block back, then as many again and some more.
    std::vector<void*> keptSingle, keptBatched;
    for (size_t at = 0; at < count; ++at) {
      if (at % 3 == 1) {
        one.Free(single[at]);
        some.Free(batched[at]);
      } else {
        keptSingle.push_back(single[at]);
        keptBatched.push_back(batched[at]);
      }
    }
    single = keptSingle;
    batched = keptBatched;
    take(count / 3 + count / 2);
    auto chunk = [](void* block) { return reinterpret_cast<uintptr_t>(block) / BlockPool::kChunkSize; };
    auto offset = [](void* block) { return reinterpret_cast<uintptr_t>(block) % BlockPool::kChunkSize; };
    for (size_t at = 0; at < single.size(); ++at) {
      ASSERT_EQ(offset(batched[at]), offset(single[at])) << at;
      if (at > 0) {
        ASSERT_EQ(chunk(batched[at]) == chunk(batched[at - 1]), chunk(single[at]) == chunk(single[at - 1])) << at;
      }
      FillWithStamp(batched[at], size, at);
    }
    EXPECT_EQ(some.GetChunkCount(), one.GetChunkCount());
    for (size_t at = 0; at < single.size(); ++at) {
      ASSERT_TRUE(HoldsStamp(batched[at], size, at));
      some.Free(batched[at]);
      one.Free(single[at]);
    }
  }
}

// Threads allocate small blocks of a few sizes, each freeing a share of the
// others' blocks while they are in use and ending with blocks still held
// for it: every block keeps its bytes until it is freed.
TEST(BlockPoolTest, SmallBlocksPassBetweenThreadsIntact) {
  constexpr size_t kThreads = 4;
  constexpr size_t kBlocks = 20000;
  const size_t sizes[] = {24, 56, 104};
  std::vector<std::vector<LiveBlock>> made(kThreads);
  auto make = [&](size_t thread) {
    std::vector<LiveBlock>& mine = made[thread];
    for (size_t index = 0; index < kBlocks; ++index) {
      const size_t size = sizes[index % std::size(sizes)];
      void* block = mirova::utils::AllocateSmallBlock(size);
      FillWithStamp(block, size, (thread << 32) | index);
      mine.push_back({block, (thread << 32) | index});
      // Every third block goes back at once, so the threads also reuse.
      if (index % 3 == 0) {
        mirova::utils::FreeSmallBlock(block, size);
        mine.back().block = nullptr;
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t thread = 0; thread < kThreads; ++thread) threads.emplace_back(make, thread);
  for (std::thread& thread : threads) thread.join();
  // Each thread frees the blocks of the next one, alongside new allocations.
  threads.clear();
  for (size_t thread = 0; thread < kThreads; ++thread)
    threads.emplace_back([&, thread] {
      const std::vector<LiveBlock>& theirs = made[(thread + 1) % kThreads];
      for (size_t index = 0; index < theirs.size(); ++index) {
        const size_t size = sizes[index % std::size(sizes)];
        void* extra = mirova::utils::AllocateSmallBlock(size);
        FillWithStamp(extra, size, ~theirs[index].stamp);
        if (theirs[index].block != nullptr) {
          EXPECT_TRUE(HoldsStamp(theirs[index].block, size, theirs[index].stamp)) << thread << " " << index;
          mirova::utils::FreeSmallBlock(theirs[index].block, size);
        }
        EXPECT_TRUE(HoldsStamp(extra, size, ~theirs[index].stamp));
        mirova::utils::FreeSmallBlock(extra, size);
      }
    });
  for (std::thread& thread : threads) thread.join();
}

TEST(BlockPoolTest, SmallBlocksOfEverySizeKeepTheirBytes) {
  // Past the largest pooled size too, where the general heap takes over.
  std::vector<std::pair<void*, size_t>> blocks;
  for (size_t size = 0; size <= mirova::utils::kLargestPooledBlock + 64; ++size) {
    void* block = mirova::utils::AllocateSmallBlock(size);
    ASSERT_NE(block, nullptr);
    std::memset(block, static_cast<int>(size & 0xFF), size);
    blocks.emplace_back(block, size);
  }
  for (const auto& [block, size] : blocks) {
    for (size_t at = 0; at < size; ++at) ASSERT_EQ(static_cast<unsigned char*>(block)[at], size & 0xFF) << size;
    mirova::utils::FreeSmallBlock(block, size);
  }
}

// Blocks either side of the size from which they are mapped, live together:
// each keeps its own bytes to its last one; a vector that grows past that
// size keeps its elements.
TEST(BlockPoolTest, LargeBlocksEitherSideOfTheMappedSizeKeepTheirBytes) {
  using mirova::utils::kLargeBlockFrom;
  const size_t sizes[] = {kLargeBlockFrom - 8, kLargeBlockFrom, kLargeBlockFrom + 4104, 3 * kLargeBlockFrom + 8};
  std::vector<LiveBlock> blocks;
  for (size_t index = 0; index < std::size(sizes); ++index) {
    void* block = mirova::utils::AllocateLargeBlock(sizes[index]);
    ASSERT_NE(block, nullptr);
    FillWithStamp(block, sizes[index], 0x5EED0000 + index);
    blocks.push_back(LiveBlock{block, 0x5EED0000 + index});
  }
  for (size_t index = 0; index < blocks.size(); ++index) {
    EXPECT_TRUE(HoldsStamp(blocks[index].block, sizes[index], blocks[index].stamp)) << sizes[index];
    mirova::utils::FreeLargeBlock(blocks[index].block, sizes[index]);
  }

  std::vector<uint64_t, mirova::utils::LargeBlockAllocator<uint64_t>> grown;
  const uint64_t count = 2 * kLargeBlockFrom / sizeof(uint64_t);
  for (uint64_t value = 0; value < count; ++value) grown.push_back(value * 7);
  for (uint64_t value = 0; value < count; ++value) ASSERT_EQ(grown[value], value * 7);
}

// Each side of the mapped size, growing and shrinking: the kept bytes stay,
// and the whole new size can be written.
TEST(BlockPoolTest, ResizedLargeBlocksKeepTheirBytes) {
  using mirova::utils::kLargeBlockFrom;
  struct Case {
    size_t from;
    size_t to;
  };
  const Case cases[] = {
      {4096, 8192},                                  // on the heap
      {kLargeBlockFrom / 2, kLargeBlockFrom + 4096},  // onto a mapping
      {kLargeBlockFrom, 3 * kLargeBlockFrom},         // a mapping moved
      {kLargeBlockFrom + 8, kLargeBlockFrom + 4096},  // within the same huge pages
      {3 * kLargeBlockFrom, kLargeBlockFrom + 8},     // a mapping cut
      {2 * kLargeBlockFrom, 4096},                    // back onto the heap
  };
  for (const Case& at : cases) {
    SCOPED_TRACE(testing::Message() << at.from << " -> " << at.to);
    void* block = mirova::utils::AllocateLargeBlock(at.from);
    FillWithStamp(block, at.from, 0xB10C);
    const size_t kept = std::min(at.from, at.to) - 8;
    block = mirova::utils::ResizeLargeBlock(block, at.from, at.to, kept);
    EXPECT_TRUE(HoldsStamp(block, kept, 0xB10C));
    FillWithStamp(block, at.to, 0xF00D);
    EXPECT_TRUE(HoldsStamp(block, at.to, 0xF00D));
    mirova::utils::FreeLargeBlock(block, at.to);
  }
}

// Pages made on several cores over a range that starts and ends inside
// pages, half of it written before, keep what it holds: the written half its
// bytes, the rest zeros.
TEST(BlockPoolTest, PagesMadeInPartsKeepWhatTheRangeHolds) {
  using mirova::utils::kLargeBlockFrom;
  mirova::testing::ThreadsScope three(3);
  const size_t bytes = 3 * kLargeBlockFrom + 12345;
  auto* block = static_cast<char*>(mirova::utils::AllocateLargeBlock(bytes));
  const size_t written = bytes / 2 + 8;
  FillWithStamp(block, written, 0xB10C);
  char* begin = block + 1000;
  mirova::utils::MakePagesInParts(begin, bytes - 1000 - 777);
  EXPECT_TRUE(HoldsStamp(block, written, 0xB10C));
  EXPECT_TRUE(std::all_of(block + written, block + bytes, [](char c) { return c == 0; }));
  mirova::utils::FreeLargeBlock(block, bytes);
}

}  // namespace
