/*
 * Checks the point arrays behind shadow volumes: how equal points share one index, how the lookup
 * table is sized, hashed, grown and dropped, and how triangles and lines are clipped or
 * transformed into another array. Expected values come from sources apart from the arrays, such as
 * a Python hash, a std::map and areas worked out by hand. Each test builds its own arrays, but the
 * growth failure switch lives outside them and has to be put back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <tuple>

#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "graphics/shadows/shadow_vertex_array.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;

TEST(ShadowVertexArray, EqualPointsAreSharedAndEmptyArraysGiveNull) {
  ShadowVertexArrayTriangles array;
  EXPECT_EQ(array.GetPoints(), nullptr);
  EXPECT_EQ(array.GetIndices(), nullptr);
  const CPoint3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  array.AddTriangle(a, b, c);
  array.AddTriangle(a, b, c);
  EXPECT_EQ(array.GetPointCount(), 3u);
  EXPECT_EQ(array.GetTriangleCount(), 2u);
  EXPECT_EQ(array.GetIndexCount(), 6u);
  // -0 and +0 are one point.
  EXPECT_EQ(array.InsertOrFindPoint(CPoint3d(-0.0, 0.0, -0.0)), 0u);
  EXPECT_EQ(HashShadowCoordinate(-0.0f), HashShadowCoordinate(0.0f));

  ShadowVertexArrayTriangles plain(false);
  plain.AddTriangle(a, b, c);
  plain.AddTriangle(a, b, c);
  EXPECT_EQ(plain.GetIndices(), nullptr);
  EXPECT_EQ(plain.GetPointCount(), 6u);
  EXPECT_EQ(plain.GetTriangleCount(), 2u);
  CPoint3d p0, p1, p2;
  plain.GetTriangle(1, p0, p1, p2);
  // Without indices the second triangle is read from the second three of the six points, so its
  // middle corner is b.
  EXPECT_EQ(p1.x, 1.0);
}

TEST(ShadowVertexArray, TableSizesArePrimesAboutHalfAgainTheCapacity) {
  // Each size is the smallest prime not below 1.5 times the capacity: 16 gives 24 and then 29, 100
  // gives 150 and then 151.
  const std::pair<uint64_t, uint64_t> cases[] = {{1, 2}, {2, 3}, {3, 5}, {4, 7}, {8, 13}, {16, 29}, {100, 151}};
  for (const auto& [capacity, size] : cases) EXPECT_EQ(GetShadowLookupTableSize(capacity), size) << capacity;
}

// Python's own FNV-1a over the float's little-endian bytes, and the same
// combination of the three coordinates.
TEST(ShadowVertexArray, HashMatchesAnIndependentFnv1a) {
  const float values[][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, -2.5f, 3.25f}, {1e-7f, 12345.678f, -0.0f}, {-1e30f, 7.0f, 0.5f}};
  std::ostringstream input;
  // Nine significant digits bring any float back unchanged; the default six would turn 12345.678
  // into 12345.7 and change its hash.
  input.precision(9);
  for (const auto& v : values) input << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  const auto expected = mirova::testing::RunPython(
      "import struct, sys\n"
      "M = (1 << 64) - 1\n"
      "def h(v):\n"
      "    if v == 0.0: v = 0.0\n"
      "    x = 14695981039346656037\n"
      "    for b in struct.pack('<f', v):\n"
      "        x = ((x ^ b) * 1099511628211) & M\n"
      "    return x\n"
      "for line in sys.stdin:\n"
      "    x, y, z = (float(t) for t in line.split())\n"
      "    k = h(x)\n"
      "    for c in (y, z):\n"
      "        k ^= (h(c) + 0x9e3779b9 + ((k << 6) & M) + (k >> 2)) & M\n"
      "    print(k)\n",
      input.str());
  ASSERT_TRUE(expected.has_value()) << "python3 is needed";
  std::istringstream lines(*expected);
  for (const auto& v : values) {
    // Zero stays here if a line is missing, so short output shows up as a mismatch.
    uint64_t want = 0;
    lines >> want;
    EXPECT_EQ(HashShadowPoint({v[0], v[1], v[2]}), want) << v[0] << ' ' << v[1] << ' ' << v[2];
  }
}

// Many points with repeats, through every growth of the table: each index is
// the one a plain map hands out in first-seen order.
TEST(ShadowVertexArray, InsertOrFindAgreesWithAMapThroughGrowth) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-6, 6);
  std::map<std::tuple<float, float, float>, uint32_t> reference;
  ShadowVertexArrayLines array;
  for (int i = 0; i < 5000; ++i) {
    // Only 13 values per axis allow 2197 different points, so 5000 draws must repeat some. The
    // steps of 0.5, 0.25 and 1 survive the cast to float exactly.
    const CPoint3d p(coordinate(random) * 0.5, coordinate(random) * 0.25, coordinate(random));
    const auto key = std::make_tuple(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    // emplace leaves an existing key alone, so first->second is the index of the first sighting
    // for new and repeated points alike.
    const auto inserted = reference.emplace(key, static_cast<uint32_t>(reference.size()));
    ASSERT_EQ(array.InsertOrFindPoint(p), inserted.first->second) << i;
  }
  EXPECT_EQ(array.GetPointCount(), reference.size());
  EXPECT_GT(array.GetLookupSize(), array.GetPointCount());
  array.FinishBuild();
  EXPECT_EQ(array.GetLookupSize(), 0u);
  // Without the table the next insert rebuilds it from the points.
  EXPECT_EQ(array.InsertOrFindPoint(CPoint3d(0.5, 0.25, 1.0)),
            reference.at(std::make_tuple(0.5f, 0.25f, 1.0f)));
  array.Clear();
  EXPECT_EQ(array.GetPointCount(), 0u);
  // Clear drops the points but keeps their storage for the next build.
  EXPECT_GE(array.GetPointCapacity(), reference.size());
}

TEST(ShadowVertexArray, FailedGrowthThrowsBadAllocAndKeepsWhatWasThere) {
  ShadowVertexArrayTriangles array;
  array.AddTriangle(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(0, 1, 0));
  SetShadowArrayGrowthFailureForTesting(1);
  EXPECT_THROW(array.AddTriangle(CPoint3d(5, 0, 0), CPoint3d(6, 0, 0), CPoint3d(5, 1, 0)), std::bad_alloc);
  // The switch must go back to 0 before the array grows again. The same triangle then has to go
  // in, and a count of 2 shows that the failed try left no extra triangle.
  SetShadowArrayGrowthFailureForTesting(0);
  CPoint3d a, b, c;
  array.GetTriangle(0, a, b, c);
  EXPECT_EQ(b.x, 1.0);
  array.AddTriangle(CPoint3d(5, 0, 0), CPoint3d(6, 0, 0), CPoint3d(5, 1, 0));
  EXPECT_EQ(array.GetTriangleCount(), 2u);
}

TEST(ShadowVertexArray, ClippingAboveTheGroundDropsInPlaneAndCutsCrossingTriangles) {
  const mirova::geometry::CPlane3d ground(0, 0, 1, 0);
  ShadowVertexArrayTriangles source;
  source.AddTriangle(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(0, 1, 0));   // in the plane
  source.AddTriangle(CPoint3d(0, 0, -1), CPoint3d(2, 0, 1), CPoint3d(0, 0, 1));  // crossing
  source.AddTriangle(CPoint3d(0, 0, -1), CPoint3d(1, 0, -1), CPoint3d(0, 1, -2)); // below
  ShadowVertexArrayTriangles out;
  source.AddClippedAbovePlane(ground, out);
  ASSERT_GE(out.GetTriangleCount(), 1u);
  // Signed areas add up the same however the cut shape is split, and a reversed piece would lower
  // the sum. The whole triangle has area 2 and the corner below the ground 0.5, which leaves 1.5.
  double area = 0.0;
  for (size_t i = 0; i < out.GetTriangleCount(); ++i) {
    CPoint3d a, b, c;
    out.GetTriangle(i, a, b, c);
    for (const CPoint3d* p : {&a, &b, &c}) EXPECT_GE(p->z, -1e-6);
    // In the y = 0 plane: the signed area in x-z keeps the winding.
    area += 0.5 * ((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z));
  }
  // The part above z = 0 of the crossing triangle: (0,0)-(1,0)-(2,1)-(0,1).
  EXPECT_NEAR(area, 1.5, 1e-6);
  // A plane that is not axis-aligned adds nothing.
  ShadowVertexArrayTriangles none;
  // 0.6 and 0.8 still make a unit normal, so only its direction differs from the ground plane's.
  source.AddClippedAbovePlane(mirova::geometry::CPlane3d(0.6, 0, 0.8, 0), none);
  EXPECT_EQ(none.GetTriangleCount(), 0u);

  ShadowVertexArrayLines lines;
  lines.AddLine(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  lines.AddLine(CPoint3d(0, 0, -1), CPoint3d(0, 0, 3));
  ShadowVertexArrayLines clipped;
  lines.AddClippedAbovePlane(ground, clipped);
  ASSERT_EQ(clipped.GetLineCount(), 1u);
  CPoint3d p, q;
  clipped.GetLine(0, p, q);
  EXPECT_DOUBLE_EQ(p.z, 0.0);
  EXPECT_DOUBLE_EQ(q.z, 3.0);
}

TEST(ShadowVertexArray, AppendTransformedFlipsTheWinding) {
  ShadowVertexArrayTriangles source(false);
  source.AddTriangle(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(0, 1, 0));
  ShadowVertexArrayTriangles out;
  out.AppendTransformed(source, mirova::geometry::CTransform::Translation({0, 0, 2}), true);
  CPoint3d a, b, c;
  out.GetTriangle(0, a, b, c);
  // The corners come back as c, b, a. A mere rotation to c, a, b would also give a.y = 1 but would
  // leave 1 in c.x.
  EXPECT_EQ(a.y, 1.0);
  EXPECT_EQ(c.x, 0.0);
  EXPECT_EQ(a.z, 2.0);
}

}  // namespace
}  // namespace vellomar::graphics
