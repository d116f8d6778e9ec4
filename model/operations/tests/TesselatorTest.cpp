#include "model/operations/tesselator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace mirova {
namespace {

using geometry::CPoint3d;
using geometry::CVector3d;

// Records every call; the call letters (B begin, N normal, V vertex, E end,
// F/f edge flag on/off) let a test check the order.
class Recorder : public Tesselator::Callback {
 public:
  std::string calls;
  std::vector<CPoint3d> vertices;
  std::vector<CVector3d> normals;

  void Begin() override { calls += 'B'; }
  void Vertex(const CPoint3d& p) override {
    calls += 'V';
    vertices.push_back(p);
  }
  void Normal(const CVector3d& n) override {
    calls += 'N';
    normals.push_back(n);
  }
  void EdgeFlag(bool boundary) override { calls += boundary ? 'F' : 'f'; }
  void End() override { calls += 'E'; }

  // The calls without the edge flags.
  std::string Shape() const {
    std::string s;
    for (char c : calls) {
      if (c != 'F' && c != 'f') s += c;
    }
    return s;
  }

  // Every primitive is a run of whole triangles: B, a multiple of three
  // vertices (each after its normal in normal mode), E.
  void ExpectTriangles(bool withNormals) const {
    const std::string shape = Shape();
    const std::string vertex = withNormals ? "NV" : "V";
    size_t i = 0;
    while (i < shape.size()) {
      ASSERT_EQ(shape[i], 'B') << shape;
      ++i;
      int count = 0;
      while (shape.compare(i, vertex.size(), vertex) == 0) {
        i += vertex.size();
        ++count;
      }
      EXPECT_GT(count, 0) << shape;
      EXPECT_EQ(count % 3, 0) << shape;
      ASSERT_LT(i, shape.size()) << shape;
      ASSERT_EQ(shape[i], 'E') << shape;
      ++i;
    }
  }

  // Total area of the triangles, signed about +z.
  double Area() const {
    double area = 0;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
      area += (vertices[i + 1] - vertices[i]).Cross(vertices[i + 2] - vertices[i]).z / 2;
    }
    return area;
  }
};

void AddLoop(Tesselator& t, std::initializer_list<CPoint3d> points) {
  t.BeginContour();
  for (const CPoint3d& p : points) t.AddVertex(p);
  t.EndContour();
}

