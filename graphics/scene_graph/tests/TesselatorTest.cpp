// Kernel faces as triangles: the convex fan, the polygon tessellator's cover
// of faces with holes and openings, smoothed normals, the cutter that goes
// from face to face, and reused lists.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/scene_graph/tesselator.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;
using Ring = std::vector<std::pair<double, double>>;

// Even-odd ray casting over every ring, written apart from the kernel.
bool InsideRings(const std::vector<Ring>& rings, double x, double y) {
  // Each edge that the ray towards +x crosses flips the flag, so the winding of a ring plays no
  // part. For the point (5, 3) in the holed rectangle below, the hole's side at x = 7 and the
  // outline's at x = 10 flip it twice, and the point counts as outside.
  bool inside = false;
  for (const Ring& ring : rings) {
    // j trails i by one and starts at the last corner, so the closing edge is tested as well.
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const auto [xi, yi] = ring[i];
      const auto [xj, yj] = ring[j];
      // The strict comparison on both ends counts a corner at the ray's height for one of its
      // edges only, and passes over level edges, which keeps yj - yi from being zero in the
      // division.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
  }
  return inside;
}

CVector3d NormalOf(const TessellationVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

double Distance(const CVector3d& a, const CVector3d& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

void TesselatorExpectNear(const CVector3d& a, const CVector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-6);
  EXPECT_NEAR(a.y, b.y, 1e-6);
  EXPECT_NEAR(a.z, b.z, 1e-6);
}

TEST(TesselatorTest, ConvexFaceIsFannedFromItsFirstLoopVertex) {
  topologytest::Topology t;
  CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(2, 0), t.Vertex(3, 1), t.Vertex(1, 3), t.Vertex(-1, 1)});
  // The convex flags are refreshed after the face has its last loop or opening and before it is
  // tessellated. Each test here keeps that order, since the expected kind depends on the face's
  // shape.
  face->RefreshConvexFlags();
  TessellationOutput direct;
  Tesselator().Tessellate(*face, direct);
  EXPECT_EQ(direct.kind, kTessellationConvexPolygon);
  // The direct output is still one polygon with a vertex per corner. It becomes triangles only in
  // the call below.
  ASSERT_EQ(direct.vertices.size(), 5u);

  TessellationOutput triangles;
  TessellateFaceToTriangles(*face, triangles);
  EXPECT_EQ(triangles.kind, kTessellationTriangles);
  // Triangle k of the fan takes corners 0, k and k + 1, so five corners give three triangles, or
  // nine vertices, and (0, 0) comes back at the start of each.
  const double expected[][2] = {{0, 0}, {2, 0}, {3, 1}, {0, 0}, {3, 1}, {1, 3}, {0, 0}, {1, 3}, {-1, 1}};
  ASSERT_EQ(triangles.vertices.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    // The coordinates are small whole numbers, which a float holds exactly, so they are compared
    // without a tolerance.
    EXPECT_EQ(triangles.vertices[i].position[0], expected[i][0]) << i;
    EXPECT_EQ(triangles.vertices[i].position[1], expected[i][1]) << i;
    TesselatorExpectNear(NormalOf(triangles.vertices[i]), CVector3d(0, 0, 1));
  }
}

