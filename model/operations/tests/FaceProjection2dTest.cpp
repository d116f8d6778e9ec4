/*
 * Checks FaceProjection2d, which flattens a face into a 2D frame in its own plane and classifies
 * points, loops and other faces against it. Sheet draws outlines as 2D rings and places them in
 * 3D, so a test states its shapes in flat numbers while the projection works on real faces. The
 * expected answers are bare integers: for a point, 1 is inside, 2 on an edge, 4 on a corner, 8
 * outside and 0 no face to test against; loops and overlaps have code sets of their own. One test
 * sends random outlines to a Python script and compares the answers with shapely's.
 */
#include "model/operations/face_projection2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/transform.h"
#include "common/geometry/xyz_math.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using topologytest::Topology;

using Ring = std::vector<CPoint2d>;

// Faces drawn in 2D and placed in 3D on one plane.
struct Sheet : Topology {
  // The default axes leave the drawing in the plane z = 0. At reads these fields on each call, so
  // a test that tilts the sheet sets them before it makes a face; vertices already made do not
  // move. The axes have to be unit length and perpendicular, or lengths and tolerances in 3D would
  // differ from those drawn.
  CPoint3d origin{0, 0, 0};
  CVector3d xAxis{1, 0, 0};
  CVector3d yAxis{0, 1, 0};

  // With origin (1, 2, 3), xAxis (0.6, 0, -0.8) and yAxis (0, 1, 0), the drawn point (4, 3) lands
  // at (3.4, 5, -0.2).
  CPoint3d At(const CPoint2d& p) const { return origin + xAxis * p.x + yAxis * p.y; }
  // Keeps the ring's order, so the direction in which a ring is drawn decides which way the face
  // looks.
  std::vector<CVertex*> Corners(const Ring& ring) {
    std::vector<CVertex*> corners;
    for (const CPoint2d& p : ring) {
      const CPoint3d at = At(p);
      corners.push_back(Vertex(at.x, at.y, at.z));
    }
    return corners;
  }
  // The outer ring makes the face and the holes follow in the order given, which is why a test can
  // fetch the first hole with GetLoopAt(1).
  CFace* Make(const Ring& outer, const std::vector<Ring>& holes = {}) {
    CFace* face = Face(Corners(outer));
    for (const Ring& hole : holes) AddLoop(face, Corners(hole), false);
    return face;
  }
  // A loop is only had here as part of a face, so a whole face is made for it and stays with the
  // sheet.
  CLoop* LoopOf(const Ring& ring) { return Make(ring)->GetOuterLoop(); }
};

// Counter-clockwise from the low corner when x0 < x1 and y0 < y1. Rect and Hole both have the low
// corner at index 0 and the high corner at index 2.
Ring Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
// Clockwise, as a hole runs.
Ring Hole(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

// Puts the same points to three projections: one of a holed face, one without a face, which
// answers 0, and one of a face without loops, whose outer test answers 8.
TEST(FaceProjection2dTest, ClassifiesPointsAgainstTheWholeFaceTheOuterLoopAndNothing) {
  Sheet sheet;
  CFace* face = sheet.Make(Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)});
  const FaceProjection2d projection(face);
  const FaceProjection2d unbound;
  Topology bare;
  // Made directly and not through Face(), so that it has no loops; it is then entered in the
  // fixture's list by hand.
  auto* empty = new CFace;
  bare.faces.push_back(empty);
  const FaceProjection2d noLoops(empty);

  struct Case {
    CPoint3d point;
    // The expected codes with holes counted, from Classify2d with its flag set, and from
    // ClassifyPointOuter. The last two ignore the hole, so (5, 5) is 8 in the first column and 1
    // in the others.
    int whole, outerOnly, outer;
  };
  // The near misses bracket the tolerance: 0.0005 off an edge still counts as on it, 0.01 off does
  // not. Where a point is within reach of both a corner and its edges, the corner's code 4 wins
  // over 2.
  const Case cases[] = {
      {{1, 1, 0}, 1, 1, 1},           // inside
      {{5, 3, 0}, 2, 1, 1},           // on the hole's edge: the boundary, not the hole
      {{3, 7, 0}, 4, 1, 1},           // on a hole's corner
      {{5, 5, 0}, 8, 1, 1},           // in the hole
      {{0, 0, 0}, 4, 4, 4},           // on an outer corner
      {{10, 5, 0}, 2, 2, 2},          // on an outer edge
      {{-0.0005, 5, 0}, 2, 2, 2},     // just outside the box, still on the edge
      {{10.0005, 10.0005, 0}, 4, 4, 4},
      {{-0.01, 5, 0}, 8, 8, 8},
      {{20, 20, 0}, 8, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
    EXPECT_EQ(projection.ClassifyPoint(c.point), c.whole);
    EXPECT_EQ(projection.Classify2d(projection.Project(c.point), false), c.whole);
    EXPECT_EQ(projection.Classify2d(projection.Project(c.point), true), c.outerOnly);
    EXPECT_EQ(projection.ClassifyPointOuter(c.point), c.outer);
    EXPECT_EQ(unbound.ClassifyPoint(c.point), 0);
    EXPECT_EQ(unbound.ClassifyPointOuter(c.point), 0);
    EXPECT_EQ(noLoops.ClassifyPointOuter(c.point), 8);
  }
}