const std::initializer_list<CPoint3d> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::initializer_list<CPoint3d> kSquare = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
const std::initializer_list<CPoint3d> kHoleReversed = {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
const std::initializer_list<CPoint3d> kHoleSameWay = {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};

TEST(TesselatorTest, Polygons) {
  struct Case {
    const char* name;
    // Runs the calls between the begin and the end of the polygon.
    std::function<void(Tesselator&)> fill;
    bool ok;
    double area;
    // The calls without edge flags, when a case fixes them.
    const char* shape;
    const char* errorText;
  };
  const double kHuge = 1e151;
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"no vertices", [](Tesselator&) {}, true, 0, "", "Unknown error: 0"},
      {"counterclockwise triangle", [](Tesselator& t) { AddLoop(t, kTriangle); }, true, 0.5, "BVVVE",
       "Unknown error: 0"},
      {"clockwise contour alone encloses nothing",
       [](Tesselator& t) {
         t.SetNormal(0, 0, 1);
         AddLoop(t, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
       },
       true, 0, "", "Unknown error: 0"},
      {"hole running the other way is cut out",
       [](Tesselator& t) {
         AddLoop(t, kSquare);
         AddLoop(t, kHoleReversed);
       },
       true, 12, nullptr, "Unknown error: 0"},
      {"hole running the same way is filled",
       [](Tesselator& t) {
         AddLoop(t, kSquare);
         AddLoop(t, kHoleSameWay);
       },
       true, 16, nullptr, "Unknown error: 0"},
      {"vertices open and the end closes contours by themselves",
       [](Tesselator& t) {
         for (const CPoint3d& p : kTriangle) t.AddVertex(p);
       },
       true, 0.5, "BVVVE", "Unknown error: 0"},
      {"a second begin contour keeps the open one",
       [](Tesselator& t) {
         t.BeginContour();
         t.AddVertex(CPoint3d(0, 0, 0));
         t.BeginContour();
         t.AddVertex(CPoint3d(1, 0, 0));
         t.AddVertex(CPoint3d(0, 1, 0));
         t.EndContour();
         t.EndContour();
       },
       true, 0.5, "BVVVE", "Unknown error: 0"},
      {"vertex with a normal is dropped from a polygon without normals",
       [](Tesselator& t) {
         t.AddVertex(CPoint3d(5, 5, 0), CVector3d(0, 0, 1));
         t.BeginContour();
         t.AddVertex(CPoint3d(0, 0, 0));
         t.AddVertex(CPoint3d(1, 0, 0));
         const double far[3] = {9, 9, 0}, up[3] = {0, 0, 1};
         t.AddVertex(far, up);
         t.AddVertex(CPoint3d(0, 1, 0));
         t.EndContour();
       },
       true, 0.5, "BVVVE", "Unknown error: 0"},
      {"flat arrays of coordinates",
       [](Tesselator& t) {
         const double points[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
         for (const double* p : points) t.AddVertex(p);
         t.AddVertex(static_cast<const double*>(nullptr));
       },
       true, 2, "BVVVE", "Unknown error: 0"},
      {"coordinate beyond the tessellator's range",
       [kHuge](Tesselator& t) { AddLoop(t, {{0, 0, 0}, {kHuge, 0, 0}, {0, 1, 0}}); }, false, 0, nullptr,
       "Coordinate too large"},
      {"coordinate that is not a number",
       [kNaN](Tesselator& t) { AddLoop(t, {{0, 0, 0}, {1, 0, 0}, {kNaN, 0.5, 0}, {0, 1, 0}}); }, false, 0.5,
       "BVVVE", "Coordinate too large"},
  };
  Tesselator tesselator;  // one wrapper for every case: each polygon starts afresh
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    ASSERT_TRUE(tesselator.BeginPolygonFor(&recorder));
    c.fill(tesselator);
    EXPECT_EQ(tesselator.EndPolygon(), c.ok);
    recorder.ExpectTriangles(false);
    if (c.shape) {
      EXPECT_EQ(recorder.Shape(), c.shape);
    }
    if (c.ok) {
      EXPECT_NEAR(recorder.Area(), c.area, 1e-12);
    }
    EXPECT_EQ(tesselator.GetErrorText(), c.errorText);
    EXPECT_EQ(tesselator.GetErrorCode() == 0, c.ok);
  }
  // The error stays readable after the end, until the next polygon begins.
  EXPECT_EQ(tesselator.GetErrorCode(), 100155u);
  Recorder recorder;
  ASSERT_TRUE(tesselator.BeginPolygonFor(&recorder));
  EXPECT_EQ(tesselator.GetErrorCode(), 0u);
  EXPECT_TRUE(tesselator.EndPolygon());
}

TEST(TesselatorTest, CallsOutOfTurn) {
  Recorder first, second;
  Tesselator tesselator;
  // Nothing is open: everything is ignored.
  tesselator.SetNormal(0, 0, 1);
  tesselator.BeginContour();
  tesselator.AddVertex(CPoint3d(0, 0, 0));
  tesselator.EndContour();
  EXPECT_FALSE(tesselator.EndPolygon());

  // A second begin fails and leaves the open polygon and its client alone.
  ASSERT_TRUE(tesselator.BeginPolygonFor(&first));
  tesselator.AddVertex(CPoint3d(0, 0, 0));
  tesselator.AddVertex(CPoint3d(1, 0, 0));
  EXPECT_FALSE(tesselator.BeginPolygonFor(&second));
  EXPECT_FALSE(tesselator.BeginPolygonWithNormals(&second));
  tesselator.AddVertex(CPoint3d(0, 1, 0));
  EXPECT_TRUE(tesselator.EndPolygon());
  EXPECT_EQ(first.Shape(), "BVVVE");
  EXPECT_EQ(second.calls, "");
  EXPECT_FALSE(tesselator.EndPolygon());

  // A polygon still open when the wrapper goes reports nothing.
  {
    Tesselator dropped;
    ASSERT_TRUE(dropped.BeginPolygonFor(&second));
    AddLoop(dropped, kSquare);
  }
  EXPECT_EQ(second.calls, "");
}

