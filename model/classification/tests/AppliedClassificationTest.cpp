// Classification applied to definitions: the dictionary tree a type
// builds, what applying and removing post, and removals that must match.
#include "model/classification/applied_classification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/color.h"
#include "model/classification/schema_enum.h"
#include "model/classification/tests/ClassificationTestModel.h"
#include "model/components/tests/ComponentNotices.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"

namespace {

using classification_testing::ClassifiedModel;
using classification_testing::MakeSchema;
using classification_testing::NoticeCodes;
using componenttest::ComponentNotices;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// Writes a value as text for comparison: an array of On and Off becomes "[On|Off]", nested arrays
// recurse, and a value without a text form shows as "?".
std::string Text(const CTypedValue& value) {
  if (value.GetKind() == CTypedValue::kArray) {
    std::string text = "[";
    CTypedValue::ArrayBlock* array = value.GetArray();  // with a reference of ours
    for (const CTypedValue& item : array->GetData()) text += (text.size() > 1 ? "|" : "") + Text(item);
    // GetArray handed over a reference, so it is given back once the items have been read.
    array->Release();
    return text + "]";
  }
  mirova_ustring text;
  return value.TryGetString(text) ? text.ToUtf8() : "?";
}

// One line per dictionary, indented by depth: its name, then its keys.
void Dump(const CAttributeNamed& dictionary, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + dictionary.GetName().ToUtf8() + ":";
  for (const auto& [key, value] : dictionary.GetValues()) out += " " + key.ToUtf8() + "=" + Text(value);
  out += "\n";
  // The cast takes for granted that nested containers hold only named dictionaries, which is so
  // for the trees built here.
  if (const CAttributeContainer* nested = dictionary.GetAttributeContainer())
    for (CAttribute* item : nested->GetItems()) Dump(*static_cast<CAttributeNamed*>(item), depth + 1, out);
}

CAttributeNamed* Dictionary(const CEntity* entity, const char16_t* name) {
  return static_cast<CAttributeNamed*>(entity->FindAttribute(EntityType::kAttributeNamed, name));
}

std::string DumpOf(const CEntity* entity, const char16_t* name) {
  // Stays empty when the dictionary is absent; one that exists without keys still gives its name
  // and a colon.
  std::string text;
  if (const CAttributeNamed* dictionary = Dictionary(entity, name)) Dump(*dictionary, 0, text);
  return text;
}

// Schema "s": root type Room with an enumeration, a choice, a simple value
// and a complex attribute of type Level, which nests itself.
CSchema* RoomSchema() {
  CSchema* schema = MakeSchema("s", {"Room", "Level", "Other"});
  // The types stand in the order of the names passed to MakeSchema, so index 0 is Room and 1 is
  // Level.
  CSchemaType* room = schema->GetTypes()[0];
  CSchemaType* level = schema->GetTypes()[1];
  auto* states = new CSchemaEnum(u"Ns:States");
  states->AddValue(u"On");
  states->AddValue(u"Off");
  schema->AddEnum(states);
  auto* status = new CSchemaAttribute(u"Ns:Status");
  status->SetEnum(states);
  auto* kind = new CSchemaAttribute(u"Ns:Kind");
  // The choices are qualified names, and the expected dump shows them with their "Ns:" prefix,
  // unlike the dictionary names.
  kind->AppendChoice(u"Ns:Flat");
  kind->AppendChoice(u"Ns:Deep");
  auto* width = new CSchemaAttribute(u"Ns:Width");
  width->SetValue(CTypedValue(2.5));
  auto* floor = new CSchemaAttribute(u"Ns:Floor");
  floor->SetComplexType(level);
  // The order of adding is the order of the dictionaries in the expected dump.
  for (CSchemaAttribute* attribute : {status, kind, width, floor}) room->AddAttribute(attribute);
  auto* inner = new CSchemaAttribute(u"Ns:Inner");
  // Level contains an attribute of type Level, so the tree has no natural end and whatever builds
  // it has to stop by itself.
  inner->SetComplexType(level);
  auto* leaf = new CSchemaAttribute(u"Ns:Leaf");
  leaf->SetValue(CTypedValue(u"x"));
  // Inner goes in before Leaf, which is why each Leaf line in the dump follows the whole nested
  // Inner block.
  level->AddAttribute(inner);
  level->AddAttribute(leaf);
  return schema;
}

}  // namespace

