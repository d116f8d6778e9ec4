/*
 * Implements the base every model object derives from: its numbering, parent, attributes and
 * persistent id, and the way it is read, erased, checked and announced. Fields that a class does
 * not keep in place go to a shared side table, and bits in state_ say which of them are held
 * there, so bits and table must change together. Changes run through NotifyChanged, which records
 * them with the open undo operation and then posts a notice. Erasing either hands the object to
 * that operation or deletes it at once. Relationships and back references are not kept here but
 * looked up through parent components and the active model.
 */
#include "model/core/entity.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/attribute.h"
#include "model/core/attribute_container.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/entity_side_table.h"
#include "model/core/entity_type.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/pid_manager.h"
#include "model/core/relationship.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CRuntimeClass;
using mirova::utils::mirova_ustring;

// ReadBaseRecord branches on this schema number: version 1 has an extra integer, 3 brings the
// attribute container, 4 a plain persistent id and 5 a masked one. A new layout needs a new number
// and its own branch there.
MIROVA_IMPLEMENT_SERIAL(CEntity, CObject, CRuntimeClass::kVersionable | 5)

// Millions of these make a large model: a field added here costs a whole
// pool block per object once the size passes a multiple of 8.
static_assert(sizeof(CEntity) <= 16);

namespace {

// While this is off the constructor gives no number and leaves the erased mark alone. It holds for
// the whole process, so every thread sees the switch.
bool g_entityNumbering = true;
// The loading thread numbers entity after entity while parts read on other
// threads make theirs, reading g_entityNumbering and the classes' records
// beside it: the counter keeps a cache line to itself, which would otherwise
// pass between the cores for every entity.
struct alignas(64) RuntimeIdCounter {
  // Numbers start at 1 because CheckEntityPart treats 0 and below as invalid.
  int32_t next = 1;
};
// A plain integer without a lock: only one thread at a time may draw numbers from it. Other
// threads collect their entities in a list instead.
RuntimeIdCounter g_nextRuntimeId;
// The list EntityNumberingListed keeps for this thread.
thread_local std::vector<CEntity*>* t_madeListed = nullptr;

// Entities reading their attribute containers, innermost last. A container
// may only hold attributes read in full: one that named an entity still
// being read would close a ring of holders that no release ever ends.
// Per thread: parts of a body are read on several at once.
thread_local std::vector<const CEntity*> g_entitiesBeingRead;
// Dictionaries nest a few levels in real models; deeper nesting is damage
// and would only spend the stack.
constexpr size_t kMaxAttributeNesting = 256;

// Being a scope object, it takes the entry off again when the read throws, so the list matches the
// reads that are really open.
class BeingReadScope {
 public:
  explicit BeingReadScope(const CEntity* entity) { g_entitiesBeingRead.push_back(entity); }
  ~BeingReadScope() { g_entitiesBeingRead.pop_back(); }
  BeingReadScope(const BeingReadScope&) = delete;
  BeingReadScope& operator=(const BeingReadScope&) = delete;
};

// Null without an active model; the callers then skip their back-reference work.
CBackReferenceMap* ActiveBackReferenceMap() {
  return g_activeModel != nullptr ? g_activeModel->GetBackReferenceMap() : nullptr;
}

}  // namespace

// Undo learns of the entity before any derived constructor has run, so the operation gets a
// pointer to an object still being built. An entity that goes into the thread's list has no usable
// number until Renumber is called for it.
CEntity::CEntity() {
  if (IsUndoRecording() && g_activeUndoManager != nullptr) {
    if (CUndoOperation* operation = g_activeUndoManager->GetOpenOperation()) operation->RecordEntityCreated(this);
  }
  if (g_entityNumbering) {
    if (t_madeListed != nullptr) {
      t_madeListed->push_back(this);
    } else {
      runtimeId_ = g_nextRuntimeId.next++;
    }
    ClearErased();
  }
}