TEST(FaceProjection2dTest, PointsRunLoopByLoopAndTheArrayIsReusedWhileLargeEnough) {
  Sheet sheet;
  CFace* holed = sheet.Make(Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)});
  CFace* triangle = sheet.Make({{0, 0}, {1, 0}, {0, 1}});
  FaceProjection2d projection(holed);
  ASSERT_EQ(projection.GetCount(), 8);
  EXPECT_EQ(projection.GetLoopPoints(holed->GetOuterLoop()), projection.GetPoints());
  const CPoint2d* hole = projection.GetLoopPoints(holed->GetLoopAt(1));
  // The hole's run starts right after the four outer corners in the one shared array.
  ASSERT_EQ(hole, projection.GetPoints() + 4);
  EXPECT_NEAR(hole[2].x - hole[0].x, 4.0, 1e-12);  // (7, 7) against (3, 3), in the frame
  // A loop that belongs to another face has no run here and gives null.
  EXPECT_EQ(projection.GetLoopPoints(triangle->GetOuterLoop()), nullptr);
  EXPECT_NEAR(projection.GetBounds().xmax - projection.GetBounds().xmin, 10.0, 1e-12);

  // Kept to show that the triangle's three points go into the same array: the count falls to 3
  // while the capacity stays at 8. A pointer got from GetPoints therefore shows the new face's
  // points after SetFace.
  const CPoint2d* array = projection.GetPoints();
  projection.SetFace(triangle);
  EXPECT_EQ(projection.GetCount(), 3);
  EXPECT_EQ(projection.GetCapacity(), 8);
  EXPECT_EQ(projection.GetPoints(), array);
  EXPECT_NEAR(projection.GetBounds().ymax - projection.GetBounds().ymin, 1.0, 1e-12);
  EXPECT_EQ(projection.ClassifyPoint(CPoint3d(5, 5, 0)), 8);

  // A face that gained a loop after the projection was made: the old runs
  // stay as they were until the owner recomputes.
  sheet.AddLoop(triangle, sheet.Corners(Hole(0.1, 0.1, 0.2, 0.2)), false);
  EXPECT_EQ(projection.ClassifyPoint(CPoint3d(0.15, 0.15, 0)), 1);
  projection.Recompute();
  // Three corners of the triangle and four of the new hole, which still fit the capacity of 8.
  EXPECT_EQ(projection.GetCount(), 7);
  EXPECT_EQ(projection.ClassifyPoint(CPoint3d(0.15, 0.15, 0)), 8);
}

