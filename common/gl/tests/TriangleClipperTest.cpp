// Triangles clipped at axis planes: exact indices and point-list growth for
// each rule, and random triangles against 2D and 3D boxes compared with a
// polygon clipper written in Python.
#include "common/gl/triangle_clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/geometry/xyz_math.h"
#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

// Exercises a clipper that works on the caller's own point list: Clip appends cut points to that
// list and index triples to an output list, while the input corners stay where they are. Fixed
// cases settle the order of indices and new points, what bad indices do, and the order of a box's
// planes. The random test gets triangles, boxes and areas from a Python script, clips the same
// triangles here and compares area, winding and position. Planes must be added before Clip, since
// a clipper without planes passes a triangle through unchanged.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps z <= 0.
const AxisClipPlane kBelowZero(false, 0.0, 2);

// EXPECT_DOUBLE_EQ allows 4 units in the last place, so a cut point may carry rounding from the
// interpolation but no real error.
void ExpectPoint(const CPoint3d& p, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_DOUBLE_EQ(p.z, z);
}

TEST(TriangleClipperTest, ClipRulesGiveExactIndices) {
  struct Case {
    const char* label;
    std::vector<CPoint3d> points;
    // False leaves the clipper without planes, so a triangle with z = 5 comes back whole.
    bool withPlane;
    std::vector<TriangleIndices> out;
    // Size of the point list after Clip, the three corners included; it shows how many cut points
    // were appended, duplicates too.
    size_t pointsAfter;
  };
  // With one corner inside, the output starts at that corner, followed by the two new points. With
  // two inside, the triangles are (previous, A, B) and (next, previous, B again), counted from the
  // outside corner. In "two inside" corner 1 is outside, so previous is 0 and next is 2: {0, 3, 4}
  // and {2, 0, 5}. B is stored twice, which makes 6 points. Both rules keep the input's winding.
  const Case cases[] = {
      {"no planes", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, false, {{0, 1, 2}}, 3},
      {"all inside", {{0, 0, -1}, {1, 0, -1}, {0, 1, -2}}, true, {{0, 1, 2}}, 3},
      {"none inside", {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}}, true, {}, 3},
      {"corner on the plane, others inside", {{0, 0, 0}, {1, 0, -1}, {0, 1, -1}}, true, {{0, 1, 2}}, 3},
      {"corner on the plane, others outside", {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}, true, {{0, 3, 4}}, 5},
      {"one inside, first", {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}}, true, {{0, 3, 4}}, 5},
      {"one inside, second", {{0, 0, 1}, {2, 0, -1}, {0, 2, 1}}, true, {{1, 3, 4}}, 5},
      {"two inside", {{0, 0, -1}, {2, 0, 1}, {0, 2, -1}}, true, {{0, 3, 4}, {2, 0, 5}}, 6},
      {"two inside, outside first", {{0, 0, 1}, {2, 0, -1}, {0, 2, -1}}, true, {{2, 3, 4}, {1, 2, 5}}, 6},
      {"a NaN corner is outside", {{0, 0, -1}, {2, 0, kNaN}, {0, 2, -1}}, true, {{0, 3, 4}, {2, 0, 5}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clip grows the list it was given, so each case works on a copy and the table stays const.
    std::vector<CPoint3d> points = c.points;
    TriangleClipper clipper(points);
    if (c.withPlane) {
      EXPECT_EQ(clipper.AddPlane(kBelowZero), 0u);
    }
    std::vector<TriangleIndices> out;
    clipper.Clip({0, 1, 2}, out);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(points.size(), c.pointsAfter);
  }
}

