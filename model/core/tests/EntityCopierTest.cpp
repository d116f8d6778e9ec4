/*
 * Runs the entity copier on small in-memory models and checks which entities come back as new
 * objects and which stay shared. CopyModel builds the geometry, CreateCopier picks an
 * implementation from the feature switches, and the tests then call either Copy followed by Paste
 * or the helpers CopyEntity and CopyEntitiesInPlace. The copy map links an original to its copy,
 * or to itself when it is shared. Tests that obtain copies hand them to the root or the definition
 * list, so that the model disposes of them.
 */
#include "model/core/entity_copier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/utils/feature_switches.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/construction_point.h"
#include "model/core/layer_manager.h"
#include "model/core/relationship.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/anchor_point.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;
using testentities::TestModel;

// Feature switches are static state that outlives a test. Clearing them on both entry and exit
// keeps earlier settings out and lets none leak, even when a failed ASSERT returns early.
class Switches {
 public:
  explicit Switches(const std::set<std::string>& on) {
    FeatureSwitches::Reset();
    if (!on.empty()) FeatureSwitches::Enable(on, on);
  }
  ~Switches() { FeatureSwitches::Reset(); }
};

struct CopyModel : TestModel {
  // Builds a unit square at z = height whose edges share four corner vertices. edgesOut receives
  // only the edges, so a test that wants the face in its request has to push it as well.
  CFace* Square(double height, std::vector<CEntity*>* edgesOut = nullptr) {
    CVertex* v[4] = {new CVertex(CPoint3d(0, 0, height)), new CVertex(CPoint3d(1, 0, height)),
                     new CVertex(CPoint3d(1, 1, height)), new CVertex(CPoint3d(0, 1, height))};
    CEdge* edges[4];
    for (int i = 0; i < 4; ++i) {
      // The modulo closes the loop: for i = 3 the edge runs from v[3] back to v[0].
      edges[i] = new CEdge(v[i], v[(i + 1) % 4]);
      root->AddEntity(edges[i]);
      if (edgesOut != nullptr) edgesOut->push_back(edges[i]);
    }
    // The last coefficient is the negated height, so a square at z = 2 lies on z - 2 = 0.
    auto* face = new CFace(4, edges, CPlane3d(0, 0, 1, -height));
    root->AddEntity(face);
    return face;
  }
  CComponentDefinition* Define(const char16_t* name) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, 0);
    root->GetDefinitionList()->Add(definition);
    return definition;
  }
  // The instance is entered twice: as an entity of the root and as an instance of its definition.
  CComponentInstance* Place(CComponentDefinition* definition) {
    auto* instance = new CComponentInstance;
    root->AddEntity(instance);
    definition->AddInstance(instance);
    return instance;
  }
  // The copies join the root, which erases them with the model.
  void Adopt(const std::vector<CEntity*>& copies) {
    for (CEntity* copy : copies) {
      // The check guards the cast, since the root takes drawing elements. Any other copy is passed
      // over and remains the caller's to place.
      if (copy->IsDrawingElement()) root->AddEntity(static_cast<CDrawingElement*>(copy));
    }
  }
};

// Null means the original was never mapped. That differs from an entity mapped to itself, which
// marks it as shared.
CEntity* Lookup(const CopierHolder& copier, CEntity* original) {
  const auto& map = GetCopyMap(copier);
  const auto found = map.find(original);
  return found == map.end() ? nullptr : found->second;
}

