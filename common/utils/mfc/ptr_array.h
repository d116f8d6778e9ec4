// The object layer's growable array of untyped pointers.
#pragma once

#include <cstddef>
#include <vector>

namespace mirova::mfc {

class CPtrArray {
 public:
  // Room for 256 entries from the start: the archive's object tables start
  // small and grow one by one.
  CPtrArray() { data_.reserve(256); }

  int GetSize() const { return static_cast<int>(data_.size()); }
  bool IsEmpty() const { return data_.empty(); }

  // Throws std::out_of_range("invalid vector subscript") outside the array.
  void* GetAt(int index) const;
  // Unchecked: the caller keeps the index in range.
  void SetAt(int index, void* value) { data_[static_cast<std::size_t>(index)] = value; }
  // Grows the array with null entries up to the index first.
  void SetAtGrow(int index, void* value);
  // Grows with null entries; never shrinks.
  void SetSize(int size);
  int Add(void* value);
  void RemoveAll() { data_.clear(); }

 private:
  std::vector<void*> data_;
};

}  // namespace mirova::mfc
