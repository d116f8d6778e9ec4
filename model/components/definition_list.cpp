/*
 * Keeps a vector of definitions that stay listed until they are removed, purged, merged away or
 * erased with the list. The basic container calls set the parent, the persistent id and the
 * notice, and the list operations add undo recording on top of them. Because one definition can
 * hold instances of another, purging and erasing run in repeated passes, and the write order is
 * found by walking outward from the root. The duplicate name check fills a shared set of names for
 * its duration, and the name lookups answer from that set instead of the list while it has
 * content.
 */
#include "model/components/definition_list.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/utils/mfc/object.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CDefinitionList, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 0)

namespace {

// Null for an entity of another runtime class, which lets Contains and Add turn such entities away
// without a check of their own.
CComponentDefinition* AsDefinition(CEntity* entity) {
  return mirova::mfc::DynamicDowncast<CComponentDefinition>(entity);
}

// The key form for names_. Each insert and lookup in that set goes through here; otherwise "Door"
// and "DOOR" would count as two names there, while CompareNoCase treats them as one.
mirova_ustring UpperCased(const mirova_ustring& text) {
  mirova_ustring upper = text;
  upper.ToUpper();
  return upper;
}

// Every entity of the definition is told that it is attached again.
void AttachEntities(CComponentDefinition* definition) {
  // The elements are copied out first, so that OnRestore is not called while the entity list
  // itself is being walked.
  std::vector<CDrawingElement*> elements;
  definition->GetEntityList().ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  for (CDrawingElement* element : elements)
    if (element != nullptr) element->OnRestore();
}

}  // namespace

// --- the container --------------------------------------------------------

int CDefinitionList::GetType() const { return EntityType::kDefinitionList; }

bool CDefinitionList::Contains(CEntity* entity) const {
  CComponentDefinition* definition = AsDefinition(entity);
  return definition != nullptr && std::find(definitions_.begin(), definitions_.end(), definition) != definitions_.end();
}

// A definition already listed is ignored, so a pointer is never added twice by this route. The
// notice goes out last, when the parent is set and the definition can be found in the list.
void CDefinitionList::Add(CEntity* entity) {
  CComponentDefinition* definition = AsDefinition(entity);
  if (definition == nullptr || Contains(definition)) return;
  SetParent(definition, this);
  definition->RegisterPersistentId();
  definitions_.push_back(definition);
  PostComponentNotification(ComponentNotice::kDefinitionAdded, definition);
}

// Takes the definition out without erasing it: the caller still has the object and decides what
// becomes of it. Undo is not recorded here; that is what RemoveRecorded adds.
bool CDefinitionList::Remove(CEntity* entity) {
  const auto found = std::find(definitions_.begin(), definitions_.end(), entity);
  // The null test matters because MergeFrom leaves null slots in a list for a while, and a search
  // for null would find one of them.
  if (entity == nullptr || found == definitions_.end()) return false;
  // Copied before the erase, which makes the iterator invalid. The notice below is posted while
  // the definition still has its parent, and only then is the parent cleared.
  auto* definition = *found;
  definitions_.erase(found);
  PostComponentNotification(ComponentNotice::kDefinitionRemoved, definition);
  SetParent(definition, nullptr);
  return true;
}

// Posts no notices and leaves each definition's parent as it was, unlike Remove.
void CDefinitionList::EraseAll() { definitions_.clear(); }

CEntity* CDefinitionList::GetAt(unsigned index) const { return GetDefinition(static_cast<int>(index)); }

IEntityIterator* CDefinitionList::NewIterator() { return new CDefinitionIterator(this); }

// Ends at the first null, be it the end of the list or an empty slot. The position stays put at
// the end, so further calls keep answering false until Reset. Removing the entity just returned
// moves its successor into a place the cursor has already passed, so that one is skipped.
bool CDefinitionIterator::Next(CEntity*& entity) {
  entity = list_ != nullptr ? list_->GetDefinition(position_) : nullptr;
  if (entity == nullptr) return false;
  ++position_;
  return true;
}

// --- list operations ------------------------------------------------------

void CDefinitionList::Add(CComponentDefinition* definition, bool registerEntities) {
  if (definition == nullptr) return;
  AddRecorded(definition);
  if (registerEntities && GetModel() != nullptr) {
    GetModel()->GetBackReferenceMap();
    AttachEntities(definition);
  }
}

