/*
 * Keeps a model's set of schemas and tells observers when one is added, removed, activated or
 * deactivated. ImportSchema and CopySchemasFrom build schemas through CSchema's factories and hand
 * them to AddSchema, which refuses a second schema of the same name, records the addition for undo
 * and calls Add. Removal by name runs the other way: Remove detaches the schema from the
 * definitions and the set, then the schema goes to the open undo operation or is erased.
 */
#include "model/classification/schema_manager.h"

#include <algorithm>
#include <utility>

#include "common/utils/notification_center.h"
#include "common/utils/path_utils.h"
#include "model/classification/applied_classification.h"
#include "model/classification/schema.h"
#include "model/classification/schema_zip_file.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"

using mirova::utils::mirova_ustring;

namespace {

// Code 0 means activated, 1 deactivated, 2 added and 3 removed. The payload lives on this stack
// frame, so an observer must copy what it wants to keep.
void PostSchemaChanged(int32_t code, CSchema* schema) {
  SchemaChangedInfo payload{code, schema};
  CNotificationCenter::GetInstance().Post(kSchemaChangedNotification, &payload);
}

}  // namespace

// The pointers are copied, so adding to or removing from the manager during a walk does not
// disturb the iteration.
CSchemaIterator::CSchemaIterator(const CSchemaManager& manager)
    : schemas_(manager.GetSchemas().begin(), manager.GetSchemas().end()) {}

bool CSchemaIterator::Next(CEntity*& out) {
  out = next_ < schemas_.size() ? schemas_[next_++] : nullptr;
  return out != nullptr;
}

void CSchemaManager::Erase() {
  EraseAll();
  CEntity::Erase();
}

void CSchemaManager::Swap(CEntity* other) {
  auto* manager = dynamic_cast<CSchemaManager*>(other);
  if (manager == nullptr || manager == this) return;
  CEntity::Swap(other);
  std::swap(schemas_, manager->schemas_);
}

bool CSchemaManager::Contains(CEntity* entity) const {
  auto* schema = dynamic_cast<CSchema*>(entity);
  return schema != nullptr && schemas_.count(schema) != 0;
}

void CSchemaManager::Add(CEntity* entity) {
  auto* schema = dynamic_cast<CSchema*>(entity);
  if (schema == nullptr) return;
  SetParent(schema, this);
  // A schema already in the set gets its parent set again but causes no notices.
  if (!schemas_.insert(schema).second) return;
  // An inactive schema posts 0 and then 2; one that is already active posts only 2.
  if (!schema->IsActive()) {
    schema->SetActive(true);
    PostSchemaChanged(0, schema);
  }
  PostSchemaChanged(2, schema);
}

bool CSchemaManager::Remove(CEntity* entity) {
  auto* schema = dynamic_cast<CSchema*>(entity);
  if (schema == nullptr || schemas_.count(schema) == 0) return false;
  // This comes first, so that observers of the removal notice find the definitions already
  // stripped of the schema's key.
  RemoveSchemaFromDefinitions(schema);
  schemas_.erase(schema);
  SetParent(schema, nullptr);
  // The schema is still alive here and no longer in the set; its fate is up to the caller, as in
  // RemoveSchemaByName.
  PostSchemaChanged(3, schema);
  return true;
}

void CSchemaManager::EraseAll() {
  // The set is emptied before the first Erase, so a call back into the manager from there cannot
  // invalidate this loop. No removal notices are posted and definitions are left as they are.
  for (CSchema* schema : std::exchange(schemas_, {})) schema->Erase();
}

IEntityIterator* CSchemaManager::NewIterator() { return new CSchemaIterator(*this); }

CSchema* CSchemaManager::FindSchema(const mirova_ustring& name) const {
  for (CSchema* schema : schemas_)
    if (schema->GetName() == name) return schema;
  return nullptr;
}

// Takes over the schema: when another one holds its name, the argument is erased and the caller
// must drop its pointer. Passing a schema that is already here also returns kSchemaNameTaken but
// leaves it alive.
int32_t CSchemaManager::AddSchema(CSchema* schema) {
  if (schema == nullptr) return kSchemaFileFailed;
  if (CSchema* existing = FindSchema(schema->GetName())) {
    existing->SetActive(true);
    if (existing != schema) schema->Erase();
    return kSchemaNameTaken;
  }
  if (IsUndoRecording()) {
    if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityAdded(schema, this);
  }
  Add(schema);
  return kSchemaSucceeded;
}

