#include "common/utils/block_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "common/utils/large_blocks.h"
#include "common/utils/parallel_parts.h"
#include "common/utils/small_blocks.h"

#if defined(__SANITIZE_ADDRESS__)
#define MIROVA_BLOCK_POOLS_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIROVA_BLOCK_POOLS_BYPASSED 1
#endif
#endif

namespace mirova::utils {

struct BlockPool::Chunk {
  Chunk* previous;
  Chunk* next;
  // Freed blocks, each holding the address of the next.
  void* freed;
  // Blocks handed out, and blocks carved from the chunk's start so far.
  size_t live;
  size_t carved;
  // Bytes from the chunk's start whose pages are made.
  size_t made;
  bool linked;
};

namespace {

constexpr size_t kHeaderSize = 64;

// Pages of their own, `size` bytes at a multiple of `alignment` (a power of
// two): the mapping is made larger and trimmed to the aligned part.
void* MapAligned(size_t size, size_t alignment) {
  if (size > SIZE_MAX - alignment) throw std::bad_alloc();
  const size_t span = size + alignment;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (start + span > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), start + span - aligned - size);
  return reinterpret_cast<void*>(aligned);
}

// A chunk aligned to its size, so that a block finds its chunk by masking
// its address.
void* MapChunk() { return MapAligned(BlockPool::kChunkSize, BlockPool::kChunkSize); }

// Huge pages are this size and alignment on the systems we run on.
constexpr size_t kHugePage = size_t{2} << 20;

[[maybe_unused]] size_t LargeMappingSize(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Pages are made a stretch at a time just ahead of the carving: one call
// costs less than a fault for each page, and the cleared stretch is still in
// the cache when the objects are built in it.
constexpr size_t kStretch = size_t{1} << 16;

void MakePages(void* chunk, size_t from) {
#ifdef MADV_POPULATE_WRITE
  madvise(static_cast<char*>(chunk) + from, std::min(kStretch, BlockPool::kChunkSize - from), MADV_POPULATE_WRITE);
#else
  (void)chunk;
  (void)from;
#endif
}

// Chunks made ahead by a ChunksMadeAhead scope's thread, every page written
// once, waiting for a pool. Never destroyed, like the pools.
struct MadeChunks {
  // Set while a scope works, so that pools look here only then.
  std::atomic<bool> working{false};
  std::mutex mutex;
  std::condition_variable room;
  std::vector<void*> ready;
  // Stretches of tables asked for by MakeTablePagesAhead, oldest first.
  std::deque<std::pair<char*, char*>> tables;
  // Chunks still to make before the few-ahead bound holds: a scope started
  // ahead of a load makes part of its memory while the machine waits on
  // other things.
  size_t first = 0;
  bool stopping = false;
};

MadeChunks& GetMadeChunks() {
  static auto* made = new MadeChunks;
  return *made;
}

// Enough to stay ahead of a load without holding much that may go unused.
constexpr size_t kChunksAhead = 16;

// The last one made is taken first: its pages are the likeliest still cached.
void* TakeMadeChunk() {
  MadeChunks& made = GetMadeChunks();
  if (!made.working.load(std::memory_order_relaxed)) return nullptr;
  void* chunk = nullptr;
  {
    std::lock_guard lock(made.mutex);
    if (made.ready.empty()) return nullptr;
    chunk = made.ready.back();
    made.ready.pop_back();
  }
  made.room.notify_one();
  return chunk;
}

// The pages made at once, then a write into each from this process's own
// side: the kernel making them still leaves the first write from here to a
// virtual machine's shadow page tables, and the two together cost about
// half of a fault for each page.
void WritePages(void* chunk) {
  for (size_t from = 0; from < BlockPool::kChunkSize; from += kStretch) MakePages(chunk, from);
  static const size_t page = static_cast<size_t>(std::max(4096L, sysconf(_SC_PAGESIZE)));
  auto* bytes = static_cast<volatile char*>(chunk);
  for (size_t offset = 0; offset < BlockPool::kChunkSize; offset += page) bytes[offset] = 0;
}

// Chunks are made a huge page at a time: one fault and one clearing for
// eight chunks, where small pages cost a fault and a trip through the
// virtual machine's page tables for each 4 KiB. Where the system gives no
// huge page the region is made in small pages as before.
constexpr size_t kChunksPerRegion = kHugePage / BlockPool::kChunkSize;

void* MakeChunkRegion() {
  void* region = MapAligned(kHugePage, kHugePage);
#ifdef MADV_HUGEPAGE
  madvise(region, kHugePage, MADV_HUGEPAGE);
#endif
  // A write makes the huge page: a fault clears it without the lock that
  // maps memory, which a populating madvise holds as long as it clears, and
  // the load's own mappings wait for that lock. The stretches made after it
  // then find their pages there.
  *static_cast<volatile char*>(region) = 0;
  for (size_t chunk = 0; chunk < kChunksPerRegion; ++chunk)
    WritePages(static_cast<char*>(region) + chunk * BlockPool::kChunkSize);
  return region;
}

// A table's stretch made a huge page at most at a time, so that chunks
// asked for meanwhile wait little.
void MakeTableStep(char* begin, char* end) {
#ifdef MADV_POPULATE_WRITE
  madvise(begin, static_cast<size_t>(end - begin), MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)end;
#endif
}

[[maybe_unused]] void MakeChunksAhead(MadeChunks& made) {
  for (;;) {
    char* stepBegin = nullptr;
    char* stepEnd = nullptr;
    {
      std::unique_lock lock(made.mutex);
      made.room.wait(lock, [&] {
        return made.stopping || made.ready.size() < kChunksAhead || made.first > 0 || !made.tables.empty();
      });
      if (made.stopping) return;
      // Chunks come first while few wait: a pool without one makes its own
      // on the loading thread.
      if (!made.tables.empty() && made.ready.size() >= kChunksAhead / 2) {
        auto& [begin, end] = made.tables.front();
        // The step ends on a huge page's boundary.
        const auto next = (reinterpret_cast<uintptr_t>(begin) + kHugePage) & ~(kHugePage - 1);
        stepBegin = begin;
        stepEnd = std::min(end, reinterpret_cast<char*>(next));
        begin = stepEnd;
        if (begin == end) made.tables.pop_front();
      }
    }
    if (stepBegin != nullptr) {
      MakeTableStep(stepBegin, stepEnd);
      continue;
    }
    void* region = MakeChunkRegion();
    std::lock_guard lock(made.mutex);
    if (made.stopping) {
      munmap(region, kHugePage);
      return;
    }
    for (size_t chunk = 0; chunk < kChunksPerRegion; ++chunk)
      made.ready.push_back(static_cast<char*>(region) + chunk * BlockPool::kChunkSize);
    made.first -= std::min(made.first, kChunksPerRegion);
  }
}

}  // namespace

struct ChunksMadeAhead::Maker {
  std::unique_ptr<ParallelTask> task;
};

ChunksMadeAhead::ChunksMadeAhead(size_t bytesFirst) {
#ifndef MIROVA_BLOCK_POOLS_BYPASSED
  if (GetParallelThreadCount() < 2) return;
  MadeChunks& made = GetMadeChunks();
  bool idle = false;
  if (!made.working.compare_exchange_strong(idle, true)) return;
  {
    std::lock_guard lock(made.mutex);
    made.stopping = false;
    made.first = bytesFirst / BlockPool::kChunkSize;
  }
  // Where no thread can be had the task runs at once on this one, which
  // must not wait for room that only its own pools would make.
  const std::thread::id owner = std::this_thread::get_id();
  try {
    maker_ = std::make_unique<Maker>();
    maker_->task = std::make_unique<ParallelTask>([&made, owner] {
      if (std::this_thread::get_id() != owner) MakeChunksAhead(made);
    });
    if (maker_->task->RunsBeside()) return;
  } catch (...) {
    // No memory for the task: the pools make their own chunks as before.
  }
  maker_.reset();
  {
    std::lock_guard lock(made.mutex);
    made.first = 0;
  }
  made.working.store(false);
#else
  (void)bytesFirst;
#endif
}

void MakeTablePagesAhead(const void* used, const void* reserved) {
#ifndef MIROVA_BLOCK_POOLS_BYPASSED
  MadeChunks& made = GetMadeChunks();
  if (!made.working.load(std::memory_order_relaxed)) return;
  auto* begin = const_cast<char*>(static_cast<const char*>(used));
  auto* end = const_cast<char*>(static_cast<const char*>(reserved));
  if (end <= begin) return;
  end = std::min(end, begin + kTablePagesAhead);
  {
    std::lock_guard lock(made.mutex);
    if (made.stopping) return;
    made.tables.emplace_back(begin, end);
  }
  made.room.notify_one();
#else
  (void)used;
  (void)reserved;
#endif
}

size_t ChunksMadeAhead::GetReadyCount() {
  MadeChunks& made = GetMadeChunks();
  std::lock_guard lock(made.mutex);
  return made.ready.size();
}

ChunksMadeAhead::~ChunksMadeAhead() {
  if (maker_ == nullptr) return;
  MadeChunks& made = GetMadeChunks();
  {
    std::lock_guard lock(made.mutex);
    made.stopping = true;
  }
  made.room.notify_all();
  try {
    maker_->task->Wait();
  } catch (...) {
    // A chunk the system would not give ends the making, nothing more.
  }
  std::vector<void*> unused;
  {
    std::lock_guard lock(made.mutex);
    unused.swap(made.ready);
    made.tables.clear();
    made.first = 0;
  }
  for (void* chunk : unused) munmap(chunk, BlockPool::kChunkSize);
  made.working.store(false);
}

BlockPool::BlockPool(size_t blockSize)
    : blockSize_(blockSize), blocksPerChunk_((kChunkSize - kHeaderSize) / blockSize) {
  static_assert(sizeof(Chunk) <= kHeaderSize);
}

BlockPool::~BlockPool() {
  while (open_ != nullptr) {
    Chunk* chunk = open_;
    Unlink(chunk);
    munmap(chunk, kChunkSize);
  }
}

size_t BlockPool::GetChunkCount() const {
  std::lock_guard lock(mutex_);
  return chunks_;
}

BlockPool::Chunk* BlockPool::NewChunk() {
  auto* chunk = static_cast<Chunk*>(TakeMadeChunk());
  const bool madeAhead = chunk != nullptr;
  if (!madeAhead) {
    chunk = static_cast<Chunk*>(MapChunk());
    MakePages(chunk, 0);
  }
  *chunk = Chunk{nullptr, nullptr, nullptr, 0, 0, madeAhead ? kChunkSize : std::min(kStretch, kChunkSize), false};
  ++chunks_;
  return chunk;
}

// The open chunks form a ring through `previous` and `next`, `open_` its
// head; chunks that regain room join at the tail, so the head's carving
// goes on in order.
void BlockPool::Link(Chunk* chunk) {
  chunk->linked = true;
  if (open_ == nullptr) {
    chunk->previous = chunk->next = chunk;
    open_ = chunk;
    return;
  }
  chunk->next = open_;
  chunk->previous = open_->previous;
  open_->previous->next = chunk;
  open_->previous = chunk;
}

void BlockPool::Unlink(Chunk* chunk) {
  chunk->linked = false;
  if (chunk->next == chunk) {
    open_ = nullptr;
    return;
  }
  chunk->previous->next = chunk->next;
  chunk->next->previous = chunk->previous;
  if (open_ == chunk) open_ = chunk->next;
}

void* BlockPool::Allocate() {
  std::lock_guard lock(mutex_);
  return AllocateLocked();
}

size_t BlockPool::AllocateSome(void** blocks, size_t count) {
  std::unique_lock lock(mutex_);
  size_t taken = 0;
  while (taken < count) {
    // A chunk being carved with nothing freed in it (as in a load) hands
    // out the next blocks side by side at once, as far as its made pages go.
    if (Chunk* chunk = open_; chunk != nullptr && chunk->freed == nullptr) {
      const size_t offset = kHeaderSize + chunk->carved * blockSize_;
      const size_t ready = chunk->made > offset ? (chunk->made - offset) / blockSize_ : 0;
      const size_t run = std::min({count - taken, blocksPerChunk_ - chunk->carved, ready});
      if (run != 0) {
        char* block = reinterpret_cast<char*>(chunk) + offset;
        for (size_t at = 0; at < run; ++at, block += blockSize_) blocks[taken++] = block;
        chunk->carved += run;
        chunk->live += run;
        if (chunk->live == blocksPerChunk_) Unlink(chunk);
        continue;
      }
      // The next stretch's pages are written outside the lock, so that
      // threads reading a body at once do not wait on each other's faults;
      // a block carved from it meanwhile faults its own page in.
      if (chunk->carved < blocksPerChunk_ && chunk->made < kChunkSize && offset + blockSize_ > chunk->made) {
        const size_t from = chunk->made;
        chunk->made = std::min(chunk->made + kStretch, kChunkSize);
        lock.unlock();
        MakePages(chunk, from);
        lock.lock();
        continue;
      }
    }
    try {
      blocks[taken] = AllocateLocked();
    } catch (const std::bad_alloc&) {
      if (taken == 0) throw;
      return taken;
    }
    ++taken;
  }
  return count;
}

void* BlockPool::AllocateLocked() {
  if (open_ == nullptr) Link(NewChunk());
  Chunk* chunk = open_;
  void* block = chunk->freed;
  if (block != nullptr) {
    chunk->freed = *static_cast<void**>(block);
  } else {
    const size_t offset = kHeaderSize + chunk->carved++ * blockSize_;
    if (offset + blockSize_ > chunk->made) {
      MakePages(chunk, chunk->made);
      chunk->made = std::min(chunk->made + kStretch, kChunkSize);
    }
    block = reinterpret_cast<char*>(chunk) + offset;
  }
  if (++chunk->live == blocksPerChunk_) Unlink(chunk);
  return block;
}

void BlockPool::Free(void* block) {
  if (block == nullptr) return;
  auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(kChunkSize - 1));
  std::lock_guard lock(mutex_);
  if (--chunk->live == 0) {
    // The last open chunk stays, so that one object made and freed over and
    // over does not map and unmap a chunk each time; it is carved afresh.
    if (!chunk->linked || chunk->next != chunk) {
      if (chunk->linked) Unlink(chunk);
      munmap(chunk, kChunkSize);
      --chunks_;
      return;
    }
    chunk->freed = nullptr;
    chunk->carved = 0;
    return;
  }
  *static_cast<void**>(block) = chunk->freed;
  chunk->freed = block;
  if (!chunk->linked) Link(chunk);
}