// Does nothing for a definition already listed, so it cannot be used to move one. With A and B
// listed, inserting N before B gives A, N, B.
void CDefinitionList::InsertBefore(CComponentDefinition* definition, CComponentDefinition* before) {
  if (definition == nullptr || Contains(definition)) return;
  const auto at = std::find(definitions_.begin(), definitions_.end(), before);
  if (before == nullptr || at == definitions_.end()) {
    // This picks the overload for definitions, so the append is recorded for undo like the
    // insertion below.
    Add(definition);
    return;
  }
  // The insertion writes to the vector directly instead of going through AddRecorded, so the undo
  // entry has to be made by hand.
  if (IsUndoRecording()) {
    if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityAdded(definition, this);
  }
  definitions_.insert(at, definition);
  SetParent(definition, this);
  definition->RegisterPersistentId();
}

// The base class name is spelled out because an unqualified call would find this method again and
// recurse without end.
bool CDefinitionList::RemoveRecorded(CComponentDefinition* definition) {
  return IEntityContainer::RemoveRecorded(definition);
}

void CDefinitionList::EraseDefinition(CComponentDefinition* definition) {
  if (definition == nullptr) return;
  // From the last to the first, since each instance that goes shortens the list being indexed.
  for (int index = definition->GetInstanceCount() - 1; index >= 0; --index) {
    CComponentInstance* instance = definition->GetInstance(index);
    if (instance == nullptr) continue;
    auto* parent = dynamic_cast<CComponent*>(instance->GetParent());
    // When the component does not let the instance go, control falls through to the removal below,
    // the same as for an instance without a component.
    if (parent != nullptr && instance->EraseFromComponent(parent)) continue;
    // An instance outside any component would keep pointing at the erased
    // definition.
    if (definition->HasInstance(instance)) definition->RemoveInstance(instance);
  }
  // Out of the list before the erase, so that the list does not hold a pointer to an erased
  // definition. A definition that was not listed is erased all the same.
  RemoveRecorded(definition);
  definition->Erase();
}

// Makes a single pass. Erasing a definition also takes its instances out of their components,
// which can empty a definition at a higher index; that one has been passed already and stays until
// the next call.
void CDefinitionList::EraseEmptyDefinitions(const CInstancePath& path) {
  // Running downward keeps the lower indices right when EraseDefinition takes out the current
  // entry.
  for (int index = Count() - 1; index >= 0; --index) {
    CComponentDefinition* definition = GetDefinition(index);
    if (definition == nullptr || !definition->IsEmpty()) continue;
    bool onPath = false;
    // Compares with the definition of each instance along the path; the first hit ends the search
    // and keeps the definition.
    for (int step = 0; !onPath && step < path.GetInstanceCount(); ++step) {
      const CComponentInstance* instance = path.GetInstance(step);
      onPath = instance != nullptr && instance->GetDefinition() == definition;
    }
    if (!onPath) EraseDefinition(definition);
  }
}

CComponentDefinition* CDefinitionList::GetDefinition(int index) const {
  // The test for a negative index has to come before the cast, which would turn -1 into a huge
  // unsigned value.
  return index >= 0 && index < Count() ? definitions_[static_cast<size_t>(index)] : nullptr;
}

CComponentDefinition* CDefinitionList::FindByName(const mirova_ustring& name) const {
  for (CComponentDefinition* definition : definitions_)
    if (definition != nullptr && definition->GetName().CompareNoCase(name) == 0) return definition;
  return nullptr;
}

CComponentDefinition* CDefinitionList::FindByLoadedFrom(const mirova_ustring& path) const {
  for (CComponentDefinition* definition : definitions_)
    if (definition != nullptr && definition->GetLoadedFrom().CompareNoCase(path) == 0) return definition;
  return nullptr;
}

CComponentDefinition* CDefinitionList::FindByGuid(const mirova::utils::Guid& guid) const {
  for (CComponentDefinition* definition : definitions_)
    if (definition != nullptr && definition->GetGuid() == guid) return definition;
  return nullptr;
}

int CDefinitionList::CountGroups() const {
  return static_cast<int>(std::count_if(definitions_.begin(), definitions_.end(), [](const CComponentDefinition* d) {
    return d != nullptr && d->GetKind() == DefinitionKind::kGroup;
  }));
}

