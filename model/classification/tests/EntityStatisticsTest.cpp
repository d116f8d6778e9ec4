// The statistics of a model or a component: kinds at the top and nested,
// definition records, the model totals and the classification counts; and
// the author lines.
#include "model/classification/entity_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/classification/tests/ClassificationTestModel.h"
#include "model/components/layer_group.h"
#include "model/components/material_manager.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_set.h"
#include "model/core/layer_manager.h"
#include "model/styles/style_manager.h"

namespace {

using classification_testing::ClassifiedModel;
using classification_testing::MakeSchema;
using mirova::utils::mirova_ustring;
namespace Kind = StatisticsKind;

// Stands for any drawing element of the given entity type.
class Typed : public CDrawingElement {
 public:
  // The type number alone decides how the statistics sort the entity, so no real geometry is
  // needed.
  explicit Typed(int type) : type_(type) {}
  int GetType() const override { return type_; }

 private:
  int type_;
};

// Writes each record as "name=top+nested ". The count asked with true covers both places, so the
// nested part is a difference: B with 0 at the top and 3 in all gives "B=0+3 ". The order is the
// statistics' own.
std::string EntityStatisticsRecords(const CEntityStatistics& statistics) {
  std::string text;
  for (int i = 0; i < statistics.GetDefinitionRecordCount(); ++i)
    text += statistics.GetDefinitionName(i).ToUtf8() + "=" + std::to_string(statistics.GetDefinitionInstanceCount(i, false)) +
            "+" + std::to_string(statistics.GetDefinitionInstanceCount(i, true) - statistics.GetDefinitionInstanceCount(i, false)) + " ";
  return text;
}

}  // namespace

TEST(EntityStatisticsTest, InstancesCountAtTheTopAndNestedWithRecordsByName) {
  ClassifiedModel m;
  CComponentDefinition* b = m.Define(u"B");
  CComponentDefinition* a = m.Define(u"A");
  m.Place(a);
  // B ends up nested three times: twice through A here and once through the group below. With 2
  // instances at the top (A and its twin), that makes the 5 expected in all.
  m.Place(b, a);
  m.Place(b, a);
  CComponentDefinition* group = m.Define(u"G", DefinitionKind::kGroup);
  m.Place<CGroup>(group);
  m.Place(b, group);
  CComponentDefinition* image = m.Define(u"I", DefinitionKind::kImage);
  m.Place<CImage>(image);
  m.Place(b, image);  // never visited: images are not walked into
  CComponentDefinition* twin = m.Define(u"A");
  m.Place(twin);
  // One 16 and two 18s give the top counts of 1 edge and 2 faces. The twelve entities add up to
  // eleven in the table below, as one of the types falls under none of its kinds.
  for (int type : {16, 18, 18, 7, 8, 12, 13, 14, 27, 31, 36, 3}) m.root->AddEntity(new Typed(type));
  // The one edge in B is met once per nested B, so the edges are 1 at the top plus 3 nested, 4 in
  // all.
  b->AddEntity(new Typed(16));

  CEntityStatistics statistics;
  // With false the model totals stay out: 14 kinds here, against 20 when the flag is true.
  statistics.SetComponent(m.root, false);
  const struct {
    int kind;
    int top;
    int all;
  } expected[] = {{Kind::kEdges, 1, 4},       {Kind::kFaces, 2, 2},          {Kind::kComponentInstances, 2, 5},
                  {Kind::kGuides, 1, 1},      {Kind::kGuidePoints, 1, 1},    {Kind::kGroups, 1, 1},
                  {Kind::kImages, 1, 1},      {Kind::kPolylines, 1, 1},      {Kind::kSectionPlanes, 1, 1},
                  {Kind::kDimensions, 3, 3},  {Kind::kTexts, 1, 1},          {Kind::kConfigurableInstances, 0, 0}};
  for (const auto& e : expected) {
    SCOPED_TRACE(statistics.GetKindName(e.kind).ToUtf8());
    EXPECT_EQ(statistics.GetKindCount(e.kind, false), e.top);
    EXPECT_EQ(statistics.GetKindCount(e.kind, true), e.all);
  }
  // The twin's instance still counts among the component instances; only the by-name record skips
  // it. A comes before B although B was defined first.
  EXPECT_EQ(EntityStatisticsRecords(statistics), "A=1+0 B=0+3 ") << "the second definition named A has no record";
  EXPECT_EQ(statistics.GetKinds().size(), 14u);
  // A kind that was not collected answers with an empty name and a zero count, so callers need not
  // check for it first.
  EXPECT_EQ(statistics.GetKindName(Kind::kTags), u"");
  EXPECT_EQ(statistics.GetKindCount(Kind::kTags, true), 0);
  EXPECT_EQ(statistics.GetKindName(Kind::kEdges), u"Edges");
  // Record indexes out of range, above or below, are answered just as quietly.
  EXPECT_EQ(statistics.GetDefinitionName(9), u"");
  EXPECT_EQ(statistics.GetDefinitionInstanceCount(-1, true), 0);

  // The selection counts what the selected instances hold.
  CEntitySet selection;
  // The selected instance of A is the container and is not counted itself. Its two B instances
  // become the top level, and their edges the nested one, so the earlier counts must be gone.
  selection.Insert(a->GetInstance(0));
  statistics.CollectSelection(selection);
  EXPECT_EQ(statistics.GetKindCount(Kind::kComponentInstances, false), 2);
  EXPECT_EQ(statistics.GetKindCount(Kind::kEdges, true), 2);
  EXPECT_EQ(EntityStatisticsRecords(statistics), "B=2+0 ");
}