TEST(TesselatorTest, NormalsPrecedeTheirVertices) {
  struct Corner {
    CPoint3d position;
    CVector3d normal;
  };
  const Corner corners[] = {{{0, 0, 0}, {0, 0, 1}}, {{2, 0, 0}, {0.6, 0, 0.8}}, {{2, 2, 0}, {0, 0.6, 0.8}},
                            {{0, 2, 0}, {0, -1, 0}}};
  Recorder recorder;
  Tesselator tesselator;
  ASSERT_TRUE(tesselator.BeginPolygonWithNormals(&recorder));
  for (const Corner& c : corners) {
    tesselator.AddVertex(c.position, c.normal);
    tesselator.AddVertex(CPoint3d(9, 9, 0));  // wrong form: dropped
  }
  EXPECT_TRUE(tesselator.EndPolygon());
  recorder.ExpectTriangles(true);
  ASSERT_EQ(recorder.vertices.size(), 6u);
  EXPECT_NEAR(recorder.Area(), 4, 1e-12);
  for (size_t i = 0; i < recorder.vertices.size(); ++i) {
    bool found = false;
    for (const Corner& c : corners) {
      if (recorder.vertices[i] == c.position) {
        found = true;
        EXPECT_EQ(recorder.normals[i], c.normal) << i;  // passed on as given
      }
    }
    EXPECT_TRUE(found) << i;
  }
}