int CDefinitionList::CountImages() const {
  return static_cast<int>(std::count_if(definitions_.begin(), definitions_.end(), [](const CComponentDefinition* d) {
    return d != nullptr && d->GetKind() == DefinitionKind::kImage;
  }));
}

bool CDefinitionList::HasLoadedDefinitions() const {
  return std::any_of(definitions_.begin(), definitions_.end(),
                     [](const CComponentDefinition* d) { return d != nullptr && !d->GetLoadedFrom().empty(); });
}

// Looks at every kind of definition, so it can answer true when PurgeUnused(true) would erase
// nothing, because the unused ones are ordinary components.
bool CDefinitionList::HasUnused() const {
  return std::any_of(definitions_.begin(), definitions_.end(),
                     [](const CComponentDefinition* d) { return d != nullptr && d->GetInstanceCount() == 0; });
}

void CDefinitionList::InvalidateAllBounds() {
  for (CComponentDefinition* definition : definitions_)
    if (definition != nullptr) definition->InvalidateBounds();
}

// Sets parents only: no notices, no persistent ids and no undo entries, unlike Add.
void CDefinitionList::AdoptAll() {
  for (CComponentDefinition* definition : definitions_)
    if (definition != nullptr) SetParent(definition, this);
}

// --- names ----------------------------------------------------------------

bool CDefinitionList::IsNameAvailable(const mirova_ustring& name, const CComponentDefinition* exclude) const {
  // During CheckDuplicateNames the set decides alone: `exclude` has no effect, and definitions not
  // yet reached by the check do not count.
  if (!names_.empty()) return names_.count(UpperCased(name)) == 0;
  return std::none_of(definitions_.begin(), definitions_.end(), [&](const CComponentDefinition* definition) {
    return definition != nullptr && definition != exclude && definition->GetName().CompareNoCase(name) == 0;
  });
}

mirova_ustring CDefinitionList::MakeUniqueName(const mirova_ustring& name, bool force,
                                              const CComponentDefinition* exclude) const {
  if (!force && IsNameAvailable(name, exclude)) return name;
  mirova_ustring base = name;
  const size_t hash = base.rfind(u'#');
  // The ending is cut only when a digit or nothing follows the last '#', and that '#' is not the
  // first character. "Door#12" and "Door#" become "Door", while "Door#b" and "#5" stay whole and
  // would give "Door#b#1" and "#5#1". For "Door#1a" the test passes, but the last character is no
  // digit, so nothing is cut.
  if (hash != mirova_ustring::npos && hash > 0 &&
      (hash + 1 == base.size() || (base[hash + 1] >= u'0' && base[hash + 1] <= u'9'))) {
    while (!base.empty() && base.back() >= u'0' && base.back() <= u'9') base.pop_back();
    while (!base.empty() && base.back() == u'#') base.pop_back();
  }
  // Counts from 1 whatever number was cut off, so gaps are filled: with "Door" and "Door#2" taken,
  // "Door#2" gives "Door#1". The loop ends because only finitely many names can be taken.
  for (int number = 1;; ++number) {
    const mirova_ustring candidate = base + mirova_ustring(("#" + std::to_string(number)).c_str());
    if (IsNameAvailable(candidate, exclude)) return candidate;
  }
}

// The first holder of a name keeps it and later ones count as duplicates. In repair mode "Door",
// "door", "Door#1" end as "Door", "DOOR#1", "DOOR#2": the second takes a name the third has not
// yet claimed, and the third then gives way in its turn.
int CDefinitionList::CheckDuplicateNames(int mode) {
  names_.clear();
  bool duplicates = false;
  for (CComponentDefinition* definition : definitions_) {
    if (definition == nullptr) continue;
    // The insert is both test and record: it succeeds only for a name not seen before, and such a
    // definition needs nothing more.
    if (names_.insert(UpperCased(definition->GetName())).second) continue;
    duplicates = true;
    if (mode != ValidityMode::kRepair) continue;
    const mirova_ustring unique = MakeUniqueName(UpperCased(definition->GetName()), false, nullptr);
    // Recorded at once, so that a later definition with this name is seen as a duplicate too.
    names_.insert(UpperCased(unique));
    definition->SetName(unique);
  }
  // The set must be empty again before returning; otherwise IsNameAvailable would go on answering
  // from it and miss later changes to the list.
  names_.clear();
  if (!duplicates) return ValidityResult::kValid;
  ValidityLog::AppendMessage("Duplicate component definition names found in the model");
  return mode == ValidityMode::kRepair ? ValidityResult::kValid : ValidityResult::kFixable;
}