TEST(FaceProjection2dTest, CoplanarFacesOfEitherFacingShareTheFrame) {
  Sheet sheet;
  sheet.origin = CPoint3d(1, 2, 3);
  // Unit length, since 0.36 + 0.64 = 1, and perpendicular to the default yAxis, so the sheet is
  // tilted but not stretched.
  sheet.xAxis = CVector3d(0.6, 0, -0.8);
  Ring ring = {{0, 0}, {4, 0}, {4, 3}, {1, 5}};
  CFace* face = sheet.Make(ring);
  std::reverse(ring.begin(), ring.end());
  CFace* twin = sheet.Make(ring);
  // Confirms that reversing the ring really turned the face over. The sheet's normal runs along
  // (0.8, 0, 0.6), so its z is not zero and the signs can be compared.
  ASSERT_LT(face->GetNormal().z * twin->GetNormal().z, 0);
  const FaceProjection2d a(face);
  const FaceProjection2d b(twin);
  EXPECT_TRUE(a.GetOrigin().IsEqual(b.GetOrigin(), 1e-12));
  EXPECT_NEAR(mirova::geometry::detail::Dot(a.GetXAxis(), b.GetXAxis()), 1.0, 1e-12);
  EXPECT_NEAR(mirova::geometry::detail::Dot(a.GetYAxis(), b.GetYAxis()), 1.0, 1e-12);
  // The two loops run in opposite directions, so their points come in a different order and are
  // sorted before they are compared.
  auto sorted = [](const FaceProjection2d& p) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < p.GetCount(); ++i) points.emplace_back(p.GetPoints()[i].x, p.GetPoints()[i].y);
    std::sort(points.begin(), points.end());
    return points;
  };
  const auto pa = sorted(a);
  const auto pb = sorted(b);
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t i = 0; i < pa.size(); ++i) {
    EXPECT_NEAR(pa[i].first, pb[i].first, 1e-12);
    EXPECT_NEAR(pa[i].second, pb[i].second, 1e-12);
  }
  // The frame is a rigid one: lengths in the plane survive.
  const CPoint2d p0 = a.Project(sheet.At({0, 0}));
  const CPoint2d p1 = a.Project(sheet.At({4, 3}));
  EXPECT_NEAR(std::hypot(p1.x - p0.x, p1.y - p0.y), 5.0, 1e-12);

  // Turning the face itself over keeps its frame too.
  face->Reverse();
  const FaceProjection2d turned(face);
  EXPECT_TRUE(turned.GetOrigin().IsEqual(a.GetOrigin(), 1e-12));
  // (2, 2) is inside the outline and (4, 1) lies on its side from (4, 0) to (4, 3).
  EXPECT_EQ(turned.ClassifyPoint(sheet.At({2, 2})), 1);
  EXPECT_EQ(turned.ClassifyPoint(sheet.At({4, 1})), 2);
}

// Star-shaped outlines about the origin with up to two holes, drawn on a
// tilted plane; points well away from the boundary against shapely's answer,
// points on edges and at corners against the boundary codes.
TEST(FaceProjection2dTest, MatchesShapelyOnRandomFacesWithHoles) {
  // A fixed seed repeats the same shapes from run to run. The standard does not fix the output of
  // uniform_real_distribution, so another standard library may draw other shapes. The edge samples
  // further down draw from the same generator.
  std::mt19937 random(51);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double pi = std::acos(-1.0);
  auto star = [&](CPoint2d centre, int n, double rmin, double rmax, bool clockwise) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
      // Each corner strays at most an eighth of a step from its even place, so the angles keep
      // rising and the outline cannot cross itself. With n = 6 the gaps between neighbours lie
      // between 45 and 75 degrees.
      const double angle = 2 * pi * (i + 0.25 * (unit(random) - 0.5)) / n;
      const double r = rmin + (rmax - rmin) * unit(random);
      ring.emplace_back(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
    }
    if (clockwise) std::reverse(ring.begin(), ring.end());
    return ring;
  };
  struct Trial {
    Ring outer;
    std::vector<Ring> holes;
    std::vector<CPoint2d> points;
  };
  std::vector<Trial> trials;
  std::ostringstream input;
  // Seventeen digits carry a double through text unchanged, so shapely judges the same coordinates
  // as the projection.
  input.precision(17);
  for (int t = 0; t < 40; ++t) {
    Trial trial;
    // Corners at least 6 from the centre with gaps below a quarter turn keep
    // the outline more than 4.2 from the centre: the holes fit.
    trial.outer = star({0, 0}, 6 + t % 7, 6, 10, false);
    const int holes = t % 3;
    // A hole reaches at most 1.6 from its centre at x = -2.4 or 2.4, so it stays within 4.0 of the
    // origin, and two holes keep at least 1.6 between them.
    for (int h = 0; h < holes; ++h) trial.holes.push_back(star({h == 0 ? -2.4 : 2.4, 0}, 3 + t % 5, 0.8, 1.6, true));
    // The outline reaches at most 10 from the origin, so the range from -11 to 11 gives points on
    // both sides of it.
    for (int i = 0; i < 60; ++i) trial.points.emplace_back(-11 + 22 * unit(random), -11 + 22 * unit(random));
    for (const Ring* ring = &trial.outer; ring != nullptr;) {
      for (const CPoint2d& p : *ring) input << p.x << ' ' << p.y << ' ';
      input << '|';
      // Steps from the outer ring to hole 0, then to the next hole by its index in the vector, and
      // ends with null. With two holes the index runs 0, 1, 2, and 2 ends the walk. A bar follows
      // each ring, so what comes after the last bar is the list of points.
      const size_t next = ring == &trial.outer ? 0 : static_cast<size_t>(ring - trial.holes.data()) + 1;
      ring = next < trial.holes.size() ? &trial.holes[next] : nullptr;
    }
    for (const CPoint2d& p : trial.points) input << p.x << ' ' << p.y << ' ';
    input << '\n';
    trials.push_back(trial);
  }
  // Reads one trial a line and prints one mark a point: 1 inside, 8 outside, or ? within 0.01 of
  // the boundary, where the projection's tolerance could give another code than shapely's exact
  // test.
  const char* script = R"(