TEST(TriangleClipperTest, NewPointsLieOnTheCutEdges) {
  // One inside: A on inside -> next, B on prev -> inside.
  std::vector<CPoint3d> points = {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}};
  TriangleClipper clipper(points);
  // The plane stays with the clipper for the two later triangles; replacing the contents of points
  // is enough, because the clipper refers to the vector itself.
  clipper.AddPlane(kBelowZero);
  std::vector<TriangleIndices> out;
  clipper.Clip({0, 1, 2}, out);
  ExpectPoint(points[3], 1, 0, 0);
  ExpectPoint(points[4], 0, 1, 0);

  // Two inside: A on prev -> outside, B on outside -> next, B appended twice.
  points = {{0, 0, -1}, {2, 0, 3}, {0, 2, -1}};
  out.clear();
  clipper.Clip({0, 1, 2}, out);
  // Edge 0 -> 1 runs from z = -1 to z = 3, so t = 1/4 and x = 0.25 * 2 = 0.5. On edge 1 -> 2, from
  // z = 3 to z = -1, t = 3/4 gives x = 2 - 1.5 = 0.5 and y = 1.5.
  ExpectPoint(points[3], 0.5, 0, 0);
  ExpectPoint(points[4], 0.5, 1.5, 0);
  ExpectPoint(points[5], 0.5, 1.5, 0);

  // A corner on the plane with the others outside: both new points are it.
  points = {{3, 4, 0}, {1, 0, 1}, {0, 1, 1}};
  out.clear();
  clipper.Clip({0, 1, 2}, out);
  // A corner with z = 0 counts as inside, and the edges leaving it are cut at its own end. The
  // resulting triangle has no area but is still written out.
  ExpectPoint(points[3], 3, 4, 0);
  ExpectPoint(points[4], 3, 4, 0);
}

TEST(TriangleClipperTest, OutputIsAppendedAndBadIndicesThrowFirst) {
  std::vector<CPoint3d> points = {{0, 0, -1}, {2, 0, 1}, {0, 2, -1}, {5, 5, -1}};
  TriangleClipper clipper(points);
  clipper.AddPlane(kBelowZero);
  std::vector<TriangleIndices> out;
  clipper.Clip({0, 1, 2}, out);
  clipper.Clip({0, 2, 3}, out);
  // Four points are there at the start, so the first cut appends 4, 5 and 6. The second triangle
  // lies wholly inside and keeps its indices, following the earlier output instead of replacing
  // it.
  const std::vector<TriangleIndices> expected = {{0, 4, 5}, {2, 0, 6}, {0, 2, 3}};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(points.size(), 7u);

  // Index 7 is one past the last of the seven points, and -1 tests the signed side. Both must be
  // refused before anything is appended, hence the unchanged output and point count.
  for (const TriangleIndices bad : {TriangleIndices{0, 1, 7}, TriangleIndices{-1, 1, 2}}) {
    EXPECT_THROW(clipper.Clip(bad, out), std::out_of_range);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(points.size(), 7u);
  }
  // Even without planes.
  TriangleClipper plain(points);
  EXPECT_THROW(plain.Clip({0, 1, 70}, out), std::out_of_range);
  EXPECT_EQ(out, expected);
}

