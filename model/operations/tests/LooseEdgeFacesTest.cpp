/*
 * Tests how loose edges in a component become faces, first through the whole pass and then through
 * its single steps. Segments are drawn with two new vertices each, so shared corners can only come
 * from the code under test. BuildFacesFromLooseEdges runs the pass over a table of drawings. The
 * later tests call the steps by hand, and there the split at the vertices has to come before the
 * walks, because until then no edge leads on to another. Faces that a test gets straight from a
 * walk or a search are erased by the test before Loose erases the component.
 */
#include "model/operations/loose_edge_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry/plane3d.h"
#include "model/components/component.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"
#include "model/operations/octree.h"
#include "model/operations/section_fill.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::VertexOctree;

const CPlane3d kGround(0, 0, 1, 0);

// Loose edges in a component of the root form, which erases whatever is
// left in it; undo is off as in the fill, so that erasures free at once.
struct Loose {
  Loose() = default;
  ~Loose() { component->Erase(); }
  Loose(const Loose&) = delete;
  Loose& operator=(const Loose&) = delete;

  // The vertices are new even where an earlier segment already ends, so two segments that meet in
  // the drawing are unconnected until the pass or SplitEdgesAtVertices joins them.
  CEdge* Add(const CPoint3d& a, const CPoint3d& b) {
    auto* edge = new CEdge(new CVertex(a), new CVertex(b));
    component->AddEntity(edge);
    return edge;
  }
  // The static_cast rests on type and T naming the same class; Edges and Faces keep such pairs
  // together.
  template <class T>
  std::vector<T*> Listed(int type) {
    std::vector<T*> out;
    component->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == type) out.push_back(static_cast<T*>(element));
    });
    return out;
  }
  std::vector<CEdge*> Edges() { return Listed<CEdge>(EntityType::kEdge); }
  std::vector<CFace*> Faces() { return Listed<CFace>(EntityType::kFace); }
  // Counts vertices by address and only as ends of listed edges. Two vertices at one position
  // count as two, so 3 for two touching segments proves that the ends were joined.
  int VertexCount() {
    std::set<CVertex*> vertices;
    for (CEdge* edge : Edges()) vertices.insert({edge->GetStartVertex(), edge->GetEndVertex()});
    return static_cast<int>(vertices.size());
  }

  // Recording goes off before a component exists and stays off while the destructor body erases
  // it, since members are destroyed after that body.
  UndoRecordingSuspender noUndo{true};
  CComponent* component = new CComponent;
};

using Segment = std::pair<CPoint3d, CPoint3d>;

// Given the lower corner first, the four sides run counter-clockwise seen from above.
std::vector<Segment> Square(double x0, double y0, double x1, double y1) {
  const CPoint3d a(x0, y0, 0), b(x1, y0, 0), c(x1, y1, 0), d(x0, y1, 0);
  return {{a, b}, {b, c}, {c, d}, {d, a}};
}

