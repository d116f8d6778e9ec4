// A pointer field in six bytes, for the links that millions of topology
// objects carry among themselves.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

// Stands for a T* field: converts to and from the pointer, which comes back
// exactly as it was stored (so T may be incomplete where the field is). The
// address of anything a process on Linux makes, on the heap, in its mappings
// or on its stacks, fits in 48 bits unless the process asks for more when it
// maps memory, which this program never does. Aligned to one byte, so that a
// class puts such fields side by side without padding.
template <class T>
class PackedPointer {
 public:
  PackedPointer() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): stands for the pointer.
  PackedPointer(T* pointer) { Store(pointer); }
  PackedPointer& operator=(T* pointer) {
    Store(pointer);
    return *this;
  }
  // NOLINTNEXTLINE(google-explicit-constructor)
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
  // In two parts kept in registers: six bytes copied through the stack as
  // one word would stall the load that reads them back.
  T* Get() const {
    uint32_t low = 0;
    uint16_t high = 0;
    std::memcpy(&low, bytes_, sizeof low);
    std::memcpy(&high, bytes_ + sizeof low, sizeof high);
    return reinterpret_cast<T*>(static_cast<uintptr_t>(uint64_t{high} << 32 | low));
  }

 private:
  static_assert(std::endian::native == std::endian::little && sizeof(void*) == 8);

  void Store(T* pointer) {
    const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
    assert(address >> 48 == 0);
    const auto low = static_cast<uint32_t>(address);
    const auto high = static_cast<uint16_t>(address >> 32);
    std::memcpy(bytes_, &low, sizeof low);
    std::memcpy(bytes_ + sizeof low, &high, sizeof high);
  }

  unsigned char bytes_[6] = {};
};
