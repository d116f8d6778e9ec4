// What the information views ask: which entities can be classified, the
// shared and summary texts, whether schemas are active or used, and the
// folders of the user's schema files.
#include "model/classification/classification_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/utils/app_folders.h"
#include "model/classification/tests/ClassificationTestModel.h"
#include "model/classification/tests/classification_test_support.h"
#include "model/core/entity_set.h"
#include "model/core/selection_set.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using classification_testing::ClassifiedModel;
using classification_testing::MakeSchema;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

// Schemas s (Room, Hall) and t (Thing), both active; u inactive.
struct QueryModel : ClassifiedModel {
  // Each schema's first type becomes its root type, so s stands for Room and t for Thing wherever
  // a test passes no type. The manager gets u like the others and is then told to deactivate it,
  // which leaves two active schemas of three.
  QueryModel() {
    s = MakeSchema("s", {"Room", "Hall"});
    t = MakeSchema("t", {"Thing"});
    Schemas().AddSchema(s);
    Schemas().AddSchema(t);
    Schemas().AddSchema(MakeSchema("u", {"Unused"}));
    Schemas().DeactivateSchema(Schemas().FindSchema(u"u"));
  }
  // The name must carry the namespace that MakeSchema builds, as in "Ns:Room" for type Room of
  // schema s.
  CSchemaType* Type(CSchema* schema, const char16_t* name) const { return schema->FindType(name); }
  CSchema* s;
  CSchema* t;
};

// The parameter type names CEntity*, so a braced list may mix instances, groups and images; each
// pointer converts on its own.
CEntitySet SetOf(std::initializer_list<CEntity*> entities) {
  CEntitySet set;
  for (CEntity* entity : entities) set.Insert(entity);
  return set;
}

}  // namespace

// The single check is run over a table of entities first, then the set checks and the selection
// clean-up are held against the same entities.
TEST(ClassificationQueriesTest, InstancesAndGroupsWithoutTheBitAreClassifiable) {
  ClassifiedModel m;
  CComponentDefinition* definition = m.Define(u"D");
  CComponentInstance* instance = m.Place(definition);
  CGroup* group = m.Place<CGroup>(m.Define(u"G", DefinitionKind::kGroup));
  CGroup* marked = m.Place<CGroup>(m.Define(u"M", DefinitionKind::kGroup));
  // The flag is the only difference between this group and the one above, so the two table rows
  // isolate its effect.
  marked->SetFlagBit5(true);
  CImage* image = m.Place<CImage>(m.Define(u"I", DefinitionKind::kImage));
  const struct {
    const char* what;
    CEntity* entity;
    bool classifiable;
  } cases[] = {{"instance", instance, true}, {"group", group, true}, {"marked group", marked, false},
               {"image", image, false},      {"definition", definition, false}, {"none", nullptr, false}};
  // Null is a valid question and answers false, as does a definition: what counts is the placed
  // instance.
  for (const auto& c : cases) EXPECT_EQ(IsClassifiable(c.entity), c.classifiable) << c.what;

  EXPECT_FALSE(HasClassifiableEntity(nullptr));
  EXPECT_FALSE(AreAllClassifiable(nullptr));
  const CEntitySet empty;
  // An empty set fails both checks. "All are classifiable" is not taken as true for want of a
  // counterexample.
  EXPECT_FALSE(HasClassifiableEntity(&empty));
  EXPECT_FALSE(AreAllClassifiable(&empty));
  // One classifiable member is enough for the first check, and one image is enough to fail the
  // second.
  const CEntitySet mixed = SetOf({instance, image});
  EXPECT_TRUE(HasClassifiableEntity(&mixed));
  EXPECT_FALSE(AreAllClassifiable(&mixed));
  const CEntitySet good = SetOf({instance, group});
  EXPECT_TRUE(AreAllClassifiable(&good));

  CSelectionSet& selection = *m.model.GetSelectionSet();
  // The casts give the braced list one element type; with differing pointer types the loop could
  // not deduce it.
  for (CEntity* entity : {static_cast<CEntity*>(instance), static_cast<CEntity*>(group), static_cast<CEntity*>(marked),
                          static_cast<CEntity*>(image)})
    selection.Add(entity);
  // Of the four entities, the marked group and the image go, which leaves 2.
  RemoveUnclassifiableFromSelection(&selection);
  EXPECT_EQ(selection.Size(), 2u);
  EXPECT_TRUE(selection.Contains(instance) && selection.Contains(group));
  // Removal must also reset the entity's own selected state, not just take it out of the
  // container.
  EXPECT_FALSE(image->IsSelected());
  selection.Clear();
}

