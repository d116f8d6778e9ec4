// Uses gathered from a ring, the first few held in place.
#pragma once

#include <cstddef>
#include <vector>

class CEdgeUse;

// A mesh's loops have three or four uses and its edges one or two, and a
// validity pass gathers the ring of every loop and every edge: a heap list
// for each cost about as much as the walk itself. It stays where it is
// filled: neither copied nor moved.
class UseList {
 public:
  static constexpr size_t kInPlace = 8;

  UseList() = default;
  UseList(const UseList&) = delete;
  UseList& operator=(const UseList&) = delete;

  void push_back(CEdgeUse* use) {
    if (size_ < kInPlace) {
      inPlace_[size_++] = use;
      return;
    }
    if (size_ == kInPlace) spilled_.assign(inPlace_, inPlace_ + kInPlace);
    spilled_.push_back(use);
    ++size_;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  CEdgeUse* operator[](size_t index) const { return data()[index]; }
  CEdgeUse* front() const { return data()[0]; }
  CEdgeUse* back() const { return data()[size_ - 1]; }
  CEdgeUse* const* begin() const { return data(); }
  CEdgeUse* const* end() const { return data() + size_; }

 private:
  CEdgeUse* const* data() const { return size_ <= kInPlace ? inPlace_ : spilled_.data(); }

  CEdgeUse* inPlace_[kInPlace];
  size_t size_ = 0;
  std::vector<CEdgeUse*> spilled_;
};
