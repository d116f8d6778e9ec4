/*
 * Checks how the polygon mesh merges points, accepts or refuses polygons, keeps texture
 * coordinates and normals per point, and transforms them. Points, polygons and corners are
 * numbered from 1, which leaves 0 free to mean "not found" or "refused". A polygon's corner may be
 * negative: the sign is kept in the corner list, while looking up the point uses the absolute
 * value. The transform test hands its input to numpy and compares the results.
 */
#include "model/operations/polygon_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygonMesh;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// The unit triangle's three points.
void AddTriangle(CPolygonMesh& mesh) {
  // The points lie far further apart than the merging tolerance, so on an empty mesh they get the
  // numbers 1, 2 and 3.
  mesh.AddPoint(CPoint3d(0, 0, 0));
  mesh.AddPoint(CPoint3d(1, 0, 0));
  mesh.AddPoint(CPoint3d(0, 1, 0));
}

TEST(PolygonMeshTest, PointsMergeOnlyStrictlyWithinTheTolerance) {
  struct Case {
    const char* name;
    CPoint3d point;
    int number;
  };
  // Number 1 means the point merged with the origin, 2 that it was stored as new. The measure is
  // the distance, not each axis: (0.0008, 0.0008) lies about 0.00113 away, beyond 0.001.
  const Case cases[] = {
      {"0.0009 along x", {0.0009, 0, 0}, 1},
      {"exactly the tolerance", {0.001, 0, 0}, 2},
      {"each axis within, the distance not", {0.0008, 0.0008, 0}, 2},
      {"the same point", {0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPolygonMesh mesh;
    mesh.AddPoint(CPoint3d(0, 0, 0));
    // Searched before adding, since afterwards the point itself would be found. A miss gives 0.
    EXPECT_EQ(mesh.FindPoint(c.point), c.number == 1 ? 1 : 0);
    EXPECT_EQ(mesh.AddPoint(c.point), c.number);
    EXPECT_EQ(mesh.GetPointCount(), c.number);
  }
}

TEST(PolygonMeshTest, PolygonsAreCheckedWholeBeforeAnythingIsStored) {
  struct Case {
    const char* name;
    std::vector<int> corners;
    // The number the polygon receives, or 0 when it is refused.
    int result;
  };
  // The mesh holds three points, so 4 and -4 are both out of range. The quad uses point 3 twice,
  // with different signs, and is still accepted.
  const Case cases[] = {
      {"signed corners kept", {1, -2, 3}, 2},
      {"two corners", {1, 2}, 0},
      {"a corner 0", {1, 0, 3}, 0},
      {"a corner beyond the points", {1, 2, 4}, 0},
      {"a negative corner beyond the points", {1, 2, -4}, 0},
      {"a quad", {3, -1, 2, -3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPolygonMesh mesh;
    AddTriangle(mesh);
    const int first[] = {1, 2, 3};
    // This polygon takes number 1, which is why accepted rows expect 2. It also gives refused rows
    // something that must stay unchanged.
    ASSERT_EQ(mesh.AddPolygon(3, first), 1);
    EXPECT_EQ(mesh.AddPolygon(static_cast<int>(c.corners.size()), c.corners.data()), c.result);
    EXPECT_EQ(mesh.GetPolygonCount(), c.result == 0 ? 1 : 2);
    // A refused polygon leaves no corners behind, not even the valid ones ahead of the bad one:
    // {1, 2, 4} keeps the list at 3.
    EXPECT_EQ(mesh.GetPolygonIndices().size(), c.result == 0 ? 3u : 3u + c.corners.size());
    if (c.result == 0) continue;
    // The last polygon runs to the end of the corner list.
    ASSERT_EQ(mesh.GetPolygonSize(2), static_cast<int>(c.corners.size()));
    EXPECT_EQ(mesh.GetPolygonSize(1), 3);
    for (int k = 0; k < mesh.GetPolygonSize(2); ++k) {
      const int corner = c.corners[static_cast<size_t>(k)];
      // The index comes back with its sign, and corners count from 1, hence k + 1.
      EXPECT_EQ(mesh.GetPolygonPointIndex(2, k + 1), corner);
      const CPoint3d p = mesh.GetPolygonPoint(2, k + 1);
      const CPoint3d& expected = mesh.PointAt(std::abs(corner));
      EXPECT_EQ(p.x, expected.x);
      EXPECT_EQ(p.y, expected.y);
    }
  }
}

TEST(PolygonMeshTest, PolygonsFromPointsMergeTheirCorners) {
  CPolygonMesh mesh;
  const CPoint3d square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The first point is 0.0005 above the square's first corner and merges into point 1, the second
  // is point 3, and only (2, 1, 0) is new, as point 5.
  const CPoint3d fan[] = {{0, 0, 0.0005}, {1, 1, 0}, {2, 1, 0}};
  EXPECT_EQ(mesh.AddPolygonFromPoints(2, square), 0);
  // The refused attempt before used up no number, so the square is polygon 1.
  EXPECT_EQ(mesh.AddPolygonFromPoints(4, square), 1);
  EXPECT_EQ(mesh.AddPolygonFromPoints(3, fan), 2);
  EXPECT_EQ(mesh.GetPointCount(), 5);
  EXPECT_EQ(mesh.GetPolygonIndices(), (std::vector<int32_t>{1, 2, 3, 4, 1, 3, 5}));
  // Starts are offsets from 0 into the corner list: the square fills entries 0 to 3, so the fan
  // begins at 4.
  EXPECT_EQ(mesh.GetPolygonStarts(), (std::vector<int32_t>{0, 4}));
}

TEST(PolygonMeshTest, PerPointArraysRunAheadAndAnswerZeroOutside) {
  CPolygonMesh uvs(CPolygonMesh::kFrontUVs);
  // Reserving fills the flagged arrays at once, while the point count stays 0. Arrays whose flag
  // is not set stay empty.
  uvs.Reserve(4, 2);
  EXPECT_EQ(uvs.GetPointCount(), 0);
  ASSERT_EQ(uvs.GetFrontUVs().size(), 4u);
  EXPECT_TRUE(uvs.GetBackUVs().empty());
  EXPECT_TRUE(uvs.GetNormals().empty());
  const CPoint3d zero = uvs.GetFrontUV(1);
  EXPECT_TRUE(zero.x == 0.0 && zero.y == 0.0 && zero.z == 0.0);
  // Negative counts change nothing; the array keeps its four entries.
  uvs.Reserve(-3, -1);
  EXPECT_EQ(uvs.GetFrontUVs().size(), 4u);
  // Overwritten by the corner's absolute value; out of range reads zero.
  uvs.SetFrontUV(-2, CPoint3d(0.5, 0.25, 1));
  EXPECT_EQ(uvs.GetFrontUV(2).x, 0.5);
  EXPECT_EQ(uvs.GetFrontUV(-2).y, 0.25);
  EXPECT_EQ(uvs.GetFrontUV(0).x, 0.0);
  EXPECT_EQ(uvs.GetFrontUV(5).x, 0.0);
  EXPECT_EQ(uvs.GetBackUV(2).x, 0.0);

  CPolygonMesh normals(CPolygonMesh::kNormals);
  normals.Reserve(3, 1);
  // Beyond the end appends as the next entry, not at entry 7.
  normals.SetNormal(7, CVector3d(0, 0, 1));
  // Three reserved entries plus the appended one. Number 7 itself is still out of range and reads
  // zero.
  ASSERT_EQ(normals.GetNormals().size(), 4u);
  EXPECT_EQ(normals.GetNormal(4).z, 1.0);
  EXPECT_EQ(normals.GetNormal(7).z, 0.0);
  // 0 is no entry number either, so this normal is appended too, as entry 5.
  normals.SetNormal(0, CVector3d(1, 0, 0));
  EXPECT_EQ(normals.GetNormal(5).x, 1.0);

  // Without the normals flag the normals are set but never answered.
  CPolygonMesh plain(CPolygonMesh::kFrontUVs);
  plain.SetNormal(1, CVector3d(0, 0, 1));
  EXPECT_EQ(plain.GetNormals().size(), 1u);
  EXPECT_EQ(plain.GetNormal(1).z, 0.0);
}

// Points as points, normals by the inverse transpose (numpy), texture
// coordinates untouched.
TEST(PolygonMeshTest, TransformTurnsNormalsByTheInverseTranspose) {
  CPolygonMesh mesh(CPolygonMesh::kFrontUVs | CPolygonMesh::kNormals);
  const CPoint3d points[] = {{1, 2, 3}, {-1, 0.5, 2}, {0, 0, 1}};
  // The first two are not of unit length, so the comparison also shows that transformed normals
  // are normalised.
  const CVector3d normals[] = {{1, 1, 0}, {0.2, -0.5, 0.8}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    const int k = mesh.AddPoint(points[i]);
    mesh.SetFrontUV(k, CPoint3d(i, 2 * i, 1));
    mesh.SetNormal(k, normals[i]);
  }
  // Unequal factors matter here: for a pure rotation the inverse transpose equals the matrix, and
  // a wrong formula would pass. This scale turns (1, 1, 0) into the direction (0.5, 2, 0).
  const CTransform scale = CTransform::Scaling(2, 0.5, 3);
  const CTransform move = CTransform::Rotation(CPoint3d(1, 0, 0), CVector3d(0, 0, 1), 0.7);
  // The right-hand factor acts first, so the points are scaled and then rotated.
  const CTransform t = move * scale;
  mesh.Transform(t);

  std::ostringstream input;
  input << std::setprecision(17);
  double a[16];
  t.GetColumnMajor(a);
  for (double v : a) input << v << ' ';
  input << '\n';
  for (int i = 0; i < 3; ++i)
    input << points[i].x << ' ' << points[i].y << ' ' << points[i].z << ' ' << normals[i].x << ' ' << normals[i].y
          << ' ' << normals[i].z << '\n';
  // The matrix arrives column by column, so the script reshapes it by rows and transposes it.
  // Points are divided by their fourth coordinate, normals brought to length 1.
  const char* script = R"(
import sys
import numpy as np
lines = sys.stdin.read().split('\n')
m = np.array([float(x) for x in lines[0].split()]).reshape(4, 4).T
linear = m[:3, :3] / m[3, 3]
for line in lines[1:]:
    if not line.strip():
        continue
    v = np.array([float(x) for x in line.split()])
    p = m @ np.append(v[:3], 1.0)
    n = np.linalg.inv(linear).T @ v[3:]
    n /= np.linalg.norm(n)
    print(*('%.17g' % x for x in np.concatenate([p[:3] / p[3], n])))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output) << "python3 with numpy did not run";
  std::istringstream results(*output);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    double e[6];
    for (double& v : e) ASSERT_TRUE(results >> v);
    const CPoint3d& p = mesh.PointAt(k);
    const CVector3d n = mesh.GetNormal(k);
    const double got[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], e[i], 1e-12);
    // Point k was given (k - 1, 2(k - 1)), and the transform must leave that alone.
    EXPECT_EQ(mesh.GetFrontUV(k).x, k - 1.0);
    EXPECT_EQ(mesh.GetFrontUV(k).y, 2 * (k - 1.0));
  }
}

}  // namespace
