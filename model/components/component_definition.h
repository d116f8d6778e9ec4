// A component definition: the shared contents that instances place.
#pragma once

#include <vector>

#include "common/utils/ustring.h"
#include "model/components/component.h"

class CComponentInstance;

class CComponentDefinition : public CComponent {
  MIROVA_DECLARE_DYNCREATE(CComponentDefinition)

 public:
  CComponentDefinition() : CComponent(NoManagers{}) {}
  int GetType() const override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const mirova::utils::mirova_ustring& name) { name_ = name; }
  // Appends the instance and points it at this definition.
  void AddInstance(CComponentInstance* instance);
  int GetInstanceCount() const { return static_cast<int>(instances_.size()); }
  CComponentInstance* GetInstance(int index) const;
  // Live components are configured through their attributes.
  bool IsConfigurableComponent() const { return configurable_; }
  void SetConfigurableComponent(bool configurable) { configurable_ = configurable; }

 private:
  mirova::utils::mirova_ustring name_;
  std::vector<CComponentInstance*> instances_;
  bool configurable_ = false;
};