TEST(TriangleClipperTest, AddTriangleFormsAndEdges) {
  std::vector<CPoint3d> points = {{9, 9, 9}};
  TriangleClipper clipper(points);
  // The three forms take three, two or one new points, the rest being existing indices. Starting
  // from one point they append 3 + 2 + 1, which makes 7, and x was chosen to equal the index each
  // point should receive.
  EXPECT_EQ(clipper.AddTriangle(CPoint3d{1, 0, 0}, CPoint3d{2, 0, 0}, CPoint3d{3, 0, 0}), (TriangleIndices{1, 2, 3}));
  EXPECT_EQ(clipper.AddTriangle(0, CPoint3d{4, 0, 0}, CPoint3d{5, 0, 0}), (TriangleIndices{0, 4, 5}));
  EXPECT_EQ(clipper.AddTriangle(0, 1, CPoint3d{6, 0, 0}), (TriangleIndices{0, 1, 6}));
  ASSERT_EQ(points.size(), 7u);
  for (size_t i = 1; i < points.size(); ++i) EXPECT_EQ(points[i].x, static_cast<double>(i));
  // Corners read from the list itself, while the list grows.
  for (int i = 0; i < 40; ++i) clipper.AddTriangle(points[0], points[1], points[2]);
  // The 40 calls append 120 points, and growth can move the vector's storage. The last point must
  // still be a copy of points[2], whose x is 2.
  EXPECT_EQ(points.back().x, 2.0);

  // Both ends have x = 2, so the edge is parallel to the plane x = 1. Plain interpolation would
  // divide by zero and then multiply by a zero difference, giving NaN in x; infinity is expected
  // instead.
  const CPoint3d flat = TriangleClipper::IntersectEdge({true, 1.0, 0}, {2, 0, 0}, {2, 5, 0});
  EXPECT_TRUE(std::isinf(flat.x) && flat.x > 0 && std::isinf(flat.y) && std::isinf(flat.z));
  // On the plane y = 1 the edge has t = 1/4, and a quarter of (4, 4, 8) is (1, 1, 2).
  const CPoint3d cut = TriangleClipper::IntersectEdge({true, 1.0, 1}, {0, 0, 0}, {4, 4, 8});
  ExpectPoint(cut, 1, 1, 2);

  // The boxes' planes, in their order.
  TriangleClipper2D box2d(points, CBoundingBox2d(1, 2, 3, 4));
  TriangleClipper3D box3d(points, CBoundingBox3d(1, 2, 3, 4, 5, 6));
  struct Plane {
    bool keepAbove;
    double value;
    int32_t axis;
  };
  // Per axis the upper bound comes before the lower one, and y comes before x. The z pair stands
  // last, so the first four rows serve the 2D box as well.
  const Plane expected[] = {{false, 4, 1}, {true, 3, 1}, {false, 2, 0}, {true, 1, 0}, {false, 6, 2}, {true, 5, 2}};
  ASSERT_EQ(box2d.GetPlanes().size(), 4u);
  ASSERT_EQ(box3d.GetPlanes().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const AxisClipPlane& p = box3d.GetPlanes()[i];
    EXPECT_EQ(p.keepAbove, expected[i].keepAbove) << i;
    EXPECT_EQ(p.value, expected[i].value) << i;
    EXPECT_EQ(p.axis, expected[i].axis) << i;
    if (i < 4) {
      EXPECT_EQ(box2d.GetPlanes()[i].value, expected[i].value) << i;
    }
  }
}

// Each line: dims (2 or 3), the box (xmin xmax ymin ymax [zmin zmax]), the
// three corners and the area of the triangle clipped by a Sutherland-Hodgman
// clipper.
constexpr const char* kScript = R"(
import numpy as np
rng = np.random.default_rng(1060)

def clip(poly, axis, value, keep_above):
    out = []
    def inside(p):
        return p[axis] >= value if keep_above else p[axis] <= value
    for i in range(len(poly)):
        cur, nxt = poly[i], poly[(i + 1) % len(poly)]
        if inside(cur):
            out.append(cur)
        if inside(cur) != inside(nxt):
            t = (value - cur[axis]) / (nxt[axis] - cur[axis])
            out.append(cur + t * (nxt - cur))
    return out

def area(poly):
    if len(poly) < 3:
        return 0.0
    s = np.zeros(3)
    for i in range(len(poly)):
        s += np.cross(poly[i], poly[(i + 1) % len(poly)])
    return 0.5 * np.linalg.norm(s)

