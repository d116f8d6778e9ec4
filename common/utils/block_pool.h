// Blocks of a few sizes carved from large chunks, for the millions of small
// objects of a large model: the general heap searches its bins for each one
// and scatters the objects of one build or load over its pages.
#pragma once

#include <cstddef>
#include <mutex>

namespace mirova::utils {

// One block size. Blocks are carved in order from 256 KiB chunks, so objects
// made one after another lie side by side; a freed block goes back to its own
// chunk, and a chunk whose blocks are all free goes back to the system unless
// it is the only one left with room. Any thread may allocate and free.
class BlockPool {
 public:
  static constexpr size_t kChunkSize = size_t{1} << 18;

  // At least a pointer's size, a multiple of 16 and no larger than a chunk
  // can hold a few of.
  explicit BlockPool(size_t blockSize);
  // Every block must have been freed.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Throws std::bad_alloc when the system has no chunk to give.
  void* Allocate();
  void Free(void* block);

  size_t GetBlockSize() const { return blockSize_; }
  // Chunks held, those with room and full ones alike.
  size_t GetChunkCount() const;

 private:
  struct Chunk;
  Chunk* NewChunk();
  void Link(Chunk* chunk);
  void Unlink(Chunk* chunk);

  const size_t blockSize_;
  const size_t blocksPerChunk_;
  mutable std::mutex mutex_;
  // The chunks with room, the one allocations come from first.
  Chunk* open_ = nullptr;
  size_t chunks_ = 0;
};

}  // namespace mirova::utils
