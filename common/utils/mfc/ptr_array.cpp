/*
 * Bounds-checked reads and growth on demand for a vector of untyped pointers, which it stores but
 * never frees.
 */
#include "common/utils/mfc/ptr_array.h"

#include <stdexcept>

namespace mirova::mfc {

void* CPtrArray::GetAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= data_.size()) throw std::out_of_range("invalid vector subscript");
  return data_[static_cast<size_t>(index)];
}

void CPtrArray::SetAtGrow(int index, void* value) {
  if (index < 0) throw std::out_of_range("invalid vector subscript");
  const size_t at = static_cast<size_t>(index);
  // Index 5 in an array of 2 resizes it to 6, leaving null in entries 2 to 4.
  if (at >= data_.size()) data_.resize(at + 1, nullptr);
  data_[at] = value;
}

void CPtrArray::SetSize(int size) {
  if (size > 0 && static_cast<size_t>(size) > data_.size()) data_.resize(static_cast<size_t>(size), nullptr);
}

int CPtrArray::Add(void* value) {
  data_.push_back(value);
  return static_cast<int>(data_.size()) - 1;
}

}  // namespace mirova::mfc
