// One undoable step of a model's history: what an edit created, erased, changed, added and removed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/utils/flat_key_index.h"
#include "common/utils/large_vector.h"
#include "common/utils/ustring.h"
#include "model/core/entity_set.h"
#include "model/core/ordered_set.h"
#include "model/core/undo_record.h"

namespace mirova::mfc {
class CObject;
}
class CComponentInstance;
class CEntity;
class CUndoManager;
class CVellomarModel;
class IEntityContainer;

// An entity added to or removed from a container.
struct EntityContainerPair {
  CEntity* entity;
  IEntityContainer* container;
  bool operator==(const EntityContainerPair&) const = default;
};

// The undo log's pair sets are indexed flat: an operation that builds or
// erases a large mesh records a pair for each of its elements.
template <>
struct FlatKeyBits<EntityContainerPair> {
  static uint64_t Of(const EntityContainerPair& pair) {
    const auto entity = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pair.entity));
    const auto container = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pair.container));
    return entity ^ (container * 0xC2B2AE3D27D4EB4FULL) ^ (container >> 29);
  }
};

// By container first, then by entity.
struct EntityContainerPairLess {
  bool operator()(const EntityContainerPair& a, const EntityContainerPair& b) const {
    if (a.container != b.container) return std::less<IEntityContainer*>()(a.container, b.container);
    return std::less<CEntity*>()(a.entity, b.entity);
  }
};

// From each entity to the containers it is paired with, as a flat index to
// chains of links: most entities have one container, and an operation may
// record millions.
class EntityContainerLinks {
 public:
  void Add(CEntity* entity, IEntityContainer* container);
  // Takes out one link of the pair; false when there is none.
  bool Remove(CEntity* entity, IEntityContainer* container);
  // Takes out every link of the entity.
  void RemoveEntity(CEntity* entity);
  // Takes out every link to the container (a walk over all links).
  void RemoveContainer(IEntityContainer* container);
  template <class Fn>
  void ForEachContainer(CEntity* entity, Fn&& fn) const {
    size_t at = 0;
    if (!heads_.Find(entity, at)) return;
    for (; at != kEnd; at = links_[at].next) fn(links_[at].container);
  }
  bool IsEmpty() const { return count_ == 0; }

 private:
  static constexpr size_t kEnd = ~size_t{0};
  struct Link {
    CEntity* entity;
    IEntityContainer* container;
    size_t next;
  };
  void Free(size_t at);

  FlatKeyIndex<CEntity*> heads_;
  mirova::utils::LargeVector<Link> links_;
  // Unused links, chained through `next`; their entity is null.
  size_t free_ = kEnd;
  size_t count_ = 0;
};

// While open, the operation collects what an edit does; undo and redo replay
// it and then turn it around (what was created counts as erased, additions
// as removals), so that the next replay goes the other way. Changed entities
// swap state with their snapshots, which is its own inverse.
//
// Entities in the erased set belong to the operation and die with it; the
// created ones belong to the model.
class CUndoOperation {
 public:
  using EntityOrderedSet = OrderedSet<CEntity*>;
  using PairOrderedSet = OrderedSet<EntityContainerPair, EntityContainerPairLess>;

  // Commit flags the operation reads.
  static constexpr int32_t kNoChangeEvents = 0x100;

  // Takes the next serial number of the process, the first being 1.
  CUndoOperation(int32_t code, mirova::utils::mirova_ustring name, CUndoManager* manager, bool joinedWithNext);
  virtual ~CUndoOperation();
  CUndoOperation(const CUndoOperation&) = delete;
  CUndoOperation& operator=(const CUndoOperation&) = delete;

  void RecordEntityCreated(CEntity* entity);
  // An entity created in this operation is deleted at once; any other is
  // marked erased and kept for undo.
  void RecordEntityErased(CEntity* entity);
  // Keeps the first snapshot; entities created here are not recorded.
  void RecordEntityChanged(CEntity* entity, bool copy);
  // An addition cancels a recorded removal of the same pair, and the reverse.
  void RecordEntityAdded(CEntity* entity, IEntityContainer* container);
  void RecordEntityRemoved(CEntity* entity, IEntityContainer* container);
  void RecordComponentOpened(CVellomarModel* model, CComponentInstance* instance);
  void RecordComponentClosed(CVellomarModel* model, CComponentInstance* instance);
  // The same records without telling the listeners.
  void RecordComponentOpenedQuietly(CVellomarModel* model, CComponentInstance* instance);
  void RecordComponentClosedQuietly(CVellomarModel* model, CComponentInstance* instance);

  // Nothing recorded; entities discarded along the way do not count.
  bool IsEmpty() const;
  // At commit: the change event of every changed entity, unless the flags
  // hold kNoChangeEvents.
  void Finish(int32_t flags);
  void Undo() { Replay(true); }
  void Redo() { Replay(false); }

  // The components and definitions whose contents the operation changed,
  // with the ones it created or erased.
  void CollectTouchedComponents(CEntitySet* set);
  // Created and erased again inside the operation (the pointer is only a key).
  bool IsDiscarded(CEntity* entity) const { return discarded_.Contains(entity); }
  // The entity is recorded here: created, erased or changed.
  bool Holds(CEntity* entity) const;

  CUndoManager* GetManager() const { return manager_; }
  int32_t GetSerial() const { return serial_; }
  int32_t GetCode() const { return code_; }
  void SetCode(int32_t code) { code_ = code; }
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  bool IsJoinedWithNext() const { return joinedWithNext_; }
  void SetJoinedWithNext(bool joined) { joinedWithNext_ = joined; }
  int32_t GetFlags() const { return flags_; }
  void SetFlags(int32_t flags) { flags_ = flags; }

  const EntityOrderedSet& GetCreated() const { return created_; }
  const EntityOrderedSet& GetErased() const { return erased_; }
  const std::vector<CUndoOpenClose>& GetOpenCloseRecords() const { return openClose_; }

  // Forwarded to the owning undo manager's listeners.
  void NotifyEntityEvent(int32_t event, mirova::mfc::CObject* object, IEntityContainer* container);
  void NotifyComponentEditChanged(CVellomarModel* model, CComponentInstance* instance, bool opened);

 private:
  void Replay(bool undo);
  // Records the pair in one set unless it cancels a record in the opposite.
  void RecordPair(int32_t event, CEntity* entity, IEntityContainer* container, PairOrderedSet& into,
                  PairOrderedSet& opposite);
  // Cancels the first index entry of the pair.
  void RemoveIndexEntry(CEntity* entity, IEntityContainer* container);
  void TouchContainer(IEntityContainer* container);
  // Drops every trace of an entity created and erased in this operation.
  void ForgetDiscarded(CEntity* entity);
  void RemovePairsInvolving(CEntity* entity, PairOrderedSet& pairs);

  int32_t code_;
  mirova::utils::mirova_ustring name_;
  int32_t serial_;
  CUndoManager* manager_;
  // The changed entities' records in the order first recorded, found
  // through the index; a record forgotten with its entity leaves one
  // without an entity.
  mirova::utils::LargeVector<CUndoRecord> records_;
  FlatKeyIndex<CEntity*> recordIndex_;
  PairOrderedSet added_;
  PairOrderedSet removed_;
  // The containers each entity of a recorded pair is paired with.
  EntityContainerLinks pairIndex_;
  EntityOrderedSet created_;
  EntityOrderedSet erased_;
  EntityOrderedSet discarded_;
  std::vector<CUndoOpenClose> openClose_;
  bool joinedWithNext_;
  int32_t flags_ = 0;
  CEntitySet touchedComponents_;
};
