// What the kernel asks of the view that draws or picks it; the view layer implements these.
#pragma once

#include "common/utils/color.h"

class CCamera;
class CEntity;
class CInstancePath;
class CLayer;
class CMaterial;
class CRenderingOptions;
class CSelectionSet;

// The part of a view that knows what is being drawn or picked.
class IModelView {
 public:
  virtual ~IModelView() = default;
  // Instances from the root, and a leaf.
  virtual const CInstancePath& GetInstancePath() const = 0;
  // 0 or 1 normal; 2 inside another instance of the definition being edited;
  // 3 outside the edited component.
  virtual int GetEditContextKind() const = 0;
  // Kind 3 with "InactiveHidden" on, or kind 2 with "InstanceHidden" on;
  // never instances, groups and images.
  virtual bool IsExcludedByEditContext(const CEntity* entity) const = 0;
  // Of the enclosing instance being drawn; null when none.
  virtual CLayer* GetInheritedLayer() const = 0;
  virtual CMaterial* GetInheritedMaterial() const = 0;
  virtual const CRenderingOptions* GetRenderingOptions() const = 0;
  // A colour of 0 is ignored.
  virtual void SetDrawColor(mirova::utils::CColor color) = 0;
};

// The view handed to drawing elements.
class IDesignView {
 public:
  virtual ~IDesignView() = default;
  virtual IModelView* GetModelView() = 0;
  // The view's camera, which moving the whole model moves too; null for a
  // view without one.
  virtual CCamera* GetCamera() { return nullptr; }
  // Told after the model moved the camera.
  virtual void OnCameraChanged() {}
};

// The picking helper handed to drawing elements; the base elements never
// call it.
class IPickHelper {
 public:
  virtual ~IPickHelper() = default;
};

// Hears of the selection's changes: code 0 an entity added, 1 removed, 2 the
// selection cleared (no entity), 3 changes not told one by one (no entity).
class ISSListener {
 public:
  virtual ~ISSListener() = default;
  virtual void OnSelectionChanged(CSelectionSet* set, int code, CEntity* entity) = 0;
};
