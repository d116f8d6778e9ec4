// Polylines: clipping by a plane (against shapely), picking per pick mode,
// exploding into edges of the component, the stored form and the check.
#include "model/components/polyline3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/serialization/tests/archive_test_support.h"
#include "model/components/tests/PickFakes.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"
#include "model/operations/merge_controller.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using componenttest::FakePickHelper;
using componenttest::FakeSections;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Int32;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;

CPolyline3d Chain(const std::vector<CPoint3d>& points) {
  CPolyline3d polyline;
  for (const CPoint3d& p : points) polyline.AddPoint(p);
  return polyline;
}

// The size check is fatal and leaves this helper at once, which keeps expected[i] in range; the
// caller goes on with its next line.
void ExpectPoints(const std::vector<CPoint3d>& actual, const std::vector<CPoint3d>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    EXPECT_TRUE(actual[i].IsWithin(expected[i], 1e-9)) << i << ": " << actual[i].x << "," << actual[i].y;
}

// The corners of the square clipped by x <= 1, as shapely's intersection
// with a half-plane box gives them, sorted.
std::string ShapelyHalfPlaneClip() {
  // The ring shapely returns repeats its first corner at the end, so the points go through a set
  // before sorting.
  const auto out = mirova::testing::RunPython(
      "from shapely.geometry import Polygon, box\n"
      "kept = Polygon([(0, 0), (2, 0), (2, 2), (0, 2)]).intersection(box(-100, -100, 1, 100))\n"
      "pts = sorted(set((round(x, 9), round(y, 9)) for x, y in kept.exterior.coords))\n"
      "print(' '.join('%g,%g' % p for p in pts))\n");
  return out ? *out : std::string();
}