// The copy's class is the source's: what the source keeps in place the
// derived copy constructors take, the rest is held here.
CEntity::CEntity(const CEntity& source) : CObject(source) {
  // The copy names the source's own container; the attributes are not cloned here.
  SetAttributeContainer(source.GetAttributeContainer());
  // Here the copy answers no field in place, so an id is held aside.
  if (source.PersistentIdInPlace() == nullptr || (source.state_ & kIdAsideBit) != 0)
    StorePersistentId(source.GetPersistentId());
}

// A record with no field goes from the table.
static bool operator==(const CEntity::Aside& a, const CEntity::Aside& b) {
  return a.attributes == b.attributes && a.parent == b.parent && a.persistentId == b.persistentId;
}

namespace {

// Entities pay for these fields only when they hold one, which helps keep the base object within
// its 16 bytes.
EntitySideTable<CEntity::Aside>& EntityAside() {
  // Never destroyed: entities may still go while the process exits.
  static auto* table = new EntitySideTable<CEntity::Aside>;
  return *table;
}

}  // namespace

// Records are found by the entity's address. One left behind would be picked up by the next entity
// allocated at the same place.
CEntity::~CEntity() {
  if ((state_ & (kAttributesBit | kParentAsideBit | kIdAsideBit)) == 0) return;
  EntityAside().Erase(this);
}

// Null sends StoreParent and GetParent to the side table. While the base constructor or destructor
// runs, this version answers even for a class that overrides it.
ObjectHandle<CEntity>* CEntity::ParentInPlace() const { return nullptr; }

uint32_t* CEntity::PersistentIdInPlace() const { return nullptr; }

size_t CEntity::GetHeldAsideCount() { return EntityAside().Size(); }

// The bits are tested first, so an entity that holds nothing aside costs no table lookup.
CEntity::Aside CEntity::FindAside() const {
  if ((state_ & (kAttributesBit | kParentAsideBit | kIdAsideBit)) == 0) return {};
  return EntityAside().Find(this);
}

namespace {

// Sets or clears one field of the entity's record; the record goes with its
// last field. Answers whether the field is now held.
template <class Field>
bool StoreEntityAside(const CEntity* entity, Field CEntity::Aside::*field, Field value) {
  EntityAside().Update(entity, [&](CEntity::Aside& record) { record.*field = value; });
  // Null and 0 mean "not held", and the callers set or clear their state bit from this answer.
  return value != Field{};
}

}  // namespace

// Changes only the link. A container that is replaced or dropped here is not erased, so the caller
// has to see to it.
void CEntity::SetAttributeContainer(CAttributeContainer* container) {
  if (container == nullptr && (state_ & kAttributesBit) == 0) return;
  if (StoreEntityAside(this, &Aside::attributes, container)) {
    state_ |= kAttributesBit;
  } else {
    state_ &= static_cast<uint8_t>(~kAttributesBit);
  }
}

// Stores the parent and nothing else; SetParent adds the rule that an edge's curve follows it.
void CEntity::StoreParent(CEntity* parent) {
  if (ObjectHandle<CEntity>* field = ParentInPlace()) {
    *field = parent;
    return;
  }
  if (parent == nullptr && (state_ & kParentAsideBit) == 0) return;
  if (StoreEntityAside(this, &Aside::parent, parent)) {
    state_ |= kParentAsideBit;
  } else {
    state_ &= static_cast<uint8_t>(~kParentAsideBit);
  }
}

// At most one place holds a non-zero id. With a 32-bit field, 7 goes into the field and nothing is
// held aside; 4294967296 does not fit, so the field becomes 0 and the table takes it. Storing 7
// again fills the field and clears the table's entry.
void CEntity::StorePersistentId(uint64_t id) {
  uint32_t* field = PersistentIdInPlace();
  if (field != nullptr) {
    const bool fits = id <= UINT32_MAX;
    *field = fits ? static_cast<uint32_t>(id) : 0;
    // From here on id is the part to hold aside; 0 also removes a large id stored earlier.
    if (fits) id = 0;
  }
  if (id == 0 && (state_ & kIdAsideBit) == 0) return;
  if (StoreEntityAside(this, &Aside::persistentId, id)) {
    state_ |= kIdAsideBit;
  } else {
    state_ &= static_cast<uint8_t>(~kIdAsideBit);
  }
}

