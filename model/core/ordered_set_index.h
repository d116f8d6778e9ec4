// The index of an insertion-ordered set whose keys live in the set's own
// records: a slot names a record by number, so the key is not kept twice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/utils/flat_key_index.h"
#include "common/utils/large_blocks.h"

// Open addressing over slots of 8 bytes: a record number and 32 bits of the
// key's hash, against 16 for a key and a value. The hash bits place the slot
// too, so growing the table never reads a record; a key is compared in its
// record only where the bits match. Calls that compare take keyAt(number),
// the key of a record.
template <class Key>
class RecordNumberIndex {
 public:
  // The records a set may hold, so that a number fits a slot and the table's
  // size the hash's bits; the body's limits keep a model's element lists far
  // below it.
  static constexpr size_t kMaxRecords = size_t{1} << 31;

  // False when the key is present already.
  template <class KeyAt>
  bool Insert(const Key& key, size_t number, KeyAt&& keyAt) {
    if (number >= kMaxRecords) throw std::length_error("too many entries for one set");
    if ((count_ + 1) * 4 > slots_.size() * 3) Rehash(slots_.empty() ? kSmallest : 2 * slots_.size());
    const uint32_t hash = Hash(key);
    size_t at = Home(hash);
    for (; slots_[at].number != 0; at = (at + 1) & mask_)
      if (slots_[at].hash == hash && keyAt(slots_[at].number - 1) == key) return false;
    slots_[at] = Slot{static_cast<uint32_t>(number + 1), hash};
    ++count_;
    return true;
  }
  template <class KeyAt>
  bool Contains(const Key& key, KeyAt&& keyAt) const {
    return Locate(key, keyAt) != kNone;
  }
  // Takes the key out and answers its record's number.
  template <class KeyAt>
  bool Erase(const Key& key, size_t& number, KeyAt&& keyAt) {
    size_t hole = Locate(key, keyAt);
    if (hole == kNone) return false;
    number = slots_[hole].number - 1;
    // Backward shift: each later slot of the run that may sit in the hole
    // moves into it, so that no search stops early at an empty slot.
    for (size_t next = (hole + 1) & mask_; slots_[next].number != 0; next = (next + 1) & mask_) {
      if (((next - Home(slots_[next].hash)) & mask_) >= ((next - hole) & mask_)) {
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
  // After the records were renumbered 0 to count - 1 (a compaction): every
  // slot is made again from the records, which hold distinct keys.
  template <class KeyAt>
  void Renumber(size_t count, KeyAt&& keyAt) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    for (size_t number = 0; number < count; ++number) {
      const uint32_t hash = Hash(keyAt(number));
      size_t at = Home(hash);
      while (slots_[at].number != 0) at = (at + 1) & mask_;
      slots_[at] = Slot{static_cast<uint32_t>(number + 1), hash};
    }
    count_ = count;
  }
  size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  void Clear() {
    Slots().swap(slots_);
    count_ = 0;
    mask_ = 0;
    bits_ = 0;
  }
  void Reserve(size_t keys) {
    size_t size = kSmallest;
    while (size * 3 < keys * 4) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }
  void Swap(RecordNumberIndex& other) {
    slots_.swap(other.slots_);
    std::swap(count_, other.count_);
    std::swap(mask_, other.mask_);
    std::swap(bits_, other.bits_);
  }

 private:
  static constexpr size_t kSmallest = 16;
  static constexpr size_t kNone = SIZE_MAX;
  struct Slot {
    // The record's number plus one; 0 marks an empty slot.
    uint32_t number = 0;
    uint32_t hash = 0;
  };

  static constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ULL;
  // For pointers the low 8 bits are the key's 16-byte step within its 4 KiB
  // block and the rest a hash of the block: keys made one after another get
  // neighbouring homes in a window that the block places, so a run of new
  // entities touches few cache lines. Other keys are hashed whole, as ids
  // counted up one by one would crowd 16 to a home the other way.
  static uint32_t Hash(const Key& key) {
    if constexpr (std::is_pointer_v<Key>) {
      const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
      const auto window = static_cast<uint32_t>(((bits >> 12) * kFibonacci) >> 40);
      return (window << 8) | static_cast<uint32_t>((bits & 0xFFF) >> 4);
    } else {
      uint64_t bits = 0;
      if constexpr (std::is_integral_v<Key>) {
        bits = static_cast<uint64_t>(key);
      } else {
        bits = FlatKeyBits<Key>::Of(key);
      }
      return static_cast<uint32_t>((bits * kFibonacci) >> 32);
    }
  }
  // The top bits of the hash place the slot; a pointer's step within its
  // block is added to its window.
  size_t Home(uint32_t hash) const {
    if constexpr (std::is_pointer_v<Key>) {
      const uint32_t window = hash >> 8;
      const size_t base = bits_ <= 24 ? window >> (24 - bits_) : static_cast<size_t>(window) << (bits_ - 24);
      return (base + (hash & 0xFF)) & mask_;
    } else {
      return static_cast<size_t>(static_cast<uint64_t>(hash) >> (32 - bits_)) & mask_;
    }
  }
  template <class KeyAt>
  size_t Locate(const Key& key, KeyAt& keyAt) const {
    if (count_ == 0) return kNone;
    const uint32_t hash = Hash(key);
    for (size_t at = Home(hash); slots_[at].number != 0; at = (at + 1) & mask_)
      if (slots_[at].hash == hash && keyAt(slots_[at].number - 1) == key) return at;
    return kNone;
  }
  void Rehash(size_t size) {
    Slots old;
    old.swap(slots_);
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    bits_ = static_cast<unsigned>(__builtin_ctzll(size));
    for (const Slot& slot : old) {
      if (slot.number == 0) continue;
      size_t at = Home(slot.hash);
      while (slots_[at].number != 0) at = (at + 1) & mask_;
      slots_[at] = slot;
    }
  }

  // Tables of millions of keys take pages of their own.
  using Slots = std::vector<Slot, mirova::utils::LargeBlockAllocator<Slot>>;
  Slots slots_;
  size_t count_ = 0;
  size_t mask_ = 0;
  // The table's size as a power of two.
  unsigned bits_ = 0;
};
