// A placed component definition.
#pragma once

#include "model/core/drawing_element.h"

class CComponentDefinition;

class CComponentInstance : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CComponentInstance)

 public:
  CComponentInstance() = default;
  CComponentInstance(const CComponentInstance& other) : CDrawingElement(other), definition_(other.definition_) {}
  CComponentInstance& operator=(const CComponentInstance&) = delete;

  CEntity* Clone() override;
  int GetType() const override;
  CComponentDefinition* GetDefinition() const { return definition_; }
  void SetDefinition(CComponentDefinition* definition) { definition_ = definition; }

 private:
  CComponentDefinition* definition_ = nullptr;
};
