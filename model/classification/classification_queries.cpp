/*
 * Answers questions about classifications from two sources: the model's schema manager, which
 * knows the active schemas and their root types, and the dictionaries stored on component
 * definitions. Questions about a set go from each instance to its definition and read the applied
 * types there, so instances of one definition give the same answer. The text functions join type
 * names for display and fall back to a fixed "undefined" text when there is nothing to name. The
 * last two functions deal with the folder of schema files on disk instead of the model.
 */
#include "model/classification/classification_queries.h"

#include <map>
#include <set>
#include <vector>

#include "common/utils/app_folders.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "model/classification/applied_classification.h"
#include "model/classification/schema.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_names.h"
#include "model/classification/schema_type.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/attribute_named.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/selection_set.h"
#include "model/core/vellomar_model.h"

using mirova::utils::mirova_ustring;

namespace {

const char16_t* Separator(bool onePerLine) { return onePerLine ? u",\n" : u", "; }

CSchemaManager* ClassificationQueriesManagerOf(const CVellomarModel* model) {
  return model != nullptr ? model->GetSchemaManager() : nullptr;
}

CSchema* FindByDisplayName(const CSchemaManager* manager, const mirova_ustring& name) {
  if (manager == nullptr) return nullptr;
  for (CSchema* schema : manager->GetSchemas())
    if (schema->GetDisplayName() == name) return schema;
  return nullptr;
}

// Orders the tally in GetCommonClassificationText, and so the order of the names in its text.
// Strings for which Compare gives 0 share one count.
struct OrdinalLess {
  bool operator()(const mirova_ustring& a, const mirova_ustring& b) const { return a.Compare(b) < 0; }
};

}  // namespace

// A null entity fails the cast and gives false. The flag test looks at one bit: display flags 0x21
// include 0x20 and rule the element out, while 0x01 does not.
bool IsClassifiable(const CEntity* entity) {
  const auto* element = dynamic_cast<const CDrawingElement*>(entity);
  if (element == nullptr) return false;
  const int type = element->GetType();
  return (type == EntityType::kComponentInstance || type == EntityType::kGroup) &&
         (element->GetDisplayFlags() & kUnclassifiableFlag) == 0;
}

bool HasClassifiableEntity(const CEntitySet* set) {
  if (set == nullptr) return false;
  for (CEntity* entity : *set)
    if (IsClassifiable(entity)) return true;
  return false;
}

bool AreAllClassifiable(const CEntitySet* set) {
  // Without the test for an empty set the loop would find no counterexample and the answer would
  // be true.
  if (set == nullptr || set->IsEmpty()) return false;
  for (CEntity* entity : *set)
    if (entity == nullptr || !IsClassifiable(entity)) return false;
  return true;
}

void RemoveUnclassifiableFromSelection(CSelectionSet* selection) {
  if (selection == nullptr || selection->IsEmpty()) return;
  // Rejected entities are gathered first, because removing them inside the loop would change the
  // selection while it is being walked. Null entries count as rejected too.
  std::vector<CEntity*> rejected;
  for (CEntity* entity : *selection)
    if (!IsClassifiable(entity)) rejected.push_back(entity);
  for (CEntity* entity : rejected) selection->Remove(entity, true);
}

bool IsTypeAppliedToAll(CSchema* schema, CSchemaType* type, const CEntitySet* set) {
  if (schema == nullptr || type == nullptr || set == nullptr) return false;
  const mirova_ustring name = schema->GetName();
  bool matched = false;
  for (CEntity* entity : *set) {
    const auto* instance = dynamic_cast<const CComponentInstance*>(entity);
    const CAttributeNamed* applied = instance != nullptr ? GetAppliedSchemaTypes(instance->GetDefinition()) : nullptr;
    // Reached for an entity that is not a component instance as well as for a definition with no
    // classification at all; either one settles the answer for the whole set.
    if (applied == nullptr) return false;
    if (applied->GetValues().count(name) != 0) {
      mirova_ustring text;
      if (!GetStoredText(applied, name, text) || GetLocalPart(text) != type->GetDisplayName()) return false;
      matched = true;
    } else if (!matched) {
      return false;
    }
  }
  return matched;
}

const mirova_ustring& GetUndefinedTypeText() {
  static const mirova_ustring text = mirova::utils::GetString("Type: <undefined>");
  return text;
}

// The entities' own classifications play no part here. Active schemas without a root type are left
// out; with schema names, the others give a text such as "A: Wall, B: Door". A null model, or one
// with no root type to show, gives the undefined text, but a model without a schema manager gives
// an empty string.
mirova_ustring GetClassificationSummary(CVellomarModel* model, bool withSchemaNames, bool onePerLine) {
  mirova_ustring text;
  if (model != nullptr) {
    CSchemaManager* manager = ClassificationQueriesManagerOf(model);
    if (manager == nullptr) return {};
    std::vector<CSchema*> schemas;
    manager->CollectActiveSchemas(schemas);
    for (CSchema* schema : schemas) {
      const CSchemaType* root = schema->GetRootType();
      if (root == nullptr) continue;
      if (!text.empty()) text += Separator(onePerLine);
      if (withSchemaNames) {
        mirova_ustring item;
        item.Format(u"%s: %s", schema->GetDisplayName(), root->GetDisplayName());
        text += item;
      } else {
        text += root->GetDisplayName();
      }
    }
  }
  return text.empty() ? GetUndefinedTypeText() : text;
}

