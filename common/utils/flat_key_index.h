// A map from a plain key (a pointer or an integer) to a size_t, in one array
// with open addressing: for the indexes of millions of entities or ids,
// where a node per key costs an allocation and a cache miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/utils/large_blocks.h"

// The bits of a key that is neither a pointer nor an integer (a small struct
// of them): specialise with `static uint64_t Of(const Key&)`; such a key
// needs `==` and a default value, and is hashed whole.
template <class Key>
struct FlatKeyBits;

template <class Key, class = void>
struct HasFlatKeyBits : std::false_type {};
template <class Key>
struct HasFlatKeyBits<Key, std::void_t<decltype(FlatKeyBits<Key>::Of(std::declval<const Key&>()))>> : std::true_type {};

template <class Key>
class FlatKeyIndex {
 public:
  // False when the key is present already (its value stays).
  bool Insert(const Key& key, size_t value) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Rehash(slots_.empty() ? kSmallest : 2 * slots_.size());
    size_t at = Home(key);
    for (; slots_[at].stored != 0; at = (at + 1) & mask_)
      if (slots_[at].key == key) return false;
    slots_[at] = Slot{key, value + 1};
    ++count_;
    return true;
  }
  bool Contains(const Key& key) const { return Locate(key) != nullptr; }
  // The key's value through `value`; false when the key is absent.
  bool Find(const Key& key, size_t& value) const {
    const Slot* slot = Locate(key);
    if (slot == nullptr) return false;
    value = slot->stored - 1;
    return true;
  }
  // The key's value changes, or the key comes in with it.
  void Set(const Key& key, size_t value) {
    if (const Slot* slot = Locate(key)) {
      slots_[slot - slots_.data()].stored = value + 1;
      return;
    }
    Insert(key, value);
  }
  // Takes the key out and answers its value through `value`.
  bool Erase(const Key& key, size_t& value) {
    const Slot* slot = Locate(key);
    if (slot == nullptr) return false;
    value = slot->stored - 1;
    size_t hole = static_cast<size_t>(slot - slots_.data());
    // Backward shift: each later key of the run that may sit in the hole
    // moves into it, so that no search stops early at an empty slot.
    for (size_t next = (hole + 1) & mask_; slots_[next].stored != 0; next = (next + 1) & mask_) {
      if (((next - Home(slots_[next].key)) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = Slot{};
    --count_;
    // A set emptied of millions lets go of their room.
    if (slots_.size() > kSmallest && count_ * 8 < slots_.size()) Rehash(slots_.size() / 2);
    return true;
  }
  size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  void Clear() {
    Slots().swap(slots_);
    count_ = 0;
    mask_ = 0;
    shift_ = 64;
  }
  void Reserve(size_t keys) {
    size_t size = kSmallest;
    while (size * 3 < keys * 4) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }
  void Swap(FlatKeyIndex& other) {
    slots_.swap(other.slots_);
    std::swap(count_, other.count_);
    std::swap(mask_, other.mask_);
    std::swap(shift_, other.shift_);
  }

 private:
  static constexpr size_t kSmallest = 16;
  struct Slot {
    Key key{};
    // The value plus one; 0 marks an empty slot.
    size_t stored = 0;
  };

  static uint64_t Bits(const Key& key) {
    if constexpr (std::is_pointer_v<Key>) {
      return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    } else if constexpr (std::is_integral_v<Key>) {
      return static_cast<uint64_t>(key);
    } else {
      return FlatKeyBits<Key>::Of(key);
    }
  }
  // Fibonacci hashing spreads keys over the whole table, keys spaced by any
  // power of two too. Addresses within one 4 KiB block (objects allocated
  // one after another, at least 16 bytes apart) get neighbouring homes in a
  // window that the block number places, so that a run of new entities
  // touches few cache lines; integers, such as ids counted up one by one,
  // would crowd 16 to a home that way and are hashed whole.
  static constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ULL;
  size_t Home(const Key& key) const {
    const uint64_t bits = Bits(key);
    if constexpr (std::is_pointer_v<Key>) {
      const uint64_t window = ((bits >> 12) * kFibonacci) >> shift_;
      return static_cast<size_t>(window + ((bits & 0xFFF) >> 4)) & mask_;
    } else {
      return static_cast<size_t>((bits * kFibonacci) >> shift_) & mask_;
    }
  }
  const Slot* Locate(const Key& key) const {
    if (count_ == 0) return nullptr;
    for (size_t at = Home(key); slots_[at].stored != 0; at = (at + 1) & mask_)
      if (slots_[at].key == key) return &slots_[at];
    return nullptr;
  }
  void Rehash(size_t size) {
    Slots old;
    old.swap(slots_);
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(size));
    for (const Slot& slot : old) {
      if (slot.stored == 0) continue;
      size_t at = Home(slot.key);
      while (slots_[at].stored != 0) at = (at + 1) & mask_;
      slots_[at] = slot;
    }
  }

  // Tables of millions of keys take pages of their own.
  using Slots = std::vector<Slot, mirova::utils::LargeBlockAllocator<Slot>>;
  Slots slots_;
  size_t count_ = 0;
  size_t mask_ = 0;
  unsigned shift_ = 64;
};
