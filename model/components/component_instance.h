// A placed component definition, and the group and image kinds of it.
#pragma once

#include "common/geometry/transform.h"
#include "common/utils/guid.h"
#include "common/utils/ustring.h"
#include "model/core/drawing_element.h"

class CComponentDefinition;

class CComponentInstance : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CComponentInstance)

 public:
  // No definition, the identity placement and a fresh GUID.
  CComponentInstance();
  // The definition pointer, placement, name and GUID; the copy is not in
  // the definition's instance list.
  CComponentInstance(const CComponentInstance& other);
  CComponentInstance& operator=(const CComponentInstance&) = delete;

  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  // Leaves the definition's instance list (code 5) first.
  void Erase() override;
  // An instance erased or un-created by undo leaves its definition's list;
  // a restored one comes back to it.
  void OnErase() override;
  void OnRestore() override;
  int GetType() const override;
  // The faces the instance is glued to redraw, so that openings follow it.
  void ReleaseRelatedDrawingCaches() override;

  CComponentDefinition* GetDefinition() const { return definition_; }
  // Recorded; the definition's instance list is the definition's business.
  void SetDefinition(CComponentDefinition* definition);
  // The placement in the parent component.
  const mirova::geometry::CTransform& GetTransform() const { return transform_; }
  // Recorded, normalised, and the glued faces redraw.
  void SetTransform(const mirova::geometry::CTransform& transform);
  // A rigid placement that drifted becomes orthonormal again.
  virtual void NormalizeTransform();
  // The definition has exactly this one instance.
  bool IsOnlyInstance() const;
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  const mirova::utils::Guid& GetGuid() const { return guid_; }

 private:
  CComponentDefinition* definition_ = nullptr;
  mirova::geometry::CTransform transform_;
  mirova::utils::mirova_ustring name_;
  mirova::utils::Guid guid_;
};

// The instance of a group definition.
class CGroup : public CComponentInstance {
  MIROVA_DECLARE_DYNCREATE(CGroup)

 public:
  CGroup() = default;
  CGroup(const CGroup& other) = default;
  CGroup& operator=(const CGroup&) = delete;

  CEntity* Clone() override;
  int GetType() const override;
};

// The instance of an image definition.
class CImage : public CComponentInstance {
  MIROVA_DECLARE_DYNCREATE(CImage)

 public:
  CImage() = default;
  CImage(const CImage& other) = default;
  CImage& operator=(const CImage&) = delete;

  CEntity* Clone() override;
  int GetType() const override;
};
