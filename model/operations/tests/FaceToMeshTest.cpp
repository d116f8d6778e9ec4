#include "model/operations/face_to_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/operations/mesh_texture_list.h"
#include "model/operations/polygon_mesh.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygonMesh;
using mirova::geometry::CVector3d;
using operationstest::Move;
using operationstest::Shaded;
using operationstest::Wall;
using topologytest::Topology;

// Converts the face into the mesh as face triangulation does, openings cut.
void Convert(CFace* face, CPolygonMesh& mesh, bool openings = false) {
  CFaceToMesh converter(face, mesh, nullptr, 0);
  converter.TessellateFace(nullptr, openings, false);
}

void ExpectPoint(const CPoint3d& actual, double x, double y, double z, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, x, tolerance);
  EXPECT_NEAR(actual.y, y, tolerance);
  EXPECT_NEAR(actual.z, z, tolerance);
}

void FaceToMeshExpectVector(const CVector3d& actual, const CVector3d& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A material with a texture of the given repeat size, erased after the
// faces that use it (declare it first).
struct TexturedMaterial {
  TexturedMaterial(const char16_t* name, double xScale, double yScale) {
    material->SetTexture(new CTexture(name, nullptr, xScale, yScale));
  }
  ~TexturedMaterial() { material->Erase(); }
  CTexture* Texture() const { return material->GetTexture(); }
  CMaterial* material = new CMaterial;
};

TEST(FaceToMeshTest, TrianglesCarryTheirBoundaryInTheCornerSigns) {
  Topology t;
  CFace* triangle = t.Face({t.Vertex(0, 0), t.Vertex(3, 0), t.Vertex(0, 2)});
  CPolygonMesh one;
  Convert(triangle, one);
  EXPECT_EQ(one.GetPointCount(), 3);
  ASSERT_EQ(one.GetPolygonCount(), 1);
  for (int c = 1; c <= 3; ++c) EXPECT_GT(one.GetPolygonPointIndex(1, c), 0);

  topologytest::Square square;
  CPolygonMesh two;
  Convert(square.face, two);
  EXPECT_EQ(two.GetPointCount(), 4);
  ASSERT_EQ(two.GetPolygonCount(), 2);
  for (int p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(two.GetPolygonSize(p), 3);
    int negative = 0;
    for (int c = 1; c <= 3; ++c) {
      const CPoint3d from = two.GetPolygonPoint(p, c), to = two.GetPolygonPoint(p, c % 3 + 1);
      // The diagonal joins opposite corners: it changes both coordinates.
      const bool diagonal = from.x != to.x && from.y != to.y;
      EXPECT_EQ(two.GetPolygonPointIndex(p, c) < 0, diagonal);
      negative += two.GetPolygonPointIndex(p, c) < 0;
    }
    EXPECT_EQ(negative, 1);
  }
}

TEST(FaceToMeshTest, MeshIsReservedForTheFaceCornersAndTriangles) {
  struct Case {
    const char* name;
    int corners;
    int holes;
    int points;
  };
  const Case cases[] = {{"triangle", 3, 0, 3}, {"square", 4, 0, 4}, {"square with a hole", 4, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Topology t;
    std::vector<CVertex*> outer;
    for (int i = 0; i < c.corners; ++i)
      outer.push_back(t.Vertex(10 * std::cos(2 * M_PI * i / c.corners), 10 * std::sin(2 * M_PI * i / c.corners)));
    CFace* face = t.Face(outer);
    if (c.holes > 0) t.AddLoop(face, {t.Vertex(-1, -1), t.Vertex(-1, 1), t.Vertex(1, 1), t.Vertex(1, -1)}, false);
    CPolygonMesh mesh(CPolygonMesh::kFrontUVs | CPolygonMesh::kNormals);
    CFaceToMesh converter(face, mesh, nullptr, 0);
    // The per-point arrays grow by the corner count ahead of any point.
    EXPECT_EQ(mesh.GetFrontUVs().size(), static_cast<size_t>(c.points));
    EXPECT_EQ(mesh.GetNormals().size(), static_cast<size_t>(c.points));
    EXPECT_GE(mesh.GetPolygonStarts().capacity(), static_cast<size_t>(c.points + 2 * (1 + c.holes) - 4));
    converter.TessellateFace(nullptr, false, false);
    EXPECT_EQ(mesh.GetPointCount(), c.points);
    EXPECT_EQ(mesh.GetPolygonCount(), c.points + 2 * (1 + c.holes) - 4);
  }
}

// A 2 x 4 texture maps the plane point (2, 4) to (1, 1); a side without
// texture takes its plane coordinates as they are.
TEST(FaceToMeshTest, TextureCoordinatesFollowTheTextureScale) {
  TexturedMaterial brick(u"brick.png", 2, 4);
  TexturedMaterial tile(u"tile.png", 4, 8);
  Topology t;
  CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(2, 0), t.Vertex(2, 4), t.Vertex(0, 4)});
  face->SetMaterial(brick.material);
  CPolygonMesh mesh(CPolygonMesh::kFrontUVs | CPolygonMesh::kBackUVs);
  Convert(face, mesh);
  ASSERT_EQ(mesh.GetPointCount(), 4);
  for (int k = 1; k <= 4; ++k) {
    const CPoint3d p = mesh.PointAt(k);
    SCOPED_TRACE(k);
    ExpectPoint(mesh.GetFrontUV(k), p.x / 2, p.y / 4, 1);
    ExpectPoint(mesh.GetBackUV(k), p.x, p.y, 1);
  }
  const int corner = mesh.FindPoint(CPoint3d(2, 4, 0));
  ExpectPoint(mesh.GetFrontUV(corner), 1, 1, 1);

  // The fallback material lends its scale to a side without material; a
  // default list entry to a side the list does not hold.
  CPolygonMesh back(CPolygonMesh::kBackUVs);
  CFaceToMesh withFallback(face, back, brick.material);
  withFallback.TessellateFace(nullptr, false, false);
  ExpectPoint(back.GetBackUV(back.FindPoint(CPoint3d(2, 4, 0))), 1, 1, 1);
  MeshTextureList list;
  ASSERT_EQ(list.AddElementMaterial(face), 1);
  ASSERT_EQ(list.AddTagMaterial(nullptr), 0);
  CFace* other = t.Face({t.Vertex(0, 0, 1), t.Vertex(2, 0, 1), t.Vertex(2, 4, 1), t.Vertex(0, 4, 1)});
  other->SetMaterial(tile.material);
  const int tileEntry = list.AddElementMaterial(other);
  ASSERT_EQ(tileEntry, 2);
  CPolygonMesh listed(CPolygonMesh::kFrontUVs | CPolygonMesh::kBackUVs);
  CFaceToMesh fromList(face, listed, &list, tileEntry);
  fromList.TessellateFace(nullptr, false, false);
  const int at = listed.FindPoint(CPoint3d(2, 4, 0));
  ExpectPoint(listed.GetFrontUV(at), 1, 1, 1);      // its own entry
  ExpectPoint(listed.GetBackUV(at), 0.5, 0.5, 1);  // the default entry's scale
}

