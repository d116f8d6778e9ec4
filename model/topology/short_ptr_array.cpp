/*
 * Keeps pointers either in one pool block or, at capacity 1, inside the object itself. Items()
 * tells the two apart by capacity_ alone, so capacity_ and store_ have to change together. Add,
 * Reserve and SetCapacity change the size through Reallocate, which carries the entries over. A
 * block is freed with the capacity it was allocated for, because its byte size is computed from
 * that.
 */
#include "model/topology/short_ptr_array.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/utils/small_blocks.h"

namespace {

// A vertex's edges and a face's loops, millions of small blocks in a large
// model, come from the small-block pools.
void** NewBlock(int capacity) {
  return static_cast<void**>(mirova::utils::AllocateSmallBlock(static_cast<size_t>(capacity) * sizeof(void*)));
}

void FreeBlock(void** items, int capacity) {
  mirova::utils::FreeSmallBlock(items, static_cast<size_t>(capacity) * sizeof(void*));
}

}  // namespace

ShortPtrArray::ShortPtrArray(const ShortPtrArray& other) {
  if (other.capacity_ == 0) return;
  capacity_ = other.capacity_;
  // Capacity 1 takes no block: Items() then points at store_, and the copy below writes the entry
  // there.
  if (capacity_ != 1) store_ = NewBlock(capacity_);
  count_ = other.count_;
  if (count_ != 0) std::memcpy(Items(), other.Items(), count_ * sizeof(void*));
}

ShortPtrArray::~ShortPtrArray() {
  if (capacity_ > 1) FreeBlock(static_cast<void**>(store_), capacity_);
}

int ShortPtrArray::GrownCapacity(int needed) const {
  if (needed > kMaxCount) return 0;
  // A count of 100 gives a step of 12 and a count of 8 the minimum of 4, so a full block of 100
  // entries grows to 112.
  const int step = std::clamp(count_ / 8, 4, 1024);
  // Clamped here: in 16 bits the sum near the limit would wrap to a block
  // smaller than the entries it must hold.
  return std::min<int>(std::max(capacity_ + step, needed), kMaxCount);
}

void ShortPtrArray::Reallocate(int capacity) {
  // Receives the entry at capacity 1, since store_ still holds the old block's address until that
  // block is copied and freed.
  void* kept[1] = {nullptr};
  void** items = capacity > 1 ? NewBlock(capacity) : capacity == 1 ? kept : nullptr;
  const int count = std::min<int>(count_, capacity);
  // Items() still reads through the old capacity_, so the copy has to come before the fields below
  // change.
  if (count != 0) std::memcpy(items, Items(), count * sizeof(void*));
  if (capacity_ > 1) FreeBlock(static_cast<void**>(store_), capacity_);
  store_ = capacity == 1 ? kept[0] : items;
  capacity_ = static_cast<uint16_t>(capacity);
  count_ = static_cast<uint16_t>(count);
}

int ShortPtrArray::Add(void* item) {
  if (count_ >= kMaxCount) return 0;
  if (count_ + 1 > capacity_) Reallocate(GrownCapacity(count_ + 1));
  Items()[count_++] = item;
  return count_;
}

bool ShortPtrArray::Reserve(int n) {
  if (n <= capacity_) return true;
  const int capacity = GrownCapacity(n);
  if (capacity == 0) return false;
  Reallocate(capacity);
  return true;
}

void ShortPtrArray::SetCapacity(int n) {
  n = std::clamp<int>(n, 0, kMaxCount);
  if (n == capacity_) return;
  Reallocate(n);
}

bool ShortPtrArray::Resize(int n) {
  if (n <= count_) return true;
  if (!Reserve(n)) return false;
  std::fill(Items() + count_, Items() + n, nullptr);
  count_ = static_cast<uint16_t>(n);
  return true;
}

int ShortPtrArray::IndexOf(const void* item) const {
  void* const* items = Items();
  for (int index = 0; index < count_; ++index)
    if (items[index] == item) return index;
  return -1;
}

bool ShortPtrArray::Remove(const void* item) {
  const int index = IndexOf(item);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

void ShortPtrArray::RemoveRange(int index, int n) {
  if (index < 0 || index >= count_ || n <= 0) return;
  n = std::min(n, count_ - index);
  void** items = Items();
  // Source and target overlap when more entries follow than are removed, which memcpy does not
  // allow.
  std::memmove(items + index, items + index + n, (count_ - index - n) * sizeof(void*));
  count_ = static_cast<uint16_t>(count_ - n);
}

void ShortPtrArray::Assign(const ShortPtrArray& other) {
  if (&other == this) return;
  // Compared with the other's count, not its capacity: a block of 4 is kept for 3 entries from a
  // block of 8.
  if (capacity_ < other.count_) {
    if (capacity_ > 1) FreeBlock(static_cast<void**>(store_), capacity_);
    capacity_ = other.capacity_;
    store_ = capacity_ > 1 ? NewBlock(capacity_) : nullptr;
  }
  count_ = other.count_;
  if (count_ != 0) std::memcpy(Items(), other.Items(), count_ * sizeof(void*));
}

void ShortPtrArray::Swap(ShortPtrArray& other) {
  std::swap(count_, other.count_);
  std::swap(capacity_, other.capacity_);
  std::swap(store_, other.store_);
}
