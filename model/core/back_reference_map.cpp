/*
 * Records which entities refer to a target and passes events of the target on to them. Each target
 * has one entry, which goes when its last referrer does, so the presence of an entry answers
 * whether a target is referenced. While an entry is notifying, its list keeps its length:
 * additions are ignored, removals leave null places, and the sweep after the walk closes the gaps.
 */
#include "model/core/back_reference_map.h"

#include <algorithm>

#include "model/core/entity.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"

// Duplicates are kept, so a referrer added twice has to be removed twice.
void CBackReferenceMap::AddBackReference(CEntity* target, CEntity* referrer) {
  if (!enabled_ || target == nullptr || referrer == nullptr) return;
  Entry& entry = entries_[target];
  if (entry.notifying) return;
  entry.referrers.push_back(referrer);
}

void CBackReferenceMap::RemoveBackReference(CEntity* target, CEntity* referrer) {
  if (!enabled_ || target == nullptr || referrer == nullptr) return;
  const auto found = entries_.find(target);
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  const auto at = std::find(entry.referrers.begin(), entry.referrers.end(), referrer);
  if (at == entry.referrers.end()) return;
  // Erasing would shift the later referrers under the running walk, and one of them would be
  // missed.
  if (entry.notifying) {
    *at = nullptr;
    return;
  }
  entry.referrers.erase(at);
  if (entry.referrers.empty()) entries_.erase(found);
}

void CBackReferenceMap::RemoveAllBackReferences(CEntity* target) {
  const auto found = entries_.find(target);
  if (found == entries_.end()) return;
  // The list being walked must outlive the walk; the sweep at its end drops
  // the entry.
  if (found->second.notifying) {
    std::fill(found->second.referrers.begin(), found->second.referrers.end(), nullptr);
    return;
  }
  entries_.erase(found);
}

// The asker only has to be non-null; it does not affect the answer otherwise.
bool CBackReferenceMap::HasReferences(CEntity* target, CEntity* asker) const {
  if (target == nullptr || asker == nullptr) return false;
  return entries_.count(target) != 0;
}

void CBackReferenceMap::NotifyReferrers(CEntity* target, int32_t kind, void* data) {
  if (target == nullptr) return;
  const auto found = entries_.find(target);
  // A second notice for the same target from within a handler ends here, which also stops
  // referrers from notifying in circles.
  if (found == entries_.end() || found->second.notifying) return;
  Entry& entry = found->second;
  if (entry.referrers.empty()) {
    entries_.erase(found);
    return;
  }
  entry.notifyingKind = static_cast<uint32_t>(kind);
  entry.notifying = true;
  const size_t count = entry.referrers.size();
  // With referrers A, B and C, if A's handler removes B, the list becomes A, null, C; C is still
  // told and the sweep leaves A and C.
  for (size_t i = 0; i < count; ++i) {
    if (CEntity* referrer = entry.referrers[i]) referrer->OnReferenceEvent(kind, target, data);
  }
  entry.notifyingKind = 0;
  entry.notifying = false;
  std::erase(entry.referrers, nullptr);
  // Entries of other targets may have come and gone meanwhile; this one
  // cannot have, so its iterator is still good.
  if (entry.referrers.empty()) entries_.erase(found);
}

// The caller owns the iterator. It reads the entry's live list, so it must not be used once that
// entry is gone.
CBackReferenceIterator* CBackReferenceMap::NewIterator(CEntity* target) {
  const auto found = entries_.find(target);
  return found == entries_.end() ? nullptr : new CBackReferenceIterator(&found->second.referrers);
}

CBackReferenceMatchIterator* CBackReferenceMap::NewMatchIterator(IEntityFilter* filter) {
  return new CBackReferenceMatchIterator(this, filter);
}

const CBackReferenceMap::Entry* CBackReferenceMap::FindEntry(CEntity* target) const {
  const auto found = entries_.find(target);
  return found == entries_.end() ? nullptr : &found->second;
}

// During a notification the answer can be true with a null referrer, for a place already removed.
bool CBackReferenceIterator::Next(CEntity*& out) {
  if (index_ >= referrers_->size()) {
    out = nullptr;
    return false;
  }
  out = (*referrers_)[index_++];
  return true;
}

CBackReferenceMatchIterator::CBackReferenceMatchIterator(CBackReferenceMap* map, IEntityFilter* filter)
    : map_(map), position_(map->entries_.begin()), filter_(filter) {}

void CBackReferenceMatchIterator::Reset() { position_ = map_->entries_.begin(); }

bool CBackReferenceMatchIterator::Next(CEntity*& out) {
  while (position_ != map_->entries_.end()) {
    // The position moves on before the filter is asked, so the walk no longer rests on the target
    // the filter sees.
    CEntity* target = (position_++)->first;
    if (filter_ == nullptr || filter_->Accept(target)) {
      out = target;
      return true;
    }
  }
  out = nullptr;
  return false;
}

// Each call stands before the earlier result in its condition, so every text and dimension is
// asked even after one has failed. Referrers of other classes are not checked.
bool CBackReferenceMap::CheckAttachments() const {
  bool accepted = true;
  for (const auto& [target, entry] : entries_) {
    for (CEntity* referrer : entry.referrers) {
      if (referrer == nullptr) continue;
      if (referrer->IsKindOf(&CText::classCText))
        accepted = static_cast<CText*>(referrer)->ReferencesEntity(target) && accepted;
      else if (referrer->IsKindOf(&CDimension::classCDimension))
        accepted = static_cast<CDimension*>(referrer)->ReferencesEntity(target) && accepted;
    }
  }
  return accepted;
}
