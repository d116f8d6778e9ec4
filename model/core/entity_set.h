// A working set of entity pointers in address order, and its cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "model/core/entity_iterator.h"

class CEntity;

// Does not own its members. Every change of its contents advances a stamp,
// so that cursors over it notice any change, not only a change of size.
class CEntitySet {
 public:
  using Members = std::set<CEntity*>;

  CEntitySet() = default;
  CEntitySet(const CEntitySet& other) { InsertAll(other); }
  CEntitySet& operator=(const CEntitySet& other) {
    Assign(other);
    return *this;
  }
  virtual ~CEntitySet() = default;
  // A CEntityIterator; the caller deletes it.
  virtual IEntityIterator* NewIterator();

  // True when the entity was not yet a member.
  bool Insert(CEntity* entity);
  // True when it was a member.
  bool Remove(CEntity* entity);
  bool Contains(CEntity* entity) const { return members_.count(entity) != 0; }
  void InsertAll(const CEntitySet& other);
  void RemoveAll(const CEntitySet& other);
  void InsertVector(const std::vector<CEntity*>& entities);
  void RemoveVector(const std::vector<CEntity*>& entities);
  void Assign(const CEntitySet& other);
  void Clear();

  // Appends the members in set order; answers their number.
  int ToVector(std::vector<CEntity*>& out) const;
  CEntity* GetFirst() const { return members_.empty() ? nullptr : *members_.begin(); }
  CEntity* GetLast() const { return members_.empty() ? nullptr : *members_.rbegin(); }
  // Null outside 0 .. Size() - 1.
  CEntity* GetAt(int index) const;

  size_t Size() const { return members_.size(); }
  bool IsEmpty() const { return members_.empty(); }
  Members::const_iterator begin() const { return members_.begin(); }
  Members::const_iterator end() const { return members_.end(); }

  uint64_t GetModificationStamp() const { return stamp_; }

 private:
  Members members_;
  uint64_t stamp_ = 0;
};

// Stops at the first Next after the set changed since the cursor was placed,
// rather than walking positions that may have been freed.
class CEntityIterator : public IEntityIterator {
 public:
  explicit CEntityIterator(CEntitySet* set);
  void Reset() override;
  bool Next(CEntity*& out) override;

 private:
  uint64_t stamp_ = 0;
  CEntitySet* set_;
  CEntitySet::Members::const_iterator position_;
};