// A texture positioned by pins shows each pin's texture coordinate at its
// point: along the plane, projected along a direction, and through a
// projective placement, whose coordinates are kept undivided.
TEST(FaceToMeshTest, PositionedTexturesPutThePinsOnTheirPoints) {
  struct Case {
    const char* name;
    int pins;
    bool projected;
  };
  const Case cases[] = {{"along the plane", 3, false}, {"projected", 3, true}, {"projective", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TexturedMaterial brick(u"brick.png", 2, 3);
    Topology t;
    const CPoint3d points[] = {{0, 0, 1}, {4, 0, 2}, {4, 3, 2}, {0, 3, 1}};
    CFace* face = t.Face({t.Vertex(0, 0, 1), t.Vertex(4, 0, 2), t.Vertex(4, 3, 2), t.Vertex(0, 3, 1)});
    const CPoint2d uvs[] = {{0.1, 0.2}, {1.5, 0.1}, {1.3, 1.1}, {0.3, 1.2}};
    const CPoint3d pinned[] = {points[0], points[1], c.pins == 4 ? points[2] : points[3], points[3]};
    const CPoint2d pinnedUVs[] = {uvs[0], uvs[1], c.pins == 4 ? uvs[2] : uvs[3], uvs[3]};
    TextureProjectionDirection direction;
    direction.direction = CVector3d(0.1, -0.2, 1);
    direction.set = c.projected;
    ASSERT_TRUE(
        CFaceTextureCoords::PositionMaterial(face, brick.material, false, c.pins, pinned, pinnedUVs, &direction));
    CPolygonMesh mesh(CPolygonMesh::kBackUVs);
    Convert(face, mesh);
    double farthestW = 0;
    for (int i = 0; i < c.pins; ++i) {
      const CPoint3d uvw = mesh.GetBackUV(mesh.FindPoint(pinned[i]));
      EXPECT_NEAR(uvw.x / uvw.z, pinnedUVs[i].x, 1e-9);
      EXPECT_NEAR(uvw.y / uvw.z, pinnedUVs[i].y, 1e-9);
      farthestW = std::max(farthestW, std::abs(uvw.z - 1));
    }
    EXPECT_EQ(farthestW > 1e-6, c.pins == 4);
  }
}

// Normals are set once per point, by the first face that brings it: the
// face normal, or across a smooth edge the component's smoothed normal.
TEST(FaceToMeshTest, NormalsComeFromTheFirstFaceAndTheSmoothTable) {
  topologytest::Cube cube;
  CPolygonMesh mesh(CPolygonMesh::kNormals);
  CFace* top = cube.faces[1];
  CFace* front = cube.faces[2];
  Convert(top, mesh);
  Convert(front, mesh);
  EXPECT_EQ(mesh.GetPointCount(), 6);
  for (const CPoint3d& p : {CPoint3d(0, 0, 1), CPoint3d(1, 0, 1)})
    FaceToMeshExpectVector(mesh.GetNormal(mesh.FindPoint(p)), CVector3d(0, 0, 1));
  for (const CPoint3d& p : {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)})
    FaceToMeshExpectVector(mesh.GetNormal(mesh.FindPoint(p)), CVector3d(0, -1, 0));

  // A fold along b-c: flat on the left, rising at 45 degrees on the right.
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth fold" : "hard fold");
    Shaded fold;
    CVertex* a = fold.Vertex(0, 0, 0);
    CVertex* b = fold.Vertex(1, 0, 0);
    CVertex* c = fold.Vertex(1, 1, 0);
    CVertex* d = fold.Vertex(0, 1, 0);
    CFace* left = fold.Face({a, b, c, d});
    CFace* right = fold.Face({b, fold.Vertex(2, 0, 1), fold.Vertex(2, 1, 1), c});
    if (smooth) fold.Smooth(b->FindEdgeTo(c));
    fold.List();
    fold.Table().Build(&fold.component);
    CPolygonMesh folded(CPolygonMesh::kNormals);
    Convert(left, folded);
    Convert(right, folded);
    const double r = 1 / std::sqrt(2.0);
    const CVector3d up(0, 0, 1), slope(-r, 0, r);
    // Both faces have right angles at b and c: the smoothed normal is the
    // plain mean of the two face normals.
    const double m = 1 / std::sqrt(2 + 2 * r);
    const CVector3d mean((up.x + slope.x) * m, 0, (up.z + slope.z) * m);
    FaceToMeshExpectVector(folded.GetNormal(folded.FindPoint(CPoint3d(0, 0, 0))), up);
    FaceToMeshExpectVector(folded.GetNormal(folded.FindPoint(CPoint3d(1, 0, 0))), smooth ? mean : up);
    FaceToMeshExpectVector(folded.GetNormal(folded.FindPoint(CPoint3d(1, 1, 0))), smooth ? mean : up);
    FaceToMeshExpectVector(folded.GetNormal(folded.FindPoint(CPoint3d(2, 0, 1))), slope);
  }
}

