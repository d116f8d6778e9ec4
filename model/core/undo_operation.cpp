/*
 * Collects what an edit does to entities, their containers and component editing, and replays it
 * in either direction. The recording calls file each change in a set or list, and an addition and
 * a removal of the same pair cancel out. The pair index finds an entity's pairs quickly when an
 * entity created and erased in the same operation has to be wiped from the log. A replay ends by
 * swapping the added with the removed set and the created with the erased one, so one routine
 * serves both directions; undo and redo must therefore alternate, undo first.
 */
#include "model/core/undo_operation.h"

#include <utility>

#include "common/geometry/transform.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/design_cs.h"
#include "model/core/db_listener.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"

using mirova::utils::mirova_ustring;

namespace {

// Shared by the operations of all managers, so operations of two models get different serials.
int32_t g_lastOperationSerial = 0;

bool IsComponentEntity(const CEntity* entity) {
  return entity != nullptr && EntityType::IsComponent(entity->GetType());
}

}  // namespace

// The new link goes to the front of the entity's chain, in a freed slot if there is one. Adding e
// to A and then to B in an empty index fills slots 0 and 1: the head is 1, slot 1 points to 0, and
// slot 0 ends with kEnd.
void EntityContainerLinks::Add(CEntity* entity, IEntityContainer* container) {
  size_t head = kEnd;
  heads_.Find(entity, head);
  size_t at = free_;
  if (at != kEnd) {
    free_ = links_[at].next;
    links_[at] = Link{entity, container, head};
  } else {
    at = links_.size();
    links_.push_back(Link{entity, container, head});
  }
  heads_.Set(entity, at);
  ++count_;
}

void EntityContainerLinks::Free(size_t at) {
  // The null entity makes the walk in RemoveContainer pass over the slot.
  links_[at] = Link{nullptr, nullptr, free_};
  free_ = at;
  --count_;
}

bool EntityContainerLinks::Remove(CEntity* entity, IEntityContainer* container) {
  size_t head = kEnd;
  if (!heads_.Find(entity, head)) return false;
  for (size_t previous = kEnd, at = head; at != kEnd; previous = at, at = links_[at].next) {
    if (links_[at].container != container) continue;
    // Read before Free, which reuses the field for the chain of unused slots.
    const size_t next = links_[at].next;
    if (previous != kEnd) {
      links_[previous].next = next;
    } else if (next != kEnd) {
      heads_.Set(entity, next);
    } else {
      heads_.Erase(entity, head);
    }
    Free(at);
    return true;
  }
  return false;
}

void EntityContainerLinks::RemoveEntity(CEntity* entity) {
  size_t at = kEnd;
  if (!heads_.Erase(entity, at)) return;
  while (at != kEnd) {
    const size_t next = links_[at].next;
    Free(at);
    at = next;
  }
}

// Members are collected first because Remove changes the links being walked. An entity linked
// twice is listed twice, and each Remove takes out one of its links.
void EntityContainerLinks::RemoveContainer(IEntityContainer* container) {
  std::vector<CEntity*> members;
  for (const Link& link : links_)
    if (link.entity != nullptr && link.container == container) members.push_back(link.entity);
  for (CEntity* member : members) Remove(member, container);
}

CUndoOperation::CUndoOperation(int32_t code, mirova_ustring name, CUndoManager* manager, bool joinedWithNext)
    : code_(code),
      name_(std::move(name)),
      serial_(++g_lastOperationSerial),
      manager_(manager),
      joinedWithNext_(joinedWithNext) {}

CUndoOperation::~CUndoOperation() {
  // Records are plain values without a destructor of their own, so their snapshots have to be
  // deleted here.
  for (CUndoRecord& record : records_) record.Forget();
  // After an undo this set holds the entities the operation had created, so dropping an undone
  // operation deletes those.
  erased_.ForEach([](CEntity* entity) { delete entity; });
}

