// A component definition: the shared contents that instances place, with
// its identity, behaviour, kind and thumbnail.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/utils/guid.h"
#include "common/utils/ustring.h"
#include "model/components/component.h"

class CComponentBehavior;
class CComponentInstance;
class CPerimeterFinder;
class CThumbnail;

// Posted with a ComponentNotificationPayload.
inline constexpr const char* kComponentNotification = "Component Notification";

namespace ComponentNotice {
inline constexpr int32_t kDefinitionAdded = 0;
// Erased, taken out of the list, or about to go with the whole list.
inline constexpr int32_t kDefinitionRemoved = 1;
// Renamed, or swapped with a definition of the same kind and a GUID.
inline constexpr int32_t kDefinitionRenamed = 2;
inline constexpr int32_t kKindChanged = 3;
inline constexpr int32_t kInstanceAdded = 4;
inline constexpr int32_t kInstanceRemoved = 5;
}  // namespace ComponentNotice

struct ComponentNotificationPayload {
  int32_t code;
  CComponentDefinition* definition;
  // The instance of codes 4 and 5, else null.
  CComponentInstance* instance;
};

void PostComponentNotification(int32_t code, CComponentDefinition* definition, CComponentInstance* instance = nullptr);

// The kinds of definition, and of the instance each one makes.
namespace DefinitionKind {
inline constexpr int32_t kComponent = 0;
inline constexpr int32_t kGroup = 1;
inline constexpr int32_t kImage = 2;
}  // namespace DefinitionKind

// The definition list owns its definitions; a definition owns its behaviour
// and thumbnail but not its instances, which belong to the components that
// hold them. Every instance in the instance list points back at the
// definition. A definition carries neither a material nor a tag of its own.
class CComponentDefinition : public CComponent {
  MIROVA_DECLARE_DYNCREATE(CComponentDefinition)

 public:
  // A zero GUID, the load time now, a new behaviour and no tag.
  CComponentDefinition();
  // Takes the component's entities and parts, and its attribute
  // dictionaries; the rest starts as with the default constructor.
  explicit CComponentDefinition(CComponent& source);
  // The undo snapshot and Clone: the identity, the instance list and the
  // thumbnail pointer, shared; no behaviour.
  CComponentDefinition(const CComponentDefinition& other);
  CComponentDefinition& operator=(const CComponentDefinition&) = delete;
  // The behaviour and thumbnail go through Erase; the perimeter finder goes
  // here.
  ~CComponentDefinition() override;

  // A new definition with a fresh GUID, the load time now and a new
  // thumbnail; a non-empty name is announced (code 2). Every step is
  // recorded. The caller adds it to the list.
  static CComponentDefinition* CreateNamed(const mirova::utils::mirova_ustring& name, int32_t kind);

  // Announces code 1, erases the behaviour and the thumbnail, then the
  // component.
  void Erase() override;
  // The definition record of the model body (model/file), read into a
  // freshly constructed definition: its component block, identity,
  // behaviour and thumbnail.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  CEntity* Clone() override;
  // The component part, the identity, instances, kind and thumbnail; the
  // behaviours stay. Announces code 2 for equal kinds (unless the new GUID
  // is zero), code 3 for different ones.
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // Unlike plain components, definitions are known by persistent id.
  bool TakesPersistentId() const override { return true; }
  // Every instance lets the faces it is glued to redraw.
  void ReleaseRelatedDrawingCaches() override;
  // Neither itself nor a definition that already holds this one, at any depth.
  bool CanContainInstanceOf(CComponentDefinition* definition) override;
  // Stale bounds climb through every instance's parent; a definition whose
  // bounds are stale already stops the climb.
  void InvalidateBounds() override;
  // Also the axes-frame bounds, and the containers' bounds go stale.
  void ExtendBoundsBy(CDrawingElement* entity) override;
  virtual bool CanBePlacedIn(CComponent* component);
  // The contents and the insertion point move; every instance takes the
  // inverse, so that what it shows stays where it was. Nothing for the
  // identity.
  void Transform(const mirova::geometry::CTransform& transform) override;

