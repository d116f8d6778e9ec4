// A placed component definition.
#pragma once

#include "common/geometry/transform.h"
#include "model/core/drawing_element.h"

class CComponentDefinition;

class CComponentInstance : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CComponentInstance)

 public:
  CComponentInstance() = default;
  CComponentInstance(const CComponentInstance& other)
      : CDrawingElement(other), definition_(other.definition_), transform_(other.transform_) {}
  CComponentInstance& operator=(const CComponentInstance&) = delete;

  CEntity* Clone() override;
  // An erased instance leaves its definition's instance list; a restored one
  // comes back to it.
  void OnErase() override;
  void OnRestore() override;
  int GetType() const override;
  CComponentDefinition* GetDefinition() const { return definition_; }
  void SetDefinition(CComponentDefinition* definition) { definition_ = definition; }
  // The placement in the parent component.
  const mirova::geometry::CTransform& GetTransform() const { return transform_; }
  void SetTransform(const mirova::geometry::CTransform& transform) { transform_ = transform; }

 private:
  CComponentDefinition* definition_ = nullptr;
  mirova::geometry::CTransform transform_;
};