// --- purging and erasing --------------------------------------------------

int CDefinitionList::PurgeUnused(bool keepComponents) {
  int erased = 0;
  for (bool again = true; again;) {
    again = false;
    for (size_t index = 0; index < definitions_.size();) {
      CComponentDefinition* definition = definitions_[index];
      const bool kept = keepComponents && definition->GetKind() == DefinitionKind::kComponent;
      // Removal from the list is the last condition, so it is tried only for definitions that are
      // to go. If it is refused, the index moves on and the pass cannot hang on that entry.
      if (definition->GetInstanceCount() != 0 || kept || !RemoveRecorded(definition)) {
        ++index;
        continue;
      }
      // The next definition moved into this place.
      definition->Erase();
      ++erased;
      again = true;
    }
  }
  return erased;
}

std::vector<CComponentDefinition*> CDefinitionList::EraseUnplacedDefinitions() {
  for (CComponentDefinition* definition : definitions_)
    if (definition != nullptr) PostComponentNotification(ComponentNotice::kDefinitionRemoved, definition);
  // Erased definitions stay in the list: only the marks tell them apart.
  std::vector<bool> erased(definitions_.size(), false);
  for (bool again = true; again;) {
    again = false;
    for (size_t index = 0; index < definitions_.size(); ++index) {
      CComponentDefinition* definition = definitions_[index];
      // The mark is tested first, so an erased definition is never asked for its instance count.
      if (erased[index] || definition == nullptr || definition->GetInstanceCount() != 0) continue;
      erased[index] = true;
      again = true;
      definition->Erase();
    }
  }
  std::vector<CComponentDefinition*> placed;
  for (size_t index = 0; index < definitions_.size(); ++index)
    if (!erased[index] && definitions_[index] != nullptr) placed.push_back(definitions_[index]);
  return placed;
}

// Definitions that are still placed are not erased here. Clearing the list only drops their
// pointers, whereas Erase makes them let go of their instances first.
void CDefinitionList::EraseAllDefinitions(bool clearList) {
  EraseUnplacedDefinitions();
  if (clearList) definitions_.clear();
}

void CDefinitionList::Erase() {
  std::vector<CComponentDefinition*> placed = EraseUnplacedDefinitions();
  // While an undo operation is open, the placed definitions and the vector are left as they are.
  if (!IsUndoRecording() || GetOpenUndoOperation() == nullptr) {
    // What instances still place (from outside the model, or from each
    // other) would outlive the list that owns it.
    for (CComponentDefinition* definition : placed) definition->ClearInstances();
    // A second loop, so that all of them have let go of their instances before the first is
    // erased. With A and B placing each other, neither is erased while it still has instances in
    // the other.
    for (CComponentDefinition* definition : placed) definition->Erase();
    definitions_.clear();
  }
  // Comes last, after the final use of the list's own members.
  CEntity::Erase();
}

// --- write order ----------------------------------------------------------

