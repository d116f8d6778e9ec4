/*
 * Checks the cutting of a face, held as rings of points, by planes. A clipper is filled from a
 * face or from single loops, may then take in holes and openings, and is cut in place, each point
 * keeping the edge that leads to it. The tests compare the rings as text, by signed area, and
 * against areas computed by shapely in Python. They also cover normals at the new points, lines
 * where a plane crosses a face, and the reuse of point storage between clippers.
 */
#include "model/topology/polygon_clipper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/operations/smooth_normal_table.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;
using namespace topologytest;

// The plane keeping the side its normal (nx, ny, 0) points to, through (px, py).
CPlane3d Keep(double nx, double ny, double px, double py) {
  // With a unit normal, the plane's value at a point is its distance, so tolerances can be read in
  // model units. For Keep(1, 1, 1.0005, 1) the corner (1, 1) comes out at about -0.00035.
  const double length = std::hypot(nx, ny);
  nx /= length, ny /= length;
  return CPlane3d(nx, ny, 0, -(nx * px + ny * py));
}

// Rings of the clipper as text: "x,y:edge x,y:edge | ...", edges named by
// the fixture's edges (or "-" for none).
std::string Describe(const PolygonClipper& clipper, const Topology& topology) {
  std::ostringstream out;
  for (int ring = 0; ring < clipper.GetRingCount(); ++ring) {
    if (ring > 0) out << "| ";
    for (int i = 0; i < clipper.GetRingSize(ring); ++i) {
      const CPoint3d& p = clipper.GetPoint(ring, i);
      out << p.x << "," << p.y << ":";
      CEdge* edge = clipper.GetEdge(ring, i);
      // An edge that is not among the fixture's prints as e-1, so it shows up in the comparison
      // instead of passing for a point without an edge.
      int name = -1;
      for (size_t e = 0; e < topology.edges.size(); ++e)
        if (topology.edges[e] == edge) name = static_cast<int>(e);
      out << (edge == nullptr ? std::string("-") : "e" + std::to_string(name)) << " ";
    }
  }
  return out.str();
}

// The signed area of all rings about +z: holes run clockwise and subtract.
double SignedArea(const PolygonClipper& clipper) {
  double area = 0;
  for (int ring = 0; ring < clipper.GetRingCount(); ++ring)
    for (int i = 0; i < clipper.GetRingSize(ring); ++i) {
      CPoint3d a;
      CPoint3d b;
      clipper.GetSegment(ring, i, a, b);
      // Twice the area of the triangle made with the origin, halved. Summed round a closed ring
      // this gives its area, positive when counterclockwise. For the square with a hole that is
      // 100 - 16 = 84.
      area += (a.x * b.y - b.x * a.y) / 2;
    }
  return area;
}

TEST(PolygonClipperTest, AFaceBecomesRingsOfStartVerticesWithTheEdgeLeadingToEach) {
  SquareWithHole s;
  PolygonClipper clipper(s.face, nullptr, false);
  EXPECT_FALSE(clipper.IsConvex());
  EXPECT_FALSE(clipper.InterpolatesNormals());
  EXPECT_EQ(clipper.GetFace(), s.face);
  // Edges 0-3 go round the outer loop, 4-7 round the hole, from its corner (3,3).
  EXPECT_EQ(Describe(clipper, s), "0,0:e3 10,0:e0 10,10:e1 0,10:e2 | 3,3:e7 3,7:e4 7,7:e5 7,3:e6 ");
  CPoint3d start;
  CPoint3d end;
  // The segment of a point is the one that ends there, so the segment of point 0 starts at the
  // ring's last point.
  EXPECT_EQ(clipper.GetSegment(0, 0, start, end), s.edges[3]);
  EXPECT_EQ(start, CPoint3d(0, 10, 0));
  EXPECT_EQ(end, CPoint3d(0, 0, 0));

  PolygonClipper outer(s.face, nullptr, true);
  EXPECT_EQ(outer.GetRingCount(), 1);
  Square square;
  EXPECT_TRUE(PolygonClipper(square.face, nullptr, false).IsConvex());

  PolygonClipper empty;
  EXPECT_EQ(empty.GetRingCount(), 0);
  EXPECT_EQ(empty.GetDefaultNormal(), CVector3d(0, 0, 1));
  // A clipper with no rings is classed as wholly behind, and clipping it reports that nothing is
  // left.
  EXPECT_EQ(empty.ClassifyAgainstPlane(CPlane3d(0, 0, 1, 0)), 2);
  EXPECT_FALSE(empty.ClipAgainstPlane(CPlane3d(0, 0, 1, 0)));
}

