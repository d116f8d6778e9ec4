/*
 * Writes, replaces and removes the schema types recorded on an entity. A classification lives in
 * two places that have to agree: an entry in the shared dictionary of applied types, and a
 * dictionary named after the schema that is filled recursively from the type's attributes. The
 * by-name functions find the schema in the active model and hand over to the pointer versions, and
 * single removals end in RemoveAppliedSchemaKey, which changes both places together. Notices go
 * out after the data has changed, and observers may alter the entity in turn, so pointers fetched
 * before a notice may be stale after it.
 */
#include "model/classification/applied_classification.h"

#include <vector>

#include "common/utils/notification_center.h"
#include "common/utils/typed_value.h"
#include "model/classification/schema.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_enum.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_names.h"
#include "model/classification/schema_type.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/active_model.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

CAttributeNamed* FindDictionary(const CEntity* entity, const mirova_ustring& name) {
  return entity != nullptr ? dynamic_cast<CAttributeNamed*>(entity->FindAttribute(EntityType::kAttributeNamed, name))
                           : nullptr;
}

// The payload is the address of the parameter, which ends with this call, so an observer has to
// read the number during the post and must not keep the pointer. For an entity that is not a
// component definition the cast gives null, and the second notice carries that null.
void PostClassificationChanged(int32_t code, CEntity* entity) {
  CNotificationCenter::GetInstance().Post(kClassificationChangedNotification, &code);
  PostComponentNotification(ComponentNotice::kDefinitionRenamed, dynamic_cast<CComponentDefinition*>(entity));
}

CSchemaManager* ActiveSchemaManager() {
  return g_activeModel != nullptr ? g_activeModel->GetSchemaManager() : nullptr;
}

CSchema* FindActiveModelSchema(const mirova_ustring& name) {
  CSchemaManager* manager = ActiveSchemaManager();
  return manager != nullptr ? manager->FindSchema(name) : nullptr;
}

}  // namespace

CAttributeNamed* GetAppliedSchemaTypes(const CEntity* entity) { return FindDictionary(entity, kAppliedSchemaTypesName); }

bool GetStoredText(const CAttributeNamed* dictionary, const mirova_ustring& key, mirova_ustring& text) {
  if (dictionary == nullptr) return false;
  const auto found = dictionary->GetValues().find(key);
  return found != dictionary->GetValues().end() && found->second.TryGetString(text);
}

// Works as a replacement: an earlier classification by the same schema is taken off first and its
// dictionary is built anew, so values filled in before are lost. That removal posts its own notice
// even when `notify` is false; the flag governs the final notice alone.
void ApplySchemaType(CEntity* entity, CSchema* schema, CSchemaType* type, bool notify) {
  if (entity == nullptr || schema == nullptr) return;
  if (type == nullptr) type = schema->GetRootType();
  const mirova_ustring name = schema->GetName();
  if (FindDictionary(entity, name) != nullptr) RemoveSchemaType(entity, schema, nullptr);
  // Tested after the removal, so a schema without a root type still clears its earlier
  // classification and then writes nothing.
  if (type == nullptr) return;
  CAttributeNamed* applied = GetAppliedSchemaTypes(entity);
  if (applied == nullptr) {
    applied = new CAttributeNamed(kAppliedSchemaTypesName);
    entity->AddAttribute(applied);
  }
  applied->SetValue(name, CTypedValue(type->GetDisplayName()));
  auto* dictionary = new CAttributeNamed(name);
  entity->AddAttribute(dictionary);
  dictionary->SetValue(kSchemaTypeKey, CTypedValue(type->GetName()));
  for (auto it = type->GetAttributesBegin(); it != type->GetAttributesEnd(); ++it)
    BuildAttributeDictionary(dictionary, *it, 0);
  if (notify) PostClassificationChanged(ClassificationChange::kApplied, entity);
}

void ApplySchemaTypeByName(CEntity* entity, const mirova_ustring& schemaName, const mirova_ustring& typeName,
                           bool notify) {
  if (entity == nullptr) return;
  CSchema* schema = FindActiveModelSchema(schemaName);
  if (schema == nullptr) return;
  // Null stands for the root type in ApplySchemaType. A name that FindType does not know must
  // therefore stop here, or a misspelt type would apply the root.
  if (typeName.empty()) {
    ApplySchemaType(entity, schema, nullptr, notify);
  } else if (CSchemaType* type = schema->FindType(typeName)) {
    ApplySchemaType(entity, schema, type, notify);
  }
}

