/*
 * Checks that an arc curve's analytic arc and its chain of edges and vertices agree. Most tests
 * take a chain of radius 10 about the origin from the Curves fixture, change the arc or a vertex,
 * and compare the two sides. RecomputeFromVertices is tested from the vertices to the arc;
 * MoveMiddleTo, ResizeThrough and EndMoved are tested on both. The validity tests give the edges a
 * parent first and read the outcome from the result code and from ValidityLog, which is shared and
 * so cleared before each check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/feature_switches.h"
#include "model/core/validity_check.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/octree.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CArc3d;
using namespace topologytest;

// Switches "VFFRoundTripTest" on for a scope.
struct RoundTripSwitch {
  RoundTripSwitch() { FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"}); }
  // Runs on every way out of the scope, so the switch cannot stay on for later tests.
  ~RoundTripSwitch() { FeatureSwitches::Reset(); }
};

TEST(ArcCurveTest, LengthOfAFullCircle) {
  Curves t;
  CArcCurve* circle = t.Circle(24);
  EXPECT_TRUE(circle->IsClosed(false));
  EXPECT_NEAR(circle->GetLength(), 20 * kPi, 1e-9);
  circle->SetPolygonFlag(true);
  // With the polygon flag the length is the sum of 24 chords of 2 * 10 * sin(pi / 24), about 62.65
  // against 62.83 for the smooth circle.
  EXPECT_NEAR(circle->GetLength(), 24 * 20 * std::sin(kPi / 24), 1e-9);
}

TEST(ArcCurveTest, TheSeamEndsAtZeroOnlyForAFreeCircle) {
  Curves t;
  CArcCurve* circle = t.Circle(24);
  EXPECT_EQ(circle->GetArc().startAngle, 0.0);
  EXPECT_EQ(circle->GetArc().endAngle, 0.0);
  // An extra edge running outwards from the seam vertex: after the recompute the end angle is a
  // full turn instead of 0.
  t.Edge(t.ring[0], t.Vertex(20, 0));
  circle->RecomputeFromVertices(true, false);
  EXPECT_EQ(circle->GetArc().endAngle, kTwoPi);
  {
    // A stale arc stays as it is with the round-trip switch on.
    RoundTripSwitch on;
    CArc3d stale = circle->GetArc();
    // The axis length carries the radius, so UpdateDerived turns this into a circle of radius 7
    // while the vertices stay at 10.
    stale.xAxis = CVector3d(0, 7, 0);
    stale.UpdateDerived(true);
    circle->SetArc(stale);
    circle->RecomputeFromVertices(true, true);
    EXPECT_TRUE(circle->GetArc().IsEqual(stale, 1e-12));
    EXPECT_NEAR(circle->GetArc().radius, 7, 1e-12);
  }
  // The same call outside the switch's scope does refit, and the vertices give radius 10 again.
  circle->RecomputeFromVertices(true, true);
  EXPECT_NEAR(circle->GetArc().radius, 10, 1e-9);
}

TEST(ArcCurveTest, ContainsPointNearThePlane) {
  Curves t;
  CArcCurve* arc = t.Arc(3, 90);
  const CPoint3d on(10 * std::cos(Radians(40)), 10 * std::sin(Radians(40)), 0);
  EXPECT_TRUE(arc->ContainsPoint(on));
  // The offsets 0.0005 and 0.002 lie on either side of the accepted distance from the plane.
  EXPECT_TRUE(arc->ContainsPoint(on + CVector3d(0, 0, 0.0005)));
  EXPECT_FALSE(arc->ContainsPoint(on + CVector3d(0, 0, 0.002)));
  // On the full circle at 270 degrees, but outside the arc's sweep of 0 to 90.
  EXPECT_FALSE(arc->ContainsPoint(CPoint3d(0, -10, 0)));
}

TEST(ArcCurveTest, EdgeDirectionsAcrossTheSeam) {
  Curves t;
  CArcCurve* circle = t.Circle(24);
  const std::vector<CVertex*> at = t.OnCircle(10, {350, 10});
  // From 350 to 10 degrees is a 20 degree step forward across the seam, although the plain angles
  // decrease.
  CEdge* forward = t.Edge(at[0], at[1]);
  EXPECT_EQ(circle->GetEdgeDirection(forward), 1);
  // The reverse step, with both vertices at height 1: leaving the circle's plane does not change
  // the direction found.
  CEdge* backward = t.Edge(t.Vertex(10 * std::cos(Radians(10)), 10 * std::sin(Radians(10)), 1),
                           t.Vertex(10 * std::cos(Radians(350)), 10 * std::sin(Radians(350)), 1));
  EXPECT_EQ(circle->GetEdgeDirection(backward), 2);
}

TEST(ArcCurveTest, ProjectToChain) {
  Curves t;
  CArcCurve* circle = t.Circle(24);
  CPoint3d out;
  // A point on the axis has no radial direction to project along, so the call fails and the result
  // stays at the origin.
  EXPECT_FALSE(circle->ProjectToChain(CPoint3d(0, 0, 3), out));
  EXPECT_TRUE(out.IsWithin(CPoint3d(), 1e-12));
  ASSERT_TRUE(circle->ProjectToChain(CPoint3d(30, 0, 5), out));
  EXPECT_TRUE(out.IsWithin(CPoint3d(10, 0, 0), 1e-9));
  // Half way between two vertices the chord lies inside the circle.
  ASSERT_TRUE(circle->ProjectToChain(CPoint3d(std::cos(Radians(7.5)), std::sin(Radians(7.5)), 0), out));
  // Each of the 24 edges spans 15 degrees, so 7.5 degrees is a chord's midpoint, at a distance of
  // about 9.914.
  EXPECT_NEAR(out.Distance(CPoint3d()), 10 * std::cos(Radians(7.5)), 1e-9);
}

TEST(ArcCurveTest, MoveMiddleToAndResizeThroughReachTheTarget) {
  {
    Curves t;
    CArcCurve* arc = t.Arc(4, 90);
    const CPoint3d start = t.vertices.front()->GetPosition();
    const CPoint3d end = t.vertices.back()->GetPosition();
    const CPoint3d target(12 * std::cos(Radians(45)), 12 * std::sin(Radians(45)), 0);
    arc->MoveMiddleTo(target);
    CPoint3d met;
    // The target has to lie on the edges, not just on the arc, so projecting it onto the chain
    // must hardly move it.
    ASSERT_TRUE(arc->ProjectToChain(target, met));
    EXPECT_LT(met.Distance(target), 0.001);
    // Compared exactly: bending the arc must not touch its end vertices.
    EXPECT_EQ(t.vertices.front()->GetPosition(), start);
    EXPECT_EQ(t.vertices.back()->GetPosition(), end);
  }
  {
    Curves t;
    CArcCurve* circle = t.Circle(24);
    // The height of 2 is off the circle's plane and drops out; the chain is expected to pass
    // through (0, 14, 0).
    const CPoint3d target(0, 14, 2);
    circle->ResizeThrough(CPoint3d(0, 1, 0), target);
    CPoint3d met;
    ASSERT_TRUE(circle->ProjectToChain(target, met));
    EXPECT_LT(met.Distance(CPoint3d(0, 14, 0)), 0.001);
    // Resizing moves the vertices along their radii without turning the ring, so the first one
    // stays on the x axis.
    EXPECT_TRUE(t.ring[0]->GetPosition().IsWithin(CPoint3d(circle->GetArc().radius, 0, 0), 1e-9));
  }
  {
    // No chain to meet: one round, then back.
    auto* bare = Curves::NewArc(5);
    bare->ResizeThrough(CPoint3d(1, 0, 0), CPoint3d(8, 0, 0));
    EXPECT_NEAR(bare->GetArc().radius, 8, 1e-9);
    bare->MoveMiddleTo(CPoint3d(3, 3, 0));
    delete bare;
  }
}

TEST(ArcCurveTest, EndMovedBendsTheArc) {
  // An inner vertex moved: the arc through both ends and it.
  Curves t;
  CArcCurve* arc = t.Arc(2, 180);
  CVertex* middle = t.vertices[1];
  const CPoint3d now(0, 5, 0);
  arc->EndMoved(middle, middle->GetPosition(), now);
  EXPECT_TRUE(middle->GetPosition().IsWithin(now, 1e-9));
  // The ends stay at (10, 0) and (-10, 0); with a rise of 5 the radius is (10 * 10 + 5 * 5) / (2 *
  // 5) = 12.5.
  EXPECT_NEAR(arc->GetArc().radius, 12.5, 1e-9);
  // A closed circle takes the radius of the moved point.
  Curves c;
  CArcCurve* circle = c.Circle(6);
  // Only the new point's distance from the centre, 4, sets the radius; the whole ring has to
  // follow.
  circle->EndMoved(c.ring[2], c.ring[2]->GetPosition(), CPoint3d(0, 4, 0));
  EXPECT_NEAR(circle->GetArc().radius, 4, 1e-9);
  for (CVertex* v : c.ring) EXPECT_NEAR(v->GetPosition().Distance(CPoint3d()), 4, 1e-9);
}

TEST(ArcCurveTest, CreateSubArcRebuildsAPartThroughTheOctree) {
  Curves t;
  CArcCurve* arc = t.Arc(3, 90);
  // Only the first edge is flagged, yet the loop below expects every new edge to be soft, even in
  // the part from 30 to 60 degrees.
  t.edges[0]->SetFlagBit3(true);
  COctree tree;
  for (CVertex* vertex : t.vertices) tree.Insert(vertex);
  const size_t nodes = tree.GetNodeCount();
  // An empty angle range gives no curve and must leave no new node in the tree.
  EXPECT_EQ(arc->CreateSubArc(Radians(30), Radians(30), 2, nullptr, &tree), nullptr);
  EXPECT_EQ(tree.GetNodeCount(), nodes);

  CArcCurve* whole = arc->CreateSubArc(0, Radians(90), 1, nullptr, &tree);
  ASSERT_NE(whole, nullptr);
  // Three edges of 10 degrees each: the ends at 30 and 60 degrees must reuse the arc's own
  // vertices, while those at 40 and 50 are new.
  CArcCurve* middle = arc->CreateSubArc(Radians(30), Radians(60), 3, nullptr, &tree);
  ASSERT_NE(middle, nullptr);
  for (CArcCurve* sub : {whole, middle}) {
    std::vector<CEdge*> edges;
    sub->GetEdges(edges);
    for (CEdge* edge : edges) {
      t.edges.push_back(edge);
      EXPECT_TRUE(edge->IsSoft());
      EXPECT_EQ(edge->GetCurve(), sub);
    }
  }
  EXPECT_EQ(whole->GetFirstEdge(), whole->GetLastEdge());
  EXPECT_EQ(whole->GetStartVertex(), t.vertices[0]);
  EXPECT_EQ(whole->GetEndVertex(), t.vertices[3]);
  EXPECT_NEAR(whole->GetArc().endAngle, Radians(90), 1e-12);

  std::vector<CVertex*> chain;
  middle->GetVertices(chain);
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain.front(), t.vertices[1]);
  EXPECT_EQ(chain.back(), t.vertices[2]);
  EXPECT_TRUE(chain[1]->GetPosition().IsWithin(CPoint3d(10 * std::cos(Radians(40)), 10 * std::sin(Radians(40)), 0), 1e-9));
  EXPECT_EQ(middle->GetEdgeCount(), 3);
  // The new arc measures its angles from its own start, so 30 to 60 degrees becomes 0 to 30.
  EXPECT_NEAR(middle->GetArc().startAngle, 0, 1e-12);
  EXPECT_NEAR(middle->GetArc().endAngle, Radians(30), 1e-12);
  EXPECT_TRUE(middle->GetArc().GetStartPoint().IsWithin(t.vertices[1]->GetPosition(), 1e-9));
}

TEST(ArcCurveTest, CheckFindsABadRadiusAndDissolvesInRepair) {
  // Declared before the fixtures, so it is destroyed after them and outlives their use of it as
  // the edges' parent.
  CEntity owner;
  for (int mode : {0, 1}) {
    Curves t;
    CArcCurve* arc = t.Arc(3, 90);
    for (CEdge* edge : t.edges) CEntity::SetParent(edge, &owner);
    CArc3d bad = arc->GetArc();
    // Only the radius field changes, so it disagrees with the vertices, which still lie at
    // distance 10.
    bad.radius = 9;
    arc->SetArc(bad);
    ValidityLog::Clear();
    const int result = arc->CheckValidity(mode, nullptr);
    const std::u16string log = ValidityLog::GetText().c_str();
    EXPECT_NE(log.find(u"The curve radius for"), std::u16string::npos);
    // Mode 0 only reports and leaves the edges on the curve; mode 1 repairs by releasing them,
    // after which the result is 0.
    if (mode == 0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(t.edges[0]->GetCurve(), arc);
    } else {
      EXPECT_EQ(result, 0);
      for (CEdge* edge : t.edges) EXPECT_EQ(edge->GetCurve(), nullptr);
    }
  }
  Curves sound;
  CArcCurve* circle = sound.Circle(24);
  for (CEdge* edge : sound.edges) CEntity::SetParent(edge, &owner);
  ValidityLog::Clear();
  EXPECT_EQ(circle->CheckValidity(0, nullptr), 0);
  EXPECT_FALSE(ValidityLog::HasText());
}

TEST(ArcCurveTest, EdgeAndCurveChecksVisitEachOtherOnce) {
  CEntity owner;
  Curves t;
  CArcCurve* circle = t.Circle(24);
  for (CEdge* edge : t.edges) CEntity::SetParent(edge, &owner);
  uint64_t id = 1;
  circle->SetPersistentId(id++);
  for (CEdge* edge : t.edges) edge->SetPersistentId(id++);
  for (CVertex* vertex : t.vertices) vertex->SetPersistentId(id++);
  for (int mode : {0, 1}) {
    // A new context for each mode, so that the second pass cannot pick up results recorded by the
    // first.
    ValidityContext context;
    ValidityLog::Clear();
    EXPECT_EQ(t.edges[5]->CheckValidity(mode, &context), 0);
    // Starts at -1 so that a 0 below can only come from the lookup, which shows that checking the
    // edge also checked its curve.
    int curveResult = -1;
    EXPECT_TRUE(ValidityNumbering::Lookup(&context, circle, curveResult));
    EXPECT_EQ(curveResult, 0);
    const std::u16string log = ValidityLog::GetText().c_str();
    EXPECT_FALSE(ValidityLog::HasText()) << std::string(log.begin(), log.end());
  }
}

// The circle through the chain's vertices, by numpy: centre, radius, normal
// and the sweep from the first vertex to the last.
const char* const kCircleFit =
    "import sys, numpy as np\n"
    "p = np.array([float(x) for x in sys.stdin.read().split()]).reshape(-1, 3)\n"
    "a, b, c = p[0], p[len(p) // 2], p[-1]\n"
    "n = np.cross(b - a, c - a); n /= np.linalg.norm(n)\n"
    "A = np.array([b - a, c - a, n]); rhs = np.array([(b @ b - a @ a) / 2, (c @ c - a @ a) / 2, n @ a])\n"
    "centre = np.linalg.solve(A, rhs)\n"
    "r = np.linalg.norm(a - centre)\n"
    "x = (a - centre) / r; y = np.cross(n, x)\n"
    "e = p[-1] - centre\n"
    "sweep = np.arctan2(e @ y, e @ x) % (2 * np.pi)\n"
    "print(*centre, r, *n, sweep)\n";

TEST(ArcCurveTest, RefitAgreesWithTheCircleThroughTheVertices) {
  // A tilted arc of radius 7 over 200 degrees, from a stale arc about the
  // same centre.
  Curves t;
  const CPoint3d centre(1, 2, 3);
  const CUnitVector3d normal(1, 2, 2);
  CUnitVector3d x;
  CUnitVector3d y;
  CUnitVector3d::GetArbitraryAxes(normal, x, y);
  std::vector<CVertex*> at;
  std::ostringstream points;
  // 17 significant digits carry a double through text unchanged; the default 6 would spoil the
  // comparison at 1e-9.
  points.precision(17);
  // Six vertices from 30 to 230 degrees in steps of 40.
  for (int i = 0; i <= 5; ++i) {
    const double angle = Radians(30 + 40.0 * i);
    const CPoint3d p = centre + x * (7 * std::cos(angle)) + y * (7 * std::sin(angle));
    at.push_back(t.Vertex(p.x, p.y, p.z));
    points << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  CArcCurve* arc = t.Chain(new CArcCurve(centre, x * 3, normal, 0, 1), at);
  arc->RecomputeFromVertices(true, true);
  const auto fitted = mirova::testing::RunPython(kCircleFit, points.str());
  ASSERT_TRUE(fitted.has_value());
  std::istringstream in(*fitted);
  // In the script's print order: centre, radius, normal, sweep.
  double values[8];
  for (double& value : values) in >> value;
  const CArc3d& got = arc->GetArc();
  EXPECT_NEAR(got.center.x, values[0], 1e-9);
  EXPECT_NEAR(got.center.y, values[1], 1e-9);
  EXPECT_NEAR(got.center.z, values[2], 1e-9);
  EXPECT_NEAR(got.radius, values[3], 1e-9);
  EXPECT_NEAR(got.plane.a, values[4], 1e-9);
  EXPECT_NEAR(got.plane.b, values[5], 1e-9);
  EXPECT_NEAR(got.plane.c, values[6], 1e-9);
  // The sweep exceeds half a turn, so arctan2 gives -160 degrees and the script's modulo brings it
  // to 200. Comparing the difference leaves the arc free to start at any angle.
  EXPECT_NEAR(got.endAngle - got.startAngle, values[7], 1e-9);
  EXPECT_TRUE(got.GetStartPoint().IsWithin(at.front()->GetPosition(), 1e-9));
}

}  // namespace
