/*
 * Keeps one process-wide set of template dictionaries, grouped by entity type, and makes fresh
 * dictionaries from them for entities. The label texts live in a separate static table that the
 * registry copies once, when it is built on first use. Lookups by dictionary name search the
 * templates of all types, while creation looks only at the type asked for. Saving to an old format
 * is a pair of steps around the write: one call clears the persistent flag and returns what it
 * hid, and another sets the flag again.
 */
#include "model/core/default_dictionaries.h"

#include <array>

#include "common/serialization/file_generation.h"
#include "common/serialization/xml/xml_value_encodings.h"
#include "common/utils/string_table.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

// The attribute key and the string table key are kept apart because they can differ: the attribute
// Url takes its text from the table entry URL. The label holds a built-in text until
// LocaliseDefaultKeyLabels overwrites it.
struct KeyLabel {
  const char16_t* key;
  const char* tableKey;
  mirova_ustring label;
};

// The process-wide label texts, copied into the registry when it is built.
std::array<KeyLabel, 5>& KeyLabels() {
  static std::array<KeyLabel, 5> labels = {{
      {u"Status", "Status", u"Status"},
      {u"Owner", "Owner", u"Owner"},
      {u"Price", "Price", u"Price"},
      {u"Size", "Size", u"Size"},
      {u"Url", "URL", u"URL"},
  }};
  return labels;
}

CAttributeNamed* MakeTemplate(const char16_t* name, std::initializer_list<const char16_t*> keys) {
  auto* dictionary = new CAttributeNamed(name);
  // An empty string is stored under each key so that the key itself exists in the template and is
  // copied along with it.
  for (const char16_t* key : keys) dictionary->SetValue(key, CTypedValue(mirova_ustring()));
  return dictionary;
}

bool CarriesDefaultDictionaries(const CEntity* entity) {
  // A null entity gets type -1 here, so callers can pass null without a check of their own.
  const int type = entity != nullptr ? entity->GetType() : -1;
  return type == EntityType::kComponentDefinition || type == EntityType::kComponentInstance ||
         type == EntityType::kGroup || type == EntityType::kImage;
}

}  // namespace

DefaultDictionaryRegistry::DefaultDictionaryRegistry() {
  for (const KeyLabel& label : KeyLabels()) labels_[label.key] = label.label;
  // Must stay alive until the constructor ends, so that it covers the creation of both templates
  // and the values set in them.
  UndoRecordingSuspender suspender;
  templates_[EntityType::kComponentDefinition][kDefinitionDictionaryName] =
      MakeTemplate(kDefinitionDictionaryName, {u"Price", u"Size", u"Url"});
  templates_[EntityType::kComponentInstance][kInstanceDictionaryName] =
      MakeTemplate(kInstanceDictionaryName, {u"Status", u"Owner"});
}

DefaultDictionaryRegistry::~DefaultDictionaryRegistry() {
  for (auto& [type, templates] : templates_)
    for (auto& [name, dictionary] : templates) delete dictionary;
}

const DefaultDictionaryRegistry::Templates* DefaultDictionaryRegistry::GetTemplates(int type) const {
  auto found = templates_.find(type);
  return found != templates_.end() ? &found->second : nullptr;
}

DefaultDictionaryRegistry& GetDefaultDictionaryRegistry() {
  // Built by the first call, which also fixes the labels: localising has to come before it to show
  // in GetKeyLabel.
  static DefaultDictionaryRegistry registry;
  return registry;
}

std::unique_ptr<std::vector<CAttributeNamed*>> CreateDefaultDictionaries(const DefaultDictionaryRegistry& registry,
                                                                         int type, const mirova_ustring& excluded) {
  const DefaultDictionaryRegistry::Templates* templates = registry.GetTemplates(type);
  if (templates == nullptr) return nullptr;
  // Null and an empty vector mean different things. For a component instance with ZR_InstanceSet
  // excluded, the one template is skipped and the result is an empty vector, not null. The
  // unique_ptr frees only the vector; the dictionaries in it are raw pointers that the caller must
  // take over.
  auto dictionaries = std::make_unique<std::vector<CAttributeNamed*>>();
  for (const auto& [name, source] : *templates) {
    if (!excluded.empty() && name == excluded) continue;
    auto* dictionary = new CAttributeNamed(name);
    for (const auto& [key, value] : source->GetValues()) dictionary->SetValue(key, value);
    dictionaries->push_back(dictionary);
  }
  return dictionaries;
}

void SetDictionariesPersistent(CEntity* entity, const std::vector<CAttributeNamed*>& dictionaries) {
  if (!CarriesDefaultDictionaries(entity)) return;
  // Sets the flag on whatever the list holds, without checking that the dictionaries belong to
  // this entity.
  for (CAttributeNamed* dictionary : dictionaries) dictionary->SetPersistent(1);
}

std::vector<CAttributeNamed*> HideDictionaryForOldFormat(CEntity* entity, const mirova_ustring& name) {
  std::vector<CAttributeNamed*> hidden;
  // An empty result means there is nothing to put back, so it can be passed on to
  // SetDictionariesPersistent unconditionally.
  if (!CarriesDefaultDictionaries(entity) || IsVersionAtLeast18(GetSaveFileVersion())) return hidden;
  if (auto* dictionary = static_cast<CAttributeNamed*>(entity->FindAttribute(EntityType::kAttributeNamed, name))) {
    dictionary->SetPersistent(0);
    hidden.push_back(dictionary);
  }
  return hidden;
}

mirova_ustring GetKeyLabel(const DefaultDictionaryRegistry& registry, const mirova_ustring& key) {
  auto found = registry.GetLabels().find(key);
  return found != registry.GetLabels().end() ? found->second : mirova_ustring();
}

CTypedValue GetDefaultValue(const DefaultDictionaryRegistry& registry, const mirova_ustring& dictionaryName,
                            const mirova_ustring& key) {
  const mirova_ustring bare = mirova::RemoveBrackets(key);
  for (const auto& [type, templates] : registry.GetAllTemplates()) {
    for (const auto& [name, dictionary] : templates) {
      // The first dictionary whose name matches settles the answer; a key it lacks is not looked
      // for under the remaining types.
      if (name.CompareNoCase(dictionaryName) == 0) return dictionary->GetValue(bare);
    }
  }
  return CTypedValue();
}

bool HasDefaultKey(const DefaultDictionaryRegistry& registry, const mirova_ustring& dictionaryName,
                   const mirova_ustring& key) {
  const mirova_ustring bare = mirova::RemoveBrackets(key);
  for (const auto& [type, templates] : registry.GetAllTemplates()) {
    // Uses the ordering of the map to find the name, where GetDefaultValue compares the names one
    // by one. A dictionary without a value for the key does not end the search here.
    auto found = templates.find(dictionaryName);
    if (found != templates.end() && !found->second->GetValue(bare).IsEmpty()) return true;
  }
  return false;
}

bool IsDefaultDictionaryName(const DefaultDictionaryRegistry& registry, const mirova_ustring& name) {
  for (const auto& [type, templates] : registry.GetAllTemplates())
    if (templates.count(name) != 0) return true;
  return false;
}

bool HasNonEmptyString(const CAttributeNamed::ValueMap& values) {
  for (const auto& [key, value] : values)
    if (value.GetKind() == CTypedValue::kString && !value.GetString().empty()) return true;
  return false;
}

void LocaliseDefaultKeyLabels() {
  // Changes only the static table, not the copy inside a registry that already exists.
  for (KeyLabel& label : KeyLabels()) label.label = mirova::utils::GetString(label.tableKey);
}