// The triangles cover the face net of holes and openings exactly: their
// areas add up to the net area, and every centroid lies in the face.
TEST(TesselatorTest, TrianglesCoverFacesWithHolesConcaveOutlinesAndOpenings) {
  struct Case {
    const char* name;
    std::vector<Ring> rings;
    double area;
  };
  topologytest::Topology t;
  CFace* holed = t.Face({t.Vertex(0, 0), t.Vertex(10, 0), t.Vertex(10, 6), t.Vertex(0, 6)});
  // The hole runs clockwise seen from +z, against the outline's counter-clockwise order.
  t.AddLoop(holed, {t.Vertex(3, 2), t.Vertex(3, 4), t.Vertex(7, 4), t.Vertex(7, 2)}, false);
  CFace* ell = t.Face({t.Vertex(0, 0), t.Vertex(2, 0), t.Vertex(2, 1), t.Vertex(1, 1), t.Vertex(1, 2), t.Vertex(0, 2)});
  operationstest::Wall wall;
  wall.Glue(wall.Window(2, 3), operationstest::Move(6, 5));

  // The rings and areas are written out by hand, so that the check does not lean on the kernel's
  // own loops. The areas are 60 - 4 * 2 = 52 with the hole, 2 + 1 = 3 for the L, and 100 - 2 * 3 =
  // 94 for the wall with its window.
  const std::pair<CFace*, Case> cases[] = {
      {holed, {"rectangle with a hole", {{{0, 0}, {10, 0}, {10, 6}, {0, 6}}, {{3, 2}, {3, 4}, {7, 4}, {7, 2}}}, 52}},
      {ell, {"L shape", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, 3}},
      {wall.face, {"glued window", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{6, 5}, {8, 5}, {8, 8}, {6, 8}}}, 94}},
  };
  for (const auto& [face, c] : cases) {
    SCOPED_TRACE(c.name);
    face->RefreshConvexFlags();
    TessellationOutput direct;
    Tesselator().Tessellate(*face, direct);
    EXPECT_EQ(direct.kind, kTessellationTriangles);

    TessellationOutput out;
    TessellateFaceToTriangles(*face, out);
    ASSERT_GT(out.vertices.size(), 0u);
    // The loop below reads three vertices at a time, so a list that is not a multiple of three has
    // to stop the test here.
    ASSERT_EQ(out.vertices.size() % 3, 0u);
    double area = 0;
    for (size_t i = 0; i < out.vertices.size(); i += 3) {
      const float* a = out.vertices[i].position;
      const float* b = out.vertices[i + 1].position;
      const float* d = out.vertices[i + 2].position;
      // This is twice the signed area in the xy plane, positive when a, b and d turn
      // counter-clockwise. A gap lowers the sum and an overlap raises it.
      const double cross = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
      area += cross / 2;
      // The polygon tessellator may close a fan over collinear corners with
      // a triangle of no area, which covers nothing.
      if (std::abs(cross) < 1e-9) continue;
      // Counter-clockwise about the face's +z normal.
      EXPECT_GT(cross, 0);
      // The sum alone could balance a triangle laid over a hole against a gap elsewhere. The
      // centroid test catches such a triangle when its centre falls in the hole or outside the
      // outline.
      const double cx = (a[0] + b[0] + d[0]) / 3, cy = (a[1] + b[1] + d[1]) / 3;
      EXPECT_TRUE(InsideRings(c.rings, cx, cy)) << cx << ", " << cy;
      for (size_t k = i; k < i + 3; ++k) TesselatorExpectNear(NormalOf(out.vertices[k]), CVector3d(0, 0, 1));
    }
    // The tolerance grows with the area: for the holed rectangle it is 1e-6 * 52, enough for sums
    // of float coordinates.
    EXPECT_NEAR(area, c.area, 1e-6 * c.area);
  }
}

TEST(TesselatorTest, GluedComponentSendsAConvexFaceThroughTheTessellator) {
  operationstest::Wall wall;
  wall.Glue(wall.Window(2, 3, true, false), operationstest::Move(6, 5));
  wall.face->RefreshConvexFlags();
  TessellationOutput out;
  Tesselator().Tessellate(*wall.face, out);
  EXPECT_EQ(out.kind, kTessellationTriangles);
  // Six vertices are two triangles, so the square wall is covered whole and this window takes
  // nothing out of it. The kind still differs from that of a plain convex face, which comes back
  // as a polygon.
  EXPECT_EQ(out.vertices.size(), 6u);
}