// Picks one form per attribute, tested in this order: enumeration, complex type, choices, plain
// value. An expanded complex type gets nested dictionaries and the hidden flag, but no value or
// attribute type of its own.
void BuildAttributeDictionary(CAttributeNamed* parent, CSchemaAttribute* attribute, int depth) {
  if (parent == nullptr || attribute == nullptr) return;
  auto* dictionary = new CAttributeNamed(attribute->GetDisplayName());
  const auto offerChoice = [&](const std::vector<CTypedValue>& options) {
    dictionary->SetValue(u"options", CTypedValue(options));
    dictionary->SetValue(u"value", CTypedValue(mirova_ustring()));
    dictionary->SetValue(u"attribute_type", CTypedValue(u"choice"));
  };
  if (const CSchemaEnum* enumeration = attribute->GetEnum()) {
    dictionary->SetValue(u"options", CTypedValue(enumeration->GetValues()));
    dictionary->SetValue(u"value", CTypedValue(enumeration->GetDefaultValue()));
    dictionary->SetValue(u"attribute_type", CTypedValue(u"enumeration"));
  } else if (const CSchemaType* complex = attribute->GetComplexType()) {
    // Attributes of the applied type start at depth 0, so complex ones at depths 0 to 3 are
    // expanded and one met at depth 4 becomes a choice. The limit also ends the recursion for a
    // type that contains itself.
    if (depth < kMaxExpandedAttributeDepth) {
      for (auto it = complex->GetAttributesBegin(); it != complex->GetAttributesEnd(); ++it)
        BuildAttributeDictionary(dictionary, *it, depth + 1);
    } else {
      offerChoice({CTypedValue(complex->GetDisplayName())});
    }
  } else if (attribute->HasChoices()) {
    offerChoice(attribute->GetChoices());
  } else {
    dictionary->SetValue(u"value", attribute->GetValue());
    dictionary->SetValue(u"attribute_type", CTypedValue(attribute->GetValueTypeName()));
  }
  dictionary->SetValue(u"is_hidden", CTypedValue(attribute->IsHidden()));
  parent->AddAttribute(dictionary);
}

bool RemoveAppliedSchemaKey(CEntity* entity, const mirova_ustring& key) {
  CAttributeNamed* dictionary = FindDictionary(entity, key);
  CAttributeNamed* applied = GetAppliedSchemaTypes(entity);
  if (dictionary == nullptr || applied == nullptr || applied->GetValues().count(key) == 0) return false;
  entity->RemoveAttribute(dictionary);
  applied->DeleteKey(key);
  // With entries A and B, removing A keeps the shared dictionary; removing B then empties it and
  // takes it off, so GetAppliedSchemaTypes gives null again.
  if (applied->GetValues().empty()) entity->RemoveAttribute(applied);
  PostClassificationChanged(ClassificationChange::kRemoved, entity);
  return true;
}

// A null type removes whichever type of the schema is applied; otherwise the recorded text has to
// match before anything is touched.
bool RemoveSchemaType(CEntity* entity, CSchema* schema, CSchemaType* type) {
  if (entity == nullptr || schema == nullptr) return false;
  const mirova_ustring name = schema->GetName();
  if (type != nullptr) {
    // A stored value without a text form matches no type.
    mirova_ustring applied;
    if (!GetStoredText(GetAppliedSchemaTypes(entity), name, applied)) return false;
    if (GetLocalPart(applied) != type->GetDisplayName()) return false;
  }
  return RemoveAppliedSchemaKey(entity, name);
}

bool RemoveSchemaTypeByName(CEntity* entity, const mirova_ustring& schemaName, const mirova_ustring& typeName) {
  CSchema* schema = FindActiveModelSchema(schemaName);
  if (schema == nullptr) return false;
  CSchemaType* type = nullptr;
  if (!typeName.empty()) {
    type = schema->FindType(typeName);
    // Going on with null would remove whichever type is applied, so an unknown name has to fail.
    if (type == nullptr) return false;
  }
  return RemoveSchemaType(entity, schema, type);
}

void RemoveAllClassifications(CEntity* entity) {
  CAttributeNamed* applied = GetAppliedSchemaTypes(entity);
  if (applied == nullptr) return;
  // The keys are copied because an observer of a notice below may change or delete the dictionary
  // they come from.
  std::vector<mirova_ustring> keys;
  for (const auto& [key, value] : applied->GetValues()) keys.push_back(key);
  for (const mirova_ustring& key : keys) {
    // Looked up afresh on each turn, since an observer may have removed it. A key without a
    // dictionary gets no notice; its entry goes with the shared dictionary at the end.
    CAttributeNamed* dictionary = FindDictionary(entity, key);
    if (dictionary == nullptr) continue;
    entity->RemoveAttribute(dictionary);
    PostClassificationChanged(ClassificationChange::kRemoved, entity);
  }
  // Observers may have taken it already.
  if (CAttributeNamed* still = GetAppliedSchemaTypes(entity)) entity->RemoveAttribute(still);
}

void RemoveSchemaFromTopLevelInstances(const mirova_ustring& schemaName, CVellomarModel* model) {
  if (model == nullptr || model->GetRootComponent() == nullptr) return;
  std::vector<CDrawingElement*> elements;
  model->GetRootComponent()->GetEntityList().CopyToVector(elements);
  for (CDrawingElement* element : elements) {
    auto* instance = dynamic_cast<CComponentInstance*>(element);
    if (instance == nullptr || instance->GetDefinition() == nullptr) continue;
    // Several instances can share one definition: the first removes the classification, and for
    // the others RemoveSchemaType finds nothing and returns false.
    if (CSchema* schema = FindActiveModelSchema(schemaName)) RemoveSchemaType(instance->GetDefinition(), schema, nullptr);
  }
}

void ApplyRootTypesOfAllSchemas(CEntity* entity) {
  CSchemaManager* manager = ActiveSchemaManager();
  if (entity == nullptr || manager == nullptr) return;
  std::vector<CSchema*> schemas;
  manager->CollectActiveSchemas(schemas);
  // A null type means the root, so a schema already applied with another type is reset to its root
  // type.
  for (CSchema* schema : schemas) ApplySchemaType(entity, schema, nullptr, true);
}