void CUndoOperation::NotifyEntityEvent(int32_t event, mirova::mfc::CObject* object, IEntityContainer* container) {
  if (manager_ != nullptr) manager_->NotifyEntityEvent(event, object, container);
}

void CUndoOperation::NotifyComponentEditChanged(CVellomarModel* model, CComponentInstance* instance, bool opened) {
  if (manager_ != nullptr) manager_->GetListeners().NotifyComponentEditChanged(model, instance, opened);
}

void CUndoOperation::RecordEntityCreated(CEntity* entity) {
  NotifyEntityEvent(kEntityCreated, entity, nullptr);
  created_.Insert(entity);
  // A new entity may take the address of one discarded earlier.
  discarded_.Remove(entity);
}

void CUndoOperation::RecordEntityChanged(CEntity* entity, bool copy) {
  // Undo erases a created entity whole, so its earlier states are not needed.
  if (created_.Contains(entity)) return;
  size_t at = 0;
  if (!recordIndex_.Find(entity, at)) {
    // The size before the push is the position the new record will get.
    recordIndex_.Insert(entity, records_.size());
    records_.push_back(CUndoRecord(entity, copy));
    CEntity* parent = entity->GetParent();
    if (IsComponentEntity(parent)) touchedComponents_.Insert(parent);
  } else if (copy) {
    // A record first made without a copy gets one now, of the entity's present state; an existing
    // copy stays.
    records_[at].MakeSnapshot();
  }
}

void CUndoOperation::TouchContainer(IEntityContainer* container) {
  auto* entity = dynamic_cast<CEntity*>(container);
  if (IsComponentEntity(entity)) touchedComponents_.Insert(entity);
}

void CUndoOperation::RemoveIndexEntry(CEntity* entity, IEntityContainer* container) {
  pairIndex_.Remove(entity, container);
}

// If e is taken out of A and then put back, the second call finds the pair in the opposite set and
// drops it, so nothing is left to replay for it. The container still counts as touched.
void CUndoOperation::RecordPair(int32_t event, CEntity* entity, IEntityContainer* container, PairOrderedSet& into,
                                PairOrderedSet& opposite) {
  NotifyEntityEvent(event, entity, container);
  const EntityContainerPair pair{entity, container};
  if (opposite.Remove(pair)) {
    RemoveIndexEntry(entity, container);
  } else {
    into.Insert(pair);
    pairIndex_.Add(entity, container);
  }
  TouchContainer(container);
}

void CUndoOperation::RecordEntityAdded(CEntity* entity, IEntityContainer* container) {
  RecordPair(kEntityAdded, entity, container, added_, removed_);
}

void CUndoOperation::RecordEntityRemoved(CEntity* entity, IEntityContainer* container) {
  RecordPair(kEntityRemoved, entity, container, removed_, added_);
}

void CUndoOperation::RecordEntityErased(CEntity* entity) {
  if (!created_.Contains(entity)) {
    NotifyEntityEvent(kEntityErased, entity, nullptr);
    erased_.Insert(entity);
    entity->MarkErased();
    return;
  }
  created_.Remove(entity);
  // Entered before the listeners are told, so that IsDiscarded already answers true for them.
  discarded_.Insert(entity);
  NotifyEntityEvent(kEntityErased, entity, nullptr);
  ForgetDiscarded(entity);
  // Comes last, because the listeners and ForgetDiscarded still use the object.
  delete entity;
}

void CUndoOperation::ForgetDiscarded(CEntity* entity) {
  if (size_t at = 0; recordIndex_.Erase(entity, at)) {
    // The emptied record stays in the list, since erasing it would shift the positions the index
    // holds for later records.
    records_[at].Forget();
  }
  RemovePairsInvolving(entity, added_);
  RemovePairsInvolving(entity, removed_);
  // Only after both sets are cleaned, as RemovePairsInvolving finds the entity's containers
  // through this index.
  pairIndex_.RemoveEntity(entity);
  // Entries of members would otherwise name a container that is gone.
  if (auto* container = dynamic_cast<IEntityContainer*>(entity)) pairIndex_.RemoveContainer(container);
  if (IsComponentEntity(entity)) touchedComponents_.Remove(entity);
}