TEST(EntityCopierTest, SwitchesChooseTheCopier) {
  struct Case {
    std::set<std::string> on;
    std::string name;
  };
  // With both switches on, the no-op copier wins.
  const Case cases[] = {{{}, "MFC"},
                        {{"CCopierUsesNoop"}, "no-op"},
                        // No tagged factory is registered in this library.
                        {{"CCopierUsesVFF"}, "MFC"},
                        {{"CCopierUsesNoop", "CCopierUsesVFF"}, "no-op"}};
  CopyModel m;
  CFace* face = m.Square(0);
  for (const Case& c : cases) {
    // Must come before CreateCopier, which reads the switches. Being declared first, it is also
    // destroyed last, so the switches stay set for the copier's whole life.
    Switches switches(c.on);
    CopierHolder copier = CreateCopier(&m.model, 0);
    EXPECT_EQ(GetCopierName(copier), c.name);
    // The checks below hold for the no-op copier alone; the other one would produce a real copy of
    // the face.
    if (c.name != "no-op") continue;
    EXPECT_EQ(copier->GetMode(), 0);
    EXPECT_EQ(CopyEntity(copier, face), nullptr);
    std::vector<CEntity*> entities{face};
    EXPECT_EQ(CopyEntitiesInPlace(copier, entities), 0);
    // In-place copying replaces the request with its results, so zero copies must leave an empty
    // vector and not the originals.
    EXPECT_TRUE(entities.empty());
  }
}

TEST(EntityCopierTest, EmptyRequestCopiesNothing) {
  CopyModel m;
  CopierHolder copier = CreateCopier(&m.model, 0);
  std::vector<CEntity*> request;
  EXPECT_EQ(copier->Copy(request), 0);
  CFace* face = m.Square(0);
  // The vector starts with an entry so that a Paste which cleared or appended to it would be
  // noticed.
  std::vector<CEntity*> out{face};
  EXPECT_EQ(copier->Paste(out), 0);
  EXPECT_EQ(out, std::vector<CEntity*>{face});
  EXPECT_TRUE(GetCopyMap(copier).empty());
}

TEST(EntityCopierTest, FaceKeepsSharedMaterialAndTag) {
  CopyModel m;
  auto* material = new CMaterial;
  material->SetName(u"Brick");
  m.root->GetMaterialManager()->AddMaterial(material);
  CLayer* tag = m.Layers().CreateNamedLayer(u"Walls");
  std::vector<CEntity*> request;
  CFace* face = m.Square(0, &request);
  face->SetMaterial(material);
  face->SetLayer(tag);
  request.push_back(face);
  const size_t materialsBefore = m.root->GetMaterialManager()->Count();

  CopierHolder copier = CreateCopier(&m.model, 0);
  // Four edges and one face make five copies. From here on, request holds the copies and no longer
  // the originals.
  ASSERT_EQ(CopyEntitiesInPlace(copier, request), 5);
  m.Adopt(request);
  auto* copy = static_cast<CFace*>(Lookup(copier, face));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, face);
  EXPECT_EQ(copy->GetType(), face->GetType());
  EXPECT_EQ(copy->GetMaterial(), material);
  EXPECT_EQ(copy->GetLayer(), tag);
  // A material or tag that is only used by the request maps to itself, which is how the copied
  // face ends up pointing at the same objects.
  EXPECT_EQ(Lookup(copier, material), material);
  EXPECT_EQ(Lookup(copier, tag), tag);
  EXPECT_EQ(m.root->GetMaterialManager()->Count(), materialsBefore);
  // The save version is global, so a copy has to leave it at the default or later saves would be
  // written in another format.
  EXPECT_EQ(GetSaveFileVersion(), kDefaultSaveFileVersion);
}

TEST(EntityCopierTest, RelationshipTravelsOnlyWithBothEnds) {
  CopyModel m;
  CFace* face = m.Square(0);
  CComponentInstance* instance = m.Place(m.Define(u"Box"));
  auto* glue = new CRelationship(face, instance);
  m.root->GetRelationshipMap()->AddRelationship(glue);

  CopierHolder copier = CreateCopier(&m.model, 0);
  std::vector<CEntity*> both{instance, face};
  // The face's edges are not asked for, so they stay shared.
  copier->Copy(both);
  // Copy extends the vector it is given: instance and face go in, and the relationship joining
  // them is appended as the third entry.
  EXPECT_EQ(both.size(), 3u);
  EXPECT_EQ(both.back(), glue);

  std::vector<CEntity*> alone{instance};
  copier->Copy(alone);
  EXPECT_EQ(alone.size(), 1u);
  // With one end missing, the relationship is neither added to the request nor kept as a shared
  // source.
  EXPECT_FALSE(copier->GetSharedSet().Contains(glue));
}