for case in range(400):
    dims = 2 if case % 2 == 0 else 3
    lo = rng.uniform(-2, 0, 3)
    hi = lo + rng.uniform(0.5, 3, 3)
    tri = [rng.uniform(-3, 3, 3) for _ in range(3)]
    poly = list(tri)
    for axis in range(dims):
        poly = clip(poly, axis, lo[axis], True)
        poly = clip(poly, axis, hi[axis], False)
    box = []
    for axis in range(dims):
        box += [lo[axis], hi[axis]]
    values = [dims] + box + [v for p in tri for v in p] + [area(poly)]
    print(' '.join(repr(float(v)) for v in values))
)";

// Not normalised: the length is twice the triangle's area and the direction follows the winding,
// and the random test uses both.
CVector3d Normal(const CPoint3d& a, const CPoint3d& b, const CPoint3d& c) { return (b - a).Cross(c - a); }

TEST(TriangleClipperTest, RandomTrianglesAgainstBoxesMatchPython) {
  const auto output = mirova::testing::RunPython(kScript);
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  int cases = 0;
  int cut = 0;
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    double dims = 0;
    // A 2D case fills just the first four entries. The z range then stays at ±1e300, so the box
    // check further down holds for z without a case of its own.
    double box[6] = {-1e300, 1e300, -1e300, 1e300, -1e300, 1e300};
    in >> dims;
    for (int i = 0; i < 2 * static_cast<int>(dims); ++i) in >> box[i];
    std::vector<CPoint3d> points(3);
    for (CPoint3d& p : points) in >> p.x >> p.y >> p.z;
    double expectedArea = 0;
    in >> expectedArea;
    // Catches a line that was cut short or did not parse, before its numbers are used.
    ASSERT_FALSE(in.fail());

    std::vector<TriangleIndices> out;
    if (dims == 2) {
      TriangleClipper2D clipper(points, CBoundingBox2d(box[0], box[1], box[2], box[3]));
      clipper.Clip({0, 1, 2}, out);
    } else {
      TriangleClipper3D clipper(points, CBoundingBox3d(box[0], box[1], box[2], box[3], box[4], box[5]));
      clipper.Clip({0, 1, 2}, out);
    }
    // Still the input triangle after clipping, because Clip appends to points and leaves entries 0
    // to 2 alone.
    const CVector3d inputNormal = Normal(points[0], points[1], points[2]);
    double area = 0;
    for (const TriangleIndices& t : out) {
      const CVector3d n = Normal(points[t.i0], points[t.i1], points[t.i2]);
      const double length = std::sqrt(detail::LengthSquared(n));
      area += 0.5 * length;
      // A sliver's cross product is mostly rounding, so its direction says nothing about the
      // winding.
      if (length > 1e-9) {
        EXPECT_GT(detail::Dot(n, inputNormal), 0.0);
      }
    }
    // The script clips x first and the box planes start with y, so the triangles may be split
    // differently. The area of the common region does not depend on that order, which is why areas
    // are compared and not points.
    EXPECT_NEAR(area, expectedArea, 1e-9 * (1 + expectedArea));
    // Points cut by one plane may fall to a later one; those the result
    // uses lie in the box.
    constexpr double kSlack = 1e-9;
    for (const TriangleIndices& t : out) {
      for (int32_t i : {t.i0, t.i1, t.i2}) {
        // Input corners are not computed by the clipper, so just the cut points need the slack
        // check.
        if (i < 3) continue;
        const CPoint3d& p = points[static_cast<size_t>(i)];
      EXPECT_TRUE(p.x >= box[0] - kSlack && p.x <= box[1] + kSlack && p.y >= box[2] - kSlack &&
                    p.y <= box[3] + kSlack && p.z >= box[4] - kSlack && p.z <= box[5] + kSlack)
            << p;
      }
    }
    if (points.size() > 3) ++cut;
    ++cases;
  }
  // Equals the script's range(400); with less output the loop would pass having compared too
  // little.
  EXPECT_EQ(cases, 400);
  // Makes sure that more than half of the triangles really gained points and did not just pass
  // through or vanish.
  EXPECT_GT(cut, 200);
}

}  // namespace
}  // namespace mirova::geometry
