// The dictionaries every component definition and instance carries, with their empty keys and display labels.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"
#include "model/core/attribute_named.h"

class CEntity;

inline constexpr char16_t kDefinitionDictionaryName[] = u"ZR_DefinitionSet";
inline constexpr char16_t kInstanceDictionaryName[] = u"ZR_InstanceSet";

// One per process, built on first use. The templates belong to no model and
// nothing records them; the registry deletes them when the process ends.
class DefaultDictionaryRegistry {
 public:
  using Templates = std::map<mirova::utils::mirova_ustring, CAttributeNamed*, CAttributeNamed::KeyLess>;

  DefaultDictionaryRegistry();
  ~DefaultDictionaryRegistry();
  DefaultDictionaryRegistry(const DefaultDictionaryRegistry&) = delete;
  DefaultDictionaryRegistry& operator=(const DefaultDictionaryRegistry&) = delete;

  // Null when the type has none.
  const Templates* GetTemplates(int type) const;
  const std::map<int, Templates>& GetAllTemplates() const { return templates_; }
  const std::map<mirova::utils::mirova_ustring, mirova::utils::mirova_ustring, CAttributeNamed::KeyLess>& GetLabels()
      const {
    return labels_;
  }

 private:
  std::map<int, Templates> templates_;
  std::map<mirova::utils::mirova_ustring, mirova::utils::mirova_ustring, CAttributeNamed::KeyLess> labels_;
};

DefaultDictionaryRegistry& GetDefaultDictionaryRegistry();

// New dictionaries with the keys of the type's templates, in name order,
// leaving out the one named `excluded` (an empty name leaves out none). Null
// when the type has no templates. The caller adds them to an entity.
std::unique_ptr<std::vector<CAttributeNamed*>> CreateDefaultDictionaries(const DefaultDictionaryRegistry& registry,
                                                                         int type,
                                                                         const mirova::utils::mirova_ustring& excluded);
// For definitions, instances, groups and images: every dictionary is saved again.
void SetDictionariesPersistent(CEntity* entity, const std::vector<CAttributeNamed*>& dictionaries);
// Formats older than generation 18 know nothing of the default dictionary:
// the entity's dictionary of that name is kept out of the file and returned,
// so that SetDictionariesPersistent can put it back after writing.
std::vector<CAttributeNamed*> HideDictionaryForOldFormat(CEntity* entity, const mirova::utils::mirova_ustring& name);
// Empty for a key that is not a default key.
mirova::utils::mirova_ustring GetKeyLabel(const DefaultDictionaryRegistry& registry,
                                          const mirova::utils::mirova_ustring& key);
// The dictionary name ignoring case, the key with or without brackets; an
// empty value when no template has it.
mirova::utils::CTypedValue GetDefaultValue(const DefaultDictionaryRegistry& registry,
                                           const mirova::utils::mirova_ustring& dictionaryName,
                                           const mirova::utils::mirova_ustring& key);
bool HasDefaultKey(const DefaultDictionaryRegistry& registry, const mirova::utils::mirova_ustring& dictionaryName,
                   const mirova::utils::mirova_ustring& key);
bool IsDefaultDictionaryName(const DefaultDictionaryRegistry& registry, const mirova::utils::mirova_ustring& name);
bool HasNonEmptyString(const CAttributeNamed::ValueMap& values);
// Takes the labels from the string table; the registry sees them only when
// it is built afterwards.
void LocaliseDefaultKeyLabels();