void CUndoOperation::RemovePairsInvolving(CEntity* entity, PairOrderedSet& pairs) {
  // The index does not tell which set holds a pair, so each call tries all of the entity's
  // containers on the set it was given.
  pairIndex_.ForEachContainer(entity, [&](IEntityContainer* container) {
    pairs.Remove(EntityContainerPair{entity, container});
  });
  // A container that goes also takes the pairs of its members; a member
  // still pointing at it as its parent is left without one. (An entity can
  // be both a member and a container: both kinds of pairs go, or a replay
  // would reach a deleted object.)
  auto* container = dynamic_cast<IEntityContainer*>(entity);
  if (container == nullptr) return;
  std::vector<EntityContainerPair> members;
  pairs.ForEach([&](const EntityContainerPair& pair) {
    if (pair.container == container) members.push_back(pair);
  });
  for (const EntityContainerPair& pair : members) {
    pairs.Remove(pair);
    if (pair.entity->GetParent() == entity) CEntity::SetParent(pair.entity, nullptr);
  }
}

void CUndoOperation::RecordComponentOpened(CVellomarModel* model, CComponentInstance* instance) {
  RecordComponentOpenedQuietly(model, instance);
  NotifyComponentEditChanged(model, instance, true);
}

void CUndoOperation::RecordComponentClosed(CVellomarModel* model, CComponentInstance* instance) {
  RecordComponentClosedQuietly(model, instance);
  NotifyComponentEditChanged(model, instance, false);
}

void CUndoOperation::RecordComponentOpenedQuietly(CVellomarModel* model, CComponentInstance* instance) {
  openClose_.emplace_back(model, instance, true);
}

void CUndoOperation::RecordComponentClosedQuietly(CVellomarModel* model, CComponentInstance* instance) {
  openClose_.emplace_back(model, instance, false);
}

bool CUndoOperation::IsEmpty() const {
  // The index is asked instead of the record list, which keeps emptied records of discarded
  // entities.
  return recordIndex_.Empty() && added_.IsEmpty() && removed_.IsEmpty() && pairIndex_.IsEmpty() && created_.IsEmpty() &&
         erased_.IsEmpty() && openClose_.empty();
}

void CUndoOperation::Finish(int32_t flags) {
  if (flags & kNoChangeEvents) return;
  // By position: a listener may change more entities meanwhile.
  for (size_t at = 0; at < records_.size(); ++at)
    if (CEntity* entity = records_[at].GetEntity()) NotifyEntityEvent(kEntityChanged, entity, nullptr);
}

void CUndoOperation::CollectTouchedComponents(CEntitySet* set) {
  // Adds to what the caller's set already holds. The swap at the end of a replay does not matter
  // here, since created and erased entities are both collected.
  set->InsertAll(touchedComponents_);
  const auto collect = [set](CEntity* entity) {
    if (IsComponentEntity(entity)) set->Insert(entity);
  };
  created_.ForEach(collect);
  erased_.ForEach(collect);
}

