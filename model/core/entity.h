// The base of every persistent object of a model, with the change, erase and undo protocol they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"
#include "model/core/entity_handle.h"

namespace mirova::geometry {
class CTransform;
}
namespace mirova::mfc {
class CArchive;
}
class CAttribute;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CAttributeContainer;
class CEntitySet;
class CPIDManager;
class CRelationship;
class CUndoOperation;
class CVellomarModel;
struct ValidityContext;

// Posted with the entity as payload.
inline constexpr const char* kEntityChangedNotification = "EntityChanged";
inline constexpr const char* kEntityDeletedNotification = "EntityDeleted";

// Owners never delete an entity: they take it out of their lists and call
// Erase, which deletes it, or hands it to the open undo operation while undo
// is recorded. Every change of a persisted field is announced first with
// NotifyChanged, so that the open operation keeps the state from before it.
class CEntity : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CEntity)

 public:
  // What an entity may hold beside itself: few entities carry attributes,
  // and edge uses, loops and vertices seldom have an owner of their own.
  struct Aside {
    CAttributeContainer* attributes = nullptr;
    CEntity* parent = nullptr;
    uint64_t persistentId = 0;
  };
  // Recorded as created in the open operation while undo is recorded, and
  // numbered while numbering is on.
  CEntity();
  // A holder of state for undo: shares the attribute container without
  // owning it and takes the persistent id; no parent, no runtime id, and not
  // recorded as created.
  CEntity(const CEntity& source);
  CEntity& operator=(const CEntity&) = delete;
  // Releases nothing: what an entity holds is released by Erase.
  ~CEntity() override;

  // The base fields by class version (reading) and by save generation
  // (writing): the attribute container from generation 4, the persistent id
  // from 17. A container belongs to one entity: one that the file names a
  // second time is refused.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The id and attribute block of the model file; defined with the file
  // format, above this library. Reading registers the entity under its id.
  void ReadTaggedEntity(QdxTaggedArchiveReader& reader, bool attributes);
  void WriteTaggedEntity(QdxTaggedArchiveWriter& writer, bool attributes);
  // Releases the attributes, tells the referrers (event 2), then deletes the
  // entity or hands it to the open undo operation.
  virtual void Erase();
  // The active undo manager's open operation, or null.
  virtual CUndoOperation* GetOpenUndoOperation();
  // Adds the entity and what must go with it; false when it was in the set.
  virtual bool CollectForErase(CEntitySet* set);
  virtual void Transform(const mirova::geometry::CTransform& transform);
  // Null: only classes recorded for undo answer a copy (made with the copy
  // constructor).
  virtual CEntity* Clone();
  // Exchanges the state undo restores; derived classes exchange their own
  // fields and call this.
  virtual void Swap(CEntity* other);
  virtual mirova::utils::mirova_ustring GetClassName() const;
  // The class name without its leading "C".
  virtual mirova::utils::mirova_ustring GetTypeName() const;
  virtual bool TakesPersistentId() const;
  virtual CVellomarModel* GetModel() const;
  virtual CEntity* GetParent() const;
  // The nearest owner that is a component or a component definition.
  virtual CEntity* GetParentComponent() const;
  virtual void OnReferenceEvent(int code, CEntity* referenced, void* data);
  // 1: the erase was undone (OnRestore); 2: erased or its creation undone
  // (OnErase).
  virtual void OnUndoEvent(int kind);
  virtual void OnRestore();
  virtual void OnErase();
  // Checks and, in repair mode, mends the entity; logs what it finds and
  // never throws. The result is remembered in the context.
  virtual int CheckValidity(int mode, ValidityContext* context);
  virtual bool IsDrawingElement() const;
  // An id from the manager when the entity takes one and has none.
  virtual void AssignPersistentId(CPIDManager* manager);
  virtual int GetType() const;

  // Relationships naming this entity in the maps of the parent and of each
  // further ancestor while the ancestors are components.
  int CollectRelationshipsFrom(std::vector<CRelationship*>& out) const;
  int CollectRelationshipsTo(std::vector<CRelationship*>& out) const;
  // In the parent component's map only.
  void RemoveRelationships();
  void ReplaceInRelationships(CEntity* replacement);

  // Records the entity in the open operation (a snapshot of its state when
  // asked and none was taken yet), then posts "EntityChanged". The order
  // matters: observers of the notice may read the operation.
  void NotifyChanged(bool snapshot = true);

  static void SetParent(CEntity* entity, CEntity* parent);

  // "<class name> (<runtime id>)".
  mirova::utils::mirova_ustring GetDisplayName() const;

  uint64_t GetPersistentId() const {
    if ((state_ & kIdAsideBit) != 0) return FindAside().persistentId;
    const uint32_t* id = PersistentIdInPlace();
    return id != nullptr ? *id : 0;
  }
  // Only entities that take persistent ids keep one; answers whether it did.
  bool SetPersistentId(uint64_t id);

  int32_t GetRuntimeId() const { return runtimeId_; }
  // A fresh runtime id; also clears the erased flag.
  void Renumber();

  bool IsErased() const { return (state_ & kErasedBit) != 0; }
  void MarkErased() { state_ |= kErasedBit; }
  void ClearErased() { state_ &= static_cast<uint8_t>(~kErasedBit); }

  CAttributeContainer* GetAttributeContainer() const {
    return (state_ & kAttributesBit) != 0 ? FindHeldAttributes() : nullptr;
  }
  // Creates the container on first use; answers the attribute's use count
  // (-1 when the container is full).
  int AddAttribute(CAttribute* attribute);
  // Drops the container once it is empty.
  void RemoveAttribute(CAttribute* attribute);
  // The first attribute of the type whose name matches.
  CAttribute* FindAttribute(int type, const mirova::utils::mirova_ustring& name) const;
  CAttribute* FindAttributeOfType(int type) const;
  // Shared: the same attribute objects; otherwise registered deep copies.
  void CopyAttributes(CEntity* source, bool share);
  // After CopyAttributes(source, true): the source lets go of the shared
  // attributes, which now belong to this entity.
  void FinishAttributeTransfer(CEntity* source);
  // An id from the model's manager when the entity takes one and has none.
  void RegisterPersistentId();

  // True while the entity reads its attribute container from an archive.
  static bool IsBeingRead(const CEntity* entity);
  // Entities that hold a field beside themselves, for the memory figures and
  // the tests.
  static size_t GetHeldAsideCount();

 protected:
  // The kinds that nearly always have an owner or a persistent id keep it
  // in place and answer its field here; the others have it held beside the
  // entity while they have one. Fixed for a class: the answer may not change
  // during an entity's life. The owner is kept by handle: a model's few
  // owners are named by millions of entities. An id in place takes 32 bits;
  // one past them is held beside the entity (the field then holds 0).
  virtual ObjectHandle<CEntity>* ParentInPlace() const;
  virtual uint32_t* PersistentIdInPlace() const;

  // This class's part of CheckValidity, for a derived class's check that
  // has just looked the entity up in the context and found no result: the
  // lookup is not made again.
  int CheckEntityPart(int mode, ValidityContext* context);

  // Four bits of the entity's word that a class keeps for marks of its own
  // (0 to 15): neither copied nor exchanged with the entity.
  uint8_t GetClassBits() const { return static_cast<uint8_t>(state_ >> kClassBitsShift); }
  void SetClassBits(uint8_t bits) {
    state_ = static_cast<uint8_t>((state_ & ((1u << kClassBitsShift) - 1)) | (bits << kClassBitsShift));
  }

  // For a Serialize that fails after the base fields were read: the
  // container read for the entity goes with it, since the destructor keeps it.
  void DiscardAttributesOfFailedRead();
  // Some older records hold the base record twice. The second names the
  // container of the first again (or none when the first had none); anything
  // else is malformed data.
  void ReadRepeatedBaseRecord(mirova::mfc::CArchive& archive);

 private:
  // Deletes the entity, announcing it first.
  void DeleteNow();
  void ReadBaseRecord(mirova::mfc::CArchive& archive, bool repeated);

  static constexpr uint8_t kErasedBit = 1;
  // Which of the fields of Aside the entity has.
  static constexpr uint8_t kAttributesBit = 2;
  static constexpr uint8_t kParentAsideBit = 4;
  static constexpr uint8_t kIdAsideBit = 8;
  static constexpr unsigned kClassBitsShift = 4;

  CAttributeContainer* FindHeldAttributes() const { return FindAside().attributes; }
  // An empty record when the entity holds nothing beside itself.
  Aside FindAside() const;
  // Null lets go of the container (without erasing it).
  void SetAttributeContainer(CAttributeContainer* container);
  void StoreParent(CEntity* parent);
  void StorePersistentId(uint64_t id);

  int32_t runtimeId_ = 0;
  // Last, so that a derived class's own small fields fill the rest of the
  // word.
  uint8_t state_ = 0;
};

