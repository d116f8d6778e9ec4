/*
 * Checks that copying faces as one shell gives new topology in a new definition, with near points
 * merged and with holes, looks and the given name kept. A fixture supplies a source definition to
 * draw in and a target for the instance. The shell tests draw polygons in the source, copy them
 * through a FaceShell, then list the faces and edges of the new definition and compare them with
 * what was drawn. The last test calls the vertex pair map directly, without a shell.
 */
#include "model/operations/shell_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_type.h"
#include "model/components/layer.h"
#include "model/operations/face_shell.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace {

using componenttest::Definitions;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using solidtest::ListedOf;

// The vertices the edges stand on.
std::set<CVertex*> VerticesOf(const std::vector<CEdge*>& edges) {
  std::set<CVertex*> out;
  for (CEdge* edge : edges) out.insert({edge->GetStartVertex(), edge->GetEndVertex()});
  return out;
}

std::set<CVertex*> VerticesOf(const CFace* face) {
  std::set<CVertex*> out;
  std::unique_ptr<CEnumVertex> vertices(face->NewVertexEnumerator());
  for (CVertex* v = nullptr; vertices->Next(v);) out.insert(v);
  return out;
}

// Makes a new vertex for each point, so two polygons drawn this way share no vertex in the source
// even where their positions are equal. Joining them is then up to the copy.
CFace* ShellCopyPolygon(CComponent* holder, const std::vector<CPoint3d>& at) {
  std::vector<CVertex*> v;
  for (const CPoint3d& p : at) v.push_back(new CVertex(p));
  return operationstest::AddFace(holder, v);
}

// Copy keeps the instance as a member because it returns the definition, and one test also needs
// to know where the instance was put. A second Copy replaces that pointer.
struct Copying : Definitions {
  Copying() : source(Define(u"Source")), target(Define(u"Target")) {}
  // Copies the faces as one shell.
  CComponentDefinition* Copy(const std::vector<CFace*>& faces, const char16_t* name = u"Shell") {
    FaceShell shell;
    shell.faces = faces;
    instance = shell.CopyToDefinition(name, root, target);
    return instance != nullptr ? instance->GetDefinition() : nullptr;
  }
  CComponentDefinition* source;
  CComponentDefinition* target;
  CComponentInstance* instance = nullptr;
};

TEST(ShellCopyTest, CopiesShareVerticesAndEdges) {
  struct Case {
    const char* name;
    double gap;  // between the second square's near side and the first's
    // Two separate squares have 8 edges and 8 vertices. Joined along a side they keep 8 - 1 = 7
    // edges and 8 - 2 = 6 vertices, of which 2 lie on both faces.
    size_t edges, vertices, shared;
  };
  // The two nonzero gaps bracket the distance at which points merge: 0.0005 is within it and 0.002
  // is beyond it. A tolerance moved past either value fails here.
  const Case cases[] = {
      {"touching squares", 0.0, 7, 6, 2},
      {"points 0.0005 apart become one", 0.0005, 7, 6, 2},
      {"points 0.002 apart stay two", 0.002, 8, 8, 0},
  };
  for (const Case& c : cases) {
    for (const bool sharedSource : {false, true}) {
      if (sharedSource && c.gap != 0) continue;
      SCOPED_TRACE(::testing::Message() << c.name << (sharedSource ? ", one edge in the source" : ""));
      Copying m;
      const CTransform place = solidtest::RandomRigid(17);
      auto at = [&](double x, double y) { return place.TransformPoint(CPoint3d(x, y, 0)); };
      CFace* first = ShellCopyPolygon(m.source, {at(0, 0), at(1, 0), at(1, 1), at(0, 1)});
      CFace* second = nullptr;
      if (sharedSource) {
        // The second use of the outer loop is the side from (1, 0) to (1, 1). The new face starts
        // at a and ends at b, so it closes along that side from b back to a, against the first
        // face, as neighbours facing the same way do.
        CVertex* a = first->GetOuterLoop()->GetFirstEdgeUse()->GetNext()->GetStartVertex();
        CVertex* b = first->GetOuterLoop()->GetFirstEdgeUse()->GetNext()->GetEndVertex();
        second = operationstest::AddFace(m.source, {a, new CVertex(at(2, 0)), new CVertex(at(2, 1)), b});
      } else {
        second = ShellCopyPolygon(m.source, {at(1 + c.gap, 0), at(2, 0), at(2, 1), at(1 + c.gap, 1)});
      }
      const size_t sourceEdges = ListedOf<CEdge>(m.source, EntityType::kEdge).size();

      CComponentDefinition* copy = m.Copy({first, second});
      ASSERT_NE(copy, nullptr);
      const std::vector<CFace*> faces = ListedOf<CFace>(copy, EntityType::kFace);
      const std::vector<CEdge*> edges = ListedOf<CEdge>(copy, EntityType::kEdge);
      ASSERT_EQ(faces.size(), 2u);
      EXPECT_EQ(edges.size(), c.edges);
      EXPECT_EQ(VerticesOf(edges).size(), c.vertices);
      std::set<CVertex*> both;
      for (CVertex* v : VerticesOf(faces[0]))
        if (VerticesOf(faces[1]).count(v) != 0) both.insert(v);
      EXPECT_EQ(both.size(), c.shared);
      // The joint is the edge that stands on both shared vertices, the first and last of a set of
      // two. It has two uses, the others one. The test of c.shared comes first because begin() of
      // an empty set must not be dereferenced.
      for (CEdge* edge : edges) EXPECT_EQ(edge->GetUseCount(), c.shared != 0 && edge->UsesVertex(*both.begin()) &&
                                                                       edge->UsesVertex(*both.rbegin())
                                                                   ? 2
                                                                   : 1);
      // New topology on the same planes and areas; the source is untouched.
      for (int i = 0; i < 2; ++i) {
        // The copy is expected to list its faces in the order they were passed in.
        CFace* from = i == 0 ? first : second;
        EXPECT_NE(faces[i], from);
        EXPECT_TRUE(faces[i]->GetNormal() == from->GetNormal());
        // Merging can move a corner by the gap: at 0.0005 the second square may grow from 0.9995
        // to 1, which stays inside the 1e-3 allowed.
        EXPECT_NEAR(faces[i]->ComputeArea(nullptr), from->ComputeArea(nullptr), 1e-3);
      }
      EXPECT_EQ(ListedOf<CEdge>(m.source, EntityType::kEdge).size(), sourceEdges);
      EXPECT_EQ(ListedOf<CFace>(m.source, EntityType::kFace).size(), 2u);
    }
  }
}

