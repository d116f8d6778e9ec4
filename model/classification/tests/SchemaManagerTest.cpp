// The schemas of a model: what adding, importing, switching and removing
// post, the order of the active schemas, copies between models, and
// removals that take the classification off the definitions.
#include "model/classification/schema_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "model/classification/schema_zip_file.h"
#include "model/classification/tests/ClassificationTestModel.h"
#include "model/classification/tests/classification_test_support.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "testsupport/TestSupport.h"

namespace {

using classification_testing::ClassifiedModel;
using classification_testing::MakeSchema;
using classification_testing::NoticeCodes;
using classification_testing::P;
using classification_testing::WriteFile;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

std::string SchemaManagerNames(const std::vector<CSchema*>& schemas) {
  std::string text;
  for (const CSchema* schema : schemas) text += (text.empty() ? "" : " ") + schema->GetName().ToUtf8();
  return text;
}

// A plain XSD read into a schema with package bytes.
CSchema* ReadSchema(const TempDir& dir, const std::string& name) {
  const auto path = dir / (name + ".xsd");
  EXPECT_TRUE(WriteFile(path, R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="N)" + name +
                                  R"("><xs:element name="Wall"/></xs:schema>)"));
  return CSchema::CreateFromFile(P(path), nullptr, nullptr, nullptr);
}

}  // namespace

TEST(SchemaManagerTest, AddingImportingAndSwitchingPostTheirCodes) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "X.XSD", "<xs:schema/>"));
  const struct Case {
    const char* what;
    std::function<int32_t(CSchemaManager&)> act;
    std::vector<int32_t> notices;
    int32_t result;
  } cases[] = {
      {"inactive add", [](CSchemaManager& m) { return m.AddSchema(MakeSchema("s")); }, {0, 2}, kSchemaSucceeded},
      {"active add",
       [](CSchemaManager& m) {
         CSchema* schema = MakeSchema("s");
         schema->SetActive(true);
         return m.AddSchema(schema);
       },
       {2},
       kSchemaSucceeded},
      {"held again",
       [](CSchemaManager& m) {
         CSchema* schema = MakeSchema("s");
         m.Add(schema);
         NoticeCodes later(kSchemaChangedNotification);
         m.Add(schema);
         return later.codes.empty() ? int32_t{0} : int32_t{-1};
       },
       {0, 2},
       kSchemaSucceeded},
      {"duplicate",
       [](CSchemaManager& m) {
         CSchema* old = MakeSchema("s");
         m.Add(old);
         m.DeactivateSchema(old);
         const int32_t code = m.AddSchema(MakeSchema("s"));
         return old->IsActive() && m.Count() == 1 ? code : -1;
       },
       {0, 2, 1},
       kSchemaNameTaken},
      {"capital extension",
       [&dir](CSchemaManager& m) {
         int32_t code = -1;
         return m.ImportSchema(P(dir / "X.XSD"), &code, nullptr) == nullptr ? code : -1;
       },
       {},
       kSchemaFileFailed},
      {"missing file",
       [&dir](CSchemaManager& m) {
         int32_t code = -1;
         return m.ImportSchema(P(dir / "none.qdc"), &code, nullptr) == nullptr ? code : -1;
       },
       {},
       kSchemaFileFailed},
      {"switch",
       [](CSchemaManager& m) {
         CSchema* schema = MakeSchema("s");
         schema->SetActive(true);
         m.Add(schema);
         m.DeactivateSchema(schema);
         m.DeactivateSchema(schema);
         const bool again = m.ActivateSchema(schema) && m.ActivateSchema(schema);
         return again && !m.ActivateSchema(nullptr) ? 0 : -1;
       },
       {2, 1, 0},
       kSchemaSucceeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassifiedModel m;
    NoticeCodes notices(kSchemaChangedNotification);
    EXPECT_EQ(c.act(m.Schemas()), c.result);
    EXPECT_EQ(notices.codes, c.notices);
    EXPECT_EQ(m.Schemas().GetAt(0), nullptr);
  }
}

TEST(SchemaManagerTest, ImportingAddsOnceAndAnsweredNameTakenHandsOutNothing) {
  TempDir dir;
  ClassifiedModel m;
  CSchema* read = ReadSchema(dir, "walls");
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->GetZipFile()->SaveToFile(P(dir / "walls.qdc"), false));
  read->Erase();
  int32_t code = -1;
  CSchema* first = m.Schemas().ImportSchema(P(dir / "walls.qdc"), &code, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(code, kSchemaSucceeded);
  EXPECT_TRUE(first->IsActive());
  EXPECT_EQ(m.Schemas().ImportSchema(P(dir / "walls.xsd"), &code, nullptr), nullptr);
  EXPECT_EQ(code, kSchemaNameTaken);
  EXPECT_EQ(m.Schemas().Count(), 1);
  EXPECT_EQ(m.Schemas().FindSchema(u"walls"), first);
}

