// The schema document: names, look-ups across an import tree, the root
// type, copies and swaps, and the initial values of built-in types.
#include "model/classification/schema.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_enum.h"
#include "model/classification/schema_filter.h"
#include "model/classification/schema_names.h"
#include "model/classification/schema_type.h"
#include "model/classification/schema_zip_file.h"
#include "model/classification/tests/classification_test_support.h"

namespace {

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

using SchemaSchemaPtr = classification_testing::Owned<CSchema>;

// Counts "Schema Changed" codes while alive.
class ChangeLog : public mirova::IObserver {
 public:
  ChangeLog() { CNotificationCenter::GetInstance().AddObserver(kSchemaChangedNotification, this); }
  ~ChangeLog() override { CNotificationCenter::GetInstance().RemoveObserver(kSchemaChangedNotification, this); }
  void OnNotification(const char* /*name*/, void* data) override {
    const auto* info = static_cast<SchemaChangedInfo*>(data);
    posts.emplace_back(info->code, info->schema);
  }
  std::vector<std::pair<int32_t, CSchema*>> posts;
};

// A root "R" (namespace UR) importing "A" (UA), which imports "B" (UB).
struct Tree {
  Tree() : root(new CSchema) {
    root->SetRootSchema(root.get());
    root->SetFilePath(u"/s/R.xsd");
    root->SetTargetNamespace(u"UR");
    root->SetPrefix(u"r");
    a = Add("A", u"UA");
    b = Add("B", u"UB");
    Import(root.get(), a);
    Import(a, b);
    root->AddType(new CSchemaType(u"UR:Wall"));
    a->AddType(new CSchemaType(u"UA:Door"));
    b->AddType(new CSchemaType(u"UB:Window"));
    b->AddAttribute(new CSchemaAttribute(u"UB:Global"));
    b->AddEnum(new CSchemaEnum(u"UB:Colour"));
  }
  CSchema* Add(const char* name, const char16_t* ns) {
    auto* schema = new CSchema;
    schema->SetRootSchema(root.get());
    schema->SetFilePath(mirova_ustring("/s/") + name + ".xsd");
    schema->SetTargetNamespace(ns);
    root->AddOwnedSchema(schema);
    return schema;
  }
  static void Import(CSchema* from, CSchema* to) { from->AddImport(to); }
  SchemaSchemaPtr root;
  CSchema* a = nullptr;
  CSchema* b = nullptr;
};

TEST(SchemaTest, NamesAndQualifiedNames) {
  CSchema schema;
  schema.SetFilePath(u"/x/Classes.xsd");
  EXPECT_EQ(schema.GetName(), u"Classes");
  EXPECT_EQ(schema.GetDisplayName(), u"Classes");
  EXPECT_EQ(schema.GetFolder(), u"/x");
  schema.SetTitle(u"Titled");
  EXPECT_EQ(schema.GetName(), u"Titled");
  EXPECT_EQ(schema.QualifyName(u"Wall"), u":Wall") << "without a target namespace";
  schema.SetTargetNamespace(u"U");
  EXPECT_EQ(schema.QualifyName(u"Wall"), u"U:Wall");
  EXPECT_EQ(schema.QualifyName(u"V:Wall"), u"V:Wall");
  EXPECT_EQ(schema.QualifyNameFromInput(nullptr, u"Wall"), u"U:Wall");
  EXPECT_TRUE(schema.AddImportLocation(u"x"));
  EXPECT_FALSE(schema.AddImportLocation(u"x"));
  EXPECT_EQ(GetNamespacePart(u"a:b:c"), u"a:b");
  EXPECT_EQ(GetLocalPart(u"a:b:c"), u"c");
  EXPECT_EQ(GetNamespacePart(u"c"), u"");
  EXPECT_EQ(schema.GetFlags(), 3u);
  EXPECT_TRUE(schema.IsEnabled());
  EXPECT_FALSE(schema.IsActive());
}

TEST(SchemaTest, LookUpsFollowPrefixesAndImports) {
  Tree tree;
  EXPECT_EQ(tree.root->FindType(u"r:Wall"), tree.root->GetTypes()[0]) << "the own prefix";
  EXPECT_EQ(tree.root->FindType(u"Wall"), tree.root->GetTypes()[0]) << "no namespace";
  EXPECT_EQ(tree.root->FindType(u"UB:Window"), tree.b->GetTypes()[0]);
  EXPECT_EQ(tree.root->FindAttribute(u"UB:Global"), tree.b->GetAttributes()[0]);
  EXPECT_EQ(tree.root->FindEnum(u"UB:Colour"), tree.b->GetEnums()[0]);
  EXPECT_EQ(tree.root->FindType(u"UB:Nothing"), nullptr);
  EXPECT_EQ(tree.b->FindType(u"UR:Wall"), nullptr) << "look-ups go down the imports only";
  EXPECT_EQ(tree.b->FindSchema(u"R"), tree.root.get());
  EXPECT_EQ(tree.root->FindSchema(u"B"), tree.b);
  EXPECT_EQ(tree.root->FindSchemaByNamespace(u"UA"), tree.a);
  EXPECT_EQ(tree.root->FindImport(u"A"), tree.a);
  EXPECT_EQ(tree.root->FindImport(u"B"), nullptr);

  auto* duplicate = new CSchemaType(u"UB:Window");
  EXPECT_FALSE(tree.root->AddType(duplicate)) << "an imported name counts";
  duplicate->Erase();

  EXPECT_TRUE(tree.root->HasOfferableType(true));
  tree.root->ClearFlags(2);
  EXPECT_FALSE(tree.b->HasFlags(2));
  tree.a->SetFlags(8);
  EXPECT_TRUE(tree.b->HasFlags(8));
  EXPECT_FALSE(tree.root->HasFlags(8));
}

TEST(SchemaTest, ImportCyclesAreWalkedOnce) {
  Tree tree;
  Tree::Import(tree.b, tree.root.get());  // R -> A -> B -> R
  EXPECT_EQ(tree.root->FindType(u"UC:Missing"), nullptr);
  EXPECT_EQ(tree.a->FindAttribute(u"UC:Missing"), nullptr);
  EXPECT_EQ(tree.b->FindEnum(u"UC:Missing"), nullptr);
  EXPECT_EQ(tree.root->GetRootType(), nullptr);
  for (CSchemaType* type : {tree.root->GetTypes()[0], tree.a->GetTypes()[0], tree.b->GetTypes()[0]})
    type->SetInternal(true);
  EXPECT_FALSE(tree.root->HasOfferableType(false));
  tree.b->SetFlags(16);
  EXPECT_TRUE(tree.root->HasFlags(16));
  CSchemaType stranger(u"UC:Stranger");
  EXPECT_FALSE(tree.root->SetRootType(&stranger));
  EXPECT_TRUE(tree.b->SetRootType(tree.a->GetTypes()[0]));

  SchemaSchemaPtr copy(static_cast<CSchema*>(tree.root->Clone()));
  ASSERT_EQ(copy->GetOwnedSchemas().size(), 2u) << "each schema of the cycle copied once";
  CSchema* copyB = copy->FindSchema(u"B");
  ASSERT_NE(copyB, nullptr);
  ASSERT_EQ(copyB->GetImports().size(), 1u);
  EXPECT_EQ(copyB->GetImports()[0], copy.get());
  EXPECT_EQ(copy->FindType(u"UC:Missing"), nullptr);
}

TEST(SchemaTest, RootTypeOfAnImportedSchemaPostsTwice) {
  Tree tree;
  CSchemaType* wall = tree.root->GetTypes()[0];
  CSchemaType* window = tree.b->GetTypes()[0];
  ChangeLog log;
  EXPECT_TRUE(tree.root->SetRootType(wall));
  EXPECT_EQ(log.posts.size(), 1u);
  log.posts.clear();
  EXPECT_TRUE(tree.root->SetRootType(window));
  ASSERT_EQ(log.posts.size(), 2u) << "once for clearing the tree, once for the new type";
  for (const auto& post : log.posts) EXPECT_EQ(post, std::make_pair(int32_t{4}, tree.root.get()));
  EXPECT_EQ(tree.root->GetRootType(), window) << "the root's own choice was cleared";
  EXPECT_EQ(tree.b->GetRootType(), window);
  CSchemaType stranger(u"UR:Stranger");
  log.posts.clear();
  EXPECT_FALSE(tree.root->SetRootType(&stranger));
  EXPECT_TRUE(log.posts.empty());
}

TEST(SchemaTest, CopiesAreDeepAndSwapsExchangeContent) {
  Tree tree;
  auto* attribute = new CSchemaAttribute(u"UR:Status");
  attribute->SetEnum(tree.b->GetEnums()[0]);
  attribute->SetComplexType(tree.a->GetTypes()[0]);
  ASSERT_TRUE(tree.root->GetTypes()[0]->AddAttribute(attribute));
  auto* filter = new CSchemaFilter;
  ASSERT_TRUE(filter->ReadText("Wall\n"));
  tree.root->SetFilter(filter);
  tree.root->SetTitle(u"Root");
  ASSERT_TRUE(tree.root->SetRootType(tree.a->GetTypes()[0]));

  SchemaSchemaPtr copy(new CSchema(*tree.root, nullptr));
  EXPECT_EQ(copy->GetRootSchema(), copy.get());
  EXPECT_EQ(copy->GetName(), u"Root");
  ASSERT_EQ(copy->GetOwnedSchemas().size(), 2u);
  ASSERT_NE(copy->GetFilter(), nullptr);
  EXPECT_NE(copy->GetFilter(), tree.root->GetFilter());
  CSchemaType* copiedWall = copy->GetTypes()[0];
  EXPECT_NE(copiedWall, tree.root->GetTypes()[0]);
  const CSchemaAttribute* copiedStatus = copiedWall->FindAttribute(u"UR:Status");
  ASSERT_NE(copiedStatus, nullptr);
  CSchema* copyA = copy->FindSchema(u"A");
  CSchema* copyB = copy->FindSchema(u"B");
  EXPECT_EQ(copiedStatus->GetComplexType(), copyA->GetTypes()[0]) << "pointers lead into the copy";
  EXPECT_EQ(copiedStatus->GetEnum(), copyB->GetEnums()[0]);
  EXPECT_EQ(copy->GetRootType(), copyA->GetTypes()[0]) << "the copy's root type is its own";
  EXPECT_EQ(copyA->GetRootSchema(), copy.get());

  // Erasing the source leaves the copy whole.
  tree.root.reset();
  EXPECT_EQ(copy->FindType(u"UB:Window")->GetName(), u"UB:Window");

  ASSERT_TRUE(copy->SetRootType(copiedWall));
  ChangeLog log;
  SchemaSchemaPtr other(new CSchema);
  other->AddType(new CSchemaType(u":Lone"));
  copy->Swap(other.get());
  EXPECT_EQ(copy->GetTypes().size(), 1u);
  EXPECT_EQ(other->GetOwnedSchemas().size(), 2u);
  EXPECT_EQ(copy->GetName(), u"Root") << "texts stay";
  ASSERT_EQ(log.posts.size(), 1u) << "the root types now differ";
  EXPECT_EQ(log.posts[0].first, 4);
}

TEST(SchemaTest, BuiltInTypeDefaultValues) {
  struct Case {
    const char16_t* local;
    int32_t kind;
  };
  const Case cases[] = {
      {u"string", CTypedValue::kString},  {u"anyURI", CTypedValue::kString}, {u"token", CTypedValue::kString},
      {u"double", CTypedValue::kDouble},  {u"decimal", CTypedValue::kDouble}, {u"int", CTypedValue::kInt32},
      {u"hexBinary", CTypedValue::kInt32}, {u"positiveInteger", CTypedValue::kInt32},
      {u"float", CTypedValue::kFloat},    {u"byte", CTypedValue::kByte},     {u"unsignedShort", CTypedValue::kInt16},
      {u"boolean", CTypedValue::kBool},   {u"gYearMonth", CTypedValue::kTime}, {u"dateTime", CTypedValue::kTime},
      {u"String", CTypedValue::kEmpty},   {u"other", CTypedValue::kEmpty},
  };
  for (const Case& c : cases) {
    const CTypedValue value = GetXsdTypeDefaultValue(XmlSchemaName(c.local));
    EXPECT_EQ(value.GetKind(), c.kind) << mirova_ustring(c.local).ToUtf8();
  }
  EXPECT_EQ(GetXsdTypeDefaultValue(XmlSchemaName(u"string")).GetString(), u"");
  EXPECT_EQ(GetXsdTypeDefaultValue(XmlSchemaName(u"double")).AsDouble(), 0.0);
  EXPECT_EQ(GetXsdTypeDefaultValue(u"string").GetKind(), CTypedValue::kEmpty) << "no namespace, no value";
  EXPECT_EQ(GetXsdTypeDefaultValue(u"U:string").GetKind(), CTypedValue::kEmpty);
}

}  // namespace
