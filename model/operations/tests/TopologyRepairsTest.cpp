/*
 * Exercises repairs on faces, loops and edges: cutting spikes out of a loop, finding the faces
 * common to several edges, giving a component its own copies of shared edges and vertices, and
 * turning faces to one side. Fixtures build small flat or box-shaped geometry, a test damages or
 * shares part of it, calls the repair and then reads the result back through rings, use counts,
 * parents and normals. Edges and faces are also listed in a component definition where the repair
 * works on one. The undo test additionally depends on which model is active.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/operations/topology_repairs.h"
#include "model/topology/tests/EditFixtures.h"

namespace {

using edittest::Listed;
using mirova::geometry::CUnitVector3d;
using topologytest::CPlane3d;
using topologytest::CPoint3d;

// The plane z = 0 with its normal along +z.
const CPlane3d kFloor(0, 0, 1, 0);

// The start vertices of the loop's ring, beginning at `from`.
std::vector<CVertex*> RingFrom(const CLoop* loop, CVertex* from) {
  // A repaired loop may begin at another edge, so the ring is rotated to a known vertex before it
  // is compared. If that vertex is not in the ring, the order stays as it was and the comparison
  // fails by itself.
  std::vector<CVertex*> starts = edittest::Starts(loop);
  const auto at = std::find(starts.begin(), starts.end(), from);
  if (at != starts.end()) std::rotate(starts.begin(), at, starts.end());
  return starts;
}

// Holds the corners of a unit square and two more points on the line through a and b, so that a
// walk to e or w and back adds no area.
struct SpikedSquare : Listed {
  SpikedSquare() {
    a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(1, 1), d = Vertex(0, 1), e = Vertex(2, 0), w = Vertex(-1, 0);
  }
  // Edges the repair listed go with the fixture's own.
  ~SpikedSquare() override {
    // Runs before the base destructor, so the edge list is complete by the time the base cleans
    // up. Edges already in it are skipped, because none may stand there twice.
    definition.GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kEdge && std::find(edges.begin(), edges.end(), element) == edges.end())
        edges.push_back(static_cast<CEdge*>(element));
    });
  }
  // A face over the corners, everything listed in the definition.
  CFace* Make(const std::vector<CVertex*>& corners) {
    // FaceOn leaves the edges in the fixture's list, where a slot may be null. The edges are
    // adopted before the face that runs along them is added.
    CFace* face = FaceOn(corners, kFloor);
    for (CEdge* edge : edges)
      if (edge != nullptr) Adopt(edge);
    definition.AddEntity(face);
    return face;
  }
  bool Listed(const CEntity* entity) {
    bool found = false;
    definition.GetEntityList().ForEach([&](CDrawingElement* element) { found = found || element == entity; });
    return found;
  }
  CVertex *a, *b, *c, *d, *e, *w;
};

TEST(RemoveLoopSpikesTest, CutsOutAndBackRunsFromTheOuterLoop) {
  struct Case {
    const char* name;
    // Corners by letter: a b c d of the unit square, e at (2, 0), w at (-1, 0).
    const char* corners;
  };
  // In the last two cases no edge a-b exists beforehand: "aebcd" has only a-e and e-b along that
  // side. The repair has to supply a-b itself, which is why the test looks at whether the loop's
  // edges are listed.
  const Case cases[] = {
      {"one edge walked out and back beyond b", "abebcd"},
      {"out to e along a longer edge, back to b", "aebcd"},
      {"out from a to w, back past a to b", "awbcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpikedSquare s;
    std::vector<CVertex*> corners;
    // Any letter other than a to e stands for w.
    for (const char* letter = c.corners; *letter != 0; ++letter)
      corners.push_back(*letter == 'a'   ? s.a
                        : *letter == 'b' ? s.b
                        : *letter == 'c' ? s.c
                        : *letter == 'd' ? s.d
                        : *letter == 'e' ? s.e
                                         : s.w);
    CFace* face = s.Make(corners);
    EXPECT_TRUE(RemoveLoopSpikes(face, &s.definition));
    CLoop* loop = face->GetOuterLoop();
    const std::vector<CVertex*> ring = RingFrom(loop, s.a);
    EXPECT_EQ(ring, (std::vector<CVertex*>{s.a, s.b, s.c, s.d}));
    EXPECT_EQ(s.Check(loop), ValidityResult::kValid);
    // Every edge the loop runs along is listed, once, and used once.
    loop->ForEachEdgeUse([&](CEdgeUse* use) {
      EXPECT_TRUE(s.Listed(use->GetEdge()));
      // Only one face exists, so a higher count would mean that a use from the cut spike was left
      // behind.
      EXPECT_EQ(use->GetEdge()->GetUseCount(), 1);
      return true;
    });
    // Bounds cached over a spike would be too wide, reaching x = 2 for e, so they must not outlive
    // the repair.
    EXPECT_FALSE(face->HasCachedBounds());
  }
}

TEST(RemoveLoopSpikesTest, AnswersFalseForALoopLeftWithoutAreaOrNoLoop) {
  SpikedSquare s;
  // The walk a, b, e, b runs out and back along y = 0, so nothing is left to enclose an area. The
  // face still keeps a loop, with at most two uses.
  CFace* flat = s.Make({s.a, s.b, s.e, s.b});
  EXPECT_FALSE(RemoveLoopSpikes(flat, &s.definition));
  EXPECT_LE(flat->GetOuterLoop()->GetEdgeUseCount(), 2u);
  auto* bare = new CFace;
  s.faces.push_back(bare);
  EXPECT_FALSE(RemoveLoopSpikes(bare, &s.definition));
  // A loop without spikes is left alone.
  SpikedSquare plain;
  CFace* square = plain.Make({plain.a, plain.b, plain.c, plain.d});
  // True means that the loop is usable, not that something was cut.
  EXPECT_TRUE(RemoveLoopSpikes(square, &plain.definition));
  EXPECT_EQ(square->GetOuterLoop()->GetEdgeUseCount(), 4u);
}

TEST(CollectFacesCommonToEdgesTest, KeepsTheFacesEveryEdgeBounds) {
  edittest::SharedRun s;
  CEdge* loose = s.Edge(s.Vertex(5, 5), s.Vertex(6, 5));
  // Both edges lie on the run shared by the left and right faces, while a-b below bounds the left
  // face only.
  CEdge* fold[] = {s.b->FindEdgeTo(s.m), s.m->FindEdgeTo(s.n)};
  CEdge* withLoose[] = {fold[0], loose};
  CEdge* leftOnly[] = {fold[1], s.a->FindEdgeTo(s.b)};
  struct Case {
    const char* name;
    int count;
    CEdge** edges;
    std::vector<CFace*> expected;
  };
  const Case cases[] = {
      {"the fold", 2, fold, {s.left, s.right}},
      {"a loose edge", 2, withLoose, {}},
      {"an edge of one face", 2, leftOnly, {s.left}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CFace*> out;
    EXPECT_EQ(CollectFacesCommonToEdges(c.count, c.edges, out), static_cast<int>(c.expected.size()));
    // The order of the faces found is not part of the contract, so both lists are sorted by
    // address before comparing.
    std::vector<CFace*> sorted = out;
    std::vector<CFace*> expected = c.expected;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
  }
  // With no edges the answer is 0, not all faces, and the caller's vector keeps what it held.
  std::vector<CFace*> untouched{s.left};
  EXPECT_EQ(CollectFacesCommonToEdges(0, fold, untouched), 0);
  EXPECT_EQ(untouched, std::vector<CFace*>{s.left});
}

// A unit square face in the root (a b c d) and a definition whose square
// (b e f c) runs along the root's edge b-c and meets its vertices.
struct SharedEdge : testentities::TestModel {
  SharedEdge() : TestModel(true) {
    a = new CVertex(CPoint3d(0, 0, 0)), b = new CVertex(CPoint3d(1, 0, 0));
    c = new CVertex(CPoint3d(1, 1, 0)), d = new CVertex(CPoint3d(0, 1, 0));
    e = new CVertex(CPoint3d(2, 0, 0)), f = new CVertex(CPoint3d(2, 1, 0));
    CEdge* rootEdges[] = {new CEdge(a, b), new CEdge(b, c), new CEdge(c, d), new CEdge(d, a)};
    shared = rootEdges[1];
    for (CEdge* edge : rootEdges) root->AddEntity(edge);
    rootFace = new CFace(4, rootEdges, kFloor);
    root->AddEntity(rootFace);
    definition = CComponentDefinition::CreateNamed(u"Part", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    CEdge* ownEdges[] = {new CEdge(b, e), new CEdge(e, f), new CEdge(f, c), shared};
    // The shared edge is left out because the root already lists it; the definition's face runs
    // along it all the same, which gives it two uses. It stands last in the array so that the
    // face's ring starts at b.
    for (int i = 0; i < 3; ++i) definition->AddEntity(ownEdges[i]);
    partFace = new CFace(4, ownEdges, kFloor);
    definition->AddEntity(partFace);
  }
  // No edge or vertex of the face is the root's.
  bool OwnsItsBoundary(CFace* face, CComponent* owner) {
    bool own = true;
    face->GetOuterLoop()->ForEachEdgeUse([&](CEdgeUse* use) {
      CEdge* edge = use->GetEdge();
      // An edge passes only if its parent is the owner and the vertex it starts at touches no edge
      // of another owner. Checking parents alone would miss an own edge that still hangs on a root
      // vertex.
      own = own && edge->CEntity::GetParent() == owner && !VertexHasForeignEdge(edge->GetStartVertex(), owner);
      return true;
    });
    return own;
  }
  CVertex *a, *b, *c, *d, *e, *f;
  CEdge* shared;
  CFace *rootFace, *partFace;
  CComponentDefinition* definition;
};

TEST(SeparateSharedGeometryTest, GivesTheComponentItsOwnEdgesAndVertices) {
  SharedEdge s;
  // At b the root's a-b and b-c meet the definition's b-e, whereas e joins only edges of the
  // definition.
  EXPECT_TRUE(VertexHasForeignEdge(s.b, s.definition));
  EXPECT_FALSE(VertexHasForeignEdge(s.e, s.definition));
  EXPECT_FALSE(s.OwnsItsBoundary(s.partFace, s.definition));
  EXPECT_TRUE(SeparateSharedGeometry(s.definition));
  EXPECT_TRUE(s.OwnsItsBoundary(s.partFace, s.definition));
  // The root keeps the old edge and vertices, now only its own.
  EXPECT_EQ(s.shared->GetUseCount(), 1);
  EXPECT_TRUE(s.shared->HasFace(s.rootFace));
  // Three edges met at b before; b-e has moved to the new vertex, leaving a-b and b-c.
  EXPECT_EQ(s.b->GetEdgeCount(), 2);
  EXPECT_FALSE(s.partFace->GetOuterLoop()->ContainsEdge(s.shared));
  // The new corners sit where the old ones are.
  CVertex* newB = s.partFace->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex();
  EXPECT_NE(newB, s.b);
  EXPECT_EQ(newB->GetPosition(), s.b->GetPosition());
  // The answer tells whether anything was separated, so a repeated call finds nothing to do.
  EXPECT_FALSE(SeparateSharedGeometry(s.definition));
  EXPECT_FALSE(SeparateSharedGeometry(s.root));
}

TEST(SeparateSharedGeometryTest, OfAllIsOneUndoStepAndNeedsAModel) {
  SharedEdge s;
  CUndoManager* undo = s.model.GetUndoManager();
  ASSERT_NE(undo, nullptr);
  const size_t before = undo->GetUndoQueue().size();
  EXPECT_TRUE(SeparateSharedGeometryOfAll(7, u"Separate"));
  // However many edges and vertices are replaced, the user gets a single step, marked with the
  // code passed in.
  EXPECT_EQ(undo->GetUndoQueue().size(), before + 1);
  EXPECT_EQ(undo->GetUndoTopCode(), 7);
  EXPECT_EQ(s.shared->GetUseCount(), 1);
  undo->Undo();
  // Undoing has to bring back the sharing itself, with the old edge in both loops again, and not
  // merely equal positions.
  EXPECT_EQ(s.shared->GetUseCount(), 2);
  EXPECT_TRUE(s.partFace->GetOuterLoop()->ContainsEdge(s.shared));
  EXPECT_FALSE(s.OwnsItsBoundary(s.partFace, s.definition));
  {
    // No model is active inside this block, so the call must refuse and leave the sharing restored
    // by the undo as it is.
    ActiveModelScope none(nullptr);
    EXPECT_FALSE(SeparateSharedGeometryOfAll(7, u"Separate"));
  }
  EXPECT_EQ(s.shared->GetUseCount(), 2);
}

// The unit cube's six faces, counter-clockwise seen from outside, listed in
// the definition when asked.
struct Box : Listed {
  explicit Box(double x = 0) {
    CVertex* v[8];
    // The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so v[5]
    // lies at (x + 1, 0, 1).
    for (int i = 0; i < 8; ++i) v[i] = Vertex(x + (i & 1), (i >> 1) & 1, (i >> 2) & 1);
    Face({v[0], v[2], v[3], v[1]});
    Face({v[4], v[5], v[7], v[6]});
    Face({v[0], v[1], v[5], v[4]});
    Face({v[2], v[6], v[7], v[3]});
    Face({v[0], v[4], v[6], v[2]});
    Face({v[1], v[3], v[7], v[5]});
    // Taken before a test reverses anything, in the order of the faces, so that Turned can compare
    // index by index.
    for (CFace* face : faces) outward.push_back(face->GetNormal());
  }
  // Every edge's two uses run opposite ways.
  bool Consistent() const {
    // Two faces seen counter-clockwise from the same side run their common edge in opposite
    // directions. The partner is read without a check, so this suits only closed boxes whose edges
    // have two uses each.
    for (const CEdge* edge : edges) {
      const CEdgeUse* use = edge->GetFirstUse();
      if (use->GetPartner()->IsReversed() == use->IsReversed()) return false;
    }
    return true;
  }
  std::vector<int> Turned() const {
    std::vector<int> turned;
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i]->GetNormal() != outward[i]) turned.push_back(static_cast<int>(i));
    return turned;
  }
  void AddTo(CEntitySet& set) const {
    for (CFace* face : faces) set.Insert(face);
  }
  std::vector<CUnitVector3d> outward;
};

TEST(OrientFacesTest, TurnsTheOddFaceOfABoxOrTheOtherFive) {
  for (int odd = 0; odd < 6; ++odd) {
    SCOPED_TRACE(odd);
    Box box;
    box.faces[odd]->Reverse();
    // Makes sure the damage is real; otherwise a repair that does nothing would pass.
    ASSERT_FALSE(box.Consistent());
    CEntitySet set;
    box.AddTo(set);
    OrientFacesConsistently(set);
    EXPECT_TRUE(box.Consistent());
    const std::vector<int> turned = box.Turned();
    // The first face taken keeps its side: the odd one turns back, or,
    // when the odd one comes first, the rest turn to it.
    EXPECT_TRUE(turned.empty() || turned == (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The set decides which face comes first, so the test asks it. If the odd face leads, all six
    // differ from the start: that one through the test's own reversal, the other five through the
    // repair.
    EXPECT_EQ(turned.empty(), set.GetFirst() != box.faces[odd]);
  }
}

TEST(OrientFacesTest, PatchesAreIndependentAndStopAtEdgesOfThreeUses) {
  Box left;
  // Spans x from 5 to 6 and shares no vertex with the other box, so neither can guide the other's
  // orientation.
  Box right(5);
  left.faces[2]->Reverse();
  right.faces[4]->Reverse();
  CEntitySet set;
  left.AddTo(set);
  right.AddTo(set);
  OrientFacesConsistently(set);
  EXPECT_TRUE(left.Consistent());
  EXPECT_TRUE(right.Consistent());

  // Three fins on one edge, two of them running it the same way: each is a
  // patch of its own and none turns.
  Listed fins;
  CVertex* o = fins.Vertex(0, 0, 0);
  CVertex* p = fins.Vertex(0, 0, 1);
  // The first two fins run the edge from o to p and the third from p to o. If the repair carried
  // orientation across this edge, one of the first two would have to turn.
  CFace* faces[] = {fins.Face({o, p, fins.Vertex(1, 0, 0)}), fins.Face({o, p, fins.Vertex(0, 1, 0)}),
                    fins.Face({p, o, fins.Vertex(-1, 0, 0)})};
  std::vector<CUnitVector3d> normals;
  CEntitySet finSet;
  for (CFace* face : faces) normals.push_back(face->GetNormal()), finSet.Insert(face);
  OrientFacesConsistently(finSet);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(faces[i]->GetNormal(), normals[i]);
}

TEST(OrientFacesTest, OfComponentTakesTheComponentsFaces) {
  Box box;
  for (CEdge* edge : box.edges) box.Adopt(edge);
  for (CFace* face : box.faces) box.definition.AddEntity(face);
  box.faces[3]->Reverse();
  OrientFacesOfComponent(&box.definition);
  // Only agreement is checked, because the side that wins depends on which face the component
  // yields first.
  EXPECT_TRUE(box.Consistent());
}

}  // namespace