TEST(ClassificationQueriesTest, SummaryNamesTheRootTypesOfTheActiveSchemas) {
  const mirova_ustring& undefined = GetUndefinedTypeText();
  EXPECT_EQ(undefined, u"Type: <undefined>");
  EXPECT_EQ(GetClassificationSummary(nullptr, true, false), undefined);
  QueryModel m;
  // The two flags shape the text. With both set, each type has its schema's name in front and a
  // line break after the comma; the first flag alone already brings the name, as "t: Thing" below
  // shows.
  EXPECT_EQ(GetClassificationSummary(&m.model, false, false), u"Room, Thing");
  EXPECT_EQ(GetClassificationSummary(&m.model, true, true), u"s: Room,\nt: Thing");
  // A schema without a root type drops out whole, leaving neither a bare "s: " nor a stray comma.
  m.s->SetRootType(nullptr);
  EXPECT_EQ(GetClassificationSummary(&m.model, true, false), u"t: Thing");
  m.t->SetRootType(nullptr);
  // With no root type left the text falls back to the undefined one, although both schemas are
  // still active, as the count of 2 confirms.
  EXPECT_EQ(GetClassificationSummary(&m.model, true, false), undefined);
  EXPECT_EQ(CountActiveSchemas(&m.model), 2);
  EXPECT_EQ(CountActiveSchemas(nullptr), 0);
  EXPECT_TRUE(IsSchemaActiveByDisplayName(&m.model, u"s"));
  EXPECT_FALSE(IsSchemaActiveByDisplayName(&m.model, u"u"));
  // This look-up is case-sensitive, unlike IsSchemaUsedInModel, which finds "s" under "S" too.
  EXPECT_FALSE(IsSchemaActiveByDisplayName(&m.model, u"S"));
  EXPECT_FALSE(IsSchemaActiveByDisplayName(nullptr, u"s"));
}

TEST(ClassificationQueriesTest, CommonTextNamesWhatEveryInstanceShares) {
  QueryModel m;
  CComponentDefinition* room = m.Define(u"RoomDef");
  CComponentDefinition* hall = m.Define(u"HallDef");
  CComponentDefinition* plain = m.Define(u"Plain");
  ApplySchemaType(room, m.s, m.Type(m.s, u"Ns:Room"), false);
  // A null type stands for the schema's root type, so this definition reads as Thing in the texts
  // below.
  ApplySchemaType(room, m.t, nullptr, false);
  ApplySchemaType(hall, m.s, m.Type(m.s, u"Ns:Hall"), false);
  ApplySchemaType(hall, m.t, nullptr, false);
  CComponentInstance* room1 = m.Place(room);
  CComponentInstance* room2 = m.Place(room);
  CComponentInstance* hall1 = m.Place(hall);
  CComponentInstance* plain1 = m.Place(plain);
  CGroup* group = m.Place<CGroup>(m.Define(u"G", DefinitionKind::kGroup));

  const CEntitySet rooms = SetOf({room1, room2});
  EXPECT_EQ(GetCommonClassificationText(&m.model, &rooms, false, false), u"Room, Thing");
  EXPECT_EQ(GetCommonClassificationText(&m.model, &rooms, true, true), u"s: Room,\nt: Thing");
  // The two definitions differ in s (Room against Hall) and agree in t (Thing), so only t's entry
  // survives.
  const CEntitySet mixed = SetOf({room1, hall1});
  EXPECT_EQ(GetCommonClassificationText(&m.model, &mixed, true, false), u"t: Thing");
  m.Schemas().DeactivateSchema(m.t);
  // The result is empty rather than the undefined text: the instances do have classifications,
  // just none that can be shown.
  EXPECT_EQ(GetCommonClassificationText(&m.model, &mixed, true, false), u"") << "shared only by an inactive schema";
  m.Schemas().ActivateSchema(m.t);
  const CEntitySet unclassified = SetOf({plain1});
  EXPECT_EQ(GetCommonClassificationText(&m.model, &unclassified, false, false), GetUndefinedTypeText());
  EXPECT_EQ(GetCommonClassificationText(&m.model, nullptr, false, false), GetUndefinedTypeText());
  CEntitySet notAllInstances = SetOf({room1, group});
  // The definition list is an entity but no placed instance, so one such member empties the text
  // even though room1 is classified.
  notAllInstances.Insert(m.root->GetDefinitionList());
  EXPECT_EQ(GetCommonClassificationText(&m.model, &notAllInstances, false, false), u"") << "not all are instances";

  EXPECT_TRUE(IsTypeAppliedToAll(m.s, m.Type(m.s, u"Ns:Room"), &rooms));
  EXPECT_FALSE(IsTypeAppliedToAll(m.s, m.Type(m.s, u"Ns:Room"), &mixed));
  EXPECT_FALSE(IsTypeAppliedToAll(m.s, m.Type(m.s, u"Ns:Room"), &unclassified));
  // Here null does not stand for the root type: asking for no type is false even though both rooms
  // have Room applied.
  EXPECT_FALSE(IsTypeAppliedToAll(m.s, nullptr, &rooms));
  // From here on hall has t alone, so hall1 has no entry for s at all.
  RemoveSchemaType(hall, m.s, nullptr);
  const CEntitySet roomThenHall = SetOf({room1, hall1});
  // The set's order is not fixed by this test, so the expected value is worked out from it. With
  // room1 first, Room matches and hall1 is then passed over, giving true; with hall1 first there
  // is no match yet and the answer is false.
  EXPECT_EQ(IsTypeAppliedToAll(m.s, m.Type(m.s, u"Ns:Room"), &roomThenHall), *roomThenHall.begin() == room1)
      << "a definition without the schema is passed over after a match only";
}