TEST(ShellCopyTest, SideShorterThanTheToleranceIsDropped) {
  Copying m;
  // The second and third points are about 0.00054 apart, under the merging distance, so five sides
  // become four. If the short side were kept, its two ends would be one vertex.
  CFace* face = ShellCopyPolygon(m.source, {{0, 0, 0}, {1, 0, 0}, {1.0005, 0.0002, 0}, {1, 1, 0}, {0, 1, 0}});
  CComponentDefinition* copy = m.Copy({face});
  const std::vector<CFace*> faces = ListedOf<CFace>(copy, EntityType::kFace);
  ASSERT_EQ(faces.size(), 1u);
  const std::vector<CEdge*> edges = ListedOf<CEdge>(copy, EntityType::kEdge);
  EXPECT_EQ(edges.size(), 4u);
  for (CEdge* edge : edges) EXPECT_NE(edge->GetStartVertex(), edge->GetEndVertex());
  EXPECT_NEAR(faces[0]->ComputeArea(nullptr), 1.0, 1e-3);
}

TEST(ShellCopyTest, HoleRunsAgainstTheCopysNormal) {
  Copying m;
  CFace* face = ShellCopyPolygon(m.source, {{0, 0, 2}, {4, 0, 2}, {4, 4, 2}, {0, 4, 2}});
  CVertex* hole[4] = {new CVertex(CPoint3d(1, 1, 2)), new CVertex(CPoint3d(2, 1, 2)), new CVertex(CPoint3d(2, 2, 2)),
                      new CVertex(CPoint3d(1, 2, 2))};
  CEdge* ring[4];
  for (int i = 0; i < 4; ++i) ring[i] = operationstest::AddEdge(m.source, hole[i], hole[(i + 1) % 4]);
  ASSERT_TRUE(face->AddInnerLoop(new CLoop(ring, 4, CVector3d(0, 0, 1))));
  // The outer square covers 16 and the hole 1. Checking the source first separates a bad setup
  // from a bad copy.
  ASSERT_NEAR(face->ComputeArea(nullptr), 15.0, 1e-12);

  CComponentDefinition* copy = m.Copy({face});
  const std::vector<CFace*> faces = ListedOf<CFace>(copy, EntityType::kFace);
  ASSERT_EQ(faces.size(), 1u);
  CFace* made = faces[0];
  EXPECT_EQ(ListedOf<CEdge>(copy, EntityType::kEdge).size(), 8u);
  ASSERT_EQ(made->GetLoopCount(), 2);
  const CVector3d up(0, 0, 1);
  EXPECT_NEAR(made->GetPlane().c, 1.0, 1e-12);
  // The plane satisfies c * z + d = 0, so at height 2 with c = 1, d is -2.
  EXPECT_NEAR(made->GetPlane().d, -2.0, 1e-12);
  EXPECT_TRUE(made->GetOuterLoop()->IsCounterClockwise(up));
  EXPECT_FALSE(made->GetLoopAt(1)->IsCounterClockwise(up));
  EXPECT_FALSE(made->GetLoopAt(1)->IsOuter());
  EXPECT_NEAR(made->ComputeArea(nullptr), 15.0, 1e-12);
}

