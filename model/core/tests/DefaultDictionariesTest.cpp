/*
 * Checks the default dictionaries given to entities by type, how they are held back when saving in
 * old formats, and how labels and values are looked up. All tests read the same shared registry
 * and leave it unchanged. Created dictionaries are handed to the test, which either attaches them
 * to an entity or erases them itself. The save version is a global setting, so a test that changes
 * it has to put the default back.
 */
#include "model/core/default_dictionaries.h"

#include <gtest/gtest.h>

#include "common/serialization/file_generation.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestEntities.h"

namespace {

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// An entity answering the type code of a component instance.
class Instance : public CEntity {
 public:
  int GetType() const override { return EntityType::kComponentInstance; }
};

// Joins the keys in the map's order and, on the way, expects every default value to be an empty
// string.
std::string DefaultDictionariesKeys(const CAttributeNamed& dictionary) {
  std::string keys;
  for (const auto& [key, value] : dictionary.GetValues()) {
    keys += (keys.empty() ? "" : ",") + key.ToUtf8();
    EXPECT_EQ(value.GetKind(), CTypedValue::kString);
    EXPECT_TRUE(value.GetString().empty());
  }
  return keys;
}

TEST(DefaultDictionariesTest, FreshCopiesByType) {
  const DefaultDictionaryRegistry& registry = GetDefaultDictionaryRegistry();
  // A type without defaults gives null. A type whose one dictionary is excluded by name gives an
  // empty list instead, so callers have to tell the two apart.
  EXPECT_EQ(CreateDefaultDictionaries(registry, EntityType::kFace, u""), nullptr);
  auto excluded = CreateDefaultDictionaries(registry, EntityType::kComponentDefinition, kDefinitionDictionaryName);
  ASSERT_NE(excluded, nullptr);
  EXPECT_TRUE(excluded->empty());
  auto definition = CreateDefaultDictionaries(registry, EntityType::kComponentDefinition, u"");
  ASSERT_EQ(definition->size(), 1u);
  EXPECT_EQ(DefaultDictionariesKeys(*(*definition)[0]), "Price,Size,Url");

  auto first = CreateDefaultDictionaries(registry, EntityType::kComponentInstance, u"");
  auto second = CreateDefaultDictionaries(registry, EntityType::kComponentInstance, u"");
  ASSERT_EQ(first->size(), 1u);
  ASSERT_EQ(second->size(), 1u);
  // Two calls must not share a dictionary, or editing one instance would change another.
  EXPECT_NE((*first)[0], (*second)[0]);
  EXPECT_EQ((*first)[0]->GetName(), mirova_ustring(kInstanceDictionaryName));
  EXPECT_EQ(DefaultDictionariesKeys(*(*first)[0]), "Owner,Status");
  EXPECT_EQ((*first)[0]->GetUseCount(), 0);
  // With a use count of 0 nobody else holds these dictionaries, so the test erases them. The first
  // dereference reaches the returned holder, the second its vector.
  for (auto* created : {&definition, &first, &second})
    for (CAttributeNamed* dictionary : **created) dictionary->Erase();
}

TEST(DefaultDictionariesTest, HiddenFromOldFormatsOnly) {
  auto* instance = new Instance;
  auto defaults = CreateDefaultDictionaries(GetDefaultDictionaryRegistry(), EntityType::kComponentInstance, u"");
  for (CAttributeNamed* dictionary : *defaults) instance->AddAttribute(dictionary);
  for (int32_t format : {17000, 18000, 21000}) {
    SCOPED_TRACE(format);
    SetSaveFileVersion(format);
    const std::vector<CAttributeNamed*> hidden = HideDictionaryForOldFormat(instance, kInstanceDictionaryName);
    // Restored before the assertion below, because a failing ASSERT leaves the function and would
    // pass the changed version on to other tests.
    SetSaveFileVersion(kDefaultSaveFileVersion);
    // Format 17000 hides the one dictionary; 18000 and 21000 hide none.
    ASSERT_EQ(hidden.size(), format == 17000 ? 1u : 0u);
    if (hidden.empty()) continue;
    EXPECT_FALSE(hidden[0]->ShouldSave());
    // Undoes the hiding, so the next format starts with a dictionary that is saved.
    SetDictionariesPersistent(instance, hidden);
    EXPECT_TRUE(hidden[0]->ShouldSave());
  }
  // Other entities keep their dictionaries.
  auto* plain = new CEntity;
  // The same dictionary name on an entity that is no component instance: the type decides as well
  // as the name.
  auto* dictionary = new CAttributeNamed(kInstanceDictionaryName);
  plain->AddAttribute(dictionary);
  SetSaveFileVersion(17000);
  EXPECT_TRUE(HideDictionaryForOldFormat(plain, kInstanceDictionaryName).empty());
  SetSaveFileVersion(kDefaultSaveFileVersion);
  instance->Erase();
  plain->Erase();
}

TEST(DefaultDictionariesTest, LabelsAndLookups) {
  const DefaultDictionaryRegistry& registry = GetDefaultDictionaryRegistry();
  // Keys are matched with their case: "Url" has the label "URL", but "URL" is no key and gives an
  // empty label. A label may also equal its key, as for Owner.
  EXPECT_EQ(GetKeyLabel(registry, u"Url"), mirova_ustring(u"URL"));
  EXPECT_EQ(GetKeyLabel(registry, u"URL"), mirova_ustring());
  EXPECT_EQ(GetKeyLabel(registry, u"Owner"), mirova_ustring(u"Owner"));

  // The value lookup accepts the set name in another case and a key in square brackets. A missing
  // pair gives an empty value, while a found one is a string, even without text.
  const CTypedValue value = GetDefaultValue(registry, u"ZR_DEFINITIONSET", u"[Price]");
  EXPECT_EQ(value.GetKind(), CTypedValue::kString);
  EXPECT_TRUE(GetDefaultValue(registry, u"ZR_DefinitionSet", u"Owner").IsEmpty());
  EXPECT_TRUE(GetDefaultValue(registry, u"Other", u"Price").IsEmpty());

  EXPECT_TRUE(HasDefaultKey(registry, kInstanceDictionaryName, u"[Status]"));
  // Unlike the value lookup, the key check and the name check are strict about the case of the set
  // name.
  EXPECT_FALSE(HasDefaultKey(registry, u"zr_instanceset", u"Status"));
  EXPECT_FALSE(HasDefaultKey(registry, kInstanceDictionaryName, u"Price"));
  EXPECT_TRUE(IsDefaultDictionaryName(registry, kDefinitionDictionaryName));
  EXPECT_FALSE(IsDefaultDictionaryName(registry, u"zr_definitionset"));

  CAttributeNamed::ValueMap values;
  // Neither a number nor an empty string counts; the answer turns true once "x" is added.
  values[u"a"] = CTypedValue(int32_t{5});
  values[u"b"] = CTypedValue(u"");
  EXPECT_FALSE(HasNonEmptyString(values));
  values[u"c"] = CTypedValue(u"x");
  EXPECT_TRUE(HasNonEmptyString(values));
}

}  // namespace