std::vector<Segment> operator+(std::vector<Segment> a, const std::vector<Segment>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One drawing and what must be left of it after cutting and merging. An X of two segments leaves 4
// edges and 5 vertices: the four ends and the crossing.
struct LooseCase {
  const char* name;
  std::vector<Segment> segments;
  int edges;
  int vertices;
  // Edges that bound no face.
  int unused;
  // Each kept face: its loop count and its area, sorted.
  std::vector<std::pair<int, double>> faces;
};

TEST(LooseEdgeFacesTest, CutsMergesAndWalksLooseEdgesIntoNestedFaces) {
  const CPoint3d o(0, 0, 0), x1(1, 0, 0), x2(2, 0, 0);
  // The overlapping squares cross at (2, 1) and (1, 2), which cuts four of the 8 sides: 12 edges,
  // 8 + 2 = 10 vertices, a shared cell of 1 and two remainders of 4 - 1 = 3. The nested squares
  // leave the inner 4 and a ring of 16 - 4 = 12 with two loops. A vertex 0.001 along still cuts;
  // the one at (0.0009, 0.0009) is about 0.00127 from the end, so it neither cuts nor merges.
  const std::vector<LooseCase> cases = {
      {"X of two segments", {{o, {2, 2, 0}}, {{0, 2, 0}, x2}}, 4, 5, 4, {}},
      {"segments touching at an end", {{o, x1}, {x1, {1, 1, 0}}}, 2, 3, 2, {}},
      {"T", {{o, x2}, {x1, {1, 1, 0}}}, 3, 4, 3, {}},
      {"vertex 0.001 along from an end", {{o, x1}, {{0.001, 0, 0}, {0.001, 1, 0}}}, 3, 4, 3, {}},
      {"vertex nearer than 0.001 along", {{o, x1}, {{0.0009, 0.0009, 0}, {0.0009, 1, 0}}}, 2, 4, 2, {}},
      {"square with one edge twice", Square(0, 0, 2, 2) + std::vector<Segment>{{o, x2}}, 4, 4, 0, {{1, 4}}},
      {"square drawn every which way",
       {{{2, 2, 0}, {2, 0, 0}}, {o, x2}, {{0, 2, 0}, {2, 2, 0}}, {{0, 2, 0}, o}},
       4,
       4,
       0,
       {{1, 4}}},
      {"square with a spur", Square(0, 0, 2, 2) + std::vector<Segment>{{{2, 2, 0}, {3, 3, 0}}}, 5, 5, 1, {{1, 4}}},
      {"square with a diagonal", Square(0, 0, 2, 2) + std::vector<Segment>{{o, {2, 2, 0}}}, 5, 4, 0, {{1, 2}, {1, 2}}},
      {"overlapping squares", Square(0, 0, 2, 2) + Square(1, 1, 3, 3), 12, 10, 0, {{1, 1}, {1, 3}, {1, 3}}},
      {"nested squares", Square(0, 0, 4, 4) + Square(1, 1, 3, 3), 8, 8, 0, {{1, 4}, {2, 12}}},
      {"open network", {{o, x1}, {x1, {1, 1, 0}}, {{0, 1, 0}, o}}, 3, 4, 3, {}},
      {"network leaving the plane",
       {{o, x1}, {x1, {1, 1, 1}}, {{1, 1, 1}, {0, 1, 1}}, {{0, 1, 1}, o}},
       4,
       4,
       4,
       {}},
  };
  // The results may not depend on entity numbering, so the table runs with it on and off. The
  // guard takes true for off, hence the negation.
  for (const bool numbering : {true, false}) {
    EntityNumberingGuard guard(!numbering);
    for (const LooseCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (numbering ? "" : ", numbering off"));
      Loose loose;
      for (const Segment& s : c.segments) loose.Add(s.first, s.second);
      BuildFacesFromLooseEdges(loose.component, kGround);
      EXPECT_EQ(static_cast<int>(loose.Edges().size()), c.edges);
      EXPECT_EQ(loose.VertexCount(), c.vertices);
      // Kept in a variable because Edges builds a new vector at every call, and begin and end must
      // belong to the same one.
      const std::vector<CEdge*> edges = loose.Edges();
      EXPECT_EQ(std::count_if(edges.begin(), edges.end(), [](CEdge* e) { return e->GetUseCount() == 0; }), c.unused);
      std::vector<std::pair<int, double>> faces;
      for (CFace* face : loose.Faces()) {
        // The cells turn clockwise about the plane's normal.
        EXPECT_LT(face->GetNormal().z, 0);
        // Rounded so that the pairs can be compared with == to the table, and sorted below because
        // the order in which faces are listed is not tested.
        faces.emplace_back(face->GetLoopCount(), std::round(face->ComputeArea() * 1e6) / 1e6);
      }
      std::sort(faces.begin(), faces.end());
      EXPECT_EQ(faces, c.faces);
    }
  }
}