CSchema* CSchemaManager::ImportSchema(const mirova_ustring& path, int32_t* result, ISchemaImportProgress* progress) {
  int32_t code = kSchemaSucceeded;
  CSchema* schema = nullptr;
  // An "xsd" extension means a plain schema file; any other path is opened as a package.
  if (mirova::utils::GetExtension(path) == u"xsd") {
    schema = CSchema::CreateFromFile(path, nullptr, progress, &code);
  } else {
    auto* package = new CSchemaZipFile(path);
    if (package->GetSize() <= 0) {
      package->Erase();
      // No schema has been created around the package at this point, so it is disposed of here.
      code = kSchemaFileFailed;
    } else {
      schema = CSchema::CreateFromZipFile(package, progress, &code);
    }
  }
  if (schema != nullptr) {
    code = AddSchema(schema);
    // With 5 the new schema is gone: the one already loaded stays.
    if (code != kSchemaSucceeded) schema = nullptr;
  }
  if (result != nullptr) *result = code;
  return schema;
}

bool CSchemaManager::ActivateSchema(CSchema* schema) {
  if (schema == nullptr) return false;
  // Already active counts as success but posts nothing: notice 0 from here marks a real change of
  // state.
  if (schema->IsActive()) return true;
  schema->SetActive(true);
  PostSchemaChanged(0, schema);
  return true;
}

void CSchemaManager::DeactivateSchema(CSchema* schema) {
  if (schema == nullptr || !schema->IsActive()) return;
  schema->SetActive(false);
  PostSchemaChanged(1, schema);
}

void CSchemaManager::CollectActiveSchemas(std::vector<CSchema*>& out) const {
  out.clear();
  for (CSchema* schema : schemas_)
    if (schema->IsActive() && schema->IsEnabled()) out.push_back(schema);
  // Sorting by name makes the result independent of the order in which the set holds its pointers.
  std::stable_sort(out.begin(), out.end(),
                   [](const CSchema* a, const CSchema* b) { return a->GetName().Compare(b->GetName()) < 0; });
}

bool CSchemaManager::CopySchemasFrom(CVellomarModel* other) {
  if (other == nullptr || other == model_) return false;
  CSchemaManager* source = other->GetSchemaManager();
  if (source == nullptr) return true;
  // A snapshot: adding here posts notices whose observers may change things.
  const std::vector<CSchema*> schemas(source->schemas_.begin(), source->schemas_.end());
  for (CSchema* schema : schemas) {
    const CSchemaZipFile* package = schema->GetZipFile();
    // A schema is rebuilt from its package bytes, so one without any cannot be copied and is
    // passed over, as is a disabled one.
    if (!schema->IsEnabled() || package == nullptr || package->GetSize() <= 0) continue;
    // Each copy gets a package object of its own. One that fails to load is skipped, and AddSchema
    // erases a copy whose name this model already has, so the existing schema wins; the result is
    // true either way.
    if (CSchema* copy = CSchema::CreateFromZipFile(new CSchemaZipFile(*package), nullptr, nullptr)) AddSchema(copy);
  }
  return true;
}

bool CSchemaManager::RemoveSchemaByName(const mirova_ustring& name) {
  CSchema* schema = FindSchema(name);
  if (schema == nullptr || !Remove(schema)) return false;
  // Without an open operation to keep it nobody would own the schema.
  CUndoOperation* operation = IsUndoRecording() ? GetOpenUndoOperation() : nullptr;
  // Remove left the schema without an owner, so exactly one of the two branches has to deal with
  // it.
  if (operation != nullptr)
    operation->RecordEntityRemoved(schema, this);
  else
    schema->Erase();
  return true;
}

void CSchemaManager::RemoveSchemaFromDefinitions(CSchema* schema) {
  if (schema == nullptr || model_ == nullptr || model_->GetRootComponent() == nullptr) return;
  const CDefinitionList* definitions = model_->GetRootComponent()->GetDefinitionListConst();
  if (definitions == nullptr) return;
  // Applied classifications are keyed by display name, whereas FindSchema compares GetName.
  const mirova_ustring key = schema->GetDisplayName();
  for (int index = 0; index < definitions->Count(); ++index)
    RemoveAppliedSchemaKey(definitions->GetDefinition(index), key);
}