namespace {

constexpr size_t kGranule = 8;
constexpr size_t kPoolCount = kLargestPooledBlock / kGranule;

// Made once and never destroyed: blocks may be freed by other objects'
// destructors at the process's exit.
[[maybe_unused]] BlockPool* const* SmallBlockPools() {
  static BlockPool* const* pools = [] {
    auto** made = new BlockPool*[kPoolCount];
    for (size_t index = 0; index < kPoolCount; ++index) made[index] = new BlockPool((index + 1) * kGranule);
    return made;
  }();
  return pools;
}

// A load builds millions of objects on one thread while other threads may
// allocate too, so the pools keep their lock; each thread takes its blocks
// a few at a time under one locking and hands them out from its own stack,
// in the pool's order. A thread holds at most that few of each size, and
// gives them back when it ends.
constexpr size_t kBlocksTakenAtOnce = 128;

struct ThreadBlocks {
  void* blocks[kPoolCount][kBlocksTakenAtOnce];
  unsigned char count[kPoolCount] = {};
};

struct ThreadBlocksRelease {
  ~ThreadBlocksRelease();
};

thread_local ThreadBlocks* t_blocks = nullptr;
// Set once the thread's blocks went back: allocations made later in the
// thread's end (other thread-local destructors) go to the pools directly.
thread_local bool t_blocksReleased = false;

ThreadBlocksRelease::~ThreadBlocksRelease() {
  ThreadBlocks* blocks = std::exchange(t_blocks, nullptr);
  t_blocksReleased = true;
  if (blocks == nullptr) return;
  for (size_t pool = 0; pool < kPoolCount; ++pool)
    for (size_t at = 0; at < blocks->count[pool]; ++at) SmallBlockPools()[pool]->Free(blocks->blocks[pool][at]);
  delete blocks;
}

[[maybe_unused]] ThreadBlocks* GetThreadBlocks() {
  if (t_blocks != nullptr || t_blocksReleased) return t_blocks;
  // Made with the first block, so that a thread that never asks for one
  // registers nothing for its end.
  static thread_local ThreadBlocksRelease release;
  t_blocks = new (std::nothrow) ThreadBlocks;
  return t_blocks;
}

[[maybe_unused]] void* AllocatePooled(size_t pool) {
  ThreadBlocks* blocks = GetThreadBlocks();
  if (blocks == nullptr) return SmallBlockPools()[pool]->Allocate();
  unsigned char& count = blocks->count[pool];
  if (count == 0) {
    void* taken[kBlocksTakenAtOnce];
    const size_t got = SmallBlockPools()[pool]->AllocateSome(taken, kBlocksTakenAtOnce);
    // The stack hands out its top first: the first block taken goes last.
    for (size_t at = 0; at < got; ++at) blocks->blocks[pool][got - 1 - at] = taken[at];
    count = static_cast<unsigned char>(got);
  }
  return blocks->blocks[pool][--count];
}

}  // namespace