TEST(EntityStatisticsTest, ModelTotalsCountDefinitionsTagsFoldersAndClassifications) {
  ClassifiedModel m;
  CSchema* schema = MakeSchema("s", {"Room", "Hall"});
  m.Schemas().AddSchema(schema);
  CComponentDefinition* outer = m.Define(u"Outer");
  CComponentDefinition* inner = m.Define(u"Inner");
  CComponentDefinition* other = m.Define(u"Other");
  // A group's definition is left out of the component definitions, which therefore number 3 and
  // not 4.
  m.Define(u"G", DefinitionKind::kGroup);
  m.Place(outer);
  m.Place(outer);
  // Outer is placed twice and holds two Inner, so Inner counts 2 * 2 = 4 times among the
  // classified entities.
  m.Place(inner, outer);
  m.Place(inner, outer);
  m.Place(other);
  // Null applies the root type Room. Inner and Other share it, so with Outer's Hall there are two
  // distinct types for three classified definitions.
  ApplySchemaType(inner, schema, nullptr, false);
  ApplySchemaType(other, schema, nullptr, false);
  ApplySchemaType(outer, schema, schema->FindType(u"Ns:Hall"), false);
  m.Layers().CreateNamedLayer(u"T1");
  CPIDManager* ids = m.model.GetPIDManager();
  auto* top = new CLayerGroup(u"Top");
  auto* middle = new CLayerGroup(u"Middle");
  // The four folders lie on three levels (Top and Side, then Middle, then Inner), so the count
  // must descend and not stop at the root's own folders.
  m.Layers().AddFolderToRoot(top, ids);
  m.Layers().AddFolderToRoot(new CLayerGroup(u"Side"), ids);
  top->MoveFolderInto(middle, ids);
  middle->MoveFolderInto(new CLayerGroup(u"Inner"), ids);

  CEntityStatistics statistics;
  statistics.SetComponent(m.root, true);
  EXPECT_EQ(statistics.GetKinds().size(), 20u);
  EXPECT_EQ(statistics.GetKindCount(Kind::kComponentDefinitions, true), 3);
  EXPECT_EQ(statistics.GetKindCount(Kind::kConfigurableDefinitions, true), 0);
  EXPECT_EQ(statistics.GetKindCount(Kind::kTags, true), m.Layers().Count());
  EXPECT_EQ(statistics.GetKindCount(Kind::kTagFolders, true), 4);
  EXPECT_EQ(statistics.GetKindCount(Kind::kMaterials, true), m.root->GetMaterialManager()->Count());
  EXPECT_EQ(statistics.GetKindCount(Kind::kStyles, true), m.model.GetStyleManager()->Count());
  EXPECT_EQ(statistics.GetKindCount(Kind::kClassificationTypes, true), 2) << "s Room and s Hall";
  EXPECT_EQ(statistics.GetKindCount(Kind::kClassifiedEntities, true), 2 + 4 + 1);

  // A value without a text form names no type, and nothing throws.
  GetAppliedSchemaTypes(other)->SetValue(u"s", mirova::utils::CTypedValue(mirova::utils::CColor(1, 2, 3, 4)));
  // Collect counts again with the component and flag given before. Other no longer names Room, but
  // Inner still does, so the number of types stays 2.
  statistics.Collect();
  EXPECT_EQ(statistics.GetKindCount(Kind::kClassificationTypes, true), 2);
  EXPECT_EQ(statistics.GetKindName(Kind::kClassifiedEntities), u"Classified Entities");

  // Without a component the totals drop to 0 instead of keeping the previous result.
  statistics.SetComponent(nullptr, true);
  EXPECT_EQ(statistics.GetKindCount(Kind::kComponentDefinitions, true), 0);
}

