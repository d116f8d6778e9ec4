// The root component's component definitions.
#pragma once

#include <vector>

#include "model/core/entity.h"

class CComponentDefinition;

class CDefinitionList : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CDefinitionList)

 public:
  CDefinitionList() = default;
  CDefinitionList(const CDefinitionList&) = delete;
  CDefinitionList& operator=(const CDefinitionList&) = delete;

  // Erases the definitions too.
  void Erase() override;
  int GetType() const override;
  int Count() const { return static_cast<int>(definitions_.size()); }
  CComponentDefinition* GetDefinition(int index) const;
  // Becomes the definition's parent.
  void Add(CComponentDefinition* definition);

 private:
  std::vector<CComponentDefinition*> definitions_;
};