void* AllocateSmallBlock(size_t size) {
#ifndef MIROVA_BLOCK_POOLS_BYPASSED
  if (size <= kLargestPooledBlock) return AllocatePooled(size == 0 ? 0 : (size - 1) / kGranule);
#endif
  return ::operator new(size);
}

void FreeSmallBlock(void* block, size_t size) {
  if (block == nullptr) return;
#ifndef MIROVA_BLOCK_POOLS_BYPASSED
  if (size <= kLargestPooledBlock) {
    SmallBlockPools()[size == 0 ? 0 : (size - 1) / kGranule]->Free(block);
    return;
  }
#endif
  ::operator delete(block, size);
}

void* AllocateLargeBlock(size_t bytes) {
#ifdef MIROVA_BLOCK_POOLS_BYPASSED
  // The sanitizer watches the heap's blocks only.
  return ::operator new(bytes);
#else
  if (bytes < kLargeBlockFrom) return ::operator new(bytes);
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  void* block = MapAligned(LargeMappingSize(bytes), kHugePage);
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the block works the same.
  madvise(block, LargeMappingSize(bytes), MADV_HUGEPAGE);
#endif
  return block;
#endif
}

void FreeLargeBlock(void* block, [[maybe_unused]] size_t bytes) noexcept {
  if (block == nullptr) return;
#ifndef MIROVA_BLOCK_POOLS_BYPASSED
  if (bytes >= kLargeBlockFrom) {
    munmap(block, LargeMappingSize(bytes));
    return;
  }
#endif
  ::operator delete(block);
}