// Nesting multiplies the placements: the walk must not.
TEST(EntityStatisticsTest, DeepNestingAndSelfPlacementEnd) {
  // Thirty definitions, each holding two of the next: the last one is reached 2^29 times from the
  // single top placement. Results have to be worked out per definition and multiplied, since
  // visiting each placement would mean over half a billion steps.
  ClassifiedModel m;
  std::vector<CComponentDefinition*> chain;
  for (int level = 0; level < 30; ++level) chain.push_back(m.Define(u"L"));
  m.Place(chain[0]);
  for (size_t level = 0; level + 1 < chain.size(); ++level)
    for (int copy = 0; copy < 2; ++copy) m.Place(chain[level + 1], chain[level]);
  chain.back()->AddEntity(new Typed(16));
  CEntityStatistics statistics;
  statistics.SetComponent(m.root, false);
  // 1 << 29 is 536870912, which still fits a 32-bit int; two more levels would not.
  EXPECT_EQ(statistics.GetKindCount(Kind::kEdges, true), 1 << 29);
  CComponentDefinition* loop = m.Define(u"Loop");
  m.Place(loop);
  // The definition now contains itself, so a walk that follows instances without noticing the
  // cycle would not end.
  m.Place(loop, loop);
  statistics.Collect();
  // The two are the chain's first instance and the loop's, both directly under the root.
  EXPECT_EQ(statistics.GetKindCount(Kind::kComponentInstances, false), 2);
}

TEST(EntityStatisticsTest, NameListsStopWithinTheirBudget) {
  const std::vector<mirova_ustring> names = {u"Ann", u"Bob", u"Carla"};
  EXPECT_EQ(FormatNameList(names), u"Ann, Bob, Carla");
  EXPECT_EQ(FormatNameList({}), u"Unknown");
  const struct {
    std::vector<mirova_ustring> names;
    int budget;
    const char16_t* text;
  } cases[] = {
      {names, 80, u"Ann, Bob, Carla"},
      // "Ann, Bob" (8) and " + 1 more." (10) fit 18; ", Carla" does not.
      {names, 18, u"Ann, Bob + 1 more."},
      {names, 17, u"Ann + 2 more."},
      {{u"A very long first name"}, 5, u"A very long first name"},
      {{u"A very long first name", u"B"}, 5, u"A very long first name + 1 more."},
      {{}, 10, u"Unknown"},
  };
  // Room for the " + N more." tail is reckoned in while names are added. At 17, "Ann, Bob" needs 8
  // + 10 = 18 and is too long, so only Ann stays. The first name is kept whole whatever the
  // budget, as the cases with 5 show.
  for (const auto& c : cases) EXPECT_EQ(FormatNameListLimited(c.names, c.budget), c.text) << c.budget;
  // No model gives an empty text, while a model without recorded authors gives "Unknown".
  EXPECT_EQ(GetModelAuthorsText(nullptr), u"");
  EXPECT_EQ(GetModelAuthorsTextLimited(nullptr, 80), u"");
  ClassifiedModel m;
  EXPECT_EQ(GetModelAuthorsText(&m.model), u"Unknown");
  EXPECT_EQ(GetDefinitionAuthorsTextLimited(&m.model, 80), u"Unknown");
}