import sys
from shapely.geometry import Point, Polygon
for line in sys.stdin:
    parts = line.split('|')
    rings = []
    for part in parts[:-1]:
        v = [float(x) for x in part.split()]
        rings.append(list(zip(v[0::2], v[1::2])))
    face = Polygon(rings[0], rings[1:])
    assert face.is_valid
    v = [float(x) for x in parts[-1].split()]
    out = []
    for x, y in zip(v[0::2], v[1::2]):
        p = Point(x, y)
        if face.boundary.distance(p) < 0.01:
            out.append('?')
        else:
            out.append('1' if face.contains(p) else '8')
    print(' '.join(out))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  int decided = 0;
  int inside = 0;
  for (size_t t = 0; t < trials.size(); ++t) {
    SCOPED_TRACE(t);
    const Trial& trial = trials[t];
    Sheet sheet;
    sheet.origin = CPoint3d(-3, 1, 2);
    sheet.xAxis = CVector3d(0.6, 0, -0.8);
    // Also unit length and perpendicular to xAxis (0.384 - 0.384 = 0), so the script's margin of
    // 0.01 in 2D is the same distance on the tilted plane.
    sheet.yAxis = CVector3d(0.64, 0.6, 0.48);
    CFace* face = sheet.Make(trial.outer, trial.holes);
    const FaceProjection2d projection(face);
    for (const CPoint2d& p : trial.points) {
      std::string expected;
      // The mark is read before a ? is skipped; otherwise later points would be matched with the
      // wrong answers.
      results >> expected;
      if (expected == "?") continue;
      ++decided;
      inside += expected == "1";
      EXPECT_EQ(projection.ClassifyPoint(sheet.At(p)), std::stoi(expected)) << p.x << ", " << p.y;
    }
    std::vector<const Ring*> rings = {&trial.outer};
    for (const Ring& hole : trial.holes) rings.push_back(&hole);
    for (const Ring* ring : rings) {
      for (size_t i = 0; i < ring->size(); ++i) {
        const CPoint2d& a = (*ring)[i];
        const CPoint2d& b = (*ring)[(i + 1) % ring->size()];
        // Stays at least a tenth of the side away from either corner, so the answer has to be the
        // edge code 2 and not 4.
        const double s = 0.1 + 0.8 * unit(random);
        EXPECT_EQ(projection.ClassifyPoint(sheet.At({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)})), 2);
        EXPECT_EQ(projection.ClassifyPoint(sheet.At(a)), 4);
      }
    }
  }
  // Of the 2400 points drawn, those marked ? are not compared. These floors fail the test if too
  // few points were really decided or too few fell inside.
  EXPECT_GT(decided, 2000);
  EXPECT_GT(inside, 500);
}