  // Instances. Adding appends and points the instance here (code 4);
  // removing keeps the order of the rest and clears the instance's
  // definition (code 5) and answers whether it was listed.
  void AddInstance(CComponentInstance* instance);
  bool RemoveInstance(CComponentInstance* instance);
  // No notices.
  void ClearInstances();
  // Each instance joins the other definition in order (code 4 there).
  void MoveInstancesTo(CComponentDefinition* other);
  int GetInstanceCount() const { return static_cast<int>(instances_.size()); }
  // Null out of range.
  CComponentInstance* GetInstance(int index) const;
  bool HasInstance(const CComponentInstance* instance) const;
  int CountInstancesIn(const CComponent* component) const;
  // An instance of the kind, with the default dictionaries, added; null for
  // a kind outside 0 to 2.
  CComponentInstance* CreateInstance();
  // The definition dictionaries of the registry, unless it has one already.
  void ApplyDefaultAttributes();
  // Unrecorded list edits for the undo hooks and readers: the instance's own
  // pointer is left alone.
  void ForgetInstance(CComponentInstance* instance);
  void RejoinInstance(CComponentInstance* instance);

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const mirova::utils::mirova_ustring& name);
  const mirova::utils::mirova_ustring& GetDescription() const { return description_; }
  void SetDescription(const mirova::utils::mirova_ustring& description);
  const mirova::utils::mirova_ustring& GetLoadedFrom() const { return loadedFrom_; }
  // Paths compare ignoring case.
  void SetLoadedFrom(const mirova::utils::mirova_ustring& path);
  int64_t GetLoadTime() const { return loadTime_; }
  // These four always record.
  void SetLoadTime(int64_t time);
  void StampLoadTime();
  const mirova::utils::Guid& GetGuid() const { return guid_; }
  void SetGuid(const mirova::utils::Guid& guid);
  void NewGuid();
  bool IsModified() const { return modified_; }
  void SetModified(bool modified);
  // 0 component, 1 group, 2 image.
  int32_t GetKind() const { return kind_; }
  void SetKind(int32_t kind);
  CComponentBehavior* GetBehavior() const { return behavior_; }
  CThumbnail* GetThumbnail() const { return thumbnail_; }
  // Erases the old one and becomes the new one's parent.
  void SetThumbnail(CThumbnail* thumbnail);
  // Takes the camera again and drops the picture, which posts
  // "Thumbnail Cleared".
  void RefreshThumbnail();
  bool IsThumbnailRefreshPending() const { return thumbnailRefreshPending_; }
  void SetThumbnailRefreshPending(bool pending) { thumbnailRefreshPending_ = pending; }
  const mirova::geometry::CPoint3d& GetInsertionPoint() const { return insertionPoint_; }
  // Flat definitions keep z at 0 when asked; stored only when it moved
  // beyond the tolerance.
  void SetInsertionPoint(const mirova::geometry::CPoint3d& point, bool respectIs2d);
  void ResetInsertionPoint();
  // The list the definition is in, else the model's.
  CDefinitionList* GetDefinitionList() const;
  // The outline the instances cut into the faces they are glued to, made on
  // first use with undo recording suspended and kept until cleared.
  CPerimeterFinder* GetPerimeterFinder();
  // Drops the cache; the glued faces redraw.
  void ClearPerimeterFinder();

  // "Parameters" of the configurable-component dictionary.
  mirova::utils::mirova_ustring GetParameters() const;
  void SetParameters(const mirova::utils::mirova_ustring& parameters);
  void ClearParameters();
  bool IsHiddenInBrowser() const;
  CAttributeNamed* GetGeoReference() const;
  bool UsesGeoReferencing() const;

  // The components that hold instances, and, when recursive, those that
  // hold the instances of definitions among them.
  void CollectParentComponents(CEntitySet& set, bool recursive) const;
  bool IsContainedIn(const CComponent* component, bool collect) const;
  // How often the definition occurs in the model, nesting multiplied out.
  int CountPlacements() const;
  bool IsOnlyLoadedNesting() const;
  static bool IsInsideConfigurableComponent(const CComponentInstance* instance);
  bool IsGroupInsideConfigurableComponent() const;
  // An instance of this definition lies in the component, directly or, when
  // recursive, inside definitions placed there.
  bool IsInstancedIn(const CComponent* component, bool recursive) const;

  // While one of its instances is open for editing: the placement its
  // contents are shown in (the component's axes transform).
  const mirova::geometry::CTransform& GetEditTransform() const { return GetAxesTransform(); }
  void SetEditTransform(const mirova::geometry::CTransform& transform) { SetAxesTransform(transform); }
  // Applies the transform to every element.
  void TransformContents(const mirova::geometry::CTransform& transform);

 private:
  template <class T>
  void Store(T& field, const T& value) {
    if (field == value) return;
    NotifyChanged(true);
    field = value;
  }
  void InitFields();

  mirova::utils::Guid guid_;
  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring description_;
  mirova::utils::mirova_ustring loadedFrom_;
  int64_t loadTime_ = 0;
  bool modified_ = false;
  mirova::geometry::CPoint3d insertionPoint_;
  std::vector<CComponentInstance*> instances_;
  CComponentBehavior* behavior_ = nullptr;
  int32_t kind_ = DefinitionKind::kComponent;
  CThumbnail* thumbnail_ = nullptr;
  bool thumbnailRefreshPending_ = false;
  std::unique_ptr<CPerimeterFinder> perimeterFinder_;
};
