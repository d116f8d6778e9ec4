// An owning reference to a COM object of the Direct3D 12 back end: one
// reference held, dropped on destruction, shared by copying.
#pragma once

#include <type_traits>
#include <utility>

namespace mirova::dx12 {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Shares the object: takes a reference of its own.
  static ComRef Share(T* object) {
    if (object != nullptr) {
      object->AddRef();
    }
    return ComRef(object);
  }
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_ != nullptr) {
      object_->AddRef();
    }
  }
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // From a reference to a derived interface (a resource kept as IUnknown).
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComRef(ComRef<U>&& other) noexcept : object_(other.Detach()) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { Reset(); }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Where a creation call writes its new reference; drops the current one.
  void** PutVoid() {
    Reset();
    return reinterpret_cast<void**>(&object_);
  }
  T** Put() {
    Reset();
    return &object_;
  }
  void Reset() {
    if (object_ != nullptr) {
      std::exchange(object_, nullptr)->Release();
    }
  }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(object_, nullptr); }

 private:
  explicit ComRef(T* adopted) : object_(adopted) {}

  T* object_ = nullptr;
};

}  // namespace mirova::dx12