// The triangles of a wall with a hole and a glued window cover exactly the
// wall less both, without overlap, and a corner is positive exactly where
// its edge runs along that region's boundary (shapely).
TEST(FaceToMeshTest, HolesAndOpeningsAreLeftOutOfTheTriangles) {
  Wall wall;
  wall.Hole(1, 1, 3, 4);
  wall.Glue(wall.Window(2, 3), Move(6, 5));
  CPolygonMesh mesh;
  Convert(wall.face, mesh, true);
  ASSERT_GT(mesh.GetPolygonCount(), 0);
  EXPECT_EQ(mesh.GetPointCount(), 12);

  std::ostringstream input;
  input << std::setprecision(17);
  for (int p = 1; p <= mesh.GetPolygonCount(); ++p) {
    ASSERT_EQ(mesh.GetPolygonSize(p), 3);
    for (int c = 1; c <= 3; ++c) input << mesh.GetPolygonPoint(p, c).x << ' ' << mesh.GetPolygonPoint(p, c).y << ' ';
    for (int c = 1; c <= 3; ++c) input << (mesh.GetPolygonPointIndex(p, c) > 0 ? 1 : 0) << ' ';
    input << '\n';
  }
  const char* script = R"(
import sys
from shapely.geometry import Polygon, Point
from shapely.ops import unary_union
region = Polygon([(0, 0), (10, 0), (10, 10), (0, 10)])
region = region.difference(Polygon([(1, 1), (3, 1), (3, 4), (1, 4)]))
region = region.difference(Polygon([(6, 5), (8, 5), (8, 8), (6, 8)]))
triangles, total, wrong = [], 0.0, 0
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    corners = [(v[0], v[1]), (v[2], v[3]), (v[4], v[5])]
    t = Polygon(corners)
    triangles.append(t)
    total += t.area
    for i in range(3):
        (x0, y0), (x1, y1) = corners[i], corners[(i + 1) % 3]
        on_boundary = region.boundary.distance(Point((x0 + x1) / 2, (y0 + y1) / 2)) < 1e-9
        wrong += on_boundary != (v[6 + i] == 1)
covered = unary_union(triangles)
print('%.12f %.12f %.12f %d' % (region.area, total, covered.symmetric_difference(region).area, wrong))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output) << "python3 with shapely did not run";
  std::istringstream results(*output);
  double area = 0, total = 0, difference = 1;
  int wrongSigns = -1;
  ASSERT_TRUE(results >> area >> total >> difference >> wrongSigns);
  EXPECT_NEAR(area, 100 - 6 - 6, 1e-9);
  EXPECT_NEAR(total, area, 1e-9);
  EXPECT_NEAR(difference, 0, 1e-9);
  EXPECT_EQ(wrongSigns, 0);
}

