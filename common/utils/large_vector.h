// A vector of plain values for lists that grow to millions one entry at a
// time (a model's element lists, the undo log's records). Past the mapped
// size its room is a mapping of its own that grows by moving its pages, so
// a doubling neither copies what is there nor faults it in again, as
// std::vector's would.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "common/utils/large_blocks.h"

namespace mirova::utils {

template <class T>
class LargeVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "its entries move as bytes");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  LargeVector() = default;
  LargeVector(const LargeVector& other) { *this = other; }
  LargeVector(LargeVector&& other) noexcept { swap(other); }
  LargeVector& operator=(const LargeVector& other) {
    if (this == &other) return *this;
    clear();
    reserve(other.size_);
    if (other.size_ != 0) std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
    size_ = other.size_;
    return *this;
  }
  LargeVector& operator=(LargeVector&& other) noexcept {
    LargeVector(std::move(other)).swap(*this);
    return *this;
  }
  ~LargeVector() { FreeLargeBlock(data_, capacity_ * sizeof(T)); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t at) { return data_[at]; }
  const T& operator[](size_t at) const { return data_[at]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = value;
    if (size_ % kEntriesMadeAhead == 0) MakeTablePagesAhead(data_ + size_, data_ + capacity_);
  }
  void pop_back() { --size_; }
  // Shrinks only (new entries would have no value to take).
  void resize(size_t size) { size_ = std::min(size, size_); }
  void reserve(size_t count) {
    if (count > capacity_) Reallocate(count);
  }
  // Empty, and the room given back.
  void clear() {
    FreeLargeBlock(data_, capacity_ * sizeof(T));
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  void swap(LargeVector& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // A list of millions fills its room in order: its pages are asked for
  // ahead each time it has filled half a stretch.
  static constexpr size_t kEntriesMadeAhead = std::max<size_t>(1, kTablePagesAhead / 2 / sizeof(T));

  void Grow(size_t needed) { Reallocate(std::max({needed, 2 * capacity_, size_t{8}})); }
  void Reallocate(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    data_ = static_cast<T*>(ResizeLargeBlock(data_, capacity_ * sizeof(T), count * sizeof(T), size_ * sizeof(T)));
    capacity_ = count;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace mirova::utils
