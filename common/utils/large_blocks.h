// Memory for the tables of many megabytes behind a large model's indexes:
// mapped for each table alone, in huge pages where the system gives them.
// From the heap, each would be fresh pages faulted in one at a time once past
// the allocator's own bound for mapping, and looked up at random through a
// page table that no cache holds.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace mirova::utils {

// Blocks from this size are mapped; smaller ones are the heap's.
inline constexpr size_t kLargeBlockFrom = size_t{4} << 20;

// Throws std::bad_alloc when there is no memory.
void* AllocateLargeBlock(size_t bytes);
// The size given is the one the block was allocated with.
void FreeLargeBlock(void* block, size_t bytes) noexcept;
// The block at another size, its first `keptBytes` bytes kept (at most the
// smaller size) and the rest unspecified; `oldBytes` is the size it was
// allocated or last resized with. Between two mapped sizes the pages move
// to their new place without being copied, and those already made stay
// made. Throws std::bad_alloc when there is no memory; the old block is then
// still good.
void* ResizeLargeBlock(void* block, size_t oldBytes, size_t newBytes, size_t keptBytes);
// Asks for huge pages for the whole ones inside a range of at least
// kLargeBlockFrom bytes that some other allocator mapped (a vector's
// reserve), before they are first written; smaller ranges are left alone.
void AdviseHugePages(void* begin, size_t bytes) noexcept;
// Makes the pages of such a range before it is first written, a stretch on
// each core the process may use: the first write of a fresh page waits for
// the system to clear it, and a block of tens of megabytes cleared by the
// one thread that then fills it would keep the other cores waiting for it.
// Smaller ranges, and systems that cannot make pages on request, are left
// to the first write.
void MakePagesInParts(void* begin, size_t bytes);

// Gives the whole pages inside [begin, end) of a block still held back to
// the system: what they held is gone, and they read as zeros if touched
// again. For a large list read once from front to back (copied elsewhere),
// whose room need not stay made until the block is freed. Answers where the
// next piece of the same range starts, so that pieces given back one after
// another lose no page at their joins: the end rounded down to a page, or
// `begin` when no whole page lies inside.
char* GiveBackPages(char* begin, char* end) noexcept;

// For a table of millions of entries filled in order, in room reserved at
// once, while a ChunksMadeAhead scope (block_pool.h) works: asks its thread to make the
// pages from `used` on, up to `reserved` and no more than
// kTablePagesAhead bytes, between its chunks, so that the table's first
// writes do not fault on the loading thread. A filler calls it again each
// time it has filled about half of that. Only advice: the pages are made
// empty, as the first write would make them, and a page already made is
// left as it is; after the scope nothing is made, and room freed before its
// turn costs at most the call.
inline constexpr size_t kTablePagesAhead = size_t{8} << 20;
void MakeTablePagesAhead(const void* used, const void* reserved);

template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
  T* allocate(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLargeBlock(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { FreeLargeBlock(block, count * sizeof(T)); }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace mirova::utils