TEST(PolygonClipperTest, ClipsAsTheCasesSay) {
  struct Case {
    const char* name;
    int fixture;  // 0 the unit square, 1 the square with a hole, 2 the square with a doubled corner
    CPlane3d plane;
    // The return value: whether some area remains on the kept side.
    bool left;
    // Whether the face was actually cut. It stays false when nothing remains, so it cannot be read
    // without the return value.
    bool changed;
    const char* rings;
  };
  // The hole spans x from 3 to 7. Cut at x = 7 it keeps only two corners, both on the plane, and a
  // ring of two points is dropped. Cut at x = 5 it remains a ring of its own beside the outer one.
  // Points made by a cut carry no edge when they are reached along the plane. In the last case the
  // plane misses the face, yet the doubled corner is still reduced to one point and its short edge
  // e1 disappears.
  const Case cases[] = {
      {"through an edge", 0, Keep(1, 0, 0, 0), true, false, "0,0:e3 1,0:e0 1,1:e1 0,1:e2 "},
      {"through the middle", 0, Keep(1, 0, 0.5, 0), true, true, "0.5,0:- 1,0:e0 1,1:e1 0.5,1:e2 "},
      {"keeping the other half", 0, Keep(-1, 0, 0.5, 0), true, true, "0,0:e3 0.5,0:e0 0.5,1:- 0,1:e2 "},
      {"a corner within 0.001 only", 0, Keep(1, 1, 1.0005, 1), false, false, ""},
      {"an edge on the plane only", 0, Keep(1, 0, 1, 0), false, false, ""},
      {"wholly behind", 0, Keep(1, 0, 2, 0), false, false, ""},
      {"a hole cut to two points", 1, Keep(1, 0, 7, 0), true, true, "7,0:- 10,0:e0 10,10:e1 7,10:e2 "},
      {"through the hole", 1, Keep(1, 0, 5, 0), true, true,
       "5,0:- 10,0:e0 10,10:e1 5,10:e2 | 5,3:e7 5,7:- 7,7:e5 7,3:e6 "},
      {"a doubled corner", 2, Keep(1, 0, -1, 0), true, false, "0,0:e4 1,0:e0 1,1:e2 0,1:e3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Topology> topology;
    CFace* face = nullptr;
    if (c.fixture == 0) {
      auto square = std::make_unique<Square>();
      // The face is read through the derived type first, as the pointer is then moved into the
      // base type and only the common part can be reached.
      face = square->face;
      topology = std::move(square);
    } else if (c.fixture == 1) {
      auto holed = std::make_unique<SquareWithHole>();
      face = holed->face;
      topology = std::move(holed);
    } else {
      topology = std::make_unique<Topology>();
      CVertex* b = topology->Vertex(1, 0);
      // The twin is 0.0002 away, closer than the 0.001 within which points count as one.
      CVertex* twin = topology->Vertex(1, 0.0002);
      face = topology->Face({topology->Vertex(0, 0), b, twin, topology->Vertex(1, 1), topology->Vertex(0, 1)});
    }
    PolygonClipper clipper(face, nullptr, false);
    bool changed = false;
    EXPECT_EQ(clipper.ClipAgainstPlane(c.plane, &changed), c.left);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(Describe(clipper, *topology), c.rings);
  }
}

// The answer is 0 for wholly in front, 1 for crossed and 2 for wholly behind.
TEST(PolygonClipperTest, ClassifiesTheOuterRing) {
  SquareWithHole s;
  PolygonClipper clipper(s.face, nullptr, false);
  EXPECT_EQ(clipper.ClassifyAgainstPlane(Keep(1, 0, 0, 0)), 0);
  // The corners at x = 0 are 5e-7 behind this plane and are still taken as being on it.
  EXPECT_EQ(clipper.ClassifyAgainstPlane(Keep(1, 0, 5e-7, 0)), 0);
  EXPECT_EQ(clipper.ClassifyAgainstPlane(Keep(1, 0, 5, 0)), 1);
  EXPECT_EQ(clipper.ClassifyAgainstPlane(Keep(1, 0, 10.001, 0)), 2);
  // The hole does not count.
  EXPECT_EQ(clipper.ClassifyAgainstPlane(Keep(-1, 0, 3, 0)), 1);
}

// Random planes across faces with holes: the parts on either side make up
// the face, and each part is what shapely cuts from the polygon.
TEST(PolygonClipperTest, BothSidesOfAPlaneMakeUpTheFaceAndMatchShapely) {
  SquareWithHole holed;
  LShape l;
  struct Shape {
    CFace* face;
    double area;
    const char* polygon;
  };
  // The areas are 100 - 16 for the square with its hole and 4 - 1 for the L. The polygon text is
  // pasted into the script, so it must describe the same outline as the fixture.
  const Shape shapes[] = {{holed.face, 84, "Polygon([(0,0),(10,0),(10,10),(0,10)], [[(3,3),(3,7),(7,7),(7,3)]])"},
                          {l.face, 3, "Polygon([(0,0),(2,0),(2,1),(1,1),(1,2),(0,2)])"}};
  std::mt19937 random(52);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI);
  std::uniform_real_distribution<double> where(-1, 11);
  std::ostringstream input;
  // Seventeen digits bring a double back unchanged, so Python cuts with exactly the same plane.
  input.precision(17);
  std::vector<double> ours;
  for (int shape = 0; shape < 2; ++shape) {
    const Shape& s = shapes[shape];
    // The L is 2 across where the square is 10, so the positions shrink by the same factor of
    // five.
    const double scale = shape == 0 ? 1 : 0.2;
    for (int i = 0; i < 40; ++i) {
      const double t = angle(random);
      const CPlane3d plane = Keep(std::cos(t), std::sin(t), where(random) * scale, where(random) * scale);
      CPlane3d reverse = plane;
      reverse.Reverse();
      PolygonClipper front(s.face, nullptr, false);
      PolygonClipper back(s.face, nullptr, false);
      // Nothing is left when the clip returns false, so the area counts as 0. Some planes pass
      // beside the face, and this is how their empty side enters the sum.
      const double a = front.ClipAgainstPlane(plane) ? SignedArea(front) : 0;
      const double b = back.ClipAgainstPlane(reverse) ? SignedArea(back) : 0;
      EXPECT_NEAR(a + b, s.area, 1e-9) << "shape " << shape << " plane " << i;
      ours.push_back(a);
      // The c of the plane is left out because Keep always gives planes parallel to the z axis.
      input << shape << " " << plane.a << " " << plane.b << " " << plane.d << "\n";
    }
  }
  // The half plane becomes a rectangle reaching 100 each way along the line and 100 into the kept
  // side, far more than the faces need. The point (-a * d, -b * d) lies on the line only because
  // the normal has unit length.
  const std::string script = std::string(R"(
import sys
from shapely.geometry import Polygon
shapes = [)") + shapes[0].polygon + "," + shapes[1].polygon + R"(]
for line in sys.stdin:
    shape, a, b, d = line.split()
    a, b, d = float(a), float(b), float(d)
    # A big box on the kept side of a*x + b*y + d >= 0.
    px, py = -a * d, -b * d
    tx, ty = -b, a
    half = Polygon([(px + tx * 100, py + ty * 100), (px - tx * 100, py - ty * 100),
                    (px - tx * 100 + a * 100, py - ty * 100 + b * 100),
                    (px + tx * 100 + a * 100, py + ty * 100 + b * 100)])
    print(repr(shapes[int(shape)].intersection(half).area))
)";
  // One run handles the planes of both shapes; the answers come back in the order of the input
  // lines, which is also the order of our own areas.
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (double area : ours) {
    // If the output ends early the value stays at -1, which no area can match.
    double expected = -1;
    results >> expected;
    EXPECT_NEAR(area, expected, 1e-9);
  }
}