TEST(Polyline3dTest, ClipToPlaneKeepsTheFrontOfTheClosedPolygonInOrder) {
  // The edge from (0,0) to (2,0) leaves the kept side at (1,0), and the one from (2,2) to (0,2)
  // comes back at (1,2). The corners at x = 2 go, and the crossings take their places in walking
  // order.
  CPolyline3d square = Chain({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  // n.p + d > -tol with n = -x, d = 1: x <= 1 is kept.
  ASSERT_TRUE(square.ClipToPlane(CPlane3d(-1, 0, 0, 1)));
  ExpectPoints(square.GetPoints(), {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}});
  const std::string expected = ShapelyHalfPlaneClip();
  ASSERT_FALSE(expected.empty()) << "python3 with shapely is needed";
  {
    // Sorted by x and then y as in the script, because the two results may start at different
    // corners. The default stream format has six significant digits like %g, so the texts match:
    // 0,0 0,2 1,0 1,2.
    std::vector<std::pair<double, double>> ours;
    for (const CPoint3d& p : square.GetPoints()) ours.emplace_back(p.x, p.y);
    std::sort(ours.begin(), ours.end());
    std::ostringstream text;
    for (std::size_t i = 0; i < ours.size(); ++i) text << (i ? " " : "") << ours[i].first << "," << ours[i].second;
    EXPECT_EQ(text.str() + "\n", expected);
  }

  CPolyline3d outside = Chain({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  // This plane keeps x <= -5, where the square has nothing. The result is false and the point list
  // is left empty, not as it was.
  EXPECT_FALSE(outside.ClipToPlane(CPlane3d(-1, 0, 0, -5)));
  EXPECT_TRUE(outside.GetPoints().empty());
}

TEST(Polyline3dTest, ClipToPlaneKeepsPointsOnThePlaneAndSkipsNearDuplicates) {
  CPolyline3d chain = Chain({{0, 0, 0}, {0.0005, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  ASSERT_TRUE(chain.ClipToPlane(CPlane3d(0, 1, 0, 0)));  // y >= 0: all kept
  ExpectPoints(chain.GetPoints(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  // A triangle with one corner just behind the plane, within the tolerance.
  CPolyline3d touching = Chain({{0, -0.0005, 0}, {1, 1, 0}, {-1, 1, 0}});
  ASSERT_TRUE(touching.ClipToPlane(CPlane3d(0, 1, 0, 0)));
  EXPECT_EQ(touching.GetPoints().size(), 3u);
}

// Mode 1 asks the helper about segments, modes 2 and 4 about points, and mode 3 gives 0. The same
// number goes into picker.mode and the argument so that GetPickKind and the call agree.
TEST(Polyline3dTest, PickPerMode) {
  FakePickHelper picker;
  // One point makes no segment, so Pick returns 0 without asking the helper, whose answer of 1
  // would otherwise show.
  CPolyline3d single = Chain({{0, 0, 0}});
  for (int mode : {1, 2, 4}) {
    picker.mode = mode;
    picker.pointAnswer = [](const CPoint3d&) { return 1; };
    picker.segmentAnswer = [](const CPoint3d&, const CPoint3d&) { return 1; };
    EXPECT_EQ(single.Pick(&picker, mode), 0) << mode;
  }
  EXPECT_TRUE(picker.points.empty());
  EXPECT_TRUE(picker.segments.empty());

  CPolyline3d chain = Chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}});
  picker.mode = 1;
  picker.segmentAnswer = [](const CPoint3d& a, const CPoint3d&) { return a.x == 1 && a.y == 1 ? 1 : 0; };
  EXPECT_EQ(chain.Pick(&picker, 1), 1);
  EXPECT_EQ(picker.segments.size(), 3u);
  picker.segmentAnswer = nullptr;
  EXPECT_EQ(chain.Pick(&picker, 1), 0);

  // Inside picks stop at the first point outside (answer 2); select-all
  // tests every point the sections leave, crossing points included: the
  // chain is cut as a closed polygon, so x = 1.5 is met twice.
  FakeSections keepBelow{CPlane3d(-1, 0, 0, 1.5)};
  picker.clipper = &keepBelow.clipper;
  // Points at x = 1 answer 2, the others 1. With the cut at 1.5 the points are (0,0), (1,0),
  // (1,1), (1.5,1) and (1.5,0.75), the last on the closing edge from (2,1) back to (0,0).
  picker.pointAnswer = [](const CPoint3d& p) { return p.x == 1 ? 2 : 1; };
  picker.mode = 2;
  picker.points.clear();
  EXPECT_EQ(chain.Pick(&picker, 2), 2);
  ASSERT_FALSE(picker.points.empty());
  // Fewer than five questions shows the early stop: the point asked last is one at x = 1, whose 2
  // becomes the result.
  EXPECT_LT(picker.points.size(), 5u);
  EXPECT_EQ(picker.points.back().x, 1.0);
  picker.mode = 4;
  picker.points.clear();
  const int last = chain.Pick(&picker, 4);
  ASSERT_FALSE(picker.points.empty());
  // In select-all the answer for the point tested last is the one returned, so the expected value
  // is worked out from that point and does not depend on where the cut polygon starts.
  EXPECT_EQ(last, picker.points.back().x == 1 ? 2 : 1);
  ASSERT_EQ(picker.points.size(), 5u);
  int onCut = 0;
  for (const CPoint3d& p : picker.points) {
    EXPECT_LE(p.x, 1.5 + 1e-9);
    onCut += std::abs(p.x - 1.5) < 1e-9;
  }
  EXPECT_EQ(onCut, 2);
  EXPECT_EQ(chain.GetPoints().size(), 4u);
  // Keeps z >= 5, and the chain lies at z = 0, so nothing is left to test and the answer is 2,
  // outside.
  FakeSections keepAbove{CPlane3d(0, 0, 1, -5)};
  picker.clipper = &keepAbove.clipper;
  EXPECT_EQ(chain.Pick(&picker, 4), 2);
  picker.mode = 3;
  picker.clipper = nullptr;
  EXPECT_EQ(chain.Pick(&picker, 3), 0);
}

TEST(Polyline3dTest, DepthFromTheChainsPointNearestTheEyeLine) {
  double nearest = -1;
  double farthest = -1;
  // One point has no segment to measure, so the call fails, yet it still sets nearest to 0.
  CPolyline3d single = Chain({{0, 0, 5}});
  EXPECT_FALSE(single.GetDepthRange(CLine3d(CPoint3d(0, 0, 10), CUnitVector3d(0, 0, -1)), nearest, farthest));
  EXPECT_EQ(nearest, 0.0);
  // The eye line runs down the z axis from z = 10 and meets the first segment at (0,0,2), so the
  // depth is 10 - 2 = 8. The corner at z = 9 is closer to the eye but far from the line, so it
  // does not count.
  CPolyline3d chain = Chain({{-1, 0, 2}, {1, 0, 2}, {5, 5, 9}});
  ASSERT_TRUE(chain.GetDepthRange(CLine3d(CPoint3d(0, 0, 10), CUnitVector3d(0, 0, -1)), nearest, farthest));
  EXPECT_NEAR(nearest, 8.0, 1e-9);
  EXPECT_EQ(nearest, farthest);
}

TEST(Polyline3dTest, ExplodeMakesVerticesAndEdgesOfTheParent) {
  testentities::TestModel test;
  auto* polyline = new CPolyline3d;
  for (const CPoint3d& p : {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(1, 1, 0)}) polyline->AddPoint(p);
  test.root->AddEntity(polyline);
  polyline->SetHidden(true);
  const int before = test.root->Count();
  CEntitySet created;
  polyline->Explode(nullptr, &created);
  // The count grows by the two edges alone; the three new vertices show up in created, which makes
  // five, but not in the parent's count.
  EXPECT_EQ(test.root->Count(), before + 2);
  EXPECT_EQ(created.Size(), 5u);
  int vertices = 0;
  std::vector<CEdge*> edges;
  for (CEntity* entity : created) {
    if (entity->GetType() == EntityType::kVertex) ++vertices;
    if (entity->GetType() == EntityType::kEdge) edges.push_back(static_cast<CEdge*>(entity));
  }
  EXPECT_EQ(vertices, 3);
  ASSERT_EQ(edges.size(), 2u);
  for (CEdge* edge : edges) {
    EXPECT_TRUE(test.root->Contains(edge));
    EXPECT_TRUE(edge->IsHiddenFlagSet());
  }
  EXPECT_TRUE(test.root->Contains(polyline));
}

TEST(Polyline3dTest, ExplodeOfALonePointMakesNothing) {
  for (bool withSet : {true, false}) {
    testentities::TestModel test;
    auto* polyline = new CPolyline3d;
    polyline->AddPoint(CPoint3d(1, 2, 3));
    test.root->AddEntity(polyline);
    const int before = test.root->Count();
    CEntitySet created;
    polyline->Explode(nullptr, withSet ? &created : nullptr);
    EXPECT_EQ(test.root->Count(), before);
    EXPECT_EQ(created.Size(), 0u);
  }
}

TEST(Polyline3dTest, ExplodeMergesIntoWhatIsThere) {
  // Crosses an edge on its way and ends where another edge starts; the
  // crossing is made only while the "IntersectEdges" switch is on.
  for (bool intersect : {true, false}) {
    SCOPED_TRACE(intersect ? "intersecting" : "not intersecting");
    SetIntersectEdgesPreference(intersect);
    testentities::TestModel test;
    auto* across = new CEdge(new CVertex(CPoint3d(0, -1, 0)), new CVertex(CPoint3d(0, 1, 0)));
    auto* onward = new CEdge(new CVertex(CPoint3d(1, 1, 0)), new CVertex(CPoint3d(2, 1, 0)));
    test.root->AddEntity(across);
    test.root->AddEntity(onward);
    auto* polyline = new CPolyline3d;
    // The last point is 0.0004 above the start of onward, close enough to merge with it. The first
    // stretch runs along y = 0 and meets the edge across at (0,0).
    for (const CPoint3d& p : {CPoint3d(-1, 0, 0), CPoint3d(1, 0, 0), CPoint3d(1, 1.0004, 0)}) polyline->AddPoint(p);
    test.root->AddEntity(polyline);
    CEntitySet created;
    polyline->Explode(nullptr, &created);
    int edges = 0;
    test.root->GetEntityList().ForEach([&](CDrawingElement* e) { edges += e->GetType() == EntityType::kEdge; });
    // Two edges were there and the polyline adds two. With the switch on, the crossing splits
    // across and the polyline's first edge, which adds two more: 2 + 2 + 2 = 6.
    EXPECT_EQ(edges, intersect ? 6 : 4);
    EXPECT_EQ(onward->GetStartVertex()->GetEdgeCount(), 2);
    EXPECT_EQ(across->GetStartVertex()->GetEdgeCount(), 1);
    // After the split, across itself keeps its start at y = -1 and ends at the crossing, y = 0;
    // the rest up to y = 1 is a new edge.
    EXPECT_EQ(across->GetEndVertex()->GetPosition().y, intersect ? 0 : 1);
    // The set handed back holds what lives: the merged end is gone from it,
    // the crossing vertex is in it.
    int vertices = 0;
    for (CEntity* entity : created) {
      if (entity->GetType() != EntityType::kVertex) continue;
      ++vertices;
      EXPECT_TRUE(static_cast<CVertex*>(entity)->HasEdges());
    }
    // Three vertices are made, one for each point, and the merged end leaves two; the crossing
    // brings it back to three.
    EXPECT_EQ(vertices, intersect ? 3 : 2);
  }
  // The switch outlives the test, so it is set back on for whatever runs next.
  SetIntersectEdgesPreference(true);
}

TEST(Polyline3dTest, StoredFormRoundTripsAndCraftedCountsFailCleanly) {
  CPolyline3d chain = Chain({{1, 2, 3}, {4, 5, 6}});
  const std::string bytes = Store([&](auto& archive) { chain.Serialize(archive); });
  CPolyline3d read;
  Load(bytes, [&](auto& archive) { read.Serialize(archive); });
  ExpectPoints(read.GetPoints(), {{1, 2, 3}, {4, 5, 6}});

  CPolyline3d empty;
  const std::string head = Store([&](auto& archive) { empty.Serialize(archive); });
  for (int32_t count : {-1, std::numeric_limits<int32_t>::max(), 3}) {
    // The stored form of an empty chain ends in its four-byte count, which is replaced here. The
    // three doubles that follow are too few for the nine coordinates a count of 3 asks for.
    std::string crafted = head.substr(0, head.size() - 4) + Int32(count);
    crafted += mirova::serialization::testing::Doubles({1, 1, 1});
    CPolyline3d target = Chain({{7, 7, 7}});
    EXPECT_NE(CauseOf(crafted, [&](auto& archive) { target.Serialize(archive); }), -1) << count;
    // A failed load leaves the old point in place instead of an empty or half-filled chain.
    ExpectPoints(target.GetPoints(), {{7, 7, 7}});
  }
}

TEST(Polyline3dTest, CheckNamesTheLastInvalidPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CPolyline3d chain;
  for (int i = 0; i < 7; ++i) chain.AddPoint(i == 2 || i == 5 ? CPoint3d(nan, 0, 0) : CPoint3d(i, 0, 0));
  ValidityLog::Clear();
  EXPECT_EQ(chain.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kUnusable);
  const std::string log = ValidityLog::GetText().ToUtf8();
  EXPECT_NE(log.find("Point 5 for "), std::string::npos) << log;
  EXPECT_EQ(log.find("Point 2 for "), std::string::npos) << log;
  // The same chain counts as valid in this mode, NaN points included, so the result depends on the
  // mode and not just on the data.
  EXPECT_EQ(chain.CheckValidity(ValidityMode::kAfterLoad, nullptr), ValidityResult::kValid);
  ValidityLog::Clear();
}

}  // namespace
