// A component definition: the shared contents that instances place.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/ustring.h"
#include "model/components/component.h"

class CComponentBehavior;
class CComponentInstance;

class CComponentDefinition : public CComponent {
  MIROVA_DECLARE_DYNCREATE(CComponentDefinition)

 public:
  CComponentDefinition() : CComponent(NoManagers{}) {}
  // A new definition of that name and kind; the caller adds it to the list.
  static CComponentDefinition* CreateNamed(const mirova::utils::mirova_ustring& name, int32_t kind);
  int GetType() const override;
  // Unlike plain components, definitions are known by persistent id.
  bool TakesPersistentId() const override { return true; }

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const mirova::utils::mirova_ustring& name) { name_ = name; }
  // Appends the instance and points it at this definition.
  void AddInstance(CComponentInstance* instance);
  // Without a change record; false when it was not listed.
  bool RemoveInstance(CComponentInstance* instance);
  int GetInstanceCount() const { return static_cast<int>(instances_.size()); }
  // An instance of this definition lies in the component, directly or, when
  // recursive, inside definitions placed there.
  bool IsInstancedIn(const CComponent* component, bool recursive) const;
  CComponentInstance* GetInstance(int index) const;
  // While one of its instances is open for editing: the drawing axes to go
  // back to, and the placement its contents are shown in.
  // (the saved axes are the component's saved axes transform, the placement
  // its axes transform)
  const mirova::geometry::CTransform& GetEditTransform() const { return GetAxesTransform(); }
  void SetEditTransform(const mirova::geometry::CTransform& transform) { SetAxesTransform(transform); }
  // Applies the transform to every element.
  void TransformContents(const mirova::geometry::CTransform& transform);
  // 0 an ordinary component definition; other values for groups and images.
  int32_t GetKind() const { return kind_; }
  void SetKind(int32_t kind) { kind_ = kind; }
  // How its instances sit in the model (facing the camera among others);
  // null until one is given, and not owned.
  CComponentBehavior* GetBehavior() const { return behavior_; }
  void SetBehavior(CComponentBehavior* behavior) { behavior_ = behavior; }

 private:
  mirova::utils::mirova_ustring name_;
  std::vector<CComponentInstance*> instances_;
  int32_t kind_ = 0;
  CComponentBehavior* behavior_ = nullptr;
};
