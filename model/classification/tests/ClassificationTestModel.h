// A model with definitions and instances to classify, schemas built in
// memory, and recorders of the classification notices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/classification/applied_classification.h"
#include "model/classification/schema.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_type.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/tests/TestModel.h"

namespace classification_testing {

struct ClassifiedModel : testentities::TestModel {
  explicit ClassifiedModel(bool withUndo = false) : TestModel(withUndo) {}
  CSchemaManager& Schemas() const { return *model.GetSchemaManager(); }
  CComponentDefinition* Define(const char16_t* name, int32_t kind = DefinitionKind::kComponent) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    root->GetDefinitionList()->Add(definition);
    return definition;
  }
  template <class Instance = CComponentInstance>
  Instance* Place(CComponentDefinition* definition, CComponent* holder = nullptr) {
    auto* instance = new Instance;
    (holder != nullptr ? holder : root)->AddEntity(instance);
    definition->AddInstance(instance);
    return instance;
  }
};

// A schema titled `name` (its name) with types of the given local names in
// namespace N<name>, the first one the root type; not yet in a manager.
inline CSchema* MakeSchema(const std::string& name, const std::vector<std::string>& types = {}) {
  auto* schema = new CSchema;
  schema->SetRootSchema(schema);
  schema->SetTitle(mirova::utils::mirova_ustring(name));
  schema->SetTargetNamespace(mirova::utils::mirova_ustring("N" + name));
  for (const std::string& local : types) schema->AddType(new CSchemaType(mirova::utils::mirova_ustring("N" + name + ":" + local)));
  if (!schema->GetTypes().empty()) schema->SetRootType(schema->GetTypes()[0]);
  return schema;
}

// The codes of one notification, in order; the payload starts with its code.
class NoticeCodes : public mirova::IObserver {
 public:
  explicit NoticeCodes(const char* name) { CNotificationCenter::GetInstance().AddObserver(name, this); }
  ~NoticeCodes() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  NoticeCodes(const NoticeCodes&) = delete;
  NoticeCodes& operator=(const NoticeCodes&) = delete;
  void OnNotification(const char*, void* data) override { codes.push_back(*static_cast<int32_t*>(data)); }
  std::vector<int32_t> Take() { return std::exchange(codes, {}); }
  std::vector<int32_t> codes;
};

}  // namespace classification_testing
