// Index ranges of the shader-visible descriptor heap: handed out first fit,
// given back whole and merged with their free neighbours, so that a long
// session that keeps making and dropping uniform sets does not run the heap dry.
#pragma once

#include <cstdint>
#include <map>

namespace mirova::dx12 {

class DescriptorRangeAllocator {
 public:
  explicit DescriptorRangeAllocator(uint32_t capacity) : capacity_(capacity) {}

  // The first index of count consecutive free descriptors (count 0 takes
  // none and answers 0). Throws std::runtime_error when no such run is free.
  uint32_t Allocate(uint32_t count);
  // A range that Allocate gave and that has not been freed since.
  void Free(uint32_t first, uint32_t count);

  uint32_t GetCapacity() const { return capacity_; }

 private:
  uint32_t capacity_;
  uint32_t next_ = 0;                    // every index from here on is free
  std::map<uint32_t, uint32_t> free_;    // first index → count, below next_
};

}  // namespace mirova::dx12
