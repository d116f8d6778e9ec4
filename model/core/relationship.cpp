/*
 * Ties entities together in ordered pairs and keeps those pairs in a list. The list is filled
 * either straight from the archive by Serialize, or through Add, which also sets the parent and
 * refreshes the host's display. AddRelationship and RemoveRelationship do not touch the list
 * themselves but go through the recorded calls. After a failed read both classes share the
 * clean-up: the relationship gives up ends that nothing holds, and the map keeps the relationships
 * until its destructor deletes them.
 */
#include "model/core/relationship.h"

#include <algorithm>
#include <utility>

#include "common/serialization/archive.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"

using mirova::mfc::CArchive;

MIROVA_IMPLEMENT_SERIAL(CRelationship, CEntity, 0)
MIROVA_IMPLEMENT_SERIAL(CRelationshipMap, CEntity, 0)

CRelationship::CRelationship(const CRelationship& source)
    : CEntity(source), first_(source.first_), second_(source.second_) {}

// The write order is the read order: entity fields, first end, second end.
void CRelationship::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive.WriteObject(first_);
    archive.WriteObject(second_);
    return;
  }
  try {
    archive >> first_;
    // LastReadWasReference tells only about the latest read, so it is asked before the second end
    // is read. When both ends are one new object, the first read marks it fresh and the second, a
    // reference, does not.
    firstIsFresh_ = first_ != nullptr && !archive.LastReadWasReference();
    archive >> second_;
    secondIsFresh_ = second_ != nullptr && !archive.LastReadWasReference();
  } catch (...) {
    EraseUnheldEnds();
    throw;
  }
}

void CRelationship::EraseUnheldEnds() {
  // Both pointers are cleared before anything is erased, so the relationship never names an erased
  // entity.
  CEntity* first = std::exchange(first_, nullptr);
  CEntity* second = std::exchange(second_, nullptr);
  // Serialize sets the flag only for a non-null end, hence no null test here. An end that has a
  // parent is left to that parent.
  if (firstIsFresh_ && first->GetParent() == nullptr) first->Erase();
  if (secondIsFresh_ && second != first && second->GetParent() == nullptr) second->Erase();
  firstIsFresh_ = secondIsFresh_ = false;
}

CEntity* CRelationship::Clone() { return new CRelationship(*this); }

// The other entity must be a CRelationship, as Clone makes; the cast does not check it. The fresh
// flags stay with their object.
void CRelationship::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* relationship = static_cast<CRelationship*>(other);
  std::swap(first_, relationship->first_);
  std::swap(second_, relationship->second_);
}

int CRelationship::CheckValidity(int mode, ValidityContext* context) {
  (void)mode, (void)context;
  return 0;
}

int CRelationship::GetType() const { return EntityType::kRelationship; }

// The notice goes out before the field is written, so code called from it still finds the old end.
void CRelationship::SetFirst(CEntity* entity) {
  NotifyChanged(true);
  first_ = entity;
}

void CRelationship::SetSecond(CEntity* entity) {
  NotifyChanged(true);
  second_ = entity;
}

CRelationshipMap::~CRelationshipMap() {
  for (CRelationship* relationship : dropped_) delete relationship;
}

// Reading fills the list directly and not through Add, so no parent is set and no drawing cache is
// released here.
void CRelationshipMap::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive << static_cast<uint32_t>(relationships_.size());
    for (CRelationship* relationship : relationships_) archive.WriteObject(relationship);
    return;
  }
  uint32_t count = 0;
  archive >> count;
  // Each stored relationship takes at least a few bytes.
  archive.CheckAvailable(count, 2);
  relationships_.clear();
  try {
    for (uint32_t index = 0; index < count; ++index) {
      auto* relationship = static_cast<CRelationship*>(archive.ReadObject(&CRelationship::classCRelationship));
      // A relationship lives in one map: a reference to one read before
      // belongs elsewhere (or is listed here already).
      if (relationship == nullptr || archive.LastReadWasReference()) continue;
      // Only equal ends are refused: (A, null) is kept, while (A, A) and (null, null) go to the
      // dropped list.
      if (relationship->IsValid())
        relationships_.push_back(relationship);
      else
        dropped_.push_back(relationship);
    }
  } catch (...) {
    // The archive deletes the map: what it read goes with it.
    dropped_.insert(dropped_.end(), relationships_.begin(), relationships_.end());
    relationships_.clear();
    // The lists are merged by now, so this reaches kept and dropped relationships alike. The
    // objects themselves wait for the destructor.
    for (CRelationship* relationship : dropped_) relationship->EraseUnheldEnds();
    throw;
  }
}

void CRelationshipMap::Erase() {
  for (CRelationship* relationship : relationships_) relationship->Erase();
  CEntity::Erase();
}