// Tallies "schema:type" pairs over the set and keeps those counted once per member. In a set of
// three instances, a pair counted 3 times is shared and one counted twice is dropped. Keys are
// unique within a definition, so an instance adds at most one to a pair, and two instances of one
// definition add two.
mirova_ustring GetCommonClassificationText(CVellomarModel* model, const CEntitySet* set, bool withSchemaNames,
                                           bool onePerLine) {
  std::map<mirova_ustring, size_t, OrdinalLess> counts;
  if (set != nullptr) {
    for (CEntity* entity : *set) {
      const auto* instance = dynamic_cast<const CComponentInstance*>(entity);
      if (instance == nullptr) return {};
      const CComponentDefinition* definition = instance->GetDefinition();
      const CAttributeNamed* applied = GetAppliedSchemaTypes(definition);
      // The entity adds no pair but still counts in the set's size, so one unclassified instance
      // keeps every pair below that size and nothing is shared. Past this check `definition`
      // cannot be null, since a null one has no applied types.
      if (applied == nullptr) continue;
      for (const auto& [key, value] : applied->GetValues()) {
        const auto* dictionary =
            dynamic_cast<const CAttributeNamed*>(definition->FindAttribute(EntityType::kAttributeNamed, key));
        mirova_ustring type;
        if (dictionary == nullptr || !GetStoredText(dictionary, kSchemaTypeKey, type)) continue;
        ++counts[key + u":" + type];
      }
    }
  }
  const size_t members = set != nullptr ? set->Size() : 0;
  CSchemaManager* manager = ClassificationQueriesManagerOf(model);
  mirova_ustring text;
  for (const auto& [counted, count] : counts) {
    if (count != members) continue;
    // Splits at the first colon, since a qualified type name may hold one itself: "S:x:Wall" gives
    // schema "S" and type "x:Wall". This relies on the schema's name having no colon.
    const size_t colon = counted.find(u':');
    const mirova_ustring schemaName = counted.substr(0, colon);
    const mirova_ustring typeName = counted.substr(colon + 1);
    const CSchema* byDisplay = FindByDisplayName(manager, schemaName);
    // This also covers a missing manager, for which FindByDisplayName returns null, so `manager`
    // can be used below without a test of its own.
    if (byDisplay == nullptr || !byDisplay->IsActive()) continue;
    CSchema* schema = manager->FindSchema(schemaName);
    const CSchemaType* type = schema != nullptr ? schema->FindType(typeName) : nullptr;
    if (type != nullptr) {
      if (!text.empty()) text += Separator(onePerLine);
      if (withSchemaNames) text += schema->GetDisplayName() + u": ";
      text += type->GetDisplayName();
    } else if (withSchemaNames) {
      text += counted;
    }
  }
  // Tells two empty results apart: with no pairs at all the set is unclassified and gets the
  // undefined text, while pairs that are not shared or not shown leave the string empty.
  if (text.empty() && counts.empty()) return GetUndefinedTypeText();
  return text;
}

int CountActiveSchemas(CVellomarModel* model) {
  CSchemaManager* manager = ClassificationQueriesManagerOf(model);
  if (manager == nullptr) return 0;
  std::vector<CSchema*> schemas;
  manager->CollectActiveSchemas(schemas);
  return static_cast<int>(schemas.size());
}

bool IsSchemaActiveByDisplayName(CVellomarModel* model, const mirova_ustring& name) {
  const CSchema* schema = FindByDisplayName(ClassificationQueriesManagerOf(model), name);
  return schema != nullptr && schema->IsActive();
}

bool IsSchemaUsedInModel(const mirova_ustring& name, CVellomarModel* model) {
  // The manager test comes first because it also catches a null model, which the second operand
  // dereferences.
  if (ClassificationQueriesManagerOf(model) == nullptr || model->GetRootComponent() == nullptr) return false;
  const CDefinitionList* definitions = model->GetRootComponent()->GetDefinitionListConst();
  if (definitions == nullptr) return false;
  for (int index = 0; index < definitions->Count(); ++index) {
    const CAttributeNamed* applied = GetAppliedSchemaTypes(definitions->GetDefinition(index));
    if (applied == nullptr) continue;
    // Walks the model's definitions and not its instances, so a definition that is in the list but
    // not placed still counts as use.
    for (const auto& [key, value] : applied->GetValues())
      if (key.CompareNoCase(name) == 0) return true;
  }
  return false;
}

// Asking for the path can write to disk, as the folder is created on demand. The parent folder
// depends on the product version.
mirova_ustring GetClassificationsFolder() {
  const mirova_ustring folder = mirova::utils::JoinPath(
      mirova::utils::GetAppDataFolder(u"Vellomar", mirova::utils::kProductVersion, true), u"Classifications");
  if (!mirova::utils::IsDirectory(folder)) mirova::utils::CreateDirectories(folder);
  return folder;
}

void InstallShippedClassifications() {
  const mirova_ustring shipped = mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"ShippedClassifications");
  // Leaves before GetClassificationsFolder is called, so without shipped files the user's folder
  // is not created here.
  if (!mirova::utils::IsDirectory(shipped)) return;
  mirova::utils::CopyFolderContents(shipped, GetClassificationsFolder(), false, true);
}