namespace {

// Opens the instance for editing in place (its contents shown in its
// placement, the drawing axes on it) or closes it again.
void ApplyComponentEdit(CVellomarModel* model, CComponentInstance* instance, bool open) {
  if (model == nullptr || instance == nullptr) return;
  // Moving the axes and the contents during a replay must not be recorded as a new edit.
  UndoRecordingSuspender suspend;
  CComponentDefinition* definition = instance->GetDefinition();
  CDesignCS* axes = model->GetDesignAxes();
  if (open) {
    // Pushed even without a definition, because closing pops the path in either case.
    model->PushEditPath(instance);
    if (definition == nullptr) return;
    if (axes != nullptr) {
      // The axes' present placement is saved before they move, for closing to put back.
      definition->SetSavedAxesTransform(axes->GetTransform());
      axes->SetFromTransform(instance->GetTransform());
    }
    definition->SetEditTransform(instance->GetTransform());
    definition->TransformContents(instance->GetTransform());
    // The outline was cut for the contents where they stood before.
    definition->ClearPerimeterFinder();
    return;
  }
  if (definition != nullptr) {
    if (axes != nullptr) axes->SetFromTransform(definition->GetSavedAxesTransform());
    definition->SetSavedAxesTransform(mirova::geometry::CTransform());
    // Inverts the transform stored at opening, not the instance's present one, so that the
    // contents return to where they stood. It has to be read before the next line resets it.
    definition->TransformContents(definition->GetEditTransform().Inverse());
    definition->SetEditTransform(mirova::geometry::CTransform());
    definition->ResetInsertionPoint();
    if (definition->IsThumbnailRefreshPending()) definition->RefreshThumbnail();
    definition->ClearPerimeterFinder();
  }
  model->PopEditPath();
}

}  // namespace

// The open and close records are not turned around like the sets, so the direction decides their
// order. For open A, close A, open B, a redo repeats them first as they stand, and an undo ends
// with close B, open A, close A.
void CUndoOperation::Replay(bool undo) {
  if (!undo) {
    for (const CUndoOpenClose& record : openClose_) {
      ApplyComponentEdit(record.model, record.instance, record.opened);
      NotifyComponentEditChanged(record.model, record.instance, record.opened);
    }
  }
  // Erased entities come back first, so that the later steps work on live ones.
  erased_.ForEach([this](CEntity* entity) {
    entity->ClearErased();
    NotifyEntityEvent(kEntityCreated, entity, nullptr);
    entity->OnUndoEvent(1);
  });
  for (size_t at = 0; at < records_.size(); ++at) {
    // By value: a listener told of the change may record more.
    const CUndoRecord record = records_[at];
    // A record made without a copy has nothing to restore.
    if (record.GetEntity() == nullptr || record.GetSnapshot() == nullptr) continue;
    CEntity* entity = record.GetEntity();
    // The snapshot now holds the state just replaced, ready for the next replay.
    entity->Swap(record.GetSnapshot());
    NotifyEntityEvent(kEntityChanged, entity, nullptr);
    PostEntityChanged(entity);
  }
  // Removals come before additions. If e moved from A to B, an undo takes it out of B and then
  // adds it to A; after the swap below, a redo takes it out of A and adds it to B.
  added_.ForEach([this](const EntityContainerPair& pair) {
    pair.container->Remove(pair.entity);
    NotifyEntityEvent(kEntityRemoved, pair.entity, pair.container);
  });
  removed_.ForEach([this](const EntityContainerPair& pair) {
    pair.container->Add(pair.entity);
    NotifyEntityEvent(kEntityAdded, pair.entity, pair.container);
  });
  // Done after the pairs, when these entities have left the containers they were added to.
  created_.ForEach([this](CEntity* entity) {
    entity->MarkErased();
    NotifyEntityEvent(kEntityErased, entity, nullptr);
    entity->OnUndoEvent(2);
  });
  if (undo) {
    for (auto at = openClose_.rbegin(); at != openClose_.rend(); ++at) {
      ApplyComponentEdit(at->model, at->instance, !at->opened);
      NotifyComponentEditChanged(at->model, at->instance, !at->opened);
    }
  }
  added_.Swap(removed_);
  // This also moves ownership: the entities just marked erased now belong to the operation, and
  // the revived ones no longer do.
  created_.Swap(erased_);
}

bool CUndoOperation::Holds(CEntity* entity) const {
  // Entities that appear only in a container pair, or were discarded, do not count.
  return recordIndex_.Contains(entity) || created_.Contains(entity) || erased_.Contains(entity);
}