TEST(ClassificationQueriesTest, UseOfASchemaIsFoundWhateverTheCase) {
  QueryModel m;
  EXPECT_FALSE(IsSchemaUsedInModel(u"s", nullptr));
  CComponentDefinition* definition = m.Define(u"D");
  // Being registered in the manager is not use; some definition must have the schema applied.
  EXPECT_FALSE(IsSchemaUsedInModel(u"s", &m.model));
  // D is never placed, so an applied schema counts as used even when its definition has no
  // instance.
  ApplySchemaType(definition, m.s, nullptr, false);
  for (const char16_t* name : {u"s", u"S"}) EXPECT_TRUE(IsSchemaUsedInModel(name, &m.model)) << "by case";
  EXPECT_FALSE(IsSchemaUsedInModel(u"t", &m.model));
}

TEST(ClassificationQueriesTest, FoldersLieInTheUsersDataFolderAndShippedFilesAreCopied) {
  TempDir home;
  // This must stand before the first folder query, so that the paths resolve inside the temporary
  // folder and not in the real user's configuration.
  mirova::testing::ScopedEnvironment config("XDG_CONFIG_HOME", home.path().string().c_str());
  const fs::path expected = home / "Vellomar" / "Vellomar 2021" / "Vellomar" / "Classifications";
  EXPECT_EQ(GetClassificationsFolder().ToUtf8(), expected.string());
  // Nothing in the test has made this folder, so the query itself must create it.
  EXPECT_TRUE(fs::is_directory(expected));

  const fs::path shipped = fs::path(mirova::utils::GetModuleFolder().ToUtf8()) / "ShippedClassifications";
  // This folder lies beside the running module, outside the temporary folder, so it is not cleaned
  // up with it and has to be absent at the start.
  ASSERT_FALSE(fs::exists(shipped)) << "left over from an earlier run";
  ASSERT_TRUE(classification_testing::WriteFile(shipped / "a.xsd", "new a"));
  ASSERT_TRUE(classification_testing::WriteFile(shipped / "sub" / "b.xsd", "new b"));
  // An older file of the same name is already there, which shows that installing overwrites;
  // sub/b.xsd shows that it also descends into subfolders.
  ASSERT_TRUE(classification_testing::WriteFile(expected / "a.xsd", "old a"));
  InstallShippedClassifications();
  // Removed before the expectations, so that a failing one cannot leave the folder behind for the
  // next run.
  fs::remove_all(shipped);
  EXPECT_EQ(mirova::testing::ReadFile(expected / "a.xsd"), "new a");
  EXPECT_EQ(mirova::testing::ReadFile(expected / "sub" / "b.xsd"), "new b");
}