// A point made by a cut gets a normal blended from the two ends of the edge it lies on. Without a
// table it gets the normal of the face.
TEST(PolygonClipperTest, CrossingNormalsFollowTheVertexNormals) {
  struct Case {
    const char* name;
    bool withTable;
    CVector3d atA, atB, atC, atD;
    CVector3d crossingAB, crossingCD;
  };
  const CVector3d up(0, 0, 1);
  const CVector3d tiltX(0.6, 0, 0.8);
  const CVector3d tiltY(0, 0.6, 0.8);
  // For opposite normals a straight blend would vanish half way, so the path goes through the face
  // normal at the midpoint. A quarter of the way is then half way from (1, 0, 0) to (0, 0, 1),
  // giving (0.5, 0, 0.5). As this shows, blended normals are not brought back to unit length.
  const Case cases[] = {
      // The plane x = 0.25 crosses a-b a quarter of the way and c-d three quarters of the way.
      {"interpolated", true, tiltX, tiltY, tiltX, tiltY, tiltX + (tiltY - tiltX) * 0.25, tiltX + (tiltY - tiltX) * 0.75},
      {"opposite normals blend through the face normal", true, CVector3d(1, 0, 0), CVector3d(-1, 0, 0),
       CVector3d(1, 0, 0), CVector3d(-1, 0, 0), CVector3d(0.5, 0, 0.5), CVector3d(-0.5, 0, 0.5)},
      {"not interpolated", false, tiltX, tiltY, tiltX, tiltY, up, up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Square s;
    SmoothNormalTable table;
    table.normals = {c.atA, c.atB, c.atC, c.atD};
    int mark = 0;
    s.face->GetOuterLoop()->ForEachEdgeUse([&](CEdgeUse* use) {
      // The marks tie the edge uses to the table: they count from 1, so mark 1 goes with the first
      // normal.
      use->SetMark(++mark);
      return true;
    });
    PolygonClipper clipper(s.face, nullptr, true);
    if (c.withTable) {
      // Passing a table here is what turns interpolation on; the constructor was given none.
      clipper.AddHolesAndOpenings(&table, nullptr);
      EXPECT_TRUE(clipper.InterpolatesNormals());
      EXPECT_EQ(clipper.GetPointNormal(0, 1), c.atB);
    }
    ASSERT_TRUE(clipper.ClipAgainstPlane(Keep(1, 0, 0.25, 0)));
    // Checked before reading point 3. The ring starts at the crossing on a-b and ends at the one
    // on c-d.
    ASSERT_EQ(clipper.GetRingSize(0), 4);
    EXPECT_EQ(clipper.GetPoint(0, 0), CPoint3d(0.25, 0, 0));
    EXPECT_EQ(clipper.GetPointNormal(0, 0), c.crossingAB);
    EXPECT_EQ(clipper.GetPoint(0, 3), CPoint3d(0.25, 1, 0));
    EXPECT_EQ(clipper.GetPointNormal(0, 3), c.crossingCD);
  }
}

TEST(PolygonClipperTest, AddsLoopsAsRingsEitherWayRound) {
  SquareWithHole s;
  PolygonClipper clipper;
  const mirova::geometry::CTransform up = mirova::geometry::CTransform::Translation(CVector3d(0, 0, 2));
  // The first flag walks the loop backwards and the second keeps the edges. The transform applies
  // to this ring alone.
  EXPECT_TRUE(clipper.AddLoopRing(s.hole, &up, nullptr, true, true));
  EXPECT_TRUE(clipper.AddLoopRing(s.hole, nullptr, nullptr, false, false));
  // Walking back, each point is reached along the use that starts there.
  EXPECT_EQ(Describe(clipper, s), "7,3:e7 7,7:e6 3,7:e5 3,3:e4 | 3,3:- 3,7:- 7,7:- 7,3:- ");
  EXPECT_DOUBLE_EQ(clipper.GetPoint(0, 0).z, 2);
}

TEST(PolygonClipperTest, SectionLinesRunInsideTheRings) {
  SquareWithHole s;
  PolygonClipper clipper(s.face, nullptr, false);
  std::vector<CPoint3d> points;
  // The line y = 5 enters and leaves the face twice, from 0 to 3 and from 7 to 10, so four points
  // make two lines.
  ASSERT_TRUE(clipper.GetSectionLines(Keep(0, 1, 0, 5), points));
  ASSERT_EQ(points.size(), 4u);
  std::vector<double> xs;
  for (const CPoint3d& p : points) xs.push_back(p.x);
  // Sorted because the order in which the lines come out is not what is being checked here.
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{0, 3, 7, 10}));
  std::vector<CPoint3d> direct;
  ASSERT_TRUE(PolygonClipper::GetFaceSectionLines(s.face, nullptr, Keep(0, 1, 0, 5), direct));
  EXPECT_EQ(direct, points);
  // The plane z = 1 is parallel to the face and never meets it.
  EXPECT_FALSE(clipper.GetSectionLines(CPlane3d(0, 0, 1, -1), points));
}