std::vector<CComponentDefinition*> CDefinitionList::SortForWrite(CComponent* root,
                                                                 const std::vector<CComponentDefinition*>& definitions) {
  CVellomarModel* model = root != nullptr ? root->GetModel() : nullptr;
  std::vector<CComponent*> placed{root};
  CEntitySet placedSet;
  placedSet.Insert(root);
  std::vector<CComponentDefinition*> remaining;
  for (CComponentDefinition* definition : definitions)
    if (definition != nullptr) remaining.push_back(definition);
  // strict: only placed holders; relaxed: holders outside the remaining
  // definitions count as placed too.
  auto placeable = [&](CComponentDefinition* definition, const CEntitySet* waiting) {
    for (int index = 0; index < definition->GetInstanceCount(); ++index) {
      const CComponentInstance* instance = definition->GetInstance(index);
      // Only instances in the root's model can hold a definition back; those elsewhere are passed
      // over. A definition without instances can be taken in the first pass.
      if (instance == nullptr || instance->GetModel() != model) continue;
      CEntity* parent = instance->GetParentComponent();
      if (parent == nullptr || placedSet.Contains(parent)) continue;
      // In the relaxed test only a holder that is itself still waiting blocks the definition.
      if (waiting != nullptr && !waiting->Contains(parent)) continue;
      return false;
    }
    return true;
  };
  auto take = [&](std::vector<CComponentDefinition*>& picks) {
    // Appended backwards because the whole order is reversed at the end: picks A, C are stored as
    // C, A and come out as A, C. Definitions taken in the same pass thus keep their list order.
    for (auto at = picks.rbegin(); at != picks.rend(); ++at) {
      placed.push_back(*at);
      placedSet.Insert(*at);
    }
    remaining.erase(std::remove_if(remaining.begin(), remaining.end(),
                                   [&](CComponentDefinition* d) { return placedSet.Contains(d); }),
                    remaining.end());
  };
  while (!remaining.empty()) {
    // The picks are gathered in full before any is taken, so the whole pass is judged against the
    // same placed set. Each round takes at least one definition, which makes the loop end.
    std::vector<CComponentDefinition*> picks;
    for (CComponentDefinition* definition : remaining)
      if (placeable(definition, nullptr)) picks.push_back(definition);
    if (picks.empty()) {
      // Placed from a component outside the list: such a definition would
      // never be taken, and so never written. It is taken as if its holder
      // came first, and the passes go on with what it places.
      CEntitySet waiting;
      for (CComponentDefinition* definition : remaining) waiting.Insert(definition);
      for (CComponentDefinition* definition : remaining)
        if (placeable(definition, &waiting)) picks.push_back(definition);
      // Definitions that place each other: the first in list order breaks
      // the circle.
      if (picks.empty()) picks.push_back(remaining.front());
    }
    take(picks);
  }
  std::vector<CComponentDefinition*> order;
  // The root only started the search and is left out. Everything else in `placed` came from the
  // definitions, which is what the cast relies on.
  for (auto at = placed.rbegin(); at != placed.rend(); ++at)
    if (*at != root) order.push_back(static_cast<CComponentDefinition*>(*at));
  return order;
}

// Does nothing unless the list's parent is a component, which serves as the root. The vector is
// replaced without notices or undo entries, and null slots are gone afterwards.
void CDefinitionList::SortInPlace() {
  auto* root = dynamic_cast<CComponent*>(GetParent());
  if (root == nullptr) return;
  definitions_ = SortForWrite(root, definitions_);
}

// --- merging --------------------------------------------------------------

int CDefinitionList::CollectEntitiesWithVertices(CComponentDefinition* definition, std::vector<CEntity*>& out) {
  if (definition == nullptr) return 0;
  // `out` may already hold entities; only those appended here are counted. Two edges that share a
  // vertex add 2 elements and 3 vertices, so the answer is 5.
  const size_t first = out.size();
  std::vector<CVertex*> vertices;
  CEntitySet seen;
  definition->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    out.push_back(element);
    if (element->GetType() != EntityType::kEdge) return;
    auto* edge = static_cast<CEdge*>(element);
    for (CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()})
      if (vertex != nullptr && seen.Insert(vertex)) vertices.push_back(vertex);
  });
  out.insert(out.end(), vertices.begin(), vertices.end());
  return static_cast<int>(out.size() - first);
}

bool CDefinitionList::EntitiesMatch(CEntity* a, CEntity* b) {
  // Equal type names are what makes the casts of `b` below valid, since the switch looks only at
  // the type of `a`.
  if (a == nullptr || b == nullptr || a->GetTypeName() != b->GetTypeName()) return false;
  constexpr double kTolerance = mirova::geometry::kTolerance;
  switch (a->GetType()) {
    case EntityType::kVertex:
      return static_cast<CVertex*>(a)->GetPosition().IsEqual(static_cast<CVertex*>(b)->GetPosition(), kTolerance);
    case EntityType::kEdge: {
      auto* first = static_cast<CEdge*>(a);
      auto* second = static_cast<CEdge*>(b);
      // Start is compared with start and end with end, so the same segment drawn in the opposite
      // direction does not match. An edge that lacks a vertex matches nothing.
      return EntitiesMatch(first->GetStartVertex(), second->GetStartVertex()) &&
             EntitiesMatch(first->GetEndVertex(), second->GetEndVertex());
    }
    case EntityType::kFace:
      // Only the planes are compared: two faces with different outlines in one plane match.
      return static_cast<CFace*>(a)->GetPlane().IsEqual(static_cast<CFace*>(b)->GetPlane(), false, kTolerance);
    case EntityType::kComponentInstance:
    case EntityType::kGroup:
    case EntityType::kImage: {
      // The product is the identity when both transforms are the same. Which definitions the two
      // instances place is not compared.
      const mirova::geometry::CTransform relative = static_cast<CComponentInstance*>(a)->GetTransform().Inverse() *
                                                    static_cast<CComponentInstance*>(b)->GetTransform();
      return relative.IsIdentity();
    }
    default:
      return false;
  }
}