TEST(EntityCopierTest, RepeatedPasteGivesIndependentCopiesWithNewGuids) {
  CopyModel m;
  CComponentDefinition* definition = m.Define(u"Chair");
  CComponentInstance* instance = m.Place(definition);
  instance->RenewGuid();

  CopierHolder copier = CreateCopier(&m.model, 0);
  std::vector<CEntity*> request{instance};
  ASSERT_EQ(copier->Copy(request), 1);
  std::vector<CEntity*> first;
  std::vector<CEntity*> second;
  ASSERT_EQ(copier->Paste(first), 1);
  // Must be read before the second Paste, because each Paste points the map at its own copies.
  // Afterwards the same lookup gives second[0].
  CEntity* firstInMap = Lookup(copier, instance);
  ASSERT_EQ(copier->Paste(second), 1);
  m.Adopt(first);
  m.Adopt(second);
  EXPECT_EQ(firstInMap, first[0]);
  EXPECT_EQ(Lookup(copier, instance), second[0]);
  EXPECT_NE(first[0], second[0]);
  auto* a = static_cast<CComponentInstance*>(first[0]);
  auto* b = static_cast<CComponentInstance*>(second[0]);
  EXPECT_NE(a->GetGuid(), instance->GetGuid());
  EXPECT_NE(b->GetGuid(), a->GetGuid());
  // The definition is shared, not duplicated.
  EXPECT_EQ(a->GetDefinition(), definition);
  EXPECT_EQ(Lookup(copier, definition), definition);
  EXPECT_EQ(m.root->GetDefinitionList()->Count(), 1);
}

// Contrast with a definition reached only through an instance, which stays shared: being named in
// the request is what makes it a copy.
TEST(EntityCopierTest, DefinitionInTheRequestIsDuplicated) {
  CopyModel m;
  CComponentDefinition* definition = m.Define(u"Table");
  CopierHolder copier = CreateCopier(&m.model, 0);
  CEntity* copy = CopyEntity(copier, definition);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, definition);
  EXPECT_EQ(copy->GetType(), definition->GetType());
  m.root->GetDefinitionList()->Add(static_cast<CComponentDefinition*>(copy));
}

TEST(EntityCopierTest, TextAnchoredOutsideTheRequestIsCopiedDetached) {
  CopyModel m;
  std::vector<CEntity*> edges;
  m.Square(0, &edges);
  auto* edge = static_cast<CEdge*>(edges[0]);
  // The anchor sits at the middle of edges[0], which runs from (0, 0, 0) to (1, 0, 0).
  auto* text = new CText(u"note", CText::kModelLeader, AnchorPoint(edge, CPoint3d(0.5, 0, 0)),
                         CVector3d(1, 1, 0), false);
  m.root->AddEntity(text);

  CopierHolder copier = CreateCopier(&m.model, 0);
  auto* copy = static_cast<CText*>(CopyEntity(copier, text));
  ASSERT_NE(copy, nullptr);
  m.root->AddEntity(copy);
  EXPECT_FALSE(copier->GetSharedSet().Contains(edge));
  EXPECT_FALSE(copier->GetSharedSet().Contains(text));
  EXPECT_TRUE(copy->GetAnchor().IsFreePoint());
  EXPECT_FALSE(copy->ReferencesEntity(edge));
  EXPECT_TRUE(text->ReferencesEntity(edge));
  // The source text must come out unchanged: it still references its edge, and no write-as-point
  // mark is left on its anchor.
  EXPECT_FALSE(text->GetAnchor().IsWriteAsPoint());
}