TEST(LooseEdgeFacesTest, CrossingVertexIsIndexedFreeAndSplitsBothEdges) {
  Loose loose;
  CEdge* a = loose.Add({0, 0, 0}, {2, 2, 0});
  CEdge* b = loose.Add({0, 2, 0}, {2, 0, 0});
  VertexOctree octree;
  IntersectLooseEdges(loose.component, octree);
  std::vector<CVertex*> indexed;
  // The answer is 1 because this call indexes the crossing and none of the four ends.
  ASSERT_EQ(octree.CollectAll(indexed), 1);
  CVertex* crossing = indexed[0];
  EXPECT_TRUE(crossing->GetPosition().IsWithin(CPoint3d(1, 1, 0), 1e-12));
  EXPECT_FALSE(crossing->HasEdges());
  loose.component->SplitEdgesAtVertices(octree);
  // Two halves of each edge meet here. Since a and b both end at the crossing now, their far
  // halves are new edges.
  EXPECT_EQ(crossing->GetEdgeCount(), 4);
  EXPECT_EQ(a->GetEndVertex(), crossing);
  EXPECT_EQ(b->GetEndVertex(), crossing);
}

TEST(LooseEdgeFacesTest, DanglingChainsAreMarkedFromTheirOpenEndsInward) {
  Loose loose;
  for (const Segment& s : Square(0, 0, 2, 2)) loose.Add(s.first, s.second);
  // A chain of two off one corner, and a bridge to a second square.
  CEdge* chainInner = loose.Add({2, 2, 0}, {3, 3, 0});
  CEdge* chainOuter = loose.Add({3, 3, 0}, {4, 3, 0});
  CEdge* bridge = loose.Add({0, 0, 0}, {-1, -1, 0});
  for (const Segment& s : Square(-3, -3, -1, -1)) loose.Add(s.first, s.second);
  VertexOctree octree;
  // Joins the coinciding corners. Without it every end would be open and the squares would dangle
  // as well.
  loose.component->SplitEdgesAtVertices(octree);
  std::set<CEdge*> dangling;
  CollectDanglingEdges(loose.component->GetEntityList(), dangling);
  // The outer edge has an open end at (4, 3) and goes first, which leaves (3, 3) with one unmarked
  // edge, so the inner one follows. At (2, 2) two sides of the square remain and the marking
  // stops. The bridge has a square at both ends and stays unmarked.
  EXPECT_EQ(dangling, (std::set<CEdge*>{chainInner, chainOuter}));
  // At (0, 0) two sides and the bridge remain; at (2, 2) three edges meet, but one is marked.
  EXPECT_EQ(CountUnmarkedEdges(bridge->GetStartVertex(), dangling), 3);
  EXPECT_EQ(CountUnmarkedEdges(chainInner->GetStartVertex(), dangling), 2);
}

TEST(LooseEdgeFacesTest, WalkTakesTheSharpestRightTurnAndFailsWithoutAWayOn) {
  Loose loose;
  CEdge* bottom = loose.Add({0, 0, 0}, {2, 0, 0});
  loose.Add({2, 0, 0}, {2, 2, 0});
  loose.Add({2, 2, 0}, {0, 2, 0});
  loose.Add({0, 2, 0}, {0, 0, 0});
  CEdge* diagonal = loose.Add({2, 0, 0}, {0, 2, 0});
  CEdge* open = loose.Add({5, 0, 0}, {6, 0, 0});
  VertexOctree octree;
  loose.component->SplitEdgesAtVertices(octree);
  const std::set<CEdge*> none;
  // From (2, 0) back along the bottom: up the left side (the only way),
  // then at (0, 2) the diagonal is a sharper right turn than the top edge.
  CFace* face = WalkFace(bottom, true, kGround, none);
  ASSERT_NE(face, nullptr);
  // Bottom, left side and diagonal close a triangle of area 2 * 2 / 2 = 2, walked clockwise seen
  // from above, so its normal points down.
  EXPECT_EQ(face->GetEdgeCount(), 3);
  EXPECT_TRUE(diagonal->HasFace(face));
  EXPECT_LT(face->GetNormal().z, 0);
  EXPECT_NEAR(face->ComputeArea(), 2, 1e-12);
  face->Erase();
  // Erasing the face gives its edge uses back, so the next walk starts from the same state as the
  // first.
  EXPECT_EQ(bottom->GetUseCount(), 0);
  // A dangling edge is never taken: the walk goes round the square.
  face = WalkFace(bottom, true, kGround, std::set<CEdge*>{diagonal});
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetEdgeCount(), 4);
  EXPECT_FALSE(diagonal->HasFace(face));
  face->Erase();
  // No way on: nothing is left behind.
  EXPECT_EQ(WalkFace(open, false, kGround, none), nullptr);
  EXPECT_EQ(open->GetUseCount(), 0);
}

