/*
 * Manages index ranges with a free map below next_ and untouched space above it. Free keeps free
 * ranges from touching each other or next_, so each gap is one entry.
 */
#include "common/render_device/dx12/descriptor_range_allocator.h"

#include <iterator>
#include <stdexcept>

namespace mirova::dx12 {

uint32_t DescriptorRangeAllocator::Allocate(uint32_t count) {
  if (count == 0) {
    return 0;
  }
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second >= count) {
      const uint32_t first = it->first;
      const uint32_t rest = it->second - count;
      free_.erase(it);
      if (rest > 0) {
        free_.emplace(first + count, rest);
      }
      return first;
    }
  }
  // Subtracting cannot wrap, as next_ never exceeds capacity_; next_ + count could.
  if (count > capacity_ - next_) {
    throw std::runtime_error("Shader-visible descriptor heap exhausted");
  }
  const uint32_t first = next_;
  next_ += count;
  return first;
}

void DescriptorRangeAllocator::Free(uint32_t first, uint32_t count) {
  if (count == 0) {
    return;
  }
  auto after = free_.lower_bound(first);
  if (after != free_.end() && after->first == first + count) {
    count += after->second;
    after = free_.erase(after);
  }
  if (after != free_.begin()) {
    const auto before = std::prev(after);
    if (before->first + before->second == first) {
      first = before->first;
      count += before->second;
      free_.erase(before);
    }
  }
  // With 0 to 3 free and next_ at 8, freeing 4 to 7 merges to 0 to 7 and lowers next_ to 0.
  if (first + count == next_) {
    next_ = first;
  } else {
    free_.emplace(first, count);
  }
}

}  // namespace mirova::dx12
