// The compact pointer array of the topology: a 16-bit count and capacity over
// one heap block. It holds a vertex's edges and a face's loops, so it stays
// small; every search in it is linear. An array of capacity 1 holds its entry
// in place of the block's address: most faces have one loop.
#pragma once

#include <cstdint>

class ShortPtrArray {
 public:
  // No entry can be added beyond this count.
  static constexpr uint16_t kMaxCount = 0xFFFF;

  ShortPtrArray() = default;
  // The same entries in a block of the source's capacity.
  ShortPtrArray(const ShortPtrArray& other);
  ShortPtrArray& operator=(const ShortPtrArray&) = delete;
  ~ShortPtrArray();

  uint16_t GetCount() const { return count_; }
  uint16_t GetCapacity() const { return capacity_; }
  bool IsEmpty() const { return count_ == 0; }
  // No range check.
  void* GetAt(int index) const { return Items()[index]; }
  void SetAt(int index, void* item) { Items()[index] = item; }
  // Moves with the array while the entry is held in place.
  void* const* GetData() const { return Items(); }

  // Appends at the end, growing the block by count / 8 entries clamped to
  // 4 .. 1024; answers the new count, or 0 when the array is full.
  int Add(void* item);
  // Grows by the same rule when n exceeds the capacity; false when n cannot
  // be held.
  bool Reserve(int n);
  // Exactly n entries (up to the limit); 0 frees the block, a smaller
  // capacity cuts the count.
  void SetCapacity(int n);
  // Grows the count to n (new entries null); never shrinks it.
  bool Resize(int n);
  // The index of the first entry equal to item, or -1.
  int IndexOf(const void* item) const;
  bool Contains(const void* item) const { return IndexOf(item) >= 0; }
  // Removes the first entry equal to item; the later ones move down in order.
  bool Remove(const void* item);
  void RemoveAt(int index) { RemoveRange(index, 1); }
  // Removes n entries from index on (clipped to the count).
  void RemoveRange(int index, int n);
  // The other's entries; the block is replaced only when it is too small,
  // and then takes the other's capacity.
  void Assign(const ShortPtrArray& other);
  // Exchanges count, capacity and block.
  void Swap(ShortPtrArray& other);

 private:
  // The capacity the growth rule gives for holding `needed` entries; 0 when
  // that is beyond the limit.
  int GrownCapacity(int needed) const;
  void Reallocate(int capacity);
  void** Items() { return capacity_ == 1 ? &store_ : static_cast<void**>(store_); }
  void* const* Items() const { return capacity_ == 1 ? &store_ : static_cast<void* const*>(store_); }

  // The block, or with capacity 1 the entry itself. First, so that an owner
  // may fill the rest of the last word.
  void* store_ = nullptr;
  uint16_t count_ = 0;
  uint16_t capacity_ = 0;
};