// Floor and the three Inner dictionaries below it make the four expanded levels. The next Inner is
// no longer expanded: it becomes a choice whose single option is the type name Level.
TEST(AppliedClassificationTest, ATypeBuildsItsDictionaryTreeFourLevelsDeep) {
  ClassifiedModel m;
  CSchema* schema = RoomSchema();
  m.Schemas().AddSchema(schema);
  CComponentDefinition* definition = m.Define(u"Kitchen");
  // A null type stands for the schema's root type, here Room.
  ApplySchemaType(definition, schema, nullptr, true);
  EXPECT_EQ(DumpOf(definition, kAppliedSchemaTypesName), "AppliedSchemaTypes: s=Room\n");
  EXPECT_EQ(DumpOf(definition, u"s"),
            "s: SchemaType=Ns:Room\n"
            "  Status: attribute_type=enumeration is_hidden=false options=[On|Off] value=On\n"
            "  Kind: attribute_type=choice is_hidden=false options=[Ns:Flat|Ns:Deep] value=\n"
            "  Width: attribute_type=double is_hidden=false value=2.5\n"
            "  Floor: is_hidden=false\n"
            "    Inner: is_hidden=false\n"
            "      Inner: is_hidden=false\n"
            "        Inner: is_hidden=false\n"
            "          Inner: attribute_type=choice is_hidden=false options=[Level] value=\n"
            "          Leaf: attribute_type=string is_hidden=false value=x\n"
            "        Leaf: attribute_type=string is_hidden=false value=x\n"
            "      Leaf: attribute_type=string is_hidden=false value=x\n"
            "    Leaf: attribute_type=string is_hidden=false value=x\n");
}

// Follows one definition through applying, replacing and removing. Code 0 tells of a
// classification applied and code 1 of one removed; each Take also clears what was collected, so
// every check sees only the calls since the one before.
TEST(AppliedClassificationTest, ApplyingAndRemovingPostTheirCodes) {
  ClassifiedModel m;
  CSchema* schema = RoomSchema();
  m.Schemas().AddSchema(schema);
  CSchema* other = MakeSchema("t", {"Thing"});
  m.Schemas().AddSchema(other);
  CComponentDefinition* definition = m.Define(u"Kitchen");
  // The collectors start after the schemas were added, so only the calls on the definition are
  // counted.
  NoticeCodes changes(kClassificationChangedNotification);
  ComponentNotices components;

  ApplySchemaType(definition, schema, nullptr, true);
  EXPECT_EQ(changes.Take(), std::vector<int32_t>{0});
  // The posts are inspected before Take, which empties them.
  ASSERT_EQ(components.posts.size(), 1u);
  EXPECT_EQ(components.posts[0].definition, definition);
  EXPECT_EQ(components.Take(), std::vector<int32_t>{ComponentNotice::kDefinitionRenamed});

  // A definition has one type per schema, so Other replaces Room: a removal and then an
  // application, with a component notice for each.
  ApplySchemaType(definition, schema, schema->FindType(u"Ns:Other"), true);
  EXPECT_EQ(changes.Take(), (std::vector<int32_t>{1, 0})) << "the earlier classification goes first";
  EXPECT_EQ(components.Take().size(), 2u);
  EXPECT_EQ(GetAppliedSchemaTypes(definition)->GetValue(u"s").GetString(), u"Other");

  // Going back to the root type removes Other, which posts 1 even though notify is false; the
  // application itself stays silent.
  ApplySchemaType(definition, schema, nullptr, false);
  EXPECT_EQ(changes.Take(), std::vector<int32_t>{1}) << "without notify only the removal is told";
  // The empty type name also selects the root type, Thing. Nothing of schema "t" was applied yet,
  // so there is no removal to tell either.
  ApplySchemaTypeByName(definition, u"t", u"", false);
  EXPECT_TRUE(changes.Take().empty());
  EXPECT_EQ(DumpOf(definition, kAppliedSchemaTypesName), "AppliedSchemaTypes: s=Room t=Thing\n");

  // The next three calls fail for a wrong type, an unknown type name and an unknown schema; none
  // of them may post anything or take Room off.
  EXPECT_FALSE(RemoveSchemaType(definition, schema, schema->FindType(u"Ns:Other"))) << "another type is applied";
  EXPECT_FALSE(RemoveSchemaTypeByName(definition, u"s", u"Ns:Missing"));
  EXPECT_FALSE(RemoveSchemaTypeByName(definition, u"unknown", u""));
  EXPECT_TRUE(changes.Take().empty());
  // The qualified name matches although the list stores only the local name Room.
  EXPECT_TRUE(RemoveSchemaTypeByName(definition, u"s", u"Ns:Room"));
  EXPECT_EQ(changes.Take(), std::vector<int32_t>{1});
  // The schema's own dictionary goes along with its entry in the list.
  EXPECT_EQ(Dictionary(definition, u"s"), nullptr);
  // With a null type the removal takes whatever type of the schema is applied.
  EXPECT_TRUE(RemoveSchemaType(definition, other, nullptr));
  EXPECT_EQ(changes.Take(), std::vector<int32_t>{1});
  EXPECT_EQ(GetAppliedSchemaTypes(definition), nullptr) << "the last removal takes the list too";
  EXPECT_FALSE(RemoveSchemaType(definition, other, nullptr));

  // A tree without a root type takes the old classification off only.
  ApplySchemaType(definition, other, nullptr, false);
  // With no root type, the null type passed next has nothing to stand for: Thing is taken off with
  // a single 1, and no 0 follows although notify is true.
  other->SetRootType(nullptr);
  ApplySchemaType(definition, other, nullptr, true);
  EXPECT_EQ(GetAppliedSchemaTypes(definition), nullptr);
  EXPECT_EQ(changes.Take(), std::vector<int32_t>{1});
}