// A vertex the tessellator makes where edges cross or vertices coincide gets
// the weighted blend of its neighbours' normals, always of unit length.
TEST(TesselatorTest, CombinedVertexNormals) {
  // Normals that vary linearly over the plane: weights that place the new
  // vertex among its neighbours blend their normals into the field's value
  // at that vertex.
  const auto field = [](const CPoint3d& p) { return CVector3d(0.3 * p.x, -0.2 * p.y + 0.1, 1); };
  const CVector3d kNone(0, 0, 0);
  struct Case {
    const char* name;
    std::vector<std::vector<CPoint3d>> contours;
    // One normal per vertex in contour order; empty: from the field.
    std::vector<CVector3d> normals;
    CVector3d projectionNormal;
    std::vector<CPoint3d> combined;
    // The normal expected at the combined vertices: any of these; kNone
    // alone: the field's value there.
    std::vector<CVector3d> expected;
  };
  const Case cases[] = {
      {"crossing edges of a bowtie blend linearly",
       {{{0, 0, 0}, {3, 3, 0}, {3, 0, 0}, {0, 1, 0}}},
       {},
       {0, 0, 1},
       {{0.75, 0.75, 0}},
       {kNone}},
      // Each edge crossed once, so that no blend takes in a vertex made by
      // an earlier one.
      {"crossing contours blend linearly",
       {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{3, -1, 0}, {5, -1, 0}, {5, 1, 0}, {3, 1, 0}}},
       {},
       {0, 0, 1},
       {{3, 0, 0}, {4, 1, 0}},
       {kNone}},
      {"cancelling normals take the polygon's normal",
       {{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}},
       {0, 0, 2},
       {{1, 1, 0}},
       {{0, 0, 1}}},
      {"cancelling normals without a polygon normal take a neighbour's",
       {{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
       {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}},
       {0, 0, 0},
       {{1, 1, 0}},
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}},
      {"coincident vertices with opposite normals",
       {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
       {{0, 0, 1}, {0, 0, 1}, {0, 0.6, 0.8}, {0, -0.6, -0.8}, {0, 0, 1}, {0, 0, 1}},
       {0, 0, 3},
       {{1, 1, 0}},
       {{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    Tesselator tesselator;
    ASSERT_TRUE(tesselator.BeginPolygonWithNormals(&recorder));
    tesselator.SetNormal(c.projectionNormal.x, c.projectionNormal.y, c.projectionNormal.z);
    size_t k = 0;
    for (const auto& contour : c.contours) {
      tesselator.BeginContour();
      for (const CPoint3d& p : contour) {
        tesselator.AddVertex(p, c.normals.empty() ? field(p) : c.normals[k++]);
      }
      tesselator.EndContour();
    }
    EXPECT_TRUE(tesselator.EndPolygon());
    recorder.ExpectTriangles(true);
    std::vector<bool> seen(c.combined.size());
    for (size_t i = 0; i < recorder.vertices.size(); ++i) {
      const CVector3d& n = recorder.normals[i];
      ASSERT_TRUE(n.IsFinite()) << i;
      size_t j = 0;
      while (j < c.combined.size() && !recorder.vertices[i].IsEqual(c.combined[j], 1e-9)) ++j;
      if (j == c.combined.size()) continue;
      seen[j] = true;
      EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1, 1e-12);
      if (c.expected.front() == kNone) {
        CVector3d want = field(c.combined[j]);
        want.Normalize();
        EXPECT_NEAR(n.x, want.x, 1e-6);
        EXPECT_NEAR(n.y, want.y, 1e-6);
        EXPECT_NEAR(n.z, want.z, 1e-6);
      } else {
        bool matches = false;
        for (const CVector3d& e : c.expected) matches = matches || n == e;
        EXPECT_TRUE(matches) << n;
      }
    }
    for (size_t j = 0; j < seen.size(); ++j) EXPECT_TRUE(seen[j]) << j;
  }
}

using Loop2 = std::vector<std::pair<double, double>>;

// A star-shaped loop about a centre: counterclockwise, or clockwise for a hole.
Loop2 TesselatorStarLoop(std::mt19937& rng, int n, double cx, double cy, double rMin, double rMax, bool clockwise) {
  std::uniform_real_distribution<double> radius(rMin, rMax);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  Loop2 loop;
  for (int i = 0; i < n; ++i) {
    const double a = (i + jitter(rng)) * 2 * M_PI / n * (clockwise ? -1 : 1);
    const double r = radius(rng);
    loop.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return loop;
}

// The triangles cover exactly the polygon, without overlap: total area,
// area of their union and what the union and the polygon do not share, all
// measured by shapely. The polygons lie in a tilted plane, given as its
// normal, and come back to the plane's 2D frame for the comparison.
TEST(TesselatorTest, TrianglesCoverStarPolygonsWithHoles) {
  const CPoint3d origin(1, -2, 3);
  const CVector3d xAxis(0.6, 0, -0.8), yAxis(0, 1, 0);
  const CVector3d normal = xAxis.Cross(yAxis);
  std::ostringstream input;
  input << std::setprecision(17);
  std::vector<double> polygonAreas;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Loop2> loops = {TesselatorStarLoop(rng, std::uniform_int_distribution<int>(8, 16)(rng), 0, 0, 6, 10, false)};
    const int holes = 1 + seed % 2;
    for (int h = 0; h < holes; ++h) {
      const double a = h * M_PI;
      loops.push_back(TesselatorStarLoop(rng, std::uniform_int_distribution<int>(3, 9)(rng), 2.5 * std::cos(a),
                               2.5 * std::sin(a), 0.5, 1.8, true));
    }
    Recorder recorder;
    Tesselator tesselator;
    ASSERT_TRUE(tesselator.BeginPolygonFor(&recorder));
    tesselator.SetNormal(normal.x, normal.y, normal.z);
    for (const Loop2& loop : loops) {
      tesselator.BeginContour();
      for (const auto& [x, y] : loop) tesselator.AddVertex(origin + xAxis * x + yAxis * y);
      tesselator.EndContour();
    }
    ASSERT_TRUE(tesselator.EndPolygon()) << seed;
    recorder.ExpectTriangles(false);
    for (const Loop2& loop : loops) {
      for (const auto& [x, y] : loop) input << x << ' ' << y << ' ';
      input << "| ";
    }
    for (const CPoint3d& p : recorder.vertices) {
      const CVector3d d = p - origin;
      EXPECT_NEAR(d.x * normal.x + d.y * normal.y + d.z * normal.z, 0, 1e-9);
      input << d.x * xAxis.x + d.y * xAxis.y + d.z * xAxis.z << ' ' << d.y << ' ';
    }
    input << '\n';
  }
  const char* script = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
for line in sys.stdin:
    parts = line.split('|')
    loops = []
    for part in parts[:-1]:
        v = [float(x) for x in part.split()]
        loops.append(list(zip(v[0::2], v[1::2])))
    face = Polygon(loops[0], loops[1:])
    v = [float(x) for x in parts[-1].split()]
    points = list(zip(v[0::2], v[1::2]))
    triangles = [Polygon(points[i:i + 3]) for i in range(0, len(points), 3)]
    union = unary_union(triangles)
    ccw = all(t.exterior.is_ccw for t in triangles)
    print(face.area, sum(t.area for t in triangles), union.area, union.symmetric_difference(face).area, int(ccw))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    double polygon = 0, sum = 0, united = 0, difference = 0;
    int counterclockwise = 0;
    ASSERT_TRUE(results >> polygon >> sum >> united >> difference >> counterclockwise);
    EXPECT_GT(polygon, 50);
    EXPECT_NEAR(sum, polygon, 1e-9 * polygon);
    EXPECT_NEAR(united, polygon, 1e-9 * polygon);
    EXPECT_LT(difference, 1e-9 * polygon);
    // Facing the projection normal, as the face they fill.
    EXPECT_EQ(counterclockwise, 1);
  }
}

}  // namespace
}  // namespace mirova
