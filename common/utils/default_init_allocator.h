// The standard allocator, except that an element made without a value is
// left as the memory holds it: for a buffer written over as soon as it is
// made (a read, an inflate), where a vector's resize would first write
// zeros, fault in its fresh pages on that write alone, and then have every
// byte written again.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace mirova::utils {

template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

}  // namespace mirova::utils
