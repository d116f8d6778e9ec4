// A reference to a shared object of the model (a material, a tag) in 32 bits,
// for the fields that millions of elements carry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The handle of an object's address, taken on first use; null is 0. The
// same address always answers the same handle until the object at it is
// forgotten. Taking a handle locks unless the calling thread took the same
// one last; reading an address back never locks.
uint32_t HandleOfObject(const void* object);
const void* ObjectOfHandle(uint32_t handle);
// An object going away gives its handle back; fields that still hold it are
// as good as pointers to a deleted object.
void ForgetObjectHandle(const void* object);
// Handles now held, for the memory figures and the tests.
size_t GetObjectHandleCount();

// Stands for a T* field: converts to and from the pointer, which comes back
// exactly as it was stored (so T may be incomplete where the field is).
template <class T>
class ObjectHandle {
 public:
  ObjectHandle() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): stands for the pointer.
  ObjectHandle(T* object) : handle_(HandleOfObject(object)) {}
  ObjectHandle& operator=(T* object) {
    handle_ = HandleOfObject(object);
    return *this;
  }
  // NOLINTNEXTLINE(google-explicit-constructor)
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
  T* Get() const { return handle_ == 0 ? nullptr : static_cast<T*>(const_cast<void*>(ObjectOfHandle(handle_))); }

  uint32_t GetHandle() const { return handle_; }
  // Sets a null field to the object of `handle`, for threads that may meet
  // the same field at once; answers the handle the field held otherwise.
  bool StoreIfNull(uint32_t handle, uint32_t& held) {
    held = 0;
    return std::atomic_ref<uint32_t>(handle_).compare_exchange_strong(held, handle, std::memory_order_relaxed);
  }

  friend bool operator==(const ObjectHandle& a, const ObjectHandle& b) { return a.handle_ == b.handle_; }
  friend bool operator==(const ObjectHandle& a, std::nullptr_t) { return a.handle_ == 0; }
  friend bool operator==(const ObjectHandle& a, const T* b) { return a.Get() == b; }
  friend bool operator==(const ObjectHandle& a, T* b) { return a.Get() == b; }

 private:
  uint32_t handle_ = 0;
};