TEST(LooseEdgeFacesTest, WalkFailsWhenItWouldTakeAnEdgeAThirdTime) {
  Loose loose;
  // A stick into a triangle: started along the stick, which is dangling, the
  // walk circles the triangle and can never come back.
  CEdge* stick = loose.Add({0, -2, 0}, {0, 0, 0});
  loose.Add({0, 0, 0}, {1, 1, 0});
  loose.Add({1, 1, 0}, {-1, 1, 0});
  loose.Add({-1, 1, 0}, {0, 0, 0});
  // A square whose far corner leaves the plane.
  CEdge* lifted = loose.Add({5, 0, 0}, {6, 0, 0});
  loose.Add({6, 0, 0}, {6, 1, 1});
  loose.Add({6, 1, 1}, {5, 1, 0});
  loose.Add({5, 1, 0}, {5, 0, 0});
  VertexOctree octree;
  loose.component->SplitEdgesAtVertices(octree);
  EXPECT_EQ(WalkFace(stick, false, kGround, {stick}), nullptr);
  EXPECT_EQ(WalkFace(lifted, false, kGround, {}), nullptr);
  EXPECT_EQ(WalkFace(lifted, true, kGround, {}), nullptr);
  // The three failed walks must have given back the uses they took, or these edges would pass for
  // edges that bound a face.
  for (CEdge* edge : loose.Edges()) EXPECT_EQ(edge->GetUseCount(), 0);
  // Without the stick marked, the walk comes back along it.
  CFace* face = WalkFace(stick, false, kGround, {});
  ASSERT_NE(face, nullptr);
  // The stick counts twice, once out and once back, with the three sides of the triangle.
  EXPECT_EQ(face->GetEdgeCount(), 5);
  face->Erase();
}

TEST(LooseEdgeFacesTest, NestingReplacesHolesThatANewHoleSurrounds) {
  Loose loose;
  // Innermost first, so that the outer face meets the innermost outline
  // before the middle one, which surrounds it.
  for (const Segment& s : Square(2, 2, 4, 4) + Square(1, 1, 5, 5) + Square(0, 0, 6, 6))
    loose.Add(s.first, s.second);
  VertexOctree octree;
  loose.component->SplitEdgesAtVertices(octree);
  std::vector<CFace*> kept;
  std::vector<CFace*> discarded;
  // The three separate squares put one face each in both lists; NestFaces then needs both to find
  // the holes.
  FindFacesFromLooseEdges(loose.component->GetEntityList(), kGround, kept, discarded, {});
  ASSERT_EQ(kept.size(), 3u);
  ASSERT_EQ(discarded.size(), 3u);
  NestFaces(kept, discarded);
  std::vector<std::pair<int, double>> faces;
  for (CFace* face : kept) faces.emplace_back(face->GetLoopCount(), face->ComputeArea());
  std::sort(faces.begin(), faces.end());
  // The areas are 2 * 2 = 4, 4 * 4 - 4 = 12 and 6 * 6 - 16 = 20. A third loop on the outer face
  // would mean that the innermost outline stayed its hole beside the middle one.
  EXPECT_EQ(faces, (std::vector<std::pair<int, double>>{{1, 4}, {2, 12}, {2, 20}}));
  for (CFace* face : discarded) face->Erase();
  for (CFace* face : kept) face->Erase();
}