// Records what the shared-set builder asks of a text's anchors.
class RecordingText : public CText {
 public:
  void DetachFromSet(CEntitySet* set, bool markOnly) override {
    // Stores the set by value, so the test sees its contents as they were at the time of the call.
    flagCalls.push_back({*set, markOnly});
  }
  void CollectReferencedEntities(CEntitySet* set, bool include) override {
    includeFirst.push_back(include);
    // Inserts the planted entities whatever include says; the flag is merely recorded. This lets a
    // test choose exactly what the text claims to be anchored to.
    for (CEntity* entity : anchored) set->Insert(entity);
  }
  struct FlagCall {
    CEntitySet closure;
    bool markOnly;
  };
  std::vector<FlagCall> flagCalls;
  std::vector<bool> includeFirst;
  std::vector<CEntity*> anchored;
};

TEST(EntityCopierTest, SharedSetTakesAnchoredEntitiesButNeverTheRequest) {
  CopyModel m;
  std::vector<CEntity*> edges;
  CFace* face = m.Square(0, &edges);
  auto* text = new RecordingText;
  m.root->AddEntity(text);
  text->anchored = {edges[0], face};

  // Uses the concrete class so that BuildSharedSet can be run by itself, with no copying involved.
  CCopierImplMFC copier(&m.model, 0);
  std::vector<CEntity*> request{text, face};
  copier.BuildSharedSet(request);
  ASSERT_EQ(text->flagCalls.size(), 1u);
  EXPECT_TRUE(text->flagCalls[0].markOnly);
  EXPECT_TRUE(text->flagCalls[0].closure.Contains(text));
  EXPECT_TRUE(text->flagCalls[0].closure.Contains(face));
  EXPECT_EQ(text->includeFirst, std::vector<bool>{false});
  // Of the two anchored entities, edges[0] is outside the request and becomes shared, while face
  // is in the request and is left out.
  EXPECT_TRUE(copier.GetSharedSet().Contains(edges[0]));
  EXPECT_FALSE(copier.GetSharedSet().Contains(face));
  EXPECT_FALSE(copier.GetSharedSet().Contains(text));
  // The model's tags are shared sources.
  EXPECT_TRUE(copier.GetSharedSet().Contains(m.Layers().GetDefaultLayer()));

  // A definition on its own: the texts among its children are asked.
  CComponentDefinition* definition = m.Define(u"Sign");
  auto* inner = new RecordingText;
  definition->AddEntity(inner);
  inner->anchored = {edges[1]};
  std::vector<CEntity*> one{definition};
  copier.BuildSharedSet(one);
  EXPECT_TRUE(copier.GetSharedSet().Contains(edges[1]));
  EXPECT_FALSE(copier.GetSharedSet().Contains(definition));
  // Texts inside a definition are asked for their anchors but not told to mark them, unlike a text
  // that is itself in the request.
  EXPECT_TRUE(inner->flagCalls.empty());
}

// Throws while it is written, as a damaged object would.
class ThrowingPoint : public CConstructionPoint {
 public:
  void Serialize(mirova::mfc::CArchive& archive) override {
    // Throws only when storing, so the failure falls in the writing half of a copy; loading would
    // go on to the base class.
    if (archive.IsStoring()) archive.ThrowException(3);
    CConstructionPoint::Serialize(archive);
  }
};

TEST(EntityCopierTest, ThrownArchiveErrorsGiveNullAndRestoreTheGeneration) {
  CopyModel m;
  auto* point = new ThrowingPoint;
  m.root->AddEntity(point);
  CopierHolder copier = CreateCopier(&m.model, 0);
  EXPECT_EQ(CopyEntity(copier, point), nullptr);
  EXPECT_EQ(GetSaveFileVersion(), kDefaultSaveFileVersion);
  std::vector<CEntity*> entities{point};
  // The same copier is used again after its first failure, and the generation is checked after
  // each attempt, since an exception could skip the step that restores it.
  EXPECT_EQ(CopyEntitiesInPlace(copier, entities), 0);
  EXPECT_EQ(GetSaveFileVersion(), kDefaultSaveFileVersion);
}

}  // namespace
