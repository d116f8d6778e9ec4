// Values that a few of millions of objects hold at a time (a cache filled on
// demand), kept out of the objects: each object keeps a 32-bit handle, 0 for
// none, instead of the value's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace mirova::utils {

// Slots in chunks that never move, so that a slot read by its handle needs no
// lock and a reference to it stays good until the slot is released. Taking
// and releasing lock; any thread may do either for its own handles.
template <class T>
class SlotStore {
 public:
  static constexpr uint32_t kChunkBits = 12;
  static constexpr uint32_t kChunkSlots = uint32_t{1} << kChunkBits;
  static constexpr uint32_t kMaxChunks = uint32_t{1} << 16;

  SlotStore() = default;
  SlotStore(const SlotStore&) = delete;
  SlotStore& operator=(const SlotStore&) = delete;

  // A slot holding the value; throws std::bad_alloc when every slot is taken.
  uint32_t Take(const T& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t handle = 0;
    if (!free_.empty()) {
      handle = free_.back();
      free_.pop_back();
    } else {
      if (used_ == kChunkSlots * kMaxChunks - 1) throw std::bad_alloc();
      // The table of chunks comes with the first slot: a store never used
      // costs nothing.
      if (!chunks_) chunks_.reset(new std::unique_ptr<T[]>[kMaxChunks]);
      handle = ++used_;
      const uint32_t chunk = handle >> kChunkBits;
      if (!chunks_[chunk]) chunks_[chunk].reset(new T[kChunkSlots]);
    }
    At(handle) = value;
    return handle;
  }

  void Release(uint32_t handle) {
    if (handle == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(handle);
  }

  T& At(uint32_t handle) const { return chunks_[handle >> kChunkBits][handle & (kChunkSlots - 1)]; }

  // Slots now held, for the memory figures.
  size_t GetHeldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_ - free_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<std::unique_ptr<T[]>[]> chunks_;
  std::vector<uint32_t> free_;
  // Handle 0 means none, so the first slot handed out is 1.
  uint32_t used_ = 0;
};

}  // namespace mirova::utils
