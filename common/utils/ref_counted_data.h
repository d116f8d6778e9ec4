// Reference-counted blocks that typed values share: a string and an array of elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {

// A block starts with one reference, owned by whoever made it. The count is a
// plain integer: a block and every value sharing it belong to one thread at a
// time.
class CRefCountBase {
 public:
  CRefCountBase() = default;
  CRefCountBase(const CRefCountBase&) = delete;
  CRefCountBase& operator=(const CRefCountBase&) = delete;
  virtual ~CRefCountBase() = default;

  void AddRef() noexcept { ++count_; }
  // Drops one reference; at 0 (or when it already was 0) the block is destroyed.
  void Release() noexcept {
    if (count_ != 0) --count_;
    if (count_ == 0) delete this;
  }
  int32_t GetRefCount() const noexcept { return count_; }

 private:
  int32_t count_ = 1;
};

class CRefCountedString : public CRefCountBase {
 public:
  explicit CRefCountedString(const mirova_ustring& text) : text_(text) {}
  const mirova_ustring& GetString() const noexcept { return text_; }

 private:
  mirova_ustring text_;
};

template <class T>
class CRefCountedArrayData : public CRefCountBase {
 public:
  // `count` value-initialised elements (0 for numbers).
  explicit CRefCountedArrayData(size_t count) : data_(count) {}
  explicit CRefCountedArrayData(const std::vector<T>& data) : data_(data) {}

  std::vector<T>& GetData() noexcept { return data_; }
  const std::vector<T>& GetData() const noexcept { return data_; }

 private:
  std::vector<T> data_;
};

}  // namespace mirova::utils