// The next runtime id becomes 1.
void ResetEntityNumbering();
// The runtime id the next numbered entity takes.
int32_t GetNextRuntimeId();
bool IsEntityNumberingOn();

// Keeps the numbering switch for a scope (switching it off when asked) and
// restores it at the end.
class EntityNumberingGuard {
 public:
  explicit EntityNumberingGuard(bool switchOff = false);
  ~EntityNumberingGuard();
  EntityNumberingGuard(const EntityNumberingGuard&) = delete;
  EntityNumberingGuard& operator=(const EntityNumberingGuard&) = delete;

 private:
  bool wasOn_;
};

// While one lives on a thread, the entities made there are listed in the
// order they are made instead of numbered: a part of a body read on another
// thread, whose entities the reading thread numbers afterwards (Renumber)
// in reading order, as one thread would have numbered them.
class EntityNumberingListed {
 public:
  explicit EntityNumberingListed(std::vector<CEntity*>& made);
  ~EntityNumberingListed();
  EntityNumberingListed(const EntityNumberingListed&) = delete;
  EntityNumberingListed& operator=(const EntityNumberingListed&) = delete;

 private:
  std::vector<CEntity*>* outer_;
};

// True when the active model asks entities to change silently.
bool AreEntityNoticesSuppressed();
// True when a change notice reaches nobody: undo records nothing (recording
// is off or no operation is open) and the active model's notices are
// suppressed, as while its body is read. A read
// that links millions of fresh entities asks once and stores plainly.
bool AreEntityChangesUnseen();
// "EntityChanged", unless notices are suppressed.
void PostEntityChanged(CEntity* entity);
// "EntityDeleted", unless undo is recorded.
void PostEntityDeleted(CEntity* entity);

// The first entity is the second's parent or a further ancestor.
bool IsAncestorOf(const CEntity* ancestor, const CEntity* entity);
// The other entity or its first ancestor that shares the entity's parent.
CEntity* FindSiblingAncestor(const CEntity* entity, CEntity* other);
// The entity or its nearest ancestor that is the other's parent or an
// ancestor of that parent.
CEntity* FindCommonAncestor(CEntity* entity, const CEntity* other);
CEntity* GetRoot(CEntity* entity);

// Through the active model's back-reference map; nothing without one.
void NotifyReferrers(CEntity* entity, int code, void* data);
void AddBackReference(CEntity* referenced, CEntity* referring);
void RemoveBackReference(CEntity* referenced, CEntity* referring);

// An object reference of class CEntity or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CEntity*& entity);
