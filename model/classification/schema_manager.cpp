#include "model/classification/schema_manager.h"

#include <utility>

#include "common/utils/notification_center.h"
#include "model/classification/schema.h"
#include "model/core/entity_iterator.h"

using mirova::utils::mirova_ustring;

namespace {

void PostSchemaChanged(int32_t code, CSchema* schema) {
  SchemaChangedInfo payload{code, schema};
  CNotificationCenter::GetInstance().Post(kSchemaChangedNotification, &payload);
}

// A snapshot of the set, so that schemas may come and go during a walk.
class CSchemaIterator : public IEntityIterator {
 public:
  explicit CSchemaIterator(const std::set<CSchema*>& schemas) : schemas_(schemas.begin(), schemas.end()) {}
  void Reset() override { next_ = 0; }
  bool Next(CEntity*& out) override {
    out = next_ < schemas_.size() ? schemas_[next_++] : nullptr;
    return out != nullptr;
  }

 private:
  std::vector<CSchema*> schemas_;
  size_t next_ = 0;
};

}  // namespace

void CSchemaManager::Erase() {
  EraseAll();
  CEntity::Erase();
}

void CSchemaManager::Swap(CEntity* other) {
  CEntity::Swap(other);
  std::swap(schemas_, static_cast<CSchemaManager*>(other)->schemas_);
}

bool CSchemaManager::Contains(CEntity* entity) const {
  auto* schema = dynamic_cast<CSchema*>(entity);
  return schema != nullptr && schemas_.count(schema) != 0;
}

void CSchemaManager::Add(CEntity* entity) {
  auto* schema = dynamic_cast<CSchema*>(entity);
  if (schema == nullptr) return;
  SetParent(schema, this);
  if (!schemas_.insert(schema).second) return;
  if (!schema->IsActive()) {
    schema->SetActive(true);
    PostSchemaChanged(0, schema);
  }
  PostSchemaChanged(2, schema);
}

bool CSchemaManager::Remove(CEntity* entity) {
  auto* schema = dynamic_cast<CSchema*>(entity);
  if (schema == nullptr || schemas_.erase(schema) == 0) return false;
  SetParent(schema, nullptr);
  PostSchemaChanged(3, schema);
  return true;
}

void CSchemaManager::EraseAll() {
  for (CSchema* schema : std::exchange(schemas_, {})) schema->Erase();
}

IEntityIterator* CSchemaManager::NewIterator() { return new CSchemaIterator(schemas_); }

CSchema* CSchemaManager::FindSchema(const mirova_ustring& name) const {
  for (CSchema* schema : schemas_)
    if (schema->GetName() == name) return schema;
  return nullptr;
}

int CSchemaManager::AddSchema(CSchema* schema) {
  if (schema == nullptr) return 0;
  if (CSchema* existing = FindSchema(schema->GetName())) {
    existing->SetActive(true);
    if (existing != schema) schema->Erase();
    return 5;
  }
  Add(schema);
  return 0;
}

void CSchemaManager::CollectActiveSchemas(std::vector<CSchema*>& out) const {
  out.clear();
  for (CSchema* schema : schemas_)
    if (schema->IsActive()) out.push_back(schema);
}
