// Blocks of a few sizes carved from large chunks, for the millions of small
// objects of a large model: the general heap searches its bins for each one
// and scatters the objects of one build or load over its pages.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace mirova::utils {

// One block size. Blocks are carved in order from 256 KiB chunks, so objects
// made one after another lie side by side; a freed block goes back to its own
// chunk, and a chunk whose blocks are all free goes back to the system unless
// it is the only one left with room. Any thread may allocate and free.
class BlockPool {
 public:
  static constexpr size_t kChunkSize = size_t{1} << 18;

  // At least a pointer's size, a multiple of 8 and no larger than a chunk
  // can hold a few of.
  explicit BlockPool(size_t blockSize);
  // Every block must have been freed.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Throws std::bad_alloc when the system has no chunk to give.
  void* Allocate();
  // Up to `count` blocks under one lock, in the order Allocate would hand
  // them out; fewer only when the system runs out of chunks part way (none:
  // std::bad_alloc).
  size_t AllocateSome(void** blocks, size_t count);
  void Free(void* block);

  size_t GetBlockSize() const { return blockSize_; }
  // Chunks held, those with room and full ones alike.
  size_t GetChunkCount() const;

 private:
  struct Chunk;
  Chunk* NewChunk();
  void* AllocateLocked();
  void Link(Chunk* chunk);
  void Unlink(Chunk* chunk);

  const size_t blockSize_;
  const size_t blocksPerChunk_;
  mutable std::mutex mutex_;
  // The chunks with room, the one allocations come from first.
  Chunk* open_ = nullptr;
  size_t chunks_ = 0;
};

// While one lives, and the parallel settings allow more than one thread, a
// thread of its own maps chunks for the pools and writes into each of their
// pages a few chunks ahead of the pools' need, for a load that builds
// millions of objects: where a fresh page's first write costs as much as
// building the objects in it (a virtual machine with shadow page tables pays
// some tens of microseconds a page), that cost moves off the loading thread.
// A pool takes a made chunk when one is ready and maps its own otherwise; no
// more than a few megabytes wait. Only one scope works at a time in the
// process; another one, or one with a single thread allowed, does nothing.
// A scope started before the load is under way (while the program starts)
// may first make `bytesFirst` of chunks however many wait: no more than the
// load will take, since what no pool takes is made for nothing.
class ChunksMadeAhead {
 public:
  explicit ChunksMadeAhead(size_t bytesFirst = 0);
  // Stops the thread and unmaps the chunks no pool took.
  ~ChunksMadeAhead();
  ChunksMadeAhead(const ChunksMadeAhead&) = delete;
  ChunksMadeAhead& operator=(const ChunksMadeAhead&) = delete;

  // Whether this scope has a thread making chunks.
  bool IsWorking() const { return maker_ != nullptr; }
  // The made chunks waiting for a pool now.
  static size_t GetReadyCount();

 private:
  struct Maker;
  std::unique_ptr<Maker> maker_;
};

}  // namespace mirova::utils
