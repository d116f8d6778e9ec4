/*
 * Exercises CLoop, a ring of directed edge uses joined by next and previous links: walking,
 * orienting, copying, swapping, querying, classifying points, then checking and repairing damaged
 * rings. The tests take a small planar shape from a fixture or build one by hand, act on its
 * rings, and compare the outcome with a known order, area or code. Areas are signed about an up
 * vector, so a counterclockwise ring is positive and a hole in an upward face negative. Tests of
 * the check share one global ValidityLog and clear it before each run, and links damaged on
 * purpose are mended before the fixture is torn down.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/geometry/segment_algorithms.h"
#include "common/geometry/vector3d.h"
#include "model/components/component_definition.h"
#include "model/core/validity_check.h"
#include "model/topology/polygon2d.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/topology_enumerators.h"

namespace {

using mirova::geometry::CPoint2d;
using mirova::geometry::CPolygon2d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using namespace topologytest;

// The shapes whose areas are taken here lie flat in x and y, so this normal makes counterclockwise
// rings positive: the unit square gives 1.0 and its reverse -1.0.
const CVector3d kUp(0, 0, 1);

// Lists the start vertex of each use, beginning at the loop's first use. Comparing two such lists
// therefore checks the direction and the starting place as well as the corners. The callback
// answers true so that the walk goes on to the next use.
std::vector<CVertex*> LoopStarts(const CLoop* loop) {
  std::vector<CVertex*> starts;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    starts.push_back(use->GetStartVertex());
    return true;
  });
  return starts;
}

// Collects what the enumerator gives until it answers false. The limit of ten keeps a walk that
// never ends from hanging the test. Next is called before the size is looked at, so at the limit
// one more use is taken from the enumerator and dropped.
std::vector<CEdgeUse*> Walk(CEnumEdgeUse& uses, bool forward) {
  std::vector<CEdgeUse*> walked;
  for (CEdgeUse* use = nullptr; uses.Next(use, forward) && walked.size() < 10;) walked.push_back(use);
  return walked;
}

TEST(LoopTest, AnEmptyLoopHasNothingAndAOneUseRingCountsOne) {
  ThreeEdges t;
  auto* loop = new CLoop;
  EXPECT_EQ(loop->GetEdgeUseCount(), 0u);
  EXPECT_EQ(loop->ComputeSignedArea(kUp), 0.0);
  EXPECT_FALSE(loop->HasArea(kUp));
  EXPECT_EQ(loop->ClassifyPoint(CPoint3d(0, 0, 0), kTolerance, 0), LoopPoint::kOutside);
  std::unique_ptr<CEnumEdgeUse> uses(loop->NewEdgeUseEnumerator());
  CEdgeUse* use = t.x->GetFirstUse() + 1;
  EXPECT_FALSE(uses->Next(use));
  EXPECT_EQ(use, nullptr);
  std::unique_ptr<CEnumEdge> edges(loop->NewEdgeEnumerator());
  CEdge* edge = t.x;
  EXPECT_FALSE(edges->Next(edge));
  std::unique_ptr<CEnumVertex> vertices(loop->NewVertexEnumerator());
  // Starts out non-null, so that the null seen after the failed Next shows that the call itself
  // cleared it.
  CVertex* vertex = t.o;
  EXPECT_FALSE(vertices->Next(vertex));
  EXPECT_EQ(vertex, nullptr);

  // The arguments are the edge, whether it is walked backwards, the use to follow (null for the
  // first) and the loop. The constructor links the new use into both the loop and the edge, which
  // is why the pointer need not be kept.
  new CEdgeUse(t.x, false, nullptr, loop);
  EXPECT_EQ(loop->GetEdgeUseCount(), 1u);
  // Erasing the loop also takes its uses off their edges, leaving this edge with none.
  loop->Erase();
  EXPECT_EQ(t.x->GetFirstUse(), nullptr);
}

// The walks of the ring's enumerator: forward along next, backward first,
// last, ..., second; the end holds until Reset.
TEST(LoopTest, TheUseEnumeratorWalksTheRingBothWays) {
  Topology t;
  CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(0, 1)});
  CLoop* loop = face->GetOuterLoop();
  CEdgeUse* a = loop->GetFirstEdgeUse();
  CEdgeUse* b = a->GetNext();
  CEdgeUse* c = b->GetNext();
  CEnumEdgeUseLoop uses(loop);
  EXPECT_EQ(Walk(uses, true), (std::vector<CEdgeUse*>{a, b, c}));
  CEdgeUse* out = a;
  EXPECT_FALSE(uses.Next(out));
  EXPECT_EQ(out, nullptr);
  uses.Reset();
  EXPECT_EQ(Walk(uses, false), (std::vector<CEdgeUse*>{a, c, b}));
  uses.Reset();
  ASSERT_TRUE(uses.NextInDirection(out, true));
  EXPECT_EQ(out, a);

  ThreeEdges alone;
  auto* single = new CLoop;
  // In a ring of one, the walk must give its only use once and then end, not go round again.
  CEdgeUse* only = new CEdgeUse(alone.x, false, nullptr, single);
  CEnumEdgeUseLoop one(single);
  EXPECT_EQ(Walk(one, true), (std::vector<CEdgeUse*>{only}));
  single->Erase();

  // The edge and vertex walks follow it; the face's walk goes loop by loop.
  SquareWithHole holed;
  std::unique_ptr<CEnumVertex> corners(holed.face->NewVertexEnumerator());
  std::vector<CVertex*> seen;
  for (CVertex* vertex = nullptr; corners->Next(vertex);) seen.push_back(vertex);
  std::vector<CVertex*> expected = LoopStarts(holed.face->GetOuterLoop());
  // The hole's corners follow the outer loop's, so the expected list is built in the order in
  // which the face holds its loops.
  for (CVertex* vertex : LoopStarts(holed.hole)) expected.push_back(vertex);
  EXPECT_EQ(seen, expected);
  std::unique_ptr<CEnumEdge> edges(holed.hole->NewEdgeEnumerator());
  int count = 0;
  for (CEdge* edge = nullptr; edges->Next(edge); ++count) EXPECT_TRUE(holed.hole->ContainsEdge(edge));
  EXPECT_EQ(count, 4);
}

TEST(LoopTest, AFaceWalkAnswersFalseOnceForALoopWithoutUses) {
  Square s;
  auto* empty = new CLoop;
  // Added before the triangle, so that the loop without uses lies between two loops that have
  // some.
  s.face->AddLoop(empty);
  s.AddLoop(s.face, {s.Vertex(0.2, 0.2), s.Vertex(0.2, 0.4), s.Vertex(0.4, 0.4)}, false);
  std::unique_ptr<CEnumEdgeUse> uses(s.face->NewEdgeUseEnumerator());
  // The first walk gives the square's 4 uses and stops at the empty loop. The second goes on from
  // there with the triangle's 3, and only the next false marks the real end. A caller that stops
  // at the first false would miss 3 of the 7 edges.
  int first = 0;
  CEdgeUse* use = nullptr;
  while (uses->Next(use)) ++first;
  int second = 0;
  while (uses->Next(use)) ++second;
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 3);
  EXPECT_FALSE(uses->Next(use));
  uses->Reset();
  EXPECT_TRUE(uses->Next(use));
  EXPECT_EQ(s.face->GetEdgeCount(), 7);
}

// A ring whose last use leads back into its middle never returns to the
// first use: the count stops one past the bound and the check calls it a cycle.
TEST(LoopTest, ARingThatSkipsBackCountsOnePastTheBound) {
  Square s;
  CLoop* loop = s.face->GetOuterLoop();
  CEdgeUse* first = loop->GetFirstEdgeUse();
  CEdgeUse* last = first->GetPrevious();
  // With uses a, b, c, d the walk now runs a, b, c, d, b, c, d and so on. It never meets a again,
  // so only the bound can end it.
  last->SetNext(first->GetNext());
  EXPECT_EQ(loop->GetEdgeUseCount(), CLoop::kMinRingBound + 1);
  ValidityLog::Clear();
  ValidityContext context;
  EXPECT_EQ(loop->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kUnusable);
  const std::string log = ValidityLog::GetText().ToUtf8();
  EXPECT_NE(log.find("has too many edges\n\t This probably indicates a cycle"), std::string::npos) << log;
  ValidityLog::Clear();
  // The ring is closed again before the fixture goes, and the count of 4 confirms it.
  last->SetNext(first);
  EXPECT_EQ(loop->GetEdgeUseCount(), 4u);
}

TEST(LoopTest, ConstructorsOrientHolesAndOuterLoops) {
  Square s;
  // The square's edges listed clockwise about +z.
  CEdge* clockwise[] = {s.d->FindEdgeTo(s.a), s.c->FindEdgeTo(s.d), s.b->FindEdgeTo(s.c), s.a->FindEdgeTo(s.b)};
  // With the normal last, the constructor makes a hole. The first edge joins d and a, and the
  // second shares d with it, so the ring sets out from a towards d: a, d, c, b, which is clockwise
  // and has area -1.
  auto* hole = new CLoop(clockwise, 4, kUp);
  EXPECT_FALSE(hole->IsOuter());
  EXPECT_DOUBLE_EQ(hole->ComputeSignedArea(kUp), -1.0);
  EXPECT_EQ(LoopStarts(hole), (std::vector<CVertex*>{s.a, s.d, s.c, s.b}));
  // The same arguments with the normal first pick another constructor: the loop is marked outer
  // but keeps the order listed, so its area stays -1. Swapping the arguments by mistake still
  // compiles.
  auto* asListed = new CLoop(kUp, clockwise, 4);
  EXPECT_TRUE(asListed->IsOuter());
  EXPECT_DOUBLE_EQ(asListed->ComputeSignedArea(kUp), -1.0);
  // Given a face, the constructor makes an outer loop and turns the clockwise list round to run
  // counterclockwise, hence the area of +1.
  auto* outer = new CLoop(clockwise, 4, s.face);
  EXPECT_TRUE(outer->IsOuter());
  EXPECT_EQ(outer->GetFace(), s.face);
  EXPECT_DOUBLE_EQ(outer->ComputeSignedArea(kUp), 1.0);
  EXPECT_TRUE(outer->IsConvex());
  // Reversing twice gives the ring back, the first use unchanged.
  CEdgeUse* firstUse = outer->GetFirstEdgeUse();
  const std::vector<CVertex*> before = LoopStarts(outer);
  outer->Reverse();
  EXPECT_EQ(outer->GetFirstEdgeUse(), firstUse);
  EXPECT_DOUBLE_EQ(outer->ComputeSignedArea(kUp), -1.0);
  outer->Reverse();
  EXPECT_EQ(LoopStarts(outer), before);
  // A copy walks the same edges the same way, as a hole of no face.
  auto* copy = new CLoop(outer);
  EXPECT_FALSE(copy->IsOuter());
  EXPECT_EQ(copy->GetFace(), nullptr);
  EXPECT_EQ(LoopStarts(copy), before);
  EXPECT_NE(copy->GetFirstEdgeUse(), firstUse);
  // One use belongs to the face's own outer loop and four to the loops made in this test: hole,
  // asListed, outer and copy. Erasing those four brings the count back to 1.
  EXPECT_EQ(s.a->FindEdgeTo(s.b)->GetUseCount(), 5);
  for (CLoop* loop : {hole, asListed, outer, copy}) loop->Erase();
  EXPECT_EQ(s.a->FindEdgeTo(s.b)->GetUseCount(), 1);
}

TEST(LoopTest, SwappedRingsAndAdoptedRingsNameTheirNewLoop) {
  SquareWithHole s;
  CLoop* outer = s.face->GetOuterLoop();
  const std::vector<CVertex*> outerStarts = LoopStarts(outer);
  const std::vector<CVertex*> holeStarts = LoopStarts(s.hole);
  // The loops keep their identity and exchange only their rings, so the loop that each use names
  // has to be rewritten too. The two walks below check that on both sides.
  outer->SwapRings(s.hole);
  EXPECT_EQ(LoopStarts(outer), holeStarts);
  EXPECT_EQ(LoopStarts(s.hole), outerStarts);
  outer->ForEachEdgeUse([&](CEdgeUse* use) {
    EXPECT_EQ(use->GetLoop(), outer);
    return true;
  });
  s.hole->ForEachEdgeUse([&](CEdgeUse* use) {
    EXPECT_EQ(use->GetLoop(), s.hole);
    return true;
  });
  outer->SwapRings(s.hole);

  CEdgeUse* ring = s.hole->GetFirstEdgeUse();
  // False detaches the loop without destroying it: the hole and its ring are still used below.
  s.face->RemoveLoop(s.hole, false);
  // The ring is about to pass to the adopter. Letting go of it here keeps the later Erase of the
  // old hole from taking the uses with it.
  s.hole->SetFirstEdgeUse(nullptr);
  auto* adopter = new CLoop(ring, s.face);
  EXPECT_TRUE(adopter->IsOuter());
  EXPECT_EQ(adopter->GetEdgeUseCount(), 4u);
  adopter->ForEachEdgeUse([&](CEdgeUse* use) {
    EXPECT_EQ(use->GetLoop(), adopter);
    return true;
  });
  s.hole->Erase();
  s.face->AddLoop(adopter);
}

TEST(LoopTest, RingQueries) {
  TwoFaces t;
  CLoop* left = t.left->GetOuterLoop();
  CLoop* right = t.right->GetOuterLoop();
  EXPECT_EQ(left->FindEdgeSharedWith(right), t.shared);
  EXPECT_EQ(left->FindEdgeUsedTwice(), nullptr);
  EXPECT_TRUE(left->ContainsEdge(t.shared));
  EXPECT_FALSE(left->ContainsEdge(t.e->FindEdgeTo(t.f)));
  CEdgeUse *before = nullptr, *after = nullptr;
  ASSERT_TRUE(left->FindUsesAtVertex(t.a, before, after));
  // The first use starts at a, so the use before it is found by going round to the last one.
  EXPECT_EQ(after, left->GetFirstEdgeUse());
  EXPECT_EQ(before, after->GetPrevious());
  ASSERT_TRUE(left->FindUsesAtVertex(t.c, before, after));
  EXPECT_EQ(before->GetEndVertex(), t.c);
  EXPECT_EQ(after->GetStartVertex(), t.c);
  EXPECT_FALSE(left->FindUsesAtVertex(t.e, before, after));
  CPoint3d positions[4];
  // Positions are written in ring order, one per corner, so the array must have room for the whole
  // ring, here 4.
  left->CopyVertexPositions(positions);
  EXPECT_EQ(positions[2], CPoint3d(1, 1, 0));
  // Sibling uses are those of another loop of the same face.
  CEdgeUse *use = nullptr, *partner = nullptr;
  EXPECT_FALSE(left->FindSiblingLoopUse(use, partner));
  CEdgeUse* across = t.shared->FindUseInLoop(right);
  // Only the loop named by the use changes, while the links of the right ring stay as they are.
  // That is enough to make the shared edge look as if it were also used by a second loop of the
  // left face.
  across->SetLoop(t.AddLoop(t.left, {t.Vertex(5, 5), t.Vertex(6, 5), t.Vertex(6, 6)}, false));
  ASSERT_TRUE(left->FindSiblingLoopUse(use, partner));
  EXPECT_EQ(use->GetEdge(), t.shared);
  EXPECT_EQ(partner, across);
  across->SetLoop(right);
  // A loop that walks an edge both ways uses it twice.
  auto* spur = new CLoop;
  CEdgeUse* out = new CEdgeUse(t.shared, false, nullptr, spur);
  // Follows the first use and walks the same edge back, so the two close a ring that goes out
  // along the edge and returns.
  new CEdgeUse(t.shared, true, out, spur);
  EXPECT_EQ(spur->FindEdgeUsedTwice(), t.shared);
  spur->Erase();
}

TEST(LoopTest, ConvexityWithCollinearCorners) {
  struct Case {
    const char* name;
    std::function<CFace*(Topology&)> make;
    bool allowCollinear;
    bool convex;
  };
  const Case cases[] = {
      {"square", [](Topology& t) { return static_cast<Square&>(t).face; }, false, true},
      {"collinear midpoint allowed", [](Topology& t) { return static_cast<CollinearRectangle&>(t).face; }, true, true},
      {"collinear midpoint refused", [](Topology& t) { return static_cast<CollinearRectangle&>(t).face; }, false, false},
      {"L allowed", [](Topology& t) { return static_cast<LShape&>(t).face; }, true, false},
      {"L refused", [](Topology& t) { return static_cast<LShape&>(t).face; }, false, false},
  };
  // The name picks the fixture: "square" exactly, any name that begins with "collinear", and
  // LShape for the rest. Each case's static_cast relies on this, so a new case needs a name that
  // leads to the type it casts to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Topology> t;
    if (std::string(c.name) == "square") {
      t = std::make_unique<Square>();
    } else if (std::string(c.name).rfind("collinear", 0) == 0) {
      t = std::make_unique<CollinearRectangle>();
    } else {
      t = std::make_unique<LShape>();
    }
    CLoop* loop = c.make(*t)->GetOuterLoop();
    // The answer is also stored in the loop, where IsConvex reads it.
    EXPECT_EQ(loop->UpdateConvexFlag(kUp, c.allowCollinear), c.convex);
    EXPECT_EQ(loop->IsConvex(), c.convex);
    // Orienting the loop the way it already runs changes nothing else.
    EXPECT_EQ(loop->Orient(kUp, true), c.convex && !c.allowCollinear);
    EXPECT_TRUE(loop->IsCounterClockwise(kUp));
  }
  LShape l;
  CLoop* loop = l.face->GetOuterLoop();
  // The L covers 3 square units, so turning it clockwise gives -3.
  loop->Orient(kUp, false);
  EXPECT_DOUBLE_EQ(loop->ComputeSignedArea(kUp), -3.0);
}

TEST(LoopTest, ConvexityTurnsEveryCornerWhereverTheRingStarts) {
  // The L's one reflex corner, and a pentagon's none, at every place of the
  // ring: the turns at the last corner and round past the start count too.
  struct Shape {
    const char* name;
    std::vector<std::pair<double, double>> corners;
    bool convex;
  };
  const Shape shapes[] = {
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, false},
      {"pentagon", {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}}, true},
  };
  for (const Shape& shape : shapes) {
    for (size_t start = 0; start < shape.corners.size(); ++start) {
      SCOPED_TRACE(std::string(shape.name) + " from corner " + std::to_string(start));
      Topology t;
      std::vector<CVertex*> ring;
      for (size_t k = 0; k < shape.corners.size(); ++k) {
        // Rotates the list by start. For the L, start 3 puts the reflex corner (1, 1) first, and
        // start 4 puts it last, since (4 + 5) % 6 = 3.
        const auto& [x, y] = shape.corners[(start + k) % shape.corners.size()];
        ring.push_back(t.Vertex(x, y));
      }
      CLoop* loop = t.Face(ring)->GetOuterLoop();
      EXPECT_EQ(loop->UpdateConvexFlag(kUp, false), shape.convex);
      EXPECT_EQ(loop->IsConvex(), shape.convex);
    }
  }
}

TEST(LoopTest, ClassifiesPointsOnTheBoundaryAndAlongItsLines) {
  struct Case {
    const char* name;
    std::vector<CPoint3d> corners;
    CPoint3d point;
    int code;
  };
  const std::vector<CPoint3d> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<CPoint3d> diamond = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  // The codes follow from how often the ray from the point meets the boundary. From the diamond's
  // centre it meets the corner (1, 0) once, which is odd and so inside. From (-2, 0) it passes the
  // corners at x = -1 and x = 1, which is even and so outside.
  const Case cases[] = {
      {"inside", square, {0.5, 0.5, 0}, LoopPoint::kInside},
      {"on the first vertex", square, {0, 0, 0}, LoopPoint::kOnVertex},
      {"on a later vertex", square, {1, 1, 0}, LoopPoint::kOnVertex},
      {"on a horizontal edge", square, {0.5, 0, 0}, LoopPoint::kOnEdge},
      {"on a vertical edge", square, {1, 0.5, 0}, LoopPoint::kOnEdge},
      {"level with a horizontal edge, beyond", square, {2, 0, 0}, LoopPoint::kOutside},
      {"level with a horizontal edge, before", square, {-1, 1, 0}, LoopPoint::kOutside},
      {"outside", square, {1.5, 0.5, 0}, LoopPoint::kOutside},
      // The ray through a corner where the boundary crosses its line counts once.
      {"ray through a crossing corner", diamond, {0, 0, 0}, LoopPoint::kInside},
      {"ray through a corner, from outside", diamond, {-2, 0, 0}, LoopPoint::kOutside},
      // Corners where the boundary only touches the line: from below counts
      // twice, from above not at all.
      {"touching from above", {{1, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {0, 0, 0}, LoopPoint::kOutside},
      {"touching from below", {{1, 0, 0}, {0, -1, 0}, {2, -1, 0}}, {0, 0, 0}, LoopPoint::kOutside},
      {"within the tolerance of an edge", square, {0.5, 0.0005, 0}, LoopPoint::kOnEdge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Topology t;
    auto* face = new CFace;
    t.faces.push_back(face);
    std::vector<CVertex*> corners;
    for (const CPoint3d& p : c.corners) corners.push_back(t.Vertex(p.x, p.y, p.z));
    CLoop* loop = new CLoop;
    face->AddLoop(loop);
    CEdgeUse* last = nullptr;
    for (size_t i = 0; i < corners.size(); ++i) {
      CEdge* edge = t.Edge(corners[i], corners[(i + 1) % corners.size()]);
      // The flag is set when the edge starts at the other corner, so the use leaves corners[i]
      // whichever way the edge itself runs.
      last = new CEdgeUse(edge, edge->GetStartVertex() != corners[i], last, loop);
    }
    EXPECT_EQ(loop->ClassifyPoint(c.point, kTolerance, 0), c.code);
  }
}

// The loop's crossing test and the plane polygon's agree everywhere, on the
// boundary too, with their codes for vertices and edges swapped.
TEST(LoopTest, ClassificationAgreesWithThePlanePolygon) {
  LShape l;
  CLoop* loop = l.face->GetOuterLoop();
  CPolygon2d polygon;
  loop->ProjectToPolygon(l.face->GetPlane(), polygon);
  EXPECT_EQ(polygon.m_sourceLoop, loop);
  // The plane z = 0 keeps x and y as its own frame.
  ASSERT_EQ(polygon.points.size(), 6u);
  EXPECT_NEAR(polygon.points[3].x, 1, 1e-12);
  EXPECT_NEAR(polygon.points[3].y, 1, 1e-12);
  // Translates by name, since the two sets of codes number vertex and edge differently and a plain
  // comparison would fail on the boundary.
  const auto asPolygonCode = [](int code) {
    switch (code) {
      case LoopPoint::kOnVertex: return mirova::geometry::kOnPolygonVertex;
      case LoopPoint::kOnEdge: return mirova::geometry::kOnPolygonEdge;
      case LoopPoint::kInside: return mirova::geometry::kInsidePolygon;
      default: return mirova::geometry::kOutsidePolygon;
    }
  };
  // The fixed seed repeats the same points from run to run. Another standard library may draw
  // different ones, because only the engine's sequence is fixed by the standard, not what the
  // distributions make of it.
  std::mt19937 rng(43);
  // Divided by 4 this spans -0.5 to 2.5 in steps of 0.25, the range of the other distribution, and
  // so lands exactly on the L's corners and edges as well as outside it.
  std::uniform_int_distribution<int> quarter(-2, 10);
  std::uniform_real_distribution<double> any(-0.5, 2.5);
  for (int k = 0; k < 600; ++k) {
    // Every other point on the quarter grid, where boundaries are met.
    const double x = k % 2 == 0 ? quarter(rng) / 4.0 : any(rng);
    const double y = k % 2 == 0 ? quarter(rng) / 4.0 : any(rng);
    SCOPED_TRACE(::testing::Message() << x << ", " << y);
    EXPECT_EQ(asPolygonCode(loop->ClassifyPoint(CPoint3d(x, y, 0), kTolerance, 0)),
              polygon.Classify(CPoint2d(x, y)));
  }
}

// Square faces with their edges in a component definition, and one loop of
// them to damage.
struct LoopChecked : SquareWithHole {
  // The edges enter the component before the face, and each gets its ids on the way, so the check
  // finds nothing to report until a test does damage.
  LoopChecked() {
    for (CEdge* edge : edges) Adopt(edge);
    definition.AddEntity(face);
  }
  // Runs before the base fixture's teardown and undoes the moves between components first. An edge
  // that the other component lists is moved across, while one that merely names it as parent has
  // that pointer set back.
  ~LoopChecked() override {
    for (CEdge* edge : edges) {
      if (edge == nullptr || edge->CEntity::GetParent() != &other) continue;
      if (other.GetEntityList().Contains(edge)) {
        other.RemoveEntity(edge);
        definition.AddEntity(edge);
      } else {
        CEntity::SetParent(edge, &definition);
      }
    }
    other.Erase();
    // The definition lets go of the edges and the face before it is erased, which leaves them to
    // the base fixture.
    for (CEdge* edge : edges)
      if (edge != nullptr) definition.RemoveEntity(edge);
    if (face != nullptr) definition.RemoveEntity(face);
    definition.Erase();
  }
  // One use per pair of corners, none taken from the fixture's loops.
  CLoop* AddRing(const std::vector<std::pair<CVertex*, CVertex*>>& steps, bool outer) {
    auto* loop = new CLoop;
    loop->SetOuter(outer);
    face->AddLoop(loop);
    CEdgeUse* last = nullptr;
    // Each pair stands alone: the use starts at the first corner whatever the previous pair ended
    // at. This lets a test build rings that are unconnected or not closed.
    for (const auto& [from, to] : steps) {
      CEdge* edge = Edge(from, to);
      // An edge that already has a parent is left alone; a new one is adopted, so that the ring
      // does not fail for an edge missing from the component.
      if (edge->CEntity::GetParent() == nullptr) Adopt(edge);
      last = new CEdgeUse(edge, edge->GetStartVertex() != from, last, loop);
    }
    return loop;
  }
  // The checks ask for persistent ids.
  void Adopt(CEdge* edge) {
    definition.AddEntity(edge);
    // Zero means that no id is set. A corner shared by two edges gets its id with the first edge
    // and keeps it when the second is adopted.
    for (CEntity* entity : {static_cast<CEntity*>(edge), static_cast<CEntity*>(edge->GetStartVertex()),
                            static_cast<CEntity*>(edge->GetEndVertex())})
      if (entity->GetPersistentId() == 0) entity->SetPersistentId(++lastId);
  }
  CComponentDefinition& definition = *new CComponentDefinition;
  // Where an edge of the face may claim to belong instead.
  CComponentDefinition& other = *new CComponentDefinition;
  uint64_t lastId = 0;
};

TEST(LoopTest, TheCheckNamesEachFault) {
  struct Case {
    const char* name;
    // Damages the fixture and answers the loop to check.
    std::function<CLoop*(LoopChecked&)> damage;
    // Text to be found in the log; a null pointer asks for the log to be empty.
    const char* message;
    int result;
  };
  const Case cases[] = {
      {"sound", [](LoopChecked& t) { return t.hole; }, nullptr, ValidityResult::kValid},
      {"no face",
       [](LoopChecked& t) {
         t.hole->SetFace(nullptr);
         return t.hole;
       },
       "The face for CLoop", ValidityResult::kFatal},
      {"own parent",
       [](LoopChecked& t) {
         CEntity::SetParent(t.hole, &t.definition);
         return t.hole;
       },
       "is not NULL", ValidityResult::kFixable},
      {"no uses",
       [](LoopChecked& t) {
         auto* loop = new CLoop;
         t.face->AddLoop(loop);
         return loop;
       },
       "The first edge use pointer for CLoop", ValidityResult::kFatal},
      {"too few edges",
       [](LoopChecked& t) {
         // One step out and one back make a ring that is connected and closed but has only 2 uses,
         // so the count is its fault.
         CVertex* p = t.Vertex(1, 1);
         CVertex* q = t.Vertex(2, 1);
         return t.AddRing({{p, q}, {q, p}}, false);
       },
       "has too few edges", ValidityResult::kUnusable},
      // The count stops at a use that leads to itself; the ring goes on to the bound.
      {"a use that leads to itself",
       [](LoopChecked& t) {
         CEdgeUse* second = t.hole->GetFirstEdgeUse()->GetNext();
         second->SetNext(second);
         return t.hole;
       },
       "has too few edges", ValidityResult::kUnusable},
      {"a use of another loop",
       [](LoopChecked& t) {
         t.hole->GetFirstEdgeUse()->GetNext()->SetLoop(t.face->GetOuterLoop());
         return t.hole;
       },
       "has bad EdgeUse (CEdgeUse", ValidityResult::kUnusable},
      {"not connected",
       [](LoopChecked& t) {
         // The first use ends at q and the second starts at r. The ring still sets out from p and
         // ends at p, so the break lies within it and not at its close.
         CVertex *p = t.Vertex(1, 1), *q = t.Vertex(2, 1), *r = t.Vertex(2, 2), *s = t.Vertex(1, 2);
         return t.AddRing({{p, q}, {r, s}, {q, r}, {s, p}}, false);
       },
       "Edges are not connected in CLoop", ValidityResult::kUnusable},
      {"not closed",
       [](LoopChecked& t) {
         // Each use begins where the one before ended, but the last ends at q while the first
         // starts at p. Only the closing step fails.
         CVertex *p = t.Vertex(1, 1), *q = t.Vertex(2, 1), *r = t.Vertex(2, 2), *s = t.Vertex(1, 2);
         return t.AddRing({{p, s}, {s, r}, {r, q}}, false);
       },
       "is not closed", ValidityResult::kUnusable},
      {"zero area",
       [](LoopChecked& t) {
         // The three corners lie on the line y = 1, so the ring has enough edges and closes, and
         // only its area gives it away.
         CVertex *p = t.Vertex(1, 1), *q = t.Vertex(2, 1), *r = t.Vertex(1.5, 1);
         return t.AddRing({{p, r}, {r, q}, {q, p}}, false);
       },
       "has zero area", ValidityResult::kUnusable},
      {"oriented wrong",
       [](LoopChecked& t) {
         t.hole->Reverse();
         return t.hole;
       },
       "is oriented wrong", ValidityResult::kFixable},
      {"edge missing from the component",
       [](LoopChecked& t) {
         t.definition.RemoveEntity(t.hole->GetFirstEdgeUse()->GetEdge());
         return t.hole;
       },
       "is missing from this component (CFace", ValidityResult::kFixable},
      {"edge listed by another component",
       [](LoopChecked& t) {
         CEdge* edge = t.hole->GetFirstEdgeUse()->GetNext()->GetEdge();
         t.definition.RemoveEntity(edge);
         t.other.AddEntity(edge);
         return t.hole;
       },
       "does not match Face parent in CFace", ValidityResult::kFixable},
      {"edge claiming another component that does not list it",
       [](LoopChecked& t) {
         // Only the parent pointer changes: the definition still lists the edge and the other
         // component does not. Unlike the case before, this is reported as unusable and not as
         // fixable.
         CEntity::SetParent(t.hole->GetFirstEdgeUse()->GetNext()->GetEdge(), &t.other);
         return t.hole;
       },
       "", ValidityResult::kUnusable},
  };
  // None of these damages is a link of the wrong class: a run over links
  // as read (which checks the uses around a loop without looking them up)
  // finds the same.
  for (const Case& c : cases) for (const bool asRead : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (asRead ? ", links as read" : ""));
    LoopChecked t;
    CLoop* loop = c.damage(t);
    {
      // The setting lasts until the inner block ends, so the mending below runs without it.
      const ValidityCheck::LinksAsReadScope scope(asRead);
      ValidityLog::Clear();
      ValidityContext context;
      EXPECT_EQ(loop->CheckValidity(ValidityMode::kReport, &context), c.result);
      const std::string log = ValidityLog::GetText().ToUtf8();
      if (c.message == nullptr) {
        EXPECT_EQ(log, "");
      } else {
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
      }
      // Known now: asked again, the run answers at once.
      ValidityLog::Clear();
      // The context remembers the result for this loop, so the same answer comes back with nothing
      // logged. A fresh context would repeat the whole check.
      EXPECT_EQ(loop->CheckValidity(ValidityMode::kReport, &context), c.result);
      EXPECT_FALSE(ValidityLog::HasText());
    }
    // Put the fixture back together for its teardown (a use that led to
    // itself leads on again to the one its successor's previous link names).
    if (CEdgeUse* first = loop->GetFirstEdgeUse(); first != nullptr) {
      CEdgeUse* second = first->GetNext();
      // Must come before the walk below, which could not get past a use that leads to itself. The
      // use two before the first is the second's successor only in a ring of four, like the hole:
      // with a, b, c, d, going back from a gives d, then c.
      if (second->GetNext() == second) second->SetNext(first->GetPrevious()->GetPrevious());
    }
    loop->ForEachEdgeUse([&](CEdgeUse* use) {
      if (use->GetLoop() != loop) use->SetLoop(loop);
      return true;
    });
    if (loop->GetFace() == nullptr) loop->SetFace(t.face);
    CEntity::SetParent(loop, nullptr);
    // Takes back edges that a case removed from the component. Those that name the other component
    // still have a parent and are left to the destructor.
    for (CEdge* edge : t.edges)
      if (edge != nullptr && edge->CEntity::GetParent() == nullptr) t.definition.AddEntity(edge);
  }
}

// A ring longer than the least bound is sound while the component holds
// more entities than the ring has uses: the walks find the component's bound
// once they pass the least one.
TEST(LoopTest, ARingPastTheLeastBoundIsSoundInALargerComponent) {
  LoopChecked t;
  // A hole of short steps around a 2 x 9 rectangle, clockwise.
  const unsigned uses = CLoop::kMinRingBound + 50;
  const CPoint3d corners[] = {{7.5, 0.5, 0}, {7.5, 9.5, 0}, {9.5, 9.5, 0}, {9.5, 0.5, 0}};
  // The sides are 9, 2, 9 and 2 long, 22 in all, and share the uses in proportion. The divisions
  // round down, so the last side takes what is left: 150 uses, say, would split into 61, 13, 61
  // and 15.
  const unsigned perSide[] = {uses * 9 / 22, uses * 2 / 22, uses * 9 / 22};
  std::vector<CVertex*> ring;
  for (size_t side = 0; side < 4; ++side) {
    const unsigned steps = side < 3 ? perSide[side] : uses - perSide[0] - perSide[1] - perSide[2];
    const CPoint3d& from = corners[side];
    const CPoint3d& to = corners[(side + 1) % 4];
    for (unsigned step = 0; step < steps; ++step) {
      // Stays below 1, so a side never adds its end corner; the next side adds it as its start.
      // Otherwise two neighbouring vertices would coincide.
      const double f = static_cast<double>(step) / steps;
      ring.push_back(t.Vertex(from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)));
    }
  }
  std::vector<std::pair<CVertex*, CVertex*>> steps;
  for (size_t index = 0; index < ring.size(); ++index) steps.emplace_back(ring[index], ring[(index + 1) % ring.size()]);
  // AddRing puts one edge into the component for each use, on top of the fixture's edges and face.
  // That keeps the number of entities above the number of uses, as the larger bound requires.
  CLoop* loop = t.AddRing(steps, false);
  EXPECT_EQ(loop->GetEdgeUseCount(), uses);
  ValidityLog::Clear();
  ValidityContext context;
  EXPECT_EQ(loop->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kValid);
  EXPECT_FALSE(ValidityLog::HasText()) << ValidityLog::GetText().ToUtf8();
}

TEST(LoopTest, RepairTurnsTheOnlyLoopsFaceOrTheHoleItself) {
  {
    LoopChecked t;
    // True destroys the hole along with removing it, so the fixture's pointer is cleared next. The
    // outer loop is now the face's only one, the case in which the repair may turn the face.
    t.face->RemoveLoop(t.hole, true);
    t.hole = nullptr;
    t.face->ReversePlane();
    ValidityLog::Clear();
    ValidityContext context;
    CLoop* outer = t.face->GetOuterLoop();
    // Recorded so that the test can tell which side was turned: the normal comes back to +z and
    // the corners keep their order, so the plane was flipped and not the ring.
    const std::vector<CVertex*> starts = LoopStarts(outer);
    EXPECT_EQ(outer->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
    EXPECT_NE(ValidityLog::GetText().ToUtf8().find("is oriented wrong - fixed"), std::string::npos);
    EXPECT_NEAR(t.face->GetNormal().z, 1, 1e-12);
    EXPECT_EQ(LoopStarts(outer), starts);
  }
  {
    LoopChecked t;
    // Here the face has another loop that is sound, and turning the plane would spoil it. The
    // repair reverses the hole's own ring: its area goes from positive to negative and the normal
    // stays.
    t.hole->Reverse();
    const CVector3d up(0, 0, 1);
    ASSERT_GT(t.hole->ComputeSignedArea(up), 0);
    ValidityLog::Clear();
    ValidityContext context;
    EXPECT_EQ(t.hole->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
    EXPECT_LT(t.hole->ComputeSignedArea(up), 0);
    EXPECT_NEAR(t.face->GetNormal().z, 1, 1e-12);
  }
  {
    LoopChecked t;
    // The edge is still used by the hole but no longer belongs to the component. The repair adds
    // it back, as its parent shows afterwards.
    t.definition.RemoveEntity(t.hole->GetFirstEdgeUse()->GetEdge());
    ValidityLog::Clear();
    ValidityContext context;
    EXPECT_EQ(t.hole->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
    EXPECT_EQ(t.hole->GetFirstEdgeUse()->GetEdge()->CEntity::GetParent(), &t.definition);
  }
  ValidityLog::Clear();
}

}  // namespace