TEST(FaceProjection2dTest, ClassifiesLoopsOfOtherFacesAgainstTheFace) {
  Sheet sheet;
  CFace* face = sheet.Make(Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)});
  const FaceProjection2d projection(face);
  const CTransform right = CTransform::Translation(CVector3d(5, 0, 0));
  const CTransform away = CTransform::Translation(CVector3d(20, 0, 0));
  struct Case {
    const char* name;
    Ring loop;
    // Applied to the loop's points before they are tested; null leaves them where they are.
    const CTransform* transform;
    int expected;
  };
  // Here 2 means the loop is inside, 3 that it surrounds the face, and 4 anything else, including
  // a single corner on the boundary. The loop from 0.5 to 2 moved by 5 spans x from 5.5 to 7,
  // still below the hole, so it stays inside.
  const Case cases[] = {
      {"inside, clear of the hole", Rect(0.5, 0.5, 2, 2), nullptr, 2},
      {"around the hole", Rect(2, 2, 8, 8), nullptr, 4},
      {"around the face", Rect(-1, -1, 11, 11), nullptr, 3},
      {"moved into the face", Rect(0.5, 0.5, 2, 2), &right, 2},
      {"moved out of the face", Rect(0.5, 0.5, 2, 2), &away, 4},
      {"first corner on the boundary", Rect(0, 1, 2, 2), nullptr, 4},
      {"later corner on the boundary", {{1, 1}, {2, 1}, {2, 10}}, nullptr, 4},
      {"across the outline", Rect(8, 8, 12, 9), nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(projection.ClassifyLoop(sheet.LoopOf(c.loop), c.transform), c.expected);
  }
  // Without a loop, a face or points in the loop there is nothing to judge, and the answer is 0.
  EXPECT_EQ(projection.ClassifyLoop(nullptr), 0);
  EXPECT_EQ(FaceProjection2d().ClassifyLoop(face->GetOuterLoop()), 0);
  auto* empty = new CLoop;
  EXPECT_EQ(projection.ClassifyLoop(empty), 0);
  empty->Erase();
}

TEST(FaceProjection2dTest, ClassifiesLoopsOfCoplanarProjectionsIgnoringSharedBoundaryPoints) {
  Sheet sheet;
  CFace* face = sheet.Make(Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)});
  const FaceProjection2d projection(face);
  // Loops through the face's own bottom corners.
  CVertex* a = face->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex();
  CVertex* b = face->GetOuterLoop()->GetFirstEdgeUse()->GetEndVertex();
  struct Case {
    const char* name;
    CFace* other;
    bool outerOnly;
    int expected;
  };
  // Corners on the boundary are passed over, unlike in ClassifyLoop, and the rest decide. The
  // triangle through both bottom corners and (5, 2) is inside by that last point alone; with (10,
  // 10) as its third point nothing is left and the answer is 0. Leaving the hole out turns the
  // square inside it from 4 into 2.
  const Case cases[] = {
      {"shared corners and one inside", sheet.Face({a, b, sheet.Vertex(5, 2)}), false, 2},
      {"shared corners and one outside", sheet.Face({b, a, sheet.Vertex(5, -2)}), false, 4},
      {"every point on the boundary", sheet.Face({a, b, sheet.Vertex(10, 10)}), false, 0},
      {"around the face", sheet.Make(Rect(-1, -1, 11, 11)), false, 3},
      {"around the hole", sheet.Make(Rect(2, 2, 8, 8)), false, 4},
      {"in the hole", sheet.Make(Rect(4, 4, 6, 6)), false, 4},
      {"in the hole, outer loop only", sheet.Make(Rect(4, 4, 6, 6)), true, 2},
      {"crossing the outline", sheet.Make(Rect(8, 8, 12, 9)), false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FaceProjection2d other(c.other);
    EXPECT_EQ(projection.ClassifyOtherLoop(other, c.other->GetOuterLoop(), c.outerOnly), c.expected);
  }
  const FaceProjection2d other(cases[0].other);
  EXPECT_EQ(projection.ClassifyOtherLoop(other, face->GetOuterLoop(), false), 0);  // not the other's loop
  EXPECT_EQ(projection.ClassifyOtherLoop(FaceProjection2d(), cases[0].other->GetOuterLoop(), false), 0);
  EXPECT_EQ(FaceProjection2d().ClassifyOtherLoop(other, cases[0].other->GetOuterLoop(), false), 0);
}

