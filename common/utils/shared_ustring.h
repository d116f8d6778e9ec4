// A reference-counted holder of one immutable string, shared by the values that carry text.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::utils {

// Made with Create (count 1); every owner that copies the pointer calls
// AddRef and every owner that lets it go calls Release once. The count is a
// plain integer: a holder and all its owners belong to one thread at a time.
class SharedUString {
 public:
  static SharedUString* Create(const mirova_ustring& text);
  static SharedUString* Create();  // holds the empty string

  // In-place construction for owners that provide the memory themselves.
  SharedUString() = default;
  explicit SharedUString(const mirova_ustring& text) : value_(text) {}
  explicit SharedUString(const SharedUString& other) : value_(other.value_) {}
  SharedUString& operator=(const SharedUString&) = delete;
  ~SharedUString() = default;

  void AddRef() noexcept { ++count_; }
  // Returns the owners left; at 0 the holder has been freed.
  int32_t Release() noexcept;

  const mirova_ustring& GetString() const noexcept { return value_; }
  int32_t GetRefCount() const noexcept { return count_; }

 private:
  int32_t count_ = 1;
  const mirova_ustring value_{};
};

}  // namespace mirova::utils