void* ResizeLargeBlock(void* block, size_t oldBytes, size_t newBytes, size_t keptBytes) {
  if (block == nullptr) return AllocateLargeBlock(newBytes);
  keptBytes = std::min({keptBytes, oldBytes, newBytes});
#ifndef MIROVA_BLOCK_POOLS_BYPASSED
  if (oldBytes >= kLargeBlockFrom && newBytes >= kLargeBlockFrom) {
    const size_t oldMapped = LargeMappingSize(oldBytes);
    if (newBytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
    const size_t newMapped = LargeMappingSize(newBytes);
    if (newMapped == oldMapped) return block;
    if (newMapped < oldMapped) {
      munmap(static_cast<char*>(block) + newMapped, oldMapped - newMapped);
      return block;
    }
    // The pages move onto a place of the new size aligned for huge pages;
    // the room past them is fresh, zeroed on first touch.
    void* target = MapAligned(newMapped, kHugePage);
    void* moved = mremap(block, oldMapped, newMapped, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
      munmap(target, newMapped);
      throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    madvise(moved, newMapped, MADV_HUGEPAGE);
#endif
    return moved;
  }
#endif
  void* resized = AllocateLargeBlock(newBytes);
  if (keptBytes != 0) std::memcpy(resized, block, keptBytes);
  FreeLargeBlock(block, oldBytes);
  return resized;
}

char* GiveBackPages(char* begin, char* end) noexcept {
  if (begin == nullptr || end <= begin) return begin;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
  if (last <= first) return begin;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return reinterpret_cast<char*>(last);
}

void AdviseHugePages(void* begin, size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  if (begin == nullptr || bytes < kLargeBlockFrom) return;
  const auto start = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

void MakePagesInParts(void* begin, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (begin == nullptr || bytes < kLargeBlockFrom) return;
  // Stretches of whole huge pages, so that no page is cleared by two cores.
  const auto start = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t first = start & ~(kHugePage - 1);
  const size_t pages = (start + bytes - first + kHugePage - 1) / kHugePage;
  const size_t parts = std::min(GetParallelThreadCount(), pages);
  RunParallelParts(parts, [&](size_t part) {
    const uintptr_t from = std::max(start, first + pages * part / parts * kHugePage);
    const uintptr_t to = std::min(start + bytes, first + pages * (part + 1) / parts * kHugePage);
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t low = from & ~(page - 1);
    if (to > low) madvise(reinterpret_cast<void*>(low), to - low, MADV_POPULATE_WRITE);
  });
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace mirova::utils