void CEntity::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    // The generation being saved decides the layout: below 4 nothing of this part is written, from
    // 4 on the container, and from 17 on the persistent id after it.
    if (!IsVersionAtLeast4(generation)) return;
    archive.WriteObject(GetAttributeContainer());
    if (IsVersionAtLeast17(generation)) archive.WriteMaskedBytes(GetPersistentId());
    return;
  }
  ReadBaseRecord(archive, false);
}

// For a record met again for an entity that already has its container: the second record must name
// that same container, or the read fails.
void CEntity::ReadRepeatedBaseRecord(CArchive& archive) { ReadBaseRecord(archive, true); }

// Reads the layout of the class version in the archive. Versions 1 and 2 end before the container,
// version 3 ends after it, and later ones add the id. A failure while the id is read takes the
// container away again before the exception goes on.
void CEntity::ReadBaseRecord(CArchive& archive, bool repeated) {
  const uint32_t version = GetClassVersion(&classCEntity);
  if (version == 1) {
    int32_t ignored = 0;
    archive >> ignored;
  }
  if (version < 3) {
    if (!repeated) SetAttributeContainer(nullptr);
    return;
  }
  // Tested before this entity is added: with 255 reads open on the thread it becomes the 256th and
  // is accepted, while the next one inside it throws.
  if (g_entitiesBeingRead.size() >= kMaxAttributeNesting) archive.ThrowException(CArchiveException::genericException);
  mirova::mfc::CObject* object = nullptr;
  {
    // The scope covers only the reading of the container, the one stretch in which the attributes
    // could name this entity while it is incomplete.
    BeingReadScope scope(this);
    object = archive.ReadObject(&CAttributeContainer::classCAttributeContainer);
  }
  if (repeated) {
    if (object != GetAttributeContainer()) {
      // A container made by this very read has no other holder, so it is erased before the throw.
      // One reached by reference belongs to someone else and stays.
      if (object != nullptr && !archive.LastReadWasReference()) static_cast<CAttributeContainer*>(object)->Erase();
      archive.ThrowException(CArchiveException::genericException);
    }
  } else if (archive.LastReadWasReference()) {
    // A first read must bring a container of its own. Each entity erases the container it holds,
    // so two entities may not share one from the stream.
    archive.ThrowException(CArchiveException::genericException);
  }
  auto* container = static_cast<CAttributeContainer*>(object);
  // Attached before the id is read, because the handler below finds the container through the
  // entity.
  SetAttributeContainer(container);
  if (container != nullptr) SetParent(container, this);
  try {
    // Starts from the present id, so a version 3 record, which has none, leaves it unchanged.
    uint64_t id = GetPersistentId();
    if (version == 4) {
      archive >> id;
    } else if (version >= 5) {
      archive.ReadMaskedBytes(id);
    }
    StorePersistentId(id);
    if (version >= 4 && TakesPersistentId()) PersistentIdsRead::Note(this, id);
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CEntity::DiscardAttributesOfFailedRead() {
  CAttributeContainer* container = GetAttributeContainer();
  // The link is cleared first, so the entity no longer names the container while that is being
  // erased.
  SetAttributeContainer(nullptr);
  if (container != nullptr) container->Erase();
}

// Looks only at the reads of the calling thread; an entity being read on another thread is not
// found.
bool CEntity::IsBeingRead(const CEntity* entity) {
  return std::find(g_entitiesBeingRead.begin(), g_entitiesBeingRead.end(), entity) != g_entitiesBeingRead.end();
}

// The attributes go first, then the class's own OnErase, then the referrers are told with code 2,
// all while the object still exists. With an open undo operation the object is handed over and
// stays allocated; otherwise it is deleted, so a caller must not touch it afterwards.
void CEntity::Erase() {
  if (CAttributeContainer* container = GetAttributeContainer()) container->Erase();
  OnErase();
  if (CBackReferenceMap* map = ActiveBackReferenceMap()) map->NotifyReferrers(this, 2, nullptr);
  if (IsUndoRecording()) {
    if (CUndoOperation* operation = GetOpenUndoOperation()) {
      operation->RecordEntityErased(this);
      return;
    }
  }
  // Without an open operation nobody would keep the entity: it goes now, as
  // with recording off, rather than leaking unannounced.
  DeleteNow();
}

void CEntity::DeleteNow() {
  // Posted before the delete, while the pointer still names a live object.
  CNotificationCenter::GetInstance().Post(kEntityDeletedNotification, this);
  delete this;
}

CUndoOperation* CEntity::GetOpenUndoOperation() {
  return g_activeUndoManager != nullptr ? g_activeUndoManager->GetOpenOperation() : nullptr;
}

bool CEntity::CollectForErase(CEntitySet* set) {
  // Inserting first is what ends the recursion: entities that depend on each other in a ring meet
  // themselves in the set and return false.
  if (!set->Insert(this)) return false;
  std::vector<CRelationship*> hosted;
  CollectRelationshipsFrom(hosted);
  for (CRelationship* relationship : hosted) {
    CEntity* dependant = relationship->GetSecond();
    if (dependant == nullptr) continue;
    // A dependant inside a nested component goes with the entity of this
    // entity's parent that holds it.
    if (dependant->GetParent() != GetParent()) dependant = FindSiblingAncestor(this, dependant->GetParent());
    // Null means that nothing above the dependant shares this entity's parent. The entity itself
    // comes out when the dependant lies inside it. Either way the relationship is not collected.
    if (dependant == nullptr || dependant == this) continue;
    set->Insert(relationship);
    dependant->CollectForErase(set);
  }
  if (CBackReferenceMap* map = ActiveBackReferenceMap()) {
    if (const CBackReferenceMap::Entry* entry = map->FindEntry(this)) {
      // A copy is walked, so the loop does not rest on the map's list staying put during the
      // recursion.
      const std::vector<CEntity*> referrers = entry->referrers;
      for (CEntity* referrer : referrers)
        if (referrer != nullptr) referrer->CollectForErase(set);
    }
  }
  if (CAttributeContainer* container = GetAttributeContainer()) container->CollectForErase(set);
  return true;
}

namespace {

// Asks the map of each component up the parent chain and stops at the first parent that is no
// component. For an entity in B inside A, two hits in B and one in A give 3. The map handed to
// collect may be null.
template <class Collect>
int CollectFromComponentMaps(const CEntity* entity, Collect collect) {
  int found = 0;
  for (CEntity* at = entity->GetParent(); at != nullptr && at->IsKindOf(&CComponent::classCComponent);
       at = at->GetParent())
    found += collect(static_cast<CComponent*>(at)->GetRelationshipMap());
  return found;
}

// Only the direct parent counts here, unlike the collecting walk above.
CRelationshipMap* ParentRelationshipMap(const CEntity* entity) {
  CEntity* parent = entity->GetParent();
  if (parent == nullptr || !parent->IsKindOf(&CComponent::classCComponent)) return nullptr;
  return static_cast<CComponent*>(parent)->GetRelationshipMap();
}

}  // namespace

int CEntity::CollectRelationshipsFrom(std::vector<CRelationship*>& out) const {
  return CollectFromComponentMaps(this, [&](CRelationshipMap* map) {
    return map != nullptr ? map->CollectByFirst(this, out) : 0;
  });
}

int CEntity::CollectRelationshipsTo(std::vector<CRelationship*>& out) const {
  return CollectFromComponentMaps(this, [&](CRelationshipMap* map) {
    return map != nullptr ? map->CollectBySecond(this, out) : 0;
  });
}

// Works on the direct parent's map alone, so relationships that CollectRelationshipsFrom finds in
// outer components stay.
void CEntity::RemoveRelationships() {
  if (CRelationshipMap* map = ParentRelationshipMap(this)) map->RemoveRelationshipsOf(this);
}

void CEntity::ReplaceInRelationships(CEntity* replacement) {
  if (CRelationshipMap* map = ParentRelationshipMap(this)) map->ReplaceEntity(this, replacement);
}

void CEntity::Transform(const mirova::geometry::CTransform& transform) { (void)transform; }

CEntity* CEntity::Clone() { return nullptr; }

// Runtime numbers and parents stay where they are. The ids pass through StorePersistentId because
// one entity may keep its id in place and the other aside. Only this entity is announced as
// changed.
void CEntity::Swap(CEntity* other) {
  CAttributeContainer* mine = GetAttributeContainer();
  SetAttributeContainer(other->GetAttributeContainer());
  other->SetAttributeContainer(mine);
  const uint64_t id = GetPersistentId();
  StorePersistentId(other->GetPersistentId());
  other->StorePersistentId(id);
  PostEntityChanged(this);
}

mirova_ustring CEntity::GetClassName() const { return mirova_ustring(GetRuntimeClass()->m_lpszClassName); }

mirova_ustring CEntity::GetTypeName() const {
  mirova_ustring name = GetClassName();
  // Takes off a single leading C, so "CEdge" becomes "Edge".
  if (!name.empty() && name[0] == u'C') name.erase(0, 1);
  return name;
}

bool CEntity::TakesPersistentId() const { return false; }

// Climbs the parents until one answers with a model; an entity without a parent gets null here.
CVellomarModel* CEntity::GetModel() const {
  const CEntity* parent = GetParent();
  return parent != nullptr ? parent->GetModel() : nullptr;
}

CEntity* CEntity::GetParent() const {
  if (ObjectHandle<CEntity>* field = ParentInPlace()) return field->Get();
  return (state_ & kParentAsideBit) != 0 ? FindAside().parent : nullptr;
}

// Finds the nearest component above the entity, passing over other kinds of parent; the entity
// itself is not considered.
CEntity* CEntity::GetParentComponent() const {
  CEntity* parent = GetParent();
  if (parent == nullptr) return nullptr;
  if (EntityType::IsComponent(parent->GetType())) return parent;
  return parent->GetParentComponent();
}

void CEntity::OnReferenceEvent(int code, CEntity* referenced, void* data) { (void)code, (void)referenced, (void)data; }

// Kind 1 brings an entity back and kind 2 takes it away again; other kinds do nothing.
void CEntity::OnUndoEvent(int kind) {
  if (kind == 1) {
    OnRestore();
  } else if (kind == 2) {
    OnErase();
  }
}

void CEntity::OnRestore() {}

// Called by Erase and again by undo events of kind 2, so an override may run more than once for
// the same object.
void CEntity::OnErase() {}

int CEntity::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  // An entity already judged in this pass answers with its earlier result and is not checked
  // again.
  if (ValidityNumbering::Lookup(context, this, result)) return result;
  return CheckEntityPart(mode, context);
}

// Fatal findings return at once, while milder ones gather in result so the later checks still run.
// An exception raised by a damaged entity counts as fatal instead of ending the whole check.
int CEntity::CheckEntityPart(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // Comes first because the steps below call the entity's methods, which needs an object of the
    // right class.
    if (!ValidityCheck::HoldsClass(this, &classCEntity)) {
      ValidityLog::AppendMessage("This entity (%d) should be a CEntity but it is not\n", runtimeId_);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    if (context != nullptr && TakesPersistentId()) {
      CPIDManager* manager = context->pidManager;
      const uint64_t id = GetPersistentId();
      const bool missing = id == 0;
      // The manager's next id must lie above all those in use. With a next id of 100, 99 passes
      // while 100 is out of range. Without a manager only a missing id can be found.
      const bool outOfRange = !missing && manager != nullptr && id >= manager->GetNextId();
      if (missing || outOfRange) {
        ValidityLog::AppendMessage(missing ? "Entity %s is missing a persistent id"
                                           : "Entity %s has an out of range persistent id",
                                   GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          // The change is recorded before the new id is given, so undo can bring back the old one.
          NotifyChanged(true);
          if (manager != nullptr) manager->ReassignPersistentId(this);
        });
      }
      // The id is read again because the repair above may have replaced it. An id of 0 is left
      // out, or all entities without one would count as duplicates of each other.
      if (GetPersistentId() != 0 && !ValidityNumbering::RegisterPersistentId(context, this)) {
        ValidityLog::AppendMessage("Entity %s has a duplicated persistent id", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          if (manager != nullptr) manager->ReassignPersistentId(this);
          // Registers the replacement id as well, so that a later entity carrying it is noticed.
          ValidityNumbering::RegisterPersistentId(context, this);
        });
      }
    }
    if (CAttributeContainer* attributes = GetAttributeContainer()) {
      // The container's class is confirmed before its own check is called.
      if (!attributes->IsKindOf(&CAttributeContainer::classCAttributeContainer)) {
        ValidityLog::AppendMessage("The attribute pointer for %s is not valid", GetDisplayName());
        ValidityNumbering::SetResult(context, attributes, ValidityResult::kFatal);
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      if (context != nullptr) {
        const int attributesResult = attributes->CheckValidity(mode, context);
        // A container this bad makes its entity equally bad; a milder result is only combined with
        // the entity's.
        if (attributesResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, attributesResult, context);
        result = CombineValidityResults(result, attributesResult);
      }
    }
    // The after-load mode leaves this test out, so an entity without a number is not reported
    // there.
    if (mode != ValidityMode::kAfterLoad && (runtimeId_ <= 0 || IsErased())) {
      // The address at full width: a 64-bit pointer does not fit "%x".
      ValidityLog::AppendMessage("The entity at address %llx has an invalid id (%d)  destroyed (%d)\n",
                                 reinterpret_cast<uintptr_t>(this), runtimeId_, IsErased() ? 1 : 0);
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  if (result != ValidityResult::kValid) ValidityNumbering::SetResult(context, this, result);
  return result;
}

bool CEntity::IsDrawingElement() const { return false; }

void CEntity::AssignPersistentId(CPIDManager* manager) {
  if (manager != nullptr) manager->AssignPersistentId(this);
}

int CEntity::GetType() const { return EntityType::kEntity; }

// Call it before changing the entity, as AddAttribute and RemoveAttribute do, so that undo records
// the old state. The notice is posted at once, with or without undo.
void CEntity::NotifyChanged(bool snapshot) {
  if (IsUndoRecording()) {
    if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityChanged(this, snapshot);
  }
  PostEntityChanged(this);
}

// The container is made with the first attribute. The change is recorded before the container is
// attached, so the recorded state is the one without it; with a container present, nothing is
// recorded here.
int CEntity::AddAttribute(CAttribute* attribute) {
  CAttributeContainer* container = GetAttributeContainer();
  if (container == nullptr) {
    NotifyChanged(true);
    container = new CAttributeContainer;
    SetAttributeContainer(container);
    SetParent(container, this);
  }
  return container->Add(attribute);
}

void CEntity::RemoveAttribute(CAttribute* attribute) {
  CAttributeContainer* container = GetAttributeContainer();
  if (container == nullptr) return;
  container->Remove(attribute);
  // An entity keeps no empty container. It is recorded while still attached, then detached, then
  // erased.
  if (container->GetCount() != 0) return;
  NotifyChanged(true);
  SetAttributeContainer(nullptr);
  container->Erase();
}

CAttribute* CEntity::FindAttribute(int type, const mirova::utils::mirova_ustring& name) const {
  CAttributeContainer* container = GetAttributeContainer();
  return container != nullptr ? container->FindAttribute(type, name) : nullptr;
}

CAttribute* CEntity::FindAttributeOfType(int type) const {
  CAttributeContainer* container = GetAttributeContainer();
  return container != nullptr ? container->FindAttributeOfType(type) : nullptr;
}

// With share, both entities hold the same attribute objects; otherwise each is cloned. A source
// with an empty list creates no container here.
void CEntity::CopyAttributes(CEntity* source, bool share) {
  CAttributeContainer* sourceContainer = source != nullptr ? source->GetAttributeContainer() : nullptr;
  if (sourceContainer == nullptr) return;
  // The source's list may be this entity's own; walk a copy.
  const std::vector<CAttribute*> attributes = sourceContainer->GetItems();
  for (CAttribute* attribute : attributes) {
    if (attribute == nullptr) continue;
    if (share) {
      AddAttribute(attribute);
    } else {
      CAttribute* copy = CloneRegistered(attribute);
      // A fresh copy has no holder yet: its one holder is this entity.
      copy->SetUseCountQuietly(0);
      AddAttribute(copy);
    }
  }
}

// The source's container lets go of what is shared before this entity's container takes its items
// as their parent. A null source skips only the first step.
void CEntity::FinishAttributeTransfer(CEntity* source) {
  if (CAttributeContainer* shared = source != nullptr ? source->GetAttributeContainer() : nullptr)
    shared->ReleaseShared();
  if (CAttributeContainer* container = GetAttributeContainer()) container->ReparentAll();
}

// Needs the parent to be set already, since the model is found through the parents; without a
// model or manager nothing happens.
void CEntity::RegisterPersistentId() {
  CVellomarModel* model = GetModel();
  if (model != nullptr && model->GetPIDManager() != nullptr) AssignPersistentId(model->GetPIDManager());
}

void CEntity::SetParent(CEntity* entity, CEntity* parent) {
  if (entity == nullptr) return;
  entity->StoreParent(parent);
  // A curve lives where its edges live.
  // The runtime class tells an edge without a dynamic_cast, which compares
  // class names and showed in a load, where every edge is given its parent.
  if (parent == nullptr || entity->GetType() != EntityType::kEdge || !entity->IsKindOf(&CEdge::classCEdge)) return;
  if (CCurve* curve = static_cast<const CEdge*>(entity)->GetCurve()) curve->StoreParent(parent);
}

// Gives for example "CEdge (12)". The validity check names damaged entities through this, so a
// failure yields a fixed text instead of an exception.
mirova_ustring CEntity::GetDisplayName() const {
  try {
    mirova_ustring name;
    name.Format(u"%s (%d)", GetClassName(), runtimeId_);
    return name;
  } catch (...) {
    return mirova_ustring(u"(Garbage)");
  }
}

// Refuses, storing nothing, for classes that take no persistent id; StorePersistentId makes no
// such test.
bool CEntity::SetPersistentId(uint64_t id) {
  if (!TakesPersistentId()) return false;
  StorePersistentId(id);
  return true;
}

// Draws a new number even if the entity already has one. This is how entities collected by
// EntityNumberingListed get theirs.
void CEntity::Renumber() {
  runtimeId_ = g_nextRuntimeId.next++;
  ClearErased();
}

// Living entities keep their numbers, so new ones may repeat them.
void ResetEntityNumbering() { g_nextRuntimeId.next = 1; }

int32_t GetNextRuntimeId() { return g_nextRuntimeId.next; }

bool IsEntityNumberingOn() { return g_entityNumbering; }

// The previous list is kept so that scopes can nest, each ending before the one around it. The
// list passed in must outlive the scope.
EntityNumberingListed::EntityNumberingListed(std::vector<CEntity*>& made)
    : outer_(std::exchange(t_madeListed, &made)) {}

EntityNumberingListed::~EntityNumberingListed() { t_madeListed = outer_; }

EntityNumberingGuard::EntityNumberingGuard(bool switchOff) : wasOn_(g_entityNumbering) {
  if (switchOff) g_entityNumbering = false;
}

// Puts back the state found at the start, even when this guard switched nothing off.
EntityNumberingGuard::~EntityNumberingGuard() { g_entityNumbering = wasOn_; }

bool AreEntityNoticesSuppressed() { return g_activeModel != nullptr && g_activeModel->entityNoticesSuppressed; }

// As NotifyChanged decides: with recording on but no operation open (a model
// loaded with undo), undo records nothing either.
bool AreEntityChangesUnseen() {
  const bool recorded = IsUndoRecording() && g_activeUndoManager != nullptr &&
                        g_activeUndoManager->GetOpenOperation() != nullptr;
  return !recorded && AreEntityNoticesSuppressed();
}

void PostEntityChanged(CEntity* entity) {
  if (!AreEntityNoticesSuppressed()) CNotificationCenter::GetInstance().Post(kEntityChangedNotification, entity);
}

// Silent while undo records, whereas DeleteNow posts in either case.
void PostEntityDeleted(CEntity* entity) {
  if (!IsUndoRecording()) CNotificationCenter::GetInstance().Post(kEntityDeletedNotification, entity);
}

// An entity is not its own ancestor: the walk starts at its parent.
bool IsAncestorOf(const CEntity* ancestor, const CEntity* entity) {
  if (ancestor == nullptr || entity == nullptr) return false;
  for (const CEntity* at = entity->GetParent(); at != nullptr; at = at->GetParent())
    if (at == ancestor) return true;
  return false;
}

// Climbs from other, itself included, to the one directly under entity's parent. If entity is in C
// and other in G, with G in C, the answer is G. Null when the chain never gets there.
CEntity* FindSiblingAncestor(const CEntity* entity, CEntity* other) {
  if (entity == nullptr) return nullptr;
  const CEntity* parent = entity->GetParent();
  for (CEntity* at = other; at != nullptr; at = at->GetParent())
    if (at->GetParent() == parent) return at;
  return nullptr;
}

// The climb starts at entity itself, so an entity that contains other is its own answer. With
// entity in G in C and other directly in C, it passes entity and G and returns C.
CEntity* FindCommonAncestor(CEntity* entity, const CEntity* other) {
  const CEntity* otherParent = other != nullptr ? other->GetParent() : nullptr;
  if (otherParent == nullptr) return nullptr;
  for (CEntity* at = entity; at != nullptr; at = at->GetParent())
    if (at == otherParent || IsAncestorOf(at, otherParent)) return at;
  return nullptr;
}

CEntity* GetRoot(CEntity* entity) {
  if (entity == nullptr) return nullptr;
  while (CEntity* parent = entity->GetParent()) entity = parent;
  return entity;
}

void NotifyReferrers(CEntity* entity, int code, void* data) {
  if (CBackReferenceMap* map = ActiveBackReferenceMap()) map->NotifyReferrers(entity, code, data);
}

void AddBackReference(CEntity* referenced, CEntity* referring) {
  if (CBackReferenceMap* map = ActiveBackReferenceMap()) map->AddBackReference(referenced, referring);
}

void RemoveBackReference(CEntity* referenced, CEntity* referring) {
  if (CBackReferenceMap* map = ActiveBackReferenceMap()) map->RemoveBackReference(referenced, referring);
}

CArchive& operator>>(CArchive& archive, CEntity*& entity) {
  entity = static_cast<CEntity*>(archive.ReadObject(&CEntity::classCEntity));
  return archive;
}