// Schema "u" is switched off before anything is applied, so its type Unused must not show up in
// the lists.
TEST(AppliedClassificationTest, WholeModelOperationsUseTheActiveSchemas) {
  ClassifiedModel m;
  CSchema* schema = RoomSchema();
  m.Schemas().AddSchema(schema);
  m.Schemas().AddSchema(MakeSchema("t", {"Thing"}));
  m.Schemas().AddSchema(MakeSchema("u", {"Unused"}));
  m.Schemas().DeactivateSchema(m.Schemas().FindSchema(u"u"));
  CComponentDefinition* placed = m.Define(u"Placed");
  CComponentDefinition* nested = m.Define(u"Nested");
  m.Place(placed);
  // Nested sits inside Placed and not at the top of the model, which sets the two definitions
  // apart in the removal below.
  m.Place(nested, placed);
  ApplyRootTypesOfAllSchemas(placed);
  ApplyRootTypesOfAllSchemas(nested);
  EXPECT_EQ(DumpOf(placed, kAppliedSchemaTypesName), "AppliedSchemaTypes: s=Room t=Thing\n");

  // Takes "s" off Placed only, leaving its "t" entry alone.
  RemoveSchemaFromTopLevelInstances(u"s", &m.model);
  EXPECT_EQ(DumpOf(placed, kAppliedSchemaTypesName), "AppliedSchemaTypes: t=Thing\n");
  EXPECT_EQ(DumpOf(nested, kAppliedSchemaTypesName), "AppliedSchemaTypes: s=Room t=Thing\n")
      << "only definitions placed at the top";

  // Created only now, so that the earlier applications and the top-level removal are not counted.
  NoticeCodes changes(kClassificationChangedNotification);
  RemoveAllClassifications(nested);
  // One removal for each of the two schemas still applied to Nested.
  EXPECT_EQ(changes.Take(), (std::vector<int32_t>{1, 1}));
  // Once the last classification is gone, the attribute container is gone too.
  EXPECT_EQ(nested->GetAttributeContainer(), nullptr);
}

// A damaged model may store anything as an applied type: it never matches
// a type and never throws.
TEST(AppliedClassificationTest, StoredValuesWithoutTextMatchNoType) {
  ClassifiedModel m;
  CSchema* schema = MakeSchema("s", {"Room"});
  m.Schemas().AddSchema(schema);
  CSchemaType* room = schema->GetTypes()[0];
  // Neither value matches Room: the colour stands for a value without text, and 7 reads as "7".
  for (const CTypedValue& stored : {CTypedValue(mirova::utils::CColor(1, 2, 3, 4)), CTypedValue(7)}) {
    CComponentDefinition* definition = m.Define(u"Odd");
    ApplySchemaType(definition, schema, nullptr, false);
    // Applied properly first and then overwritten, so that only the stored type is odd and the
    // rest of the classification is intact.
    GetAppliedSchemaTypes(definition)->SetValue(u"s", stored);
    // The refused removal has to leave the entry in place, or the next call would find nothing to
    // remove.
    EXPECT_FALSE(RemoveSchemaType(definition, schema, room));
    EXPECT_TRUE(RemoveSchemaType(definition, schema, nullptr)) << "without a type nothing needs to match";
  }
  CComponentDefinition* numbered = m.Define(u"Numbered");
  // The local name of this type is "7", so the stored number 7, read as text, matches it where it
  // could not match Room.
  auto* room7 = new CSchemaType(u"Ns:7");
  schema->AddType(room7);
  ApplySchemaType(numbered, schema, room7, false);
  GetAppliedSchemaTypes(numbered)->SetValue(u"s", CTypedValue(7));
  EXPECT_TRUE(RemoveSchemaType(numbered, schema, room7)) << "a number has a text form";
}