// Random placements, projective ones among them (fixed seeds): the plane
// point comes back from its texture position, and [x y 1] x M is numpy's.
TEST(FaceToMeshTest, MappingRoundTripsAndMatchesNumpy) {
  std::mt19937 random(57);
  std::uniform_real_distribution<double> value(-2, 2);
  std::ostringstream input;
  input << std::setprecision(17);
  std::vector<CPoint3d> uvws;
  for (int i = 0; i < 40; ++i) {
    MeshTextureMapping mapping;
    CMatrix3x3& m = mapping.frontMatrix;
    for (double& e : m.m) e = value(random);
    if (i % 2 == 0) m.m[2] = m.m[5] = 0, m.m[8] = 1 + std::abs(m.m[8]);  // affine half
    CMatrix3x3 adjugate;
    if (std::abs(m.Adjugate(adjugate)) < 0.1) continue;
    const CPoint2d plane(value(random), value(random));
    const CPoint3d h = mapping.PlanePointToUVW(true, plane);
    if (std::abs(h.z) < 0.05) continue;  // far out on the horizon
    SCOPED_TRACE(i);
    const CPoint2d uv = mapping.PlanePointToUV(true, plane);
    EXPECT_NEAR(uv.x, h.x / h.z, 1e-12);
    ExpectPoint(mapping.UVToPlanePoint(true, uv), plane.x, plane.y, 0, 1e-7);
    // The texture plane holds the image of every plane point.
    const auto& texturePlane = mapping.GetTexturePlane(true);
    EXPECT_NEAR(texturePlane.DistanceTo(h), 0, 1e-9);
    for (double e : m.m) input << e << ' ';
    input << plane.x << ' ' << plane.y << '\n';
    uvws.push_back(h);
  }
  ASSERT_GT(uvws.size(), 20u);
  const char* script = R"(
import sys
import numpy as np
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    m = np.array(v[:9]).reshape(3, 3)
    print(*('%.17g' % x for x in np.array([v[9], v[10], 1.0]) @ m))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output) << "python3 with numpy did not run";
  std::istringstream results(*output);
  for (const CPoint3d& h : uvws) {
    double u = 0, v = 0, w = 0;
    ASSERT_TRUE(results >> u >> v >> w);
    ExpectPoint(h, u, v, w, 1e-12);
  }

  // The frame applies first: a point above the texture plane maps as its foot.
  MeshTextureMapping shifted;
  shifted.frontFrame = Move(-1, -2, -5);
  shifted.frontMatrix = CMatrix3x3::Scaling(0.5, 0.25);
  ExpectPoint(shifted.FrontPointToUVW(CPoint3d(3, 6, 9)), 1, 1, 1);
  // A singular matrix has no plane point for a texture position.
  MeshTextureMapping flat;
  flat.backMatrix = CMatrix3x3::Scaling(0, 0);
  const CPoint3d none = flat.UVToPlanePoint(false, CPoint2d(0.5, 0.5));
  EXPECT_TRUE(std::isfinite(none.x) && std::isfinite(none.y));
}

