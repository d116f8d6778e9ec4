#include "model/operations/face_imprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace {

using componenttest::Definitions;
using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using solidtest::RandomRigid;
using solidtest::AddBox;
using solidtest::ListedOf;

std::vector<CEdge*> EdgesOf(const CEntitySet& set) {
  std::vector<CEdge*> out;
  for (CEntity* entity : set)
    if (entity != nullptr && entity->GetType() == EntityType::kEdge) out.push_back(static_cast<CEdge*>(entity));
  return out;
}

// Made edges nobody took are the caller's to erase.
void EraseFree(const CEntitySet& set) {
  for (CEdge* edge : EdgesOf(set)) edge->Erase();
}

CFace* Quad(CComponent* holder, const CPoint3d& a, const CPoint3d& b, const CPoint3d& c, const CPoint3d& d) {
  return operationstest::AddFace(holder, {new CVertex(a), new CVertex(b), new CVertex(c), new CVertex(d)});
}

bool SameSegment(CEdge* edge, const CPoint3d& p, const CPoint3d& q) {
  const CPoint3d& s = edge->GetStartVertex()->GetPosition();
  const CPoint3d& e = edge->GetEndVertex()->GetPosition();
  return (s.IsWithin(p, 1e-9) && e.IsWithin(q, 1e-9)) || (s.IsWithin(q, 1e-9) && e.IsWithin(p, 1e-9));
}

TEST(FaceImprintTest, OverlapWalkPairsTheStretchesInsideBothFaces) {
  struct Case {
    const char* name;
    std::vector<double> ta, tb;
    std::vector<std::pair<double, double>> stretches;
  };
  const Case cases[] = {
      {"b inside a", {0, 10}, {2, 3}, {{2, 3}}},
      {"a inside b", {2, 3}, {0, 10}, {{2, 3}}},
      {"overlapping ends", {0, 5}, {3, 8}, {{3, 5}}},
      {"b starting where a starts", {0, 5}, {0, 8}, {{0, 5}}},
      {"disjoint", {0, 1}, {2, 3}, {}},
      {"touching at a point", {0, 1}, {1, 3}, {}},
      {"several intervals on both", {0, 2, 4, 6}, {1, 5}, {{1, 2}, {4, 5}}},
      {"shorter than the tolerance", {0, 1}, {0.9995, 2}, {}},
  };
  Definitions m;
  CComponentDefinition* holder = m.Define(u"Holder");
  // Faces far from the line: no stretch lies on their boundaries.
  CFace* fa = Quad(holder, {0, 50, 0}, {1, 50, 0}, {1, 51, 0}, {0, 51, 0});
  CFace* fb = Quad(holder, {0, 60, 0}, {1, 60, 0}, {1, 61, 0}, {0, 61, 0});
  const CLine3d line(CPoint3d(0, 0.5, 0), CUnitVector3d(1, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEntitySet sa, sb, self;
    EXPECT_EQ(AddOverlapEdges(line, fa, fb, c.ta, c.tb, &sa, &sb), !c.stretches.empty());
    EXPECT_EQ(AddOverlapEdges(line, fa, fb, c.ta, c.tb, &self, nullptr), !c.stretches.empty());
    for (const CEntitySet* set : {&sa, &sb, &self}) {
      const std::vector<CEdge*> edges = EdgesOf(*set);
      ASSERT_EQ(edges.size(), c.stretches.size());
      for (const auto& [from, to] : c.stretches) {
        int found = 0;
        for (CEdge* edge : edges) found += SameSegment(edge, CPoint3d(from, 0.5, 0), CPoint3d(to, 0.5, 0));
        EXPECT_EQ(found, 1) << from << " to " << to;
      }
      // Every edge stands on its own two vertices.
      for (CEdge* edge : edges) EXPECT_EQ(edge->GetStartVertex()->GetEdgeCount(), 1);
      EraseFree(*set);
    }
  }
}

TEST(FaceImprintTest, SegmentsAlongTheBoundaryAreFoundBothWaysRound) {
  Definitions m;
  CComponentDefinition* holder = m.Define(u"Holder");
  // A square with an extra corner halfway along its bottom side.
  CFace* face = operationstest::AddFace(holder, {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                                                 new CVertex(CPoint3d(2, 0, 0)), new CVertex(CPoint3d(2, 2, 0)),
                                                 new CVertex(CPoint3d(0, 2, 0))});
  struct Case {
    CPoint3d p0, p1;
    bool onBoundary;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, true},   // one side, forward
      {{1, 0, 0}, {0, 0, 0}, true},   // backward
      {{0, 0, 0}, {2, 0, 0}, true},   // through the corner on the segment
      {{2, 0, 0}, {0, 0, 0}, true},   // the same backward
      {{0, 0, 0}, {2, 2, 0}, false},  // across the face
      {{0.5, 0, 0}, {1, 0, 0}, false},  // no corner at the start
      {{0, 0, 0}, {0, 1, 0}, false},  // part of a side, no corner at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p0.x << "," << c.p0.y << " to " << c.p1.x << "," << c.p1.y);
    EXPECT_EQ(SegmentOnFaceBoundary(c.p0, c.p1, face), c.onBoundary);
  }
}

