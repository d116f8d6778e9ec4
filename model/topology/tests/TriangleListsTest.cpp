/*
 * Checks clipping triangles to the front of a plane, slicing them into segments, merging segments
 * that touch, and placing a point relative to a triangle. Triangles are flat lists of three points
 * each and segments of two, so list lengths and point order are part of what is tested. Tables fix
 * the results for touching, degenerate and NaN input. Random triangles are then clipped and sliced
 * and compared with the same geometry worked out in Python.
 */
#include "model/topology/triangle_lists.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

using Points = std::vector<CPoint3d>;

// Ordered comparisons with NaN are false, so turning a condition round in the tested functions can
// change what the NaN cases below give.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// z = 0, front side up.
const CPlane3d kGround(0, 0, 1, 0);

void ExpectPoints(const Points& actual, const Points& expected, double tol = 1e-12) {
  // A failed ASSERT leaves only this helper. That keeps the loop from reading past the shorter
  // list, while the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, tol);
    EXPECT_NEAR(actual[i].y, expected[i].y, tol);
    EXPECT_NEAR(actual[i].z, expected[i].z, tol);
  }
}

// Sums half the cross product of each triangle's sides, so the result does not depend on how a
// flat polygon is split. The triangle (0,0,0), (1,0,0), (0,1,0) gives (0, 0, 0.5); a reversed one
// gives the opposite sign.
CVector3d VectorArea(const Points& triangles) {
  CVector3d sum;
  for (size_t i = 0; i + 3 <= triangles.size(); i += 3) {
    sum += (triangles[i + 1] - triangles[i]).Cross(triangles[i + 2] - triangles[i]) * 0.5;
  }
  return sum;
}