// Works in two steps: definitions whose GUID is known here hand over their instances and are
// erased, then the rest move across one by one. Slots in the other list are set to null on the
// way, so neither vector walk is upset by a removal, and the nulls are swept out at the end.
void CDefinitionList::MergeFrom(CComponent* component, bool uniqueNames) {
  CDefinitionList* other = component != nullptr ? component->CComponent::GetDefinitionList() : nullptr;
  if (other == nullptr || other == this) return;
  std::vector<std::pair<CComponentDefinition*, CComponentDefinition*>> pairs;
  for (CComponentDefinition*& incoming : other->definitions_) {
    if (incoming == nullptr) continue;
    CComponentDefinition* existing = FindByGuid(incoming->GetGuid());
    if (existing == nullptr || existing == incoming) continue;
    pairs.emplace_back(incoming, existing);
    // The empty slot keeps the second loop from adding a definition that has been erased by then.
    incoming = nullptr;
  }
  if (!pairs.empty()) {
    CBackReferenceMap* references = GetModel() != nullptr ? GetModel()->GetBackReferenceMap() : nullptr;
    // The former state is kept and put back afterwards, so a map that was already disabled is not
    // switched on by the merge.
    const bool wasEnabled = references != nullptr && references->IsEnabled();
    if (references != nullptr) references->SetEnabled(false);
    for (auto& [incoming, existing] : pairs) {
      // The instances move before the erase, so that they refer to a definition that stays.
      incoming->MoveInstancesTo(existing);
      incoming->Erase();
    }
    if (references != nullptr) references->SetEnabled(wasEnabled);
  }
  for (CComponentDefinition*& incoming : other->definitions_) {
    if (incoming == nullptr) continue;
    CComponentDefinition* joining = std::exchange(incoming, nullptr);
    // Checked against this list, including those that joined earlier in the loop: with "Door"
    // here, two incoming "Door" become "Door#1" and "Door#2". The one joining is not listed here
    // yet, so none has to be excluded.
    joining->SetName(uniqueNames ? MakeUniqueName(joining->GetName(), false, nullptr) : joining->GetName());
    // Out of the other list first: a definition owned by two lists would be
    // erased twice.
    SetParent(joining, nullptr);
    Add(joining, true);
  }
  other->definitions_.erase(std::remove(other->definitions_.begin(), other->definitions_.end(), nullptr),
                            other->definitions_.end());
}

// --- validity -------------------------------------------------------------

int CDefinitionList::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCDefinitionList, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    for (size_t index = 0; index < definitions_.size(); ++index) {
      CComponentDefinition* definition = definitions_[index];
      if (definition == nullptr || !definition->IsKindOf(&CComponentDefinition::classCComponentDefinition)) {
        ValidityLog::AppendMessage("Component definition %d for %s is not a CComponentDefinition\n",
                                   static_cast<int>(index), GetDisplayName());
        if (definition != nullptr) ValidityNumbering::Report(definition, ValidityResult::kFatal, context);
        result = CombineValidityResults(result, ValidityResult::kFatal);
        // Goes on to the next entry, so that one run logs each bad entry.
        continue;
      }
      // Without a context only the class of each entry is checked, not the definition itself.
      if (context == nullptr) continue;
      const int own = definition->CheckValidity(mode, context);
      if (own >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, own, context);
      result = CombineValidityResults(result, own);
    }
    const int names = CheckDuplicateNames(mode);
    if (names >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, names, context);
    result = CombineValidityResults(result, names);
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