TEST(LooseEdgeFacesTest, FillLevelsCountFacesInwardsFromTheOutsideOfTheCut) {
  Loose loose;
  for (const Segment& s : Square(0, 0, 4, 4) + Square(1, 1, 3, 3)) loose.Add(s.first, s.second);
  BuildFacesFromLooseEdges(loose.component, kGround);
  std::vector<CFace*> faces = loose.Faces();
  ASSERT_EQ(faces.size(), 2u);
  // The order of the two faces is not relied on; the ring is known by its two loops.
  if (faces[0]->GetLoopCount() != 2) std::swap(faces[0], faces[1]);
  CFace* ring = faces[0];
  CFace* inner = faces[1];
  std::map<CFace*, int> levels;
  EXPECT_EQ(SectionFillBuilder::FaceLevel(ring, levels, 1), 1);
  EXPECT_EQ(SectionFillBuilder::FaceLevel(inner, levels, 1), 0);
  EXPECT_EQ(SectionFillBuilder::FaceLevel(inner, levels, 2), 0);
  levels[ring] = 1;
  // A level is reached from a neighbour one level further out. With the ring at 1 the inner face
  // gets 2, but asked for 3 it answers 0, as no neighbour has level 2. Before the ring was entered
  // in the map, 2 gave 0 as well.
  EXPECT_EQ(SectionFillBuilder::FaceLevel(inner, levels, 2), 2);
  EXPECT_EQ(SectionFillBuilder::FaceLevel(inner, levels, 3), 0);
  CFace bare;
  EXPECT_EQ(SectionFillBuilder::FaceLevel(&bare, levels, 1), 0);
}

TEST(LooseEdgeFacesTest, OpenEndsSnapOntoTheNearestOtherIndexedVertex) {
  Loose loose;
  CEdge* a = loose.Add({0, 0, 0}, {1, 0, 0});
  CEdge* b = loose.Add({1.05, 0.02, 0}, {1, 1, 0});
  // This edge is 0.02 long, well within the snapping distance of 0.1, and the other vertices are
  // more than 1.9 away, so its ends could only snap onto each other.
  CEdge* c = loose.Add({3, 0, 0}, {3.02, 0, 0});
  VertexOctree octree;
  loose.component->SplitEdgesAtVertices(octree);
  CVertex* corner = a->GetEndVertex();
  // The two vertices are about 0.054 apart, the root of 0.05² + 0.02²: within 0.1 but not within
  // 0.01.
  EXPECT_EQ(b->GetStartVertex()->FindNearestIndexed(octree, 0.1), corner);
  EXPECT_EQ(corner->FindNearestIndexed(octree, 0.01), nullptr);
  // The other end of its own edge is no target.
  EXPECT_FALSE(c->GetStartVertex()->SnapToNearest(octree, 0.1));
  // The corner is open too and comes first in the list: it snaps onto b.
  CComponent::SnapDanglingVertices(loose.component->GetEntityList(), octree, 0.1);
  // From here the vertex is read through the edge again, because the snap took a off the old
  // corner.
  EXPECT_EQ(a->GetEndVertex(), b->GetStartVertex());
  EXPECT_EQ(a->GetEndVertex()->GetEdgeCount(), 2);
  EXPECT_TRUE(a->GetEndVertex()->GetPosition().IsWithin(CPoint3d(1.05, 0.02, 0), 1e-12));
  EXPECT_EQ(c->GetStartVertex()->GetEdgeCount(), 1);
  EXPECT_EQ(c->GetEndVertex()->GetEdgeCount(), 1);
}

}  // namespace