int CRelationshipMap::CheckValidity(int mode, ValidityContext* context) {
  (void)mode, (void)context;
  return 0;
}

int CRelationshipMap::GetType() const { return EntityType::kRelationshipMap; }

bool CRelationshipMap::Contains(CEntity* entity) const {
  return entity != nullptr && std::find(relationships_.begin(), relationships_.end(), entity) != relationships_.end();
}

// Null and entities of other kinds are ignored without a notice to the caller.
void CRelationshipMap::Add(CEntity* entity) {
  if (entity == nullptr || !entity->IsKindOf(&CRelationship::classCRelationship)) return;
  auto* relationship = static_cast<CRelationship*>(entity);
  relationships_.push_back(relationship);
  SetParent(relationship, this);
  CEntity* first = relationship->GetFirst();
  if (first != nullptr && first->IsKindOf(&CDrawingElement::classCDrawingElement))
    static_cast<CDrawingElement*>(first)->ReleaseAllDrawingCaches();
}

bool CRelationshipMap::Remove(CEntity* entity) {
  auto found = std::find(relationships_.begin(), relationships_.end(), entity);
  if (entity == nullptr || found == relationships_.end()) return false;
  relationships_.erase(found);
  SetParent(entity, nullptr);
  // Outside undo recording the operation is null and the caches stay as they are; Add, in
  // contrast, releases them without asking.
  if (CUndoOperation* operation = IsUndoRecording() ? GetOpenUndoOperation() : nullptr) {
    CEntity* first = static_cast<CRelationship*>(entity)->GetFirst();
    if (!operation->IsDiscarded(entity) && first != nullptr && first->IsDrawingElement())
      static_cast<CDrawingElement*>(first)->ReleaseAllDrawingCaches();
  }
  return true;
}

CEntity* CRelationshipMap::GetAt(unsigned index) const {
  return index < relationships_.size() ? relationships_[index] : nullptr;
}

IEntityIterator* CRelationshipMap::NewIterator() { return new CRelationshipIterator(this); }

// The order of the ends counts: a listed (A, B) blocks another (A, B) but not (B, A).
void CRelationshipMap::AddRelationship(CRelationship* relationship) {
  if (relationship == nullptr) return;
  for (CRelationship* listed : relationships_)
    if (listed->GetSecond() == relationship->GetSecond() && listed->GetFirst() == relationship->GetFirst()) return;
  AddRecorded(relationship);
}

// Appends to what the vector already holds; the result counts only the additions.
int CRelationshipMap::CollectByFirst(const CEntity* entity, std::vector<CRelationship*>& out) const {
  int found = 0;
  for (CRelationship* relationship : relationships_)
    if (relationship->GetFirst() == entity) out.push_back(relationship), ++found;
  return found;
}

int CRelationshipMap::CollectBySecond(const CEntity* entity, std::vector<CRelationship*>& out) const {
  int found = 0;
  for (CRelationship* relationship : relationships_)
    if (relationship->GetSecond() == entity) out.push_back(relationship), ++found;
  return found;
}

void CRelationshipMap::ReplaceEntity(CEntity* oldEntity, CEntity* newEntity) {
  for (CRelationship* relationship : relationships_) {
    if (relationship->GetFirst() == oldEntity) relationship->SetFirst(newEntity);
    if (relationship->GetSecond() == oldEntity) relationship->SetSecond(newEntity);
  }
}

// Gathers first and removes afterwards, since removal changes the list being walked. The second
// scan skips pairs whose first end also matches, or a self relation would be erased twice. For A,
// the pairs (A, B) and (A, A) come from the first scan and (C, A) from the second.
void CRelationshipMap::RemoveRelationshipsOf(const CEntity* entity) {
  std::vector<CRelationship*> gathered;
  CollectByFirst(entity, gathered);
  for (CRelationship* relationship : relationships_)
    if (relationship->GetSecond() == entity && relationship->GetFirst() != entity) gathered.push_back(relationship);
  for (CRelationship* relationship : gathered) {
    RemoveRelationship(relationship);
    relationship->Erase();
  }
}

bool CRelationshipMap::RemoveRelationship(CRelationship* relationship) { return RemoveRecorded(relationship); }

void CRelationshipMap::EraseAllRelationships(bool clear) {
  // Walks a copy, so the loop holds even if erasing a relationship alters the list.
  const std::vector<CRelationship*> listed = relationships_;
  for (CRelationship* relationship : listed) relationship->Erase();
  if (clear) relationships_.clear();
}

// The position moves only on success, so Next keeps answering false at the end until Reset or a
// new entry. Removing an earlier entry during the walk skips one: after A and B of A, B, C,
// removing A puts C at index 1 while the walk asks for index 2.
bool CRelationshipIterator::Next(CEntity*& out) {
  out = map_->GetAt(position_);
  if (out == nullptr) return false;
  ++position_;
  return true;
}