// A fold along b-c: flat on the left, rising at 45 degrees on the right.
TEST(TesselatorTest, SmoothFacesShareCornerNormalsAcrossSoftEdges) {
  // Both passes build the same geometry and differ only in the call to Smooth, so any difference
  // in the normals comes from the soft edge.
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth fold" : "hard fold");
    operationstest::Shaded fold;
    CVertex* a = fold.Vertex(0, 0, 0);
    CVertex* b = fold.Vertex(1, 0, 0);
    CVertex* c = fold.Vertex(1, 1, 0);
    CVertex* d = fold.Vertex(0, 1, 0);
    CFace* left = fold.Face({a, b, c, d});
    // Both faces use the vertices b and c, which makes b-c the edge they share. The right face's
    // sides (1, 0, 1) and (0, 1, 0) have the cross product (-1, 0, 1), which is the slope normal
    // below before scaling.
    CFace* right = fold.Face({b, fold.Vertex(2, 0, 1), fold.Vertex(2, 1, 1), c});
    if (smooth) fold.Smooth(b->FindEdgeTo(c));
    fold.List();
    // The table is built after the edge has been softened and before either face is tessellated,
    // so it is built from the edge's final state.
    fold.Table().Build(&fold.component);
    left->RefreshConvexFlags();
    right->RefreshConvexFlags();

    TessellationOutput l, r;
    Tesselator().Tessellate(*left, l);
    Tesselator().Tessellate(*right, r);
    ASSERT_EQ(l.kind, kTessellationConvexPolygon);
    ASSERT_EQ(r.kind, kTessellationConvexPolygon);
    // Finds a corner by exact position, which works because all coordinates are 0, 1 or 2. A
    // missing corner records a failure and yields a default vector, so the remaining checks still
    // run.
    const auto normalAt = [](const TessellationOutput& out, const CPoint3d& p) {
      for (const TessellationVertex& v : out.vertices)
        if (v.position[0] == p.x && v.position[1] == p.y && v.position[2] == p.z) return NormalOf(v);
      ADD_FAILURE() << "no corner at " << p.x << ", " << p.y << ", " << p.z;
      return CVector3d();
    };
    const double s = 1 / std::sqrt(2.0);
    const CVector3d up(0, 0, 1), slope(-s, 0, s);
    for (const CPoint3d& p : {CPoint3d(1, 0, 0), CPoint3d(1, 1, 0)}) {
      const CVector3d fromLeft = normalAt(l, p), fromRight = normalAt(r, p);
      // At a soft edge both faces must give the same normal, and it must be neither plane's own.
      // An even blend of the two would lie about 0.39 from each, well clear of the 0.1 limit; the
      // exact blend is left open.
      if (smooth) {
        TesselatorExpectNear(fromLeft, fromRight);
        EXPECT_GT(Distance(fromLeft, up), 0.1);
        EXPECT_GT(Distance(fromLeft, slope), 0.1);
      } else {
        TesselatorExpectNear(fromLeft, up);
        TesselatorExpectNear(fromRight, slope);
      }
    }
    // Corners away from the soft edge keep their plane normals.
    TesselatorExpectNear(normalAt(l, CPoint3d(0, 0, 0)), up);
    TesselatorExpectNear(normalAt(r, CPoint3d(2, 0, 1)), slope);
  }
}

// What the first frame drew before convex faces were fanned straight into
// the list: the tessellator's output, its convex polygon fanned from the first
// corner.
std::vector<TessellationVertex> TessellatedThenFanned(const CFace& face, bool& fanned) {
  TessellationOutput out;
  Tesselator().Tessellate(face, out);
  // The kind tells the caller which way the face went. Anything but a convex polygon is already a
  // triangle list and is returned untouched.
  fanned = out.kind == kTessellationConvexPolygon;
  if (!fanned) return out.vertices;
  std::vector<TessellationVertex> triangles;
  // Starting at 2 gives n - 2 triangles for n corners, so the octagon yields 18 vertices, and
  // fewer than three corners yield none.
  for (size_t i = 2; i < out.vertices.size(); ++i)
    triangles.insert(triangles.end(), {out.vertices[0], out.vertices[i - 1], out.vertices[i]});
  return triangles;
}

void ExpectSameBytes(const std::vector<TessellationVertex>& got, const std::vector<TessellationVertex>& expected) {
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
  // helper, so the calling test goes on to its next check.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(TessellationVertex)), 0) << "corner " << i;
}