TEST(FaceProjection2dTest, ClassifiesOverlapsOfWholeFaces) {
  struct Case {
    const char* name;
    Ring a;
    std::vector<Ring> aHoles;
    Ring b;
    bool outerOnly;
    int expected;
  };
  // The codes are 1 for the second face inside the first, 2 for the reverse, 3 when the corners
  // lie only on boundaries, 4 for mixed cases and 5 when neither holds a corner of the other. The
  // bars of the plus sign cross without either having a corner in the other, so they give 5, as
  // faces apart do. The two triangles have overlapping boxes but are split by the band between x +
  // y = 4 and x + y = 5.
  const Case cases[] = {
      {"side by side", Rect(0, 0, 1, 1), {}, Rect(2, 0, 3, 1), false, 5},
      {"boxes meet, triangles do not", {{0, 0}, {4, 0}, {0, 4}}, {}, {{4, 4}, {1, 4}, {4, 1}}, false, 5},
      {"plus sign", Rect(-3, -1, 3, 1), {}, Rect(-1, -3, 1, 3), false, 5},
      {"small in large", Rect(0, 0, 10, 10), {}, Rect(2, 2, 4, 4), false, 1},
      {"large around small", Rect(2, 2, 4, 4), {}, Rect(0, 0, 10, 10), false, 2},
      {"sharing an edge", Rect(0, 0, 1, 1), {}, Rect(1, 0, 2, 1), false, 3},
      {"identical", Rect(0, 0, 1, 1), {}, Rect(0, 0, 1, 1), false, 3},
      {"partly over", Rect(0, 0, 2, 2), {}, Rect(1, 1, 3, 3), false, 4},
      {"small in the hole", Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)}, Rect(4, 4, 6, 6), false, 5},
      {"small in the hole, outer only", Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)}, Rect(4, 4, 6, 6), true, 1},
      {"around the hole", Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)}, Rect(2, 2, 8, 8), false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet sheet;
    sheet.origin = CPoint3d(0, 0, 4);
    sheet.xAxis = CVector3d(0, 1, 0);
    sheet.yAxis = CVector3d(0.6, 0, 0.8);
    CFace* a = sheet.Make(c.a, c.aHoles);
    CFace* b = sheet.Make(c.b);
    const FaceProjection2d pa(a);
    const FaceProjection2d pb(b);
    EXPECT_EQ(pa.ClassifyOverlap(pb, c.outerOnly), c.expected);
    // ClassifyOverlapWithFace has no flag for leaving out holes, so it is compared only where
    // holes count.
    if (!c.outerOnly) {
      EXPECT_EQ(pa.ClassifyOverlapWithFace(b), c.expected);
    }
  }
  Sheet sheet;
  const FaceProjection2d square(sheet.Make(Rect(0, 0, 1, 1)));
  // The two sides differ: a missing face on the calling side gives 0, one on the other side gives
  // 5.
  EXPECT_EQ(FaceProjection2d().ClassifyOverlap(square, false), 0);
  EXPECT_EQ(square.ClassifyOverlap(FaceProjection2d(), false), 5);
}

TEST(FaceProjection2dTest, LiesWithinFaceOnlyStrictlyInsideACoplanarFace) {
  Sheet sheet;
  CFace* large = sheet.Make(Rect(0, 0, 10, 10), {Hole(3, 3, 7, 7)});
  struct Case {
    const char* name;
    CFace* face;
    bool expected;
  };
  Ring turned = Rect(1, 1, 2, 2);
  std::reverse(turned.begin(), turned.end());
  // Touching the boundary is enough for false, while facing the other way makes no difference.
  // ClassifyOverlap gives 4 for the same square around the hole, so the two tests cannot stand in
  // for each other.
  const Case cases[] = {
      {"inside", sheet.Make(Rect(1, 1, 2, 2)), true},
      {"inside, facing the other way", sheet.Make(turned), true},
      {"sharing an edge", sheet.Make(Rect(0, 0, 2, 2)), false},
      {"in the hole", sheet.Make(Rect(4, 4, 6, 6)), false},
      // Like the overlap test, only vertices are looked at.
      {"around the hole", sheet.Make(Rect(2, 2, 8, 8)), true},
      {"another plane", sheet.Face({sheet.Vertex(1, 1, 1), sheet.Vertex(2, 1, 1), sheet.Vertex(2, 2, 1)}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.face->LiesWithinFace(large), c.expected);
  }
  EXPECT_FALSE(large->LiesWithinFace(cases[0].face));
  EXPECT_FALSE(large->LiesWithinFace(nullptr));
}

}  // namespace