TEST(SchemaManagerTest, ActiveSchemasComeInCodeUnitOrderWithoutDisabledOnes) {
  ClassifiedModel m;
  for (const char* name : {"a", "B", "off", "_"}) m.Schemas().AddSchema(MakeSchema(name));
  m.Schemas().FindSchema(u"off")->SetEnabled(false);
  m.Schemas().DeactivateSchema(m.Schemas().FindSchema(u"_"));
  std::vector<CSchema*> active{nullptr};
  m.Schemas().CollectActiveSchemas(active);
  EXPECT_EQ(SchemaManagerNames(active), "B a");

  std::unique_ptr<IEntityIterator> it(m.Schemas().NewIterator());
  int walked = 0;
  for (CEntity* entity = nullptr; it->Next(entity);) walked += m.Schemas().Contains(entity) ? 1 : 0;
  EXPECT_EQ(walked, 4);
}

TEST(SchemaManagerTest, CopiesTakeTheEnabledSchemasWithBytes) {
  TempDir dir;
  ClassifiedModel source;
  source.Schemas().AddSchema(ReadSchema(dir, "one"));
  source.Schemas().AddSchema(ReadSchema(dir, "two"));
  source.Schemas().AddSchema(MakeSchema("bytes_missing"));
  source.Schemas().FindSchema(u"two")->SetEnabled(false);
  CVellomarModel target(false);
  CSchemaManager& copies = *target.GetSchemaManager();
  EXPECT_FALSE(copies.CopySchemasFrom(&target));
  EXPECT_FALSE(copies.CopySchemasFrom(nullptr));
  EXPECT_TRUE(copies.CopySchemasFrom(&source.model));
  ASSERT_EQ(copies.Count(), 1);
  CSchema* one = copies.FindSchema(u"one");
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, source.Schemas().FindSchema(u"one"));
  EXPECT_NE(one->FindType(u"None:Wall"), nullptr);
  EXPECT_TRUE(copies.CopySchemasFrom(&source.model)) << "again: the names are taken";
  EXPECT_EQ(copies.Count(), 1);
}

TEST(SchemaManagerTest, RemovingByNameIsUndoneWithUndoAndErasesWithout) {
  for (const bool withUndo : {true, false}) {
    SCOPED_TRACE(withUndo);
    ClassifiedModel m(withUndo);
    CSchema* schema = MakeSchema("s", {"Wall"});
    m.Schemas().AddSchema(schema);
    CComponentDefinition* definition = m.Define(u"Door");
    ApplySchemaType(definition, schema, nullptr, false);
    ASSERT_NE(GetAppliedSchemaTypes(definition), nullptr);
    NoticeCodes schemaNotices(kSchemaChangedNotification);
    NoticeCodes classificationNotices(kClassificationChangedNotification);
    EXPECT_FALSE(m.Schemas().RemoveSchemaByName(u"t"));
    if (withUndo) {
      CUndoManager& undo = *m.model.GetUndoManager();
      undo.StartOperation(1, u"Remove schema");
      EXPECT_TRUE(m.Schemas().RemoveSchemaByName(u"s"));
      undo.CommitOperation();
      EXPECT_EQ(m.Schemas().Count(), 0);
      EXPECT_EQ(GetAppliedSchemaTypes(definition), nullptr);
      undo.Undo();
      EXPECT_EQ(m.Schemas().FindSchema(u"s"), schema);
      EXPECT_NE(GetAppliedSchemaTypes(definition), nullptr) << "the dictionaries come back too";
    } else {
      UndoRecordingSuspender off;
      EXPECT_TRUE(m.Schemas().RemoveSchemaByName(u"s"));
      EXPECT_EQ(m.Schemas().Count(), 0);
      EXPECT_EQ(GetAppliedSchemaTypes(definition), nullptr);
      EXPECT_EQ(definition->FindAttribute(EntityType::kAttributeNamed, u"s"), nullptr);
    }
    EXPECT_EQ(schemaNotices.codes.front(), 3);
    EXPECT_EQ(classificationNotices.codes.front(), ClassificationChange::kRemoved);
  }
}

// The model stores the package bytes of its active, enabled schemas; a
// reader turns them back into schemas.
TEST(SchemaManagerTest, ActiveSchemasRoundTripThroughTheModelStream) {
  TempDir dir;
  CVellomarModel source(true);
  CSchemaManager& schemas = *source.GetSchemaManager();
  for (const char* name : {"one", "two", "off"}) schemas.AddSchema(ReadSchema(dir, name));
  schemas.FindSchema(u"off")->SetEnabled(false);
  const std::string bytes = mirova::serialization::testing::Store(
      [&](mirova::mfc::CArchive& archive) { source.Serialize(archive, 21000); });
  CVellomarModel loaded(true);
  mirova::serialization::testing::Load(bytes, [&](mirova::mfc::CArchive& archive) { loaded.Serialize(archive, 0); });
  std::vector<CSchema*> back;
  loaded.GetSchemaManager()->CollectActiveSchemas(back);
  EXPECT_EQ(SchemaManagerNames(back), "one two");
  for (CSchema* schema : back) {
    const CSchema* original = schemas.FindSchema(schema->GetName());
    ASSERT_EQ(schema->GetTypes().size(), original->GetTypes().size());
    for (size_t i = 0; i < schema->GetTypes().size(); ++i)
      EXPECT_EQ(schema->GetTypes()[i]->GetName(), original->GetTypes()[i]->GetName());
  }
}