TEST(TriangleListsTest, ClipKeepsTheFrontPart) {
  struct Case {
    const char* name;
    Points in;
    Points out;
  };
  // A triangle needs a corner strictly in front to be kept. From (0,0,1) to (2,0,-1) the distances
  // are 1 and -1, so the cut is halfway, at (1,0,0). With two corners in front the remaining
  // quadrilateral is split into two triangles from its first crossing, six points. Where the
  // corner that differs stands in the input does not change the order of the output.
  const Case cases[] = {
      {"wholly in front", {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}, {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}},
      {"touching with one corner", {{0, 0, 0}, {1, 0, 2}, {0, 1, 3}}, {{0, 0, 0}, {1, 0, 2}, {0, 1, 3}}},
      {"touching with an edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 3}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 3}}},
      {"lying in the plane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}},
      {"wholly behind", {{0, 0, -1}, {1, 0, -2}, {0, 1, -3}}, {}},
      {"behind touching with an edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, -3}}, {}},
      {"behind touching with a corner", {{0, 0, 0}, {1, 0, -1}, {0, 1, -3}}, {}},
      {"one corner in front", {{0, 0, 1}, {2, 0, -1}, {0, 2, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
      {"one in front, listed last", {{2, 0, -1}, {0, 2, -1}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
      {"one in front, one on the plane", {{0, 0, 1}, {2, 0, -1}, {0, 2, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 2, 0}}},
      {"one on the plane, one in front", {{0, 2, 0}, {0, 0, 1}, {2, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, 2, 0}}},
      {"two corners in front",
       {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}},
       {{1, 0, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 0}, {0, 2, 1}, {0, 1, 0}}},
      {"two in front, behind listed second",
       {{0, 2, 1}, {0, 0, -1}, {2, 0, 1}},
       {{1, 0, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 0}, {0, 2, 1}, {0, 1, 0}}},
      {"a corner that is not a number", {{0, 0, 1}, {kNaN, 0, 2}, {0, 1, 3}}, {}},
      {"zero area, in front", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points out;
    EXPECT_EQ(ClipTrianglesToPlane(c.in, kGround, out), static_cast<int>(c.out.size()));
    ExpectPoints(out, c.out);
    if (!c.out.empty() && c.in[0].IsValid() && c.in[1].IsValid()) {
      // Every piece turns the same way as the triangle it came from.
      const CVector3d before = VectorArea(c.in), after = VectorArea(out);
      // Zero has to pass too, since the triangle without area is kept and its vector area is zero.
      EXPECT_GE(before.x * after.x + before.y * after.y + before.z * after.z, 0);
    }
  }
}

TEST(TriangleListsTest, ClipAppendsAndRefusesPartialTriangles) {
  Points out = {{9, 9, 9}};
  const Points four = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {5, 5, 5}};
  // Four points are not a whole number of triangles, so the entire list is refused. The answer is
  // 0 although the output already holds a point, which must stay.
  EXPECT_EQ(ClipTrianglesToPlane(four, kGround, out), 0);
  ASSERT_EQ(out.size(), 1u);

  // Appended after what is there; the count is that of the whole output.
  const Points two = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
  // One point was there and one triangle is kept, so the answer is 4, not 3.
  EXPECT_EQ(ClipTrianglesToPlane(two, kGround, out), 4);
  ExpectPoints(out, {{9, 9, 9}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}});

  out.clear();
  EXPECT_EQ(ClipTrianglesToPlane(two, CPlane3d(kNaN, 0, 1, 0), out), 0);
  EXPECT_TRUE(out.empty());
}

// Random triangles against random planes: the vector area of what is kept
// equals that of the triangle cut by the half-space, computed independently.
TEST(TriangleListsTest, ClippedAreasAgreeWithNumpy) {
  // The fixed seed makes a failing trial come back on the next run.
  std::mt19937 rng(1213);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Trial {
    Points triangle;
    CPlane3d plane;
  };
  std::vector<Trial> trials;
  std::ostringstream input;
  // Seventeen significant digits carry a double through text unchanged, so Python works on the
  // same values.
  input << std::setprecision(17);
  for (int i = 0; i < 60; ++i) {
    Trial t;
    for (int k = 0; k < 3; ++k) t.triangle.emplace_back(coord(rng), coord(rng), coord(rng));
    t.plane.Set(unit(rng), unit(rng), unit(rng), 3 * unit(rng));
    for (const CPoint3d& p : t.triangle) input << p.x << ' ' << p.y << ' ' << p.z << ' ';
    // The coefficients are read back from the plane after Set, so both sides use what it really
    // holds.
    input << t.plane.a << ' ' << t.plane.b << ' ' << t.plane.c << ' ' << t.plane.d << '\n';
    trials.push_back(t);
  }
  // Sutherland-Hodgman against one half-space, then the polygon's vector area.
  const char* script = R"(
import sys, numpy as np
for row in sys.stdin:
    v = np.array([float(x) for x in row.split()])
    pts = [v[0:3], v[3:6], v[6:9]]
    n, d = v[9:12], v[12]
    s = [float(n @ p + d) for p in pts]
    poly = []
    for i in range(3):
        a, b, sa, sb = pts[i], pts[(i + 1) % 3], s[i], s[(i + 1) % 3]
        if sa >= 0:
            poly.append(a)
        if (sa > 0 and sb < 0) or (sa < 0 and sb > 0):
            poly.append(a + (sa / (sa - sb)) * (b - a))
    area = np.zeros(3)
    for i in range(1, len(poly) - 1):
        area += np.cross(poly[i] - poly[0], poly[i + 1] - poly[0]) / 2
    print(' '.join(repr(float(x)) for x in area))
)";
  const auto output = testing::RunPython(script, input.str());
  // Without output the test must stop here, before the result is dereferenced.
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  int cut = 0;
  for (const Trial& t : trials) {
    double ax, ay, az;
    ASSERT_TRUE(results >> ax >> ay >> az);
    Points out;
    ClipTrianglesToPlane(t.triangle, t.plane, out);
    const CVector3d area = VectorArea(out);
    // Comparing vector areas leaves the starting corner and the split of the kept polygon open;
    // the table above fixes those.
    EXPECT_NEAR(area.x, ax, 1e-9);
    EXPECT_NEAR(area.y, ay, 1e-9);
    EXPECT_NEAR(area.z, az, 1e-9);
    for (const CPoint3d& p : out) {
      // Crossing points are rounded and may fall a hair behind the plane, hence the small
      // allowance.
      EXPECT_GE(t.plane.a * p.x + t.plane.b * p.y + t.plane.c * p.z + t.plane.d, -1e-9);
    }
    if (out.size() == 3 || out.size() == 6) {
      // Six points mean a cut that left a quadrilateral. With three points, an untouched triangle
      // keeps its second corner exactly, while a cut one has a crossing in that place.
      cut += out.size() == 6 || !out[1].IsEqual(t.triangle[1], 0) ? 1 : 0;
    }
  }
  EXPECT_GT(cut, 10);  // the random planes do cut triangles
}

TEST(TriangleListsTest, SliceGivesOneSegmentPerCrossedTriangle) {
  struct Case {
    const char* name;
    Points in;
    Points out;
  };
  // A segment needs corners strictly on both sides of the plane; touching it or lying in it gives
  // nothing. With one corner on the plane, the crossing of the opposite edge comes first and the
  // corner second: (2,0,1) to (0,2,-1) is cut at (1,1,0), then (0,0,0) follows.
  const Case cases[] = {
      {"one corner in front", {{0, 0, 1}, {2, 0, -1}, {0, 2, -1}}, {{1, 0, 0}, {0, 1, 0}}},
      {"two corners in front", {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}}, {{1, 0, 0}, {0, 1, 0}}},
      {"one corner on the plane", {{0, 0, 0}, {2, 0, 1}, {0, 2, -1}}, {{1, 1, 0}, {0, 0, 0}}},
      {"touching from the front", {{0, 0, 0}, {2, 0, 1}, {0, 2, 1}}, {}},
      {"touching from behind", {{0, 0, 0}, {2, 0, -1}, {0, 2, -1}}, {}},
      {"edge on the plane, rest in front", {{0, 0, 0}, {2, 0, 0}, {0, 2, 1}}, {}},
      {"lying in the plane", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {}},
      {"wholly in front", {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}}, {}},
      {"a corner that is not a number", {{0, 0, 1}, {kNaN, 0, -1}, {0, 2, -1}}, {}},
      {"trailing partial triangle", {{0, 0, 1}, {2, 0, -1}, {0, 2, -1}, {5, 5, 5}}, {{1, 0, 0}, {0, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points out;
    // Unlike clipping, slicing ignores a trailing partial triangle and still handles the whole
    // ones before it.
    SliceTrianglesByPlane(c.in, kGround, out);
    ExpectPoints(out, c.out);
  }
  // An edge almost in the plane still has its crossing.
  Points out;
  // The distances 1e-9 and -1e-9 are equal and opposite, so the crossing is at x = 0.5. Treating
  // such small distances as zero would lose the segment.
  SliceTrianglesByPlane({{0, 0, 1e-9}, {1, 0, -1e-9}, {0, 1, 1}}, kGround, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].x, 0.5, 1e-9);
  EXPECT_EQ(out[0].y, 0);
}

// Sliced segments against the crossings of the edges found independently.
TEST(TriangleListsTest, SlicesAgreeWithNumpy) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  // The triangles go into one list and are sliced in a single call, so the order of the segments
  // is tested along with their ends.
  Points triangles;
  std::ostringstream input;
  input << std::setprecision(17);
  for (int i = 0; i < 60; ++i) {
    for (int k = 0; k < 3; ++k) {
      triangles.emplace_back(coord(rng), coord(rng), coord(rng));
      input << triangles.back().x << ' ' << triangles.back().y << ' ' << triangles.back().z << ' ';
    }
    input << '\n';
  }
  // The script builds this plane again from the same point and normal. The length of the normal
  // cancels out in sa / (sa - sb), so it does not affect the crossings.
  const CPlane3d plane(CPoint3d(1, 2, 0), CUnitVector3d(1, 1, 2));
  // One line per triangle: the edge crossings in edge order (none or two).
  const std::string script = R"(
import sys, numpy as np
n = np.array([1.0, 1.0, 2.0]); n /= np.linalg.norm(n)
d = -n @ np.array([1.0, 2.0, 0.0])
for row in sys.stdin:
    v = np.array([float(x) for x in row.split()])
    pts = [v[0:3], v[3:6], v[6:9]]
    out = []
    for i in range(3):
        a, b = pts[i], pts[(i + 1) % 3]
        sa, sb = n @ a + d, n @ b + d
        if sa * sb < 0:
            out.extend(a + (sa / (sa - sb)) * (b - a))
    print(len(out) // 3, ' '.join(repr(float(x)) for x in out))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  Points expected;
  int crossed = 0;
  for (int i = 0; i < 60; ++i) {
    int count;
    ASSERT_TRUE(results >> count);
    for (int k = 0; k < count; ++k) {
      CPoint3d p;
      ASSERT_TRUE(results >> p.x >> p.y >> p.z);
      expected.push_back(p);
    }
    crossed += count == 2 ? 1 : 0;
  }
  Points out;
  SliceTrianglesByPlane(triangles, plane, out);
  // The points are compared one by one, so segments must follow the order of the triangles and
  // each segment's ends the order of the edges.
  ExpectPoints(out, expected, 1e-9);
  // Guards against a run in which hardly any triangle meets the plane and the comparison proves
  // little.
  EXPECT_GT(crossed, 10);
}

TEST(TriangleListsTest, MergeJoinsSegmentsThatShareAnEnd) {
  const CPoint3d a(0, 0, 0), b(1, 0, 0), c(2, 0, 0), d(3, 0, 0), x(0, 5, 0), y(1, 5, 0);
  struct Case {
    const char* name;
    Points in;
    double tol;
    Points out;
  };
  // When two segments share an end, the other segment's far end takes the place of the shared one.
  // So b-a with b-c becomes c-a, with the new point at the start. In "passed over", c-d is tried
  // against a-b and left; b-c then makes it a-c, which touches c-d, but that pair is not tried
  // again.
  const Case cases[] = {
      {"end meets start", {a, b, b, c}, 1e-20, {a, c}},
      {"end meets end", {a, b, c, b}, 1e-20, {a, c}},
      {"start meets start", {b, a, b, c}, 1e-20, {c, a}},
      {"start meets end", {b, a, c, b}, 1e-20, {c, a}},
      {"a repeat", {a, b, a, b}, 1e-20, {a, b}},
      {"a reversed repeat", {a, b, b, a}, 1e-20, {a, b}},
      {"apart", {a, b, x, y}, 1e-20, {a, b, x, y}},
      {"overlapping without a shared end", {a, c, b, d}, 1e-20, {a, c, b, d}},
      // Not collinear either: the caller's segments are one planar cut.
      {"corner", {a, b, b, y}, 1e-20, {a, y}},
      // The last segment fills the gap and is examined next against the grown one.
      {"run filled from the back", {a, b, b, c, x, y, c, d}, 1e-20, {a, d, x, y}},
      // A segment passed over before the first one grew is not looked at again.
      {"passed over", {a, b, c, d, b, c}, 1e-20, {a, c, c, d}},
      {"within the tolerance", {a, b, CPoint3d(1.0001, 0, 0), c}, 0.001, {a, c}},
      {"outside a tiny tolerance", {a, b, CPoint3d(1.0001, 0, 0), c}, 1e-20, {a, b, CPoint3d(1.0001, 0, 0), c}},
      {"not a number never touches", {a, b, CPoint3d(kNaN, 0, 0), CPoint3d(1, kNaN, 0)}, 0.001,
       {a, b, CPoint3d(kNaN, 0, 0), CPoint3d(1, kNaN, 0)}},
      {"odd length left alone", {a, b, b}, 1e-20, {a, b, b}},
      {"empty", {}, 1e-20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The merge works in place, so each case hands it a copy.
    Points segments = c.in;
    MergeTouchingSegments(segments, c.tol);
    ASSERT_EQ(segments.size(), c.out.size());
    for (size_t i = 0; i < segments.size(); ++i) {
      SCOPED_TRACE(i);
      // A NaN point equals nothing, itself included, so for those entries only their being invalid
      // can be checked.
      if (c.out[i].IsValid()) {
        // The zero tolerance demands the input points themselves: joining within a tolerance keeps
        // existing ends and does not average them.
        EXPECT_TRUE(segments[i].IsEqual(c.out[i], 0));
      } else {
        EXPECT_FALSE(segments[i].IsValid());
      }
    }
  }
}

TEST(TriangleListsTest, CutAcrossATriangulatedFaceMergesIntoOneSegment) {
  // The two pieces meet on the diagonal that both triangles share; they find
  // the crossing from the same end, so the slicing's own tolerance joins them.
  const CPoint3d p0(0, 0, 0), p1(2, 0, 0), p2(2, 2, 0), p3(0, 2, 0);
  const Points triangles = {p0, p1, p2, p0, p2, p3};
  Points segments;
  // The plane is x = 0.5. The first triangle is cut at (0.5,0,0) and (0.5,0.5,0), the second at
  // (0.5,0.5,0) and (0.5,2,0), and the merge removes the shared middle point.
  SliceTrianglesByPlane(triangles, CPlane3d(1, 0, 0, -0.5), segments);
  ASSERT_EQ(segments.size(), 4u);
  MergeTouchingSegments(segments, 1e-20);
  ASSERT_EQ(segments.size(), 2u);
  const CPoint3d low(0.5, 0, 0), high(0.5, 2, 0);
  // Either direction of the merged segment will do.
  EXPECT_TRUE((segments[0] == low && segments[1] == high) || (segments[0] == high && segments[1] == low));
}

TEST(TriangleListsTest, ClassifyPoint) {
  const CPoint3d p(0, 0, 0), q(4, 0, 0), r(0, 4, 0);
  struct Case {
    const char* name;
    CPoint3d x, p, q, r;
    // 4 stands for a corner, 2 for an edge, 1 for the inside and 8 for the outside or for input
    // that is not a number.
    int code;
  };
  // Corners win over edges: p lies on two edges and still gives 4. A point 0.0005 from q counts as
  // on it, while 0.002 off an edge is outside, so the tolerance lies between these. A flat
  // triangle can still answer 2 for a point on one of its sides, but other points on its line or
  // beside it are outside. The turning direction of the corners makes no difference.
  const Case cases[] = {
      {"on p", p, p, q, r, 4},
      {"near q", {4.0005, 0, 0}, p, q, r, 4},
      {"on r", r, p, q, r, 4},
      {"mid pq", {2, 0, 0}, p, q, r, 2},
      {"near qr", {2.0005, 2, 0}, p, q, r, 2},
      {"on rp", {0, 1, 0}, p, q, r, 2},
      {"inside", {1, 1, 0}, p, q, r, 1},
      {"inside, clockwise corners", {1, 1, 0}, p, r, q, 1},
      {"outside", {3, 3, 0}, p, q, r, 8},
      {"on the line of pq beyond q", {6, 0, 0}, p, q, r, 8},
      {"just off an edge", {2, -0.002, 0}, p, q, r, 8},
      {"one point for a triangle", {5, 5, 5}, p, p, p, 8},
      {"on the line of a flat triangle", {9, 0, 0}, p, {2, 0, 0}, q, 8},
      {"beside a flat triangle", {1, 1, 0}, p, {2, 0, 0}, q, 8},
      {"on a flat triangle", {1, 0, 0}, p, {2, 0, 0}, q, 2},
      {"not a number", {kNaN, 1, 0}, p, q, r, 8},
      {"corner not a number", {1, 1, 0}, p, {kNaN, 0, 0}, r, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassifyPointInTriangle(c.x, c.p, c.q, c.r), c.code);
  }
}

}  // namespace
}  // namespace mirova::geometry