TEST(PolygonClipperTest, OpeningsBecomeHolesWithoutEdges) {
  operationstest::Wall wall;
  wall.Glue(wall.Window(2, 3), operationstest::Move(4, 4));
  PolygonClipper clipper(wall.face, nullptr, false);
  EXPECT_FALSE(clipper.IsConvex());
  ASSERT_EQ(clipper.GetRingCount(), 2);
  // An opening has no edges on the wall's own face, so its points carry none.
  for (int i = 0; i < clipper.GetRingSize(1); ++i) EXPECT_EQ(clipper.GetEdge(1, i), nullptr);
  EXPECT_DOUBLE_EQ(SignedArea(clipper), 100 - 6);

  PolygonClipper outer(wall.face, nullptr, true);
  EXPECT_TRUE(outer.IsConvex());
  EXPECT_EQ(outer.GetRingCount(), 1);
  // A clipper made from the outer loop alone can take in its openings later. Passing no table
  // leaves interpolation off.
  outer.AddHolesAndOpenings(nullptr, nullptr);
  EXPECT_FALSE(outer.InterpolatesNormals());
  EXPECT_DOUBLE_EQ(SignedArea(outer), 100 - 6);

  ASSERT_TRUE(clipper.ClipAgainstPlane(Keep(1, 0, 5, 0)));
  // The window spans x from 4 to 6, so the plane at 5 takes half of it along with half of the
  // wall.
  EXPECT_DOUBLE_EQ(SignedArea(clipper), 50 - 3);

  std::vector<CPoint3d> points;
  ASSERT_TRUE(PolygonClipper::GetFaceSectionLines(wall.face, nullptr, Keep(0, 1, 0, 5), points));
  std::vector<double> xs;
  for (const CPoint3d& p : points) xs.push_back(p.x);
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{0, 4, 6, 10}));
}