// One cutter over faces of every kind in turn, in a component with a
// relationship and without, gives each face the corners, in their order and
// with their normals, that the tessellator and a fan give it; a convex face
// is fanned, any other cut by the polygon tessellator.
TEST(TesselatorTest, CutterGivesEachFaceTheTessellatorsCornersBitForBit) {
  struct Case {
    const char* name;
    CFace* face;
    bool fanned;
  };
  topologytest::Topology t;
  const auto ring = [&](std::initializer_list<std::array<double, 3>> corners) {
    std::vector<CVertex*> at;
    for (const auto& [x, y, z] : corners) at.push_back(t.Vertex(x, y, z));
    return t.Face(at);
  };
  // In the plane z = (x + y) / 4.
  std::initializer_list<std::array<double, 3>> octagon = {{3, 0, 0.75}, {5, 1, 1.5}, {6, 3, 2.25}, {5, 5, 2.5},
                                                          {3, 6, 2.25}, {1, 5, 1.5}, {0, 3, 0.75}, {1, 1, 0.5}};
  CFace* holed = ring({{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {0, 6, 0}});
  t.AddLoop(holed, {t.Vertex(3, 2), t.Vertex(3, 4), t.Vertex(7, 4), t.Vertex(7, 2)}, false);
  operationstest::Wall wall;
  // This wall is really cut by its window, and the face added beside it is not, which tests that
  // glue on one face leaves its neighbour's path alone.
  wall.Glue(wall.Window(2, 3), operationstest::Move(6, 5));
  // Beside the glued wall, in the same component: glued to nothing.
  CFace* besideWall = operationstest::AddFace(
      wall.root, {new CVertex(CPoint3d(20, 0, 0)), new CVertex(CPoint3d(21, 0, 0)), new CVertex(CPoint3d(20, 1, 0))});
  operationstest::Shaded fold;
  CVertex* b = fold.Vertex(1, 0, 0);
  CVertex* c = fold.Vertex(1, 1, 0);
  CFace* smoothLeft = fold.Face({fold.Vertex(0, 0, 0), b, c, fold.Vertex(0, 1, 0)});
  CFace* smoothRight = fold.Face({b, fold.Vertex(2, 0, 1), fold.Vertex(2, 1, 1), c});
  fold.Smooth(b->FindEdgeTo(c));
  fold.List();
  fold.Table().Build(&fold.component);

  // The last value says whether the face must come back as a convex polygon. A corner in the
  // middle of a straight side and a sliver 1e-12 high both go to the polygon tessellator, although
  // neither outline looks concave.
  const Case cases[] = {
      {"triangle facing up", ring({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), true},
      {"triangle facing down", ring({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}), true},
      {"slanted triangle", ring({{0.1, 0.2, 0.3}, {1.7, 0.4, -0.9}, {0.6, 2.3, 1.1}}), true},
      {"square facing up", ring({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), true},
      {"square facing down", ring({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}), true},
      {"slanted octagon", ring(octagon), true},
      {"concave L", ring({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}), false},
      {"dart facing down", ring({{0, 0, 0}, {1, 3, 0}, {2, 0, 0}, {1, 1, 0}}), false},
      {"square with a hole", holed, false},
      {"corner on a straight side", ring({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}), false},
      {"sliver", ring({{0, 0, 0}, {1, 0, 0}, {2, 1e-12, 0}, {1, 1e-12, 0}}), false},
      {"glued wall", wall.face, false},
      {"beside the glued wall", besideWall, true},
      {"smooth left", smoothLeft, true},
      {"smooth right", smoothRight, true},
  };
  // The cutter and the list outlive each case on purpose: anything the cutter carried over from
  // one face would change the bytes of the next. The expected corners come from a new Tesselator
  // each time.
  FaceTriangleCutter cutter;
  std::vector<TessellationVertex> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.face->RefreshConvexFlags();
    bool fanned = false;
    const std::vector<TessellationVertex> expected = TessellatedThenFanned(*c.face, fanned);
    EXPECT_EQ(fanned, c.fanned);
    // Without this check two empty lists would compare equal and the case would pass without
    // testing anything.
    EXPECT_FALSE(expected.empty());
    kept.clear();
    cutter.Cut(*c.face, kept);
    ExpectSameBytes(kept, expected);
    // The free function is held to the same bytes as the cutter, and it reports triangles even
    // where the face was fanned.
    TessellationOutput fresh;
    TessellateFaceToTriangles(*c.face, fresh);
    EXPECT_EQ(fresh.kind, kTessellationTriangles);
    ExpectSameBytes(fresh.vertices, expected);
  }
}

TEST(TesselatorTest, AReusedListKeepsWhatItHeld) {
  topologytest::Square square;
  topologytest::LShape ell;
  // The square is convex and the L is not, so appending is tested on both the fanned and the
  // tessellated path.
  for (CFace* face : {square.face, ell.face}) {
    face->RefreshConvexFlags();
    TessellationOutput list;
    // One marker triangle is in the list beforehand, at a position that neither face uses, so
    // overwriting it would show.
    list.vertices.push_back({{7, 8, 9}, {0, 0, 1}});
    list.vertices.push_back({{7, 8, 9}, {0, 0, 1}});
    list.vertices.push_back({{7, 8, 9}, {0, 0, 1}});
    TessellateFaceToTriangles(*face, list);
    // A square gives two triangles and the six-cornered L gives four, hence 6 and 12 vertices
    // after the three markers.
    const size_t added = face == square.face ? 6 : 12;
    ASSERT_EQ(list.vertices.size(), 3 + added);
    EXPECT_EQ(list.vertices[0].position[0], 7);
    EXPECT_EQ(list.vertices[2].position[2], 9);
  }
}

}  // namespace
}  // namespace vellomar::graphics