TEST(ShellCopyTest, DefinitionKeepsTheNameGivenAndItsInstanceGoesToTheTarget) {
  Copying m;
  // The name is in use before the copy, so a copy that picked a free name or reused the existing
  // definition would show up below.
  CComponentDefinition* taken = m.Define(u"Shell");
  CFace* face = ShellCopyPolygon(m.source, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const int listed = m.root->GetDefinitionList()->Count();
  CComponentDefinition* copy = m.Copy({face}, u"Shell");
  ASSERT_NE(copy, taken);
  EXPECT_EQ(copy->GetName(), u"Shell");
  EXPECT_EQ(copy->GetKind(), DefinitionKind::kComponent);
  EXPECT_EQ(m.root->GetDefinitionList()->Count(), listed + 1);
  int named = 0;
  for (int i = 0; i < m.root->GetDefinitionList()->Count(); ++i)
    named += m.root->GetDefinitionList()->GetDefinition(i)->GetName() == u"Shell";
  EXPECT_EQ(named, 2);
  // The instance lies in the target, placing the new definition.
  EXPECT_EQ(m.instance->GetParent(), m.target);
  EXPECT_EQ(ListedOf<CComponentInstance>(m.target, EntityType::kComponentInstance).size(), 1u);
}

TEST(ShellCopyTest, LooksOfFacesAndEdgesAreCarried) {
  Copying m;
  auto* paint = new CMaterial;
  auto* backPaint = new CMaterial;
  m.root->GetMaterialManager()->AddMaterial(paint);
  m.root->GetMaterialManager()->AddMaterial(backPaint);
  CLayer* tag = m.Layers().CreateNamedLayer(u"Walls");
  CFace* face = ShellCopyPolygon(m.source, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  face->SetMaterial(paint);
  face->SetBackMaterial(backPaint);
  face->SetHidden(true);
  face->SetLayer(tag);
  // Each side its own look, keyed by its length.
  struct Look {
    // The soft value is written and read as flag bit 3, while smooth is written through SetSmooth
    // and read back as flag bit 4.
    bool hidden, soft, smooth, tagged, painted;
  };
  // Each flag is on in at least one row and off in another, so a copy that sets it on all edges or
  // on none fails. The third row has soft without smooth to tell the two bits apart.
  const Look looks[4] = {{true, false, false, false, false},
                         {false, true, true, false, false},
                         {false, true, false, true, false},
                         {false, false, false, false, true}};
  std::vector<CEdge*> sides;
  std::unique_ptr<CEnumEdge> edges(face->NewEdgeEnumerator());
  for (CEdge* edge = nullptr; edges->Next(edge);) sides.push_back(edge);
  ASSERT_EQ(sides.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    sides[i]->SetHidden(looks[i].hidden);
    sides[i]->SetFlagBit3(looks[i].soft);
    sides[i]->SetSmooth(looks[i].smooth);
    if (looks[i].tagged) sides[i]->SetLayer(tag);
    if (looks[i].painted) sides[i]->SetMaterial(paint);
  }

  CComponentDefinition* copy = m.Copy({face});
  const std::vector<CFace*> faces = ListedOf<CFace>(copy, EntityType::kFace);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->GetMaterial(), paint);
  EXPECT_EQ(faces[0]->GetBackMaterial(), backPaint);
  EXPECT_TRUE(faces[0]->IsHiddenFlagSet());
  EXPECT_EQ(faces[0]->GetLayer(), tag);
  for (CEdge* made : ListedOf<CEdge>(copy, EntityType::kEdge)) {
    // Each copied edge is matched to its side by midpoint, which differs for the four sides of a
    // square, so the listing order does not matter. No match leaves i at 4, and the assertion
    // stops the test before looks[4] is read.
    int i = 0;
    while (i < 4 && !(made->GetMidpoint().IsWithin(sides[i]->GetMidpoint(), 1e-9))) ++i;
    ASSERT_LT(i, 4);
    SCOPED_TRACE(i);
    EXPECT_EQ(made->IsHiddenFlagSet(), looks[i].hidden);
    EXPECT_EQ(made->GetFlagBit3(), looks[i].soft);
    EXPECT_EQ(made->GetFlagBit4(), looks[i].smooth);
    EXPECT_EQ(made->HasNoLayer(), !looks[i].tagged);
    EXPECT_EQ(made->GetMaterial(), looks[i].painted ? paint : nullptr);
  }
}

TEST(ShellCopyTest, EdgeMapOrdersThePairByRuntimeId) {
  auto* early = new CVertex(CPoint3d(0, 0, 0));
  auto* late = new CVertex(CPoint3d(1, 0, 0));
  ASSERT_LT(early->GetRuntimeId(), late->GetRuntimeId());
  EdgeByVertexPairMap map;
  // The pair is given in reverse to show that the vertex with the lower id becomes the start,
  // whatever the argument order. Both orders then have to find the same edge.
  CEdge* edge = map.FindOrCreate(late, early);
  EXPECT_EQ(edge->GetStartVertex(), early);
  EXPECT_EQ(edge->GetEndVertex(), late);
  EXPECT_EQ(map.FindOrCreate(early, late), edge);
  EXPECT_EQ(map.FindOrCreate(late, early), edge);
  EXPECT_EQ(early->GetEdgeCount(), 1);
  // The map does not own the edge; erasing it takes its bare vertices.
  edge->Erase();
}

}  // namespace