TEST(PolygonClipperTest, StorageIsRecycled) {
  SquareWithHole s;
  // One clip needs two of each at once.
  {
    // Fills the store of spare vectors before it is counted. The block ends the clipper's life so
    // that its storage has been given back.
    PolygonClipper warm(s.face, nullptr, false);
    warm.ClipAgainstPlane(Keep(1, 0, 5, 0));
  }
  const size_t points = PolygonClipper::GetSparePointVectorCount();
  const size_t ends = PolygonClipper::GetSpareRingEndVectorCount();
  for (int i = 0; i < 5; ++i) {
    PolygonClipper clipper(s.face, nullptr, false);
    clipper.ClipAgainstPlane(Keep(1, 0, 5, 0));
    // This plane runs along the bottom edge and removes nothing, so both rings from the first clip
    // are still there to be moved.
    clipper.ClipAgainstPlane(Keep(0, 1, 5, 0));
    // Both clippers end here, but the storage has only one owner after the move. Were it given
    // back twice or not at all, the counts below would drift over the five rounds.
    PolygonClipper moved(std::move(clipper));
    EXPECT_EQ(moved.GetRingCount(), 2);
  }
  EXPECT_EQ(PolygonClipper::GetSparePointVectorCount(), points);
  EXPECT_EQ(PolygonClipper::GetSpareRingEndVectorCount(), ends);
}

}  // namespace
