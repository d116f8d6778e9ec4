/*
 * Keeps entity pointers in a std::set beside a stamp that moves only when the contents really
 * change. InsertAll and the vector calls go through Insert and Remove, so a duplicate or an absent
 * entity leaves the stamp alone, while Clear advances it once for the whole set. A CEntityIterator
 * copies the stamp when it is placed and stops once the two differ.
 */
#include "model/core/entity_set.h"

#include <iterator>

IEntityIterator* CEntitySet::NewIterator() { return new CEntityIterator(this); }

bool CEntitySet::Insert(CEntity* entity) {
  if (!members_.insert(entity).second) return false;
  ++stamp_;
  return true;
}

bool CEntitySet::Remove(CEntity* entity) {
  if (members_.erase(entity) == 0) return false;
  ++stamp_;
  return true;
}

void CEntitySet::InsertAll(const CEntitySet& other) {
  if (&other == this) return;
  for (CEntity* entity : other.members_) Insert(entity);
}

void CEntitySet::RemoveAll(const CEntitySet& other) {
  // Walking the set while erasing from it would free the node the loop stands on.
  if (&other == this) {
    Clear();
    return;
  }
  for (CEntity* entity : other.members_) Remove(entity);
}

void CEntitySet::InsertVector(const std::vector<CEntity*>& entities) {
  for (CEntity* entity : entities) Insert(entity);
}

void CEntitySet::RemoveVector(const std::vector<CEntity*>& entities) {
  for (CEntity* entity : entities) Remove(entity);
}

void CEntitySet::Assign(const CEntitySet& other) {
  if (&other == this) return;
  Clear();
  InsertAll(other);
}

void CEntitySet::Clear() {
  if (members_.empty()) return;
  members_.clear();
  ++stamp_;
}

int CEntitySet::ToVector(std::vector<CEntity*>& out) const {
  const size_t count = members_.size();
  if (count == 0) return 0;
  if (out.capacity() < count) out.reserve(count);
  out.insert(out.end(), members_.begin(), members_.end());
  return static_cast<int>(count);
}

CEntity* CEntitySet::GetAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= members_.size()) return nullptr;
  auto at = members_.begin();
  // Set iterators step one member at a time, so the cost grows with the index.
  std::advance(at, index);
  return *at;
}

CEntityIterator::CEntityIterator(CEntitySet* set) : set_(set) { Reset(); }

void CEntityIterator::Reset() {
  if (set_ == nullptr) return;
  stamp_ = set_->GetModificationStamp();
  position_ = set_->begin();
}

bool CEntityIterator::Next(CEntity*& out) {
  out = nullptr;
  // The stamp is tested before position_ is compared or followed, because a removal may have freed
  // its node.
  if (set_ == nullptr || set_->GetModificationStamp() != stamp_ || position_ == set_->end()) return false;
  out = *position_++;
  return true;
}