TEST(FaceImprintTest, PairsOfSingleFaces) {
  struct Case {
    const char* name;
    std::vector<CPoint3d> a, b;
    size_t forA, forB;
  };
  const Case cases[] = {
      // The line runs along a's side y = 0: only b needs the edge.
      {"stretch on an edge of a",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       {{-1, 0, -1}, {2, 0, -1}, {2, 0, 1}, {-1, 0, 1}},
       0,
       1},
      {"crossing in both interiors",
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
       {{-1, 1, -1}, {3, 1, -1}, {3, 1, 1}, {-1, 1, 1}},
       1,
       1},
      {"parallel and overlapping",
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
       {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}},
       0,
       0},
      {"planes meet outside the faces",
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
       {{1, 1, 0.5}, {3, 1, 0.5}, {3, 1, 1}, {1, 1, 1}},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Definitions m;
    CComponentDefinition* a = m.Define(u"A");
    CComponentDefinition* b = m.Define(u"B");
    Quad(a, c.a[0], c.a[1], c.a[2], c.a[3]);
    Quad(b, c.b[0], c.b[1], c.b[2], c.b[3]);
    CEntitySet sa, sb;
    a->ImprintIntersections(b, &sa, &sb);
    EXPECT_EQ(EdgesOf(sa).size(), c.forA);
    EXPECT_EQ(EdgesOf(sb).size(), c.forB);
    EraseFree(sa);
    EraseFree(sb);
  }
}

constexpr double kNear = 1e-7;

// Whether the segment (in the cubes' own frame) lies along one of the edges
// of the box [x0, x0 + 1] x [0, 1] x [0, 1]: two of its coordinates on the
// box's bounds throughout.
bool AlongBoxEdge(const CPoint3d& s, const CPoint3d& e, double x0) {
  auto onBound = [](double u, double v, double lo, double hi) {
    return (std::fabs(u - lo) < kNear && std::fabs(v - lo) < kNear) ||
           (std::fabs(u - hi) < kNear && std::fabs(v - hi) < kNear);
  };
  const bool x = onBound(s.x, e.x, x0, x0 + 1), y = onBound(s.y, e.y, 0, 1), z = onBound(s.z, e.z, 0, 1);
  return (x && y) || (x && z) || (y && z);
}

// The new edges of one cube that cross its faces: all at the given x, one
// on each of the four faces the other cube crosses.
void ExpectCrossingLines(const CEntitySet& set, const CTransform& toLocal, double x0, double at) {
  int crossing = 0;
  for (CEdge* edge : EdgesOf(set)) {
    const CPoint3d s = toLocal.TransformPoint(edge->GetStartVertex()->GetPosition());
    const CPoint3d e = toLocal.TransformPoint(edge->GetEndVertex()->GetPosition());
    if (AlongBoxEdge(s, e, x0)) continue;
    ++crossing;
    EXPECT_NEAR(s.x, at, kNear);
    EXPECT_NEAR(e.x, at, kNear);
    EXPECT_NEAR(edge->GetLength(), 1.0, kNear);
  }
  EXPECT_EQ(crossing, 4);
}

