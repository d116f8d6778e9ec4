// Reference counting for the utility library's shared objects: the interface, its counting implementation and an owning pointer.
#pragma once

#include <cstdint>
#include <utility>

namespace mirova::utils {

// Objects start with the count 0; whoever creates one takes the first
// reference with Retain, and the Release that brings it back to 0 destroys it.
class IRefCountObject {
 public:
  virtual ~IRefCountObject() = default;
  virtual uint32_t Retain() = 0;
  // At 0 nothing happens and 0 is returned.
  virtual uint32_t Release() = 0;
};

// Adds the count to an interface derived from IRefCountObject. The count is a
// plain integer: one object and its references belong to one thread at a time.
template <class Interface>
class RefCountObjectImpl : public Interface {
 public:
  using Interface::Interface;

  uint32_t Retain() override { return static_cast<uint32_t>(++count_); }

  uint32_t Release() override {
    if (count_ == 0) return 0;
    if (--count_ == 0) {
      delete this;
      return 0;
    }
    return static_cast<uint32_t>(count_);
  }

 private:
  int32_t count_ = 0;
};

// Holds one reference: retains on taking an object, releases when it lets go,
// so that no path forgets either.
template <class T>
class RefCountPtr {
 public:
  RefCountPtr() = default;
  explicit RefCountPtr(T* object) : object_(object) {
    if (object_) object_->Retain();
  }
  RefCountPtr(const RefCountPtr& other) : RefCountPtr(other.object_) {}
  RefCountPtr(RefCountPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  RefCountPtr& operator=(RefCountPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~RefCountPtr() {
    if (object_) object_->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace mirova::utils
