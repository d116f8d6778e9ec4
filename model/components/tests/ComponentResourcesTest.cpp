// Counting, replacing and remapping materials, tags, line styles and ids
// through a model, and bringing another model's resources in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/components/tests/MaterialNotices.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/line_stipple.h"
#include "model/styles/line_width.h"

namespace {

using componenttest::Definitions;
using componenttest::MaterialNotices;
using mirova::geometry::CPoint3d;
using mirova::utils::CColor;

// The material is handed to the root's manager and the tests do not delete it. The returned
// pointer serves to assign the material and to compare with.
CMaterial* AddMaterial(CComponent* root, const char16_t* name, CColor color) {
  auto* material = new CMaterial;
  material->SetName(name);
  material->SetColor(color);
  root->GetMaterialManager()->AddMaterial(material);
  return material;
}

// Picks one notification code out of the posts, so other codes caused by the same step do not
// disturb a test.
int Count(const std::vector<int32_t>& codes, int code) { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }

// Red is on the front and the back of one face, so it counts as 2, and blue on one side counts as
// 1. The counts are already right before the first recount, which therefore posts no code 6.
TEST(ComponentMaterials, RecountPostsOnlyChangedCountsAndFacesCountBothSides) {
  Definitions m;
  CMaterial* red = AddMaterial(m.root, u"Red", CColor(255, 0, 0, 255));
  CMaterial* blue = AddMaterial(m.root, u"Blue", CColor(0, 0, 255, 255));
  CComponentDefinition* definition = m.Define(u"D");
  CFace* face = m.Square(definition, 0);
  face->SetMaterial(red);
  face->SetBackMaterial(red);
  m.Square(m.root, 1)->SetMaterial(blue);
  MaterialNotices notices;
  m.root->CalculateMaterialUseCount(true);
  EXPECT_EQ(Count(notices.Take(), 6), 0);
  EXPECT_EQ(red->GetUseCount(), 2);
  EXPECT_EQ(blue->GetUseCount(), 1);

  // Makes red's stored count wrong on purpose, so that the next recount has exactly one change to
  // post. The posts made by the drop itself are taken away first.
  red->DropUse(false);
  notices.Take();
  m.root->CalculateMaterialUseCount(true);
  // Copied before Take is called, so the list can be searched whatever Take does to it.
  const std::vector<CEntity*> materials = notices.materials;
  EXPECT_EQ(Count(notices.Take(), 6), 1);
  EXPECT_EQ(std::count(materials.begin(), materials.end(), red), 1);
  EXPECT_EQ(red->GetUseCount(), 2);
  std::vector<CMaterial*> collected;
  m.root->CollectMaterials(collected);
  // Red is listed once although two sides use it.
  EXPECT_EQ(collected, (std::vector<CMaterial*>{blue, red}));
}

TEST(ComponentMaterials, ReplaceAndRemapReachEveryDefinition) {
  Definitions m;
  CMaterial* red = AddMaterial(m.root, u"Red", CColor(255, 0, 0, 255));
  CMaterial* blue = AddMaterial(m.root, u"Blue", CColor(0, 0, 255, 255));
  CComponentDefinition* definition = m.Define(u"D");
  CFace* inner = m.Square(definition, 0);
  inner->SetMaterial(red);
  inner->SetBackMaterial(red);
  CFace* outer = m.Square(m.root, 1);
  outer->SetBackMaterial(blue);
  // Both sides of a face are replaced, inside the definition as well as in the root, though the
  // call is made on the root alone.
  EXPECT_TRUE(m.root->ReplaceMaterial(red, blue));
  EXPECT_EQ(inner->GetMaterial(), blue);
  EXPECT_EQ(inner->GetBackMaterial(), blue);
  // The front of this face had no material, and a replacement of red must leave it that way.
  EXPECT_EQ(outer->GetMaterial(), nullptr);

  // A material missing from the map ends as the default material.
  std::map<CMaterial*, CMaterial*> map{{blue, red}};
  inner->SetBackMaterial(nullptr);
  outer->SetMaterial(red);
  // Before this call inner has blue in front and nothing behind, outer has red in front and blue
  // behind. Blue maps to red, red is not in the map and becomes null, and null stays null.
  EXPECT_TRUE(m.root->RemapMaterials(map));
  EXPECT_EQ(inner->GetMaterial(), red);
  EXPECT_EQ(inner->GetBackMaterial(), nullptr);
  EXPECT_EQ(outer->GetMaterial(), nullptr);
  EXPECT_EQ(outer->GetBackMaterial(), red);
}

// Only walls has an entry in the map. The face on walls moves to roof, the one on doors falls back
// to the default tag, and the one that had no tag is not touched.
TEST(ComponentLayers, RemapLeavesTheDefaultTagAloneAndMissingTagsEndThere) {
  Definitions m;
  CLayer* walls = m.Layers().CreateNamedLayer(u"Walls");
  CLayer* roof = m.Layers().CreateNamedLayer(u"Roof");
  CLayer* doors = m.Layers().CreateNamedLayer(u"Doors");
  CComponentDefinition* definition = m.Define(u"D");
  CFace* onDefault = m.Square(m.root, 0);
  CFace* onWalls = m.Square(definition, 0);
  onWalls->SetLayer(walls);
  CFace* onDoors = m.Square(m.root, 1);
  onDoors->SetLayer(doors);
  std::map<CLayer*, CLayer*> map{{walls, roof}};
  EXPECT_TRUE(m.root->RemapLayers(map));
  EXPECT_TRUE(onDefault->HasNoLayer());
  EXPECT_EQ(onWalls->GetLayer(), roof);
  EXPECT_TRUE(onDoors->HasNoLayer());
  // An element without a tag of its own still answers GetLayer with the default tag, so null is
  // not what marks it; HasNoLayer is.
  EXPECT_EQ(onDoors->GetLayer(), m.Layers().GetDefaultLayer());

  EXPECT_TRUE(m.root->ReplaceLayer(roof, doors));
  EXPECT_EQ(onWalls->GetLayer(), doors);
}

// The name is tried before the pattern: the style named Dash is matched to the managed one even
// though its stipple is dotted. The style Dots agrees with neither, so it is added.
TEST(ComponentLayers, LineStylesAreReusedByNameThenByPatternElseAdded) {
  Definitions m;
  CLineStyleManager styles;
  const CLineStipple dashed(u"4,-2");
  const CLineStipple dotted(u"1,-1");
  auto* managed = new CCustomLineStyle(1, u"Dash", CLineWidth(1), dashed, 1.0, CColor());
  ASSERT_TRUE(styles.AddStyle(managed));
  CCustomLineStyle sameName(1, u"Dash", CLineWidth(1), dotted, 1.0, CColor());
  CCustomLineStyle samePattern(1, u"Other", CLineWidth(1), dashed, 1.0, CColor());
  CCustomLineStyle fresh(1, u"Dots", CLineWidth(1), dotted, 1.0, CColor());
  CLayer* byName = m.Layers().CreateNamedLayer(u"A");
  CLayer* byPattern = m.Layers().CreateNamedLayer(u"B");
  CLayer* added = m.Layers().CreateNamedLayer(u"C");
  byName->SetLineStyle(&sameName);
  byPattern->SetLineStyle(&samePattern);
  added->SetLineStyle(&fresh);
  m.root->ConvertLayerLineStyles(&styles);
  EXPECT_EQ(byName->GetLineStyle(), managed);
  EXPECT_EQ(byPattern->GetLineStyle(), managed);
  // One style from the start and one added. This must hold before index 1 is read below.
  ASSERT_EQ(styles.Count(), 2);
  EXPECT_EQ(added->GetLineStyle(), styles.GetStyle(1));
  EXPECT_EQ(styles.GetStyle(1)->GetName(), mirova::utils::mirova_ustring(u"Dots"));
  EXPECT_TRUE(styles.GetStyle(1)->GetStipple() == dotted);
  styles.EraseAll();
}

// The source gives up its resources to the target, and its own elements are pointed at the
// target's. Tags come over only when used, whereas Green comes over although no face has it.
TEST(ComponentResources, MergeImportsUsedTagsReusesEqualMaterialsAndMergesDefinitions) {
  Definitions target(true);
  CMaterial* targetRed = AddMaterial(target.root, u"Red", CColor(255, 0, 0, 255));
  CComponentDefinition* shared = target.Define(u"Shared");
  target.Square(shared, 0);
  const int targetTags = target.Layers().Count();
  const int targetDefinitions = target.root->GetDefinitionList()->Count();

  Definitions source;
  CMaterial* sourceRed = AddMaterial(source.root, u"Red", CColor(255, 0, 0, 255));
  AddMaterial(source.root, u"Green", CColor(0, 255, 0, 255));
  CLayer* walls = source.Layers().CreateNamedLayer(u"Walls");
  source.Layers().CreateNamedLayer(u"Unused");
  CFace* face = source.Square(source.root, 0);
  face->SetMaterial(sourceRed);
  face->SetLayer(walls);
  CComponentDefinition* copy = source.Define(u"Shared");
  // With the guid, the name and the square the same as in the target's definition, copy is not
  // added to the target; its instance is moved to shared instead.
  copy->SetGuid(shared->GetGuid());
  CFace* inner = source.Square(copy, 0);
  inner->SetBackMaterial(sourceRed);
  CComponentInstance* placed = source.Place(copy, source.root);

  CComponent::MergeResourcesFrom(target.root, source.root);
  CLayer* imported = target.Layers().FindLayerByName(u"Walls");
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(target.Layers().Count(), targetTags + 1);
  EXPECT_EQ(face->GetLayer(), imported);
  EXPECT_EQ(face->GetMaterial(), targetRed);
  // Red is matched to the target's equal material, so Green is the only one added: 1 + 1.
  EXPECT_EQ(target.root->GetMaterialManager()->Count(), 2);
  EXPECT_EQ(target.root->GetDefinitionList()->Count(), targetDefinitions);
  EXPECT_EQ(placed->GetDefinition(), shared);
  // The source is left with a single tag and with no materials or definitions.
  EXPECT_EQ(source.Layers().Count(), 1);
  EXPECT_EQ(source.root->GetMaterialManager()->Count(), 0);
  EXPECT_EQ(source.root->GetDefinitionList()->Count(), 0);
}

TEST(ComponentIds, EdgesAreFollowedByTheirVerticesOnce) {
  Definitions m;
  CEdge* first = m.Edge(m.root, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  // Starts at the end vertex of the first edge, so the two edges share one vertex.
  auto* second = new CEdge(first->GetEndVertex(), new CVertex(CPoint3d(2, 0, 0)));
  m.root->AddEntity(second);
  CComponentDefinition* definition = m.Define(u"D");
  CFace* inner = m.Square(definition, 0);
  m.Place(definition, m.root);
  CPIDManager* manager = m.model.GetPIDManager();
  ASSERT_NE(manager, nullptr);
  // The first edge takes base and its vertices base + 1 and base + 2. The second takes base + 3,
  // and since its start vertex is already numbered, its end vertex gets base + 4 and not base + 5.
  ReassignPersistentIds(m.root->GetEntityList(), manager, 0);
  const uint64_t base = first->GetPersistentId();
  EXPECT_EQ(first->GetStartVertex()->GetPersistentId(), base + 1);
  EXPECT_EQ(first->GetEndVertex()->GetPersistentId(), base + 2);
  EXPECT_EQ(second->GetPersistentId(), base + 3);
  EXPECT_EQ(second->GetEndVertex()->GetPersistentId(), base + 4);
  // The definition and its elements were renumbered first.
  EXPECT_LT(definition->GetPersistentId(), inner->GetPersistentId());
  // The numbers rise in the order of the walk, so a smaller id shows that the definition's content
  // was reached before the root's edges.
  EXPECT_LT(inner->GetPersistentId(), base);
}

}  // namespace