TEST(FaceImprintTest, CubesOverlappingByHalfGetTheirCrossingLines) {
  for (const unsigned seed : {0u, 7u, 1234u}) {
    SCOPED_TRACE(seed);
    const CTransform placement = seed == 0 ? CTransform() : RandomRigid(seed);
    const CTransform toLocal = placement.Inverse();
    Definitions m;
    CComponentDefinition* a = m.Define(u"A");
    CComponentDefinition* b = m.Define(u"B");
    AddBox(a, 1, 1, 1, placement);
    AddBox(b, 1, 1, 1, placement * CTransform::Translation(CVector3d(0.5, 0, 0)));
    CEntitySet sa, sb;
    a->ImprintIntersections(b, &sa, &sb);
    // A is cut where B begins (x = 0.5), B where A ends (x = 1); what the
    // shared planes give lies along existing box edges at most.
    ExpectCrossingLines(sa, toLocal, 0, 0.5);
    ExpectCrossingLines(sb, toLocal, 0.5, 1.0);
    EXPECT_EQ(ListedOf<CEdge>(a, EntityType::kEdge).size(), 12u);

    a->MergeNewEdges(&sa);
    b->MergeNewEdges(&sb);
    // Every face of A now lies wholly inside or wholly outside B.
    for (CFace* face : ListedOf<CFace>(a, EntityType::kFace)) {
      bool inside = false, outside = false;
      std::unique_ptr<CEnumVertex> vertices(face->NewVertexEnumerator());
      for (CVertex* v = nullptr; vertices->Next(v);) {
        const double x = toLocal.TransformPoint(v->GetPosition()).x;
        inside |= x > 0.5 + kNear;
        outside |= x < 0.5 - kNear;
      }
      EXPECT_FALSE(inside && outside);
    }
    // Split along the lines: the four side faces of each are halved.
    EXPECT_EQ(ListedOf<CFace>(a, EntityType::kFace).size(), 10u);
    EXPECT_EQ(ListedOf<CFace>(b, EntityType::kFace).size(), 10u);
    EXPECT_TRUE(a->IsSolid());
    EXPECT_TRUE(b->IsSolid());
    // Nothing crosses any more: every meeting runs along edges of both.
    CEntitySet again, againB;
    a->ImprintIntersections(b, &again, &againB);
    EXPECT_TRUE(again.IsEmpty());
    EXPECT_TRUE(againB.IsEmpty());
  }
}

TEST(FaceImprintTest, SelfImprintHandlesEachPairOnce) {
  Definitions m;
  CComponentDefinition* both = m.Define(u"Both");
  // A bar poking through the side x = 2 of a larger box.
  AddBox(both, 2, 2, 2);
  AddBox(both, 2, 1, 1, CTransform::Translation(CVector3d(1, 0.5, 0.5)));
  CEntitySet made;
  both->ImprintIntersections(both, &made, nullptr);
  // The square where the bar passes the side: one edge per side of it.
  const std::vector<CEdge*> edges = EdgesOf(made);
  EXPECT_EQ(edges.size(), 4u);
  for (CEdge* edge : edges) {
    EXPECT_NEAR(edge->GetStartVertex()->GetPosition().x, 2.0, 1e-9);
    EXPECT_NEAR(edge->GetLength(), 1.0, 1e-9);
  }

  both->MergeNewEdges(&made);
  // The bar's four sides are split where they pass the side, and the square
  // inside the side becomes a face filling a hole of it, whatever order the
  // finder meets the square's edges in.
  EXPECT_EQ(ListedOf<CFace>(both, EntityType::kFace).size(), 17u);
  int squares = 0;
  for (CEdge* edge : edges) EXPECT_EQ(edge->GetUseCount(), 4);
  int barSides = 0;
  for (CFace* face : ListedOf<CFace>(both, EntityType::kFace)) {
    if (std::fabs(face->GetNormal().x) > 0.5) continue;
    const double level = std::fabs(face->GetPlane().d);
    if (std::fabs(level - 0.5) > kNear && std::fabs(level - 1.5) > kNear) continue;
    ++barSides;
    EXPECT_NEAR(face->ComputeArea(), 1.0, kNear);
  }
  EXPECT_EQ(barSides, 8);
  for (CFace* face : ListedOf<CFace>(both, EntityType::kFace)) {
    if (std::fabs(face->GetNormal().x) < 0.5 || std::fabs(std::fabs(face->GetPlane().d) - 2.0) > kNear) continue;
    // The box's side with its hole, and the square in it.
    if (face->GetLoopCount() == 2) {
      EXPECT_NEAR(face->ComputeArea(), 3.0, kNear);
    } else {
      ++squares;
      EXPECT_NEAR(face->ComputeArea(), 1.0, kNear);
    }
  }
  EXPECT_EQ(squares, 1);
  // No two faces of the component cross any more.
  CEntitySet again;
  both->ImprintIntersections(both, &again, nullptr);
  EXPECT_TRUE(again.IsEmpty());
}

}  // namespace
