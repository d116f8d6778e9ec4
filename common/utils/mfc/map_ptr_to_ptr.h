// The object layer's map from pointers to pointers, walked by counted position objects.
#pragma once

#include <cstdint>
#include <map>

namespace mirova::mfc {

// Base of the position objects the pointer collections hand out.
class CPositionIterator {
 public:
  virtual ~CPositionIterator() = default;
};

using POSITION = CPositionIterator*;

// A position in a CMapPtrToPtr. It is counted so that a caller that copies a
// position, takes a reference for the copy and releases it does not free a
// position still in use.
class CMapPtrToPtrIterator : public CPositionIterator {
 public:
  using Position = std::map<void*, void*>::const_iterator;

  explicit CMapPtrToPtrIterator(Position position) : position_(position) {}

  void AddRef() { ++refCount_; }
  // Deletes the position when the last reference goes.
  void Release();

  Position& GetPosition() { return position_; }

 private:
  ~CMapPtrToPtrIterator() override = default;

  int32_t refCount_ = 1;
  Position position_;
};

// Ordered by key address, so walks visit the keys in ascending order.
class CMapPtrToPtr {
 public:
  // The block size of the hashed form means nothing to an ordered map.
  explicit CMapPtrToPtr(int blockSize = 10) { (void)blockSize; }
  CMapPtrToPtr(const CMapPtrToPtr&) = delete;
  CMapPtrToPtr& operator=(const CMapPtrToPtr&) = delete;

  void InitHashTable(uint32_t hashSize = 17, bool allocateNow = true) { (void)hashSize, (void)allocateNow; }

  bool Lookup(void* key, void*& value) const;
  void SetAt(void* key, void* value) { map_[key] = value; }
  bool RemoveKey(void* key) { return map_.erase(key) != 0; }
  void RemoveAll() { map_.clear(); }
  int64_t GetCount() const { return static_cast<int64_t>(map_.size()); }
  bool IsEmpty() const { return map_.empty(); }

  // Null for an empty map; otherwise a new position (one reference) on the
  // first key. The walk releases it after the last pair; a caller that stops
  // early releases it with ReleasePosition.
  POSITION GetStartPosition() const;
  // Stores the pair at the position and advances; after the last pair the
  // position is released and set to null. A position of another kind is
  // released and nulled without output.
  void GetNextAssoc(POSITION& position, void*& key, void*& value) const;
  static void ReleasePosition(POSITION& position);

 private:
  std::map<void*, void*> map_;
};

}  // namespace mirova::mfc