// A distorted texture maps onto the unit square of its rectified image over
// the faces that share its placement.
TEST(FaceToMeshTest, DistortedSidesMapOntoTheUnitSquare) {
  TexturedMaterial photo(u"photo.jpg", 1, 1);
  Topology t;
  CFace* first = t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1), t.Vertex(0, 1)});
  CFace* second = t.Face({t.Vertex(2, 0), t.Vertex(3, 0), t.Vertex(3, 2), t.Vertex(2, 2)});
  CMatrix3x3 projective;
  projective.m[2] = 0.1;
  projective.m[5] = 0.05;
  for (CFace* face : {first, second}) {
    face->SetMaterial(photo.material);
    FaceTextureMapping side;
    side.SetMatrix(projective, true);
    CFaceTextureCoords::SetSideMapping(face, true, side);
  }
  MeshTextureList list;
  ASSERT_EQ(list.AddFaceSide(first, true), 1);
  ASSERT_EQ(list.AddFaceSide(second, true), 1);
  CPolygonMesh mesh(CPolygonMesh::kFrontUVs);
  for (CFace* face : {first, second}) {
    CFaceToMesh converter(face, mesh, &list, 0);
    converter.TessellateFace(nullptr, false, false);
  }
  ASSERT_EQ(mesh.GetPointCount(), 8);
  // The union of the faces' bounds, 0..3 by 0..2, becomes the unit square.
  for (int k = 1; k <= 8; ++k) {
    const CPoint3d p = mesh.PointAt(k);
    ExpectPoint(mesh.GetFrontUV(k), p.x / 3, p.y / 2, 1);
  }
}

}  // namespace
