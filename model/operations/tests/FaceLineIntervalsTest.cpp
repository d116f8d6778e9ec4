/*
 * Checks the sorted parameters at which a line enters and leaves a planar face, given only the
 * face's boundary edges. Loops are written in 2D and lifted into 3D by a frame, so one set of
 * expected numbers serves differently placed planes. Each check runs in the same order: Init with
 * plane and line, then the edges loop by loop, then the results. Hand-made cases cover vertices,
 * edges along the line and near-coincident crossings, while random faces with holes are compared
 * with Shapely through a Python script. The tolerance set, where a second value close to a stored
 * one cancels it, is tested by itself.
 */
#include "model/operations/face_line_intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/point2d.h"
#include "testsupport/TestSupport.h"

namespace mirova {
namespace {

using geometry::CLine3d;
using geometry::CPlane3d;
using geometry::CPoint2d;
using geometry::CPoint3d;
using geometry::CUnitVector3d;
using geometry::CVector3d;

using Loop = std::vector<CPoint2d>;

// A plane holding the 2D frame (origin, x axis, y axis) with normal x * y.
struct Frame {
  // The axes have to be perpendicular and of length one, as in all frames used here. Distances in
  // 2D then equal those in 3D, and a parameter worked out in 2D holds unchanged for the lifted
  // line.
  CPoint3d origin{0, 0, 0};
  CVector3d xAxis{1, 0, 0};
  CVector3d yAxis{0, 1, 0};

  CPoint3d At(const CPoint2d& p) const { return origin + xAxis * p.x + yAxis * p.y; }
  // Directions leave out the origin, since moving the frame must not turn them.
  CVector3d Along(const CPoint2d& d) const { return xAxis * d.x + yAxis * d.y; }
  CPlane3d Plane() const { return CPlane3d(origin, CUnitVector3d(xAxis.Cross(yAxis))); }
};

// Every loop's edges in ring order, the first of each loop flagged.
void Feed(FaceLineIntervals& intervals, const Frame& frame, const std::vector<Loop>& loops) {
  for (const Loop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i) {
      // The modulo closes the ring: for the unit square, i = 3 gives the edge from (0, 1) back to
      // (0, 0).
      intervals.AddEdge(i == 0, frame.At(loop[i]), frame.At(loop[(i + 1) % loop.size()]));
    }
  }
}

const Loop kUnitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(FaceLineIntervalsTest, Intervals) {
  struct Case {
    const char* name;
    std::vector<Loop> loops;
    CPoint2d origin, direction;
    // Ascending signed distances from the origin along the direction, in pairs that bound one
    // interval each. Empty means the line has no stretch in the face.
    std::vector<double> parameters;
  };
  // In the hole case the line y = 2 meets x = 0, 1, 3 and 4, so the face holds [0, 1] and [3, 4].
  // Merely touching a vertex gives nothing, but running along an edge counts as an interval
  // whichever side the face is on. The spike is 2e-7 wide at y = 0, so its two crossings cancel.
  const Case cases[] = {
      {"through the middle of a square", {kUnitSquare}, {0.5, 0.5}, {1, 0}, {-0.5, 0.5}},
      {"square with a hole",
       {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}},
       {0, 2},
       {1, 0},
       {0, 1, 3, 4}},
      {"through two vertices of a diamond",
       {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}},
       {0, 0},
       {1, 0},
       {-1, 1}},
      {"entering at a vertex, leaving through an edge",
       {{{0, 0}, {4, 0}, {2, 4}}},
       {2, 4},
       {0, -1},
       {0, 4}},
      {"touching a vertex, face on the positive side", {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}}, {0, 1}, {1, 0}, {}},
      {"touching a vertex, face on the other side", {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}}, {0, 1}, {-1, 0}, {}},
      {"along an edge, square on the negative side", {kUnitSquare}, {-3, 0}, {1, 0}, {3, 4}},
      {"along an edge, square on the positive side", {{{0, 0}, {0, -1}, {1, -1}, {1, 0}}}, {-3, 0}, {1, 0}, {3, 4}},
      {"along an edge that continues an interval",
       {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {0, 2}}},
       {0, 1},
       {1, 0},
       {0, 3}},
      {"along an edge that extends an interval",
       {{{0, 0}, {1, 0}, {1, 1}, {3, 1}, {3, 2}, {0, 2}}},
       {0, 1},
       {1, 0},
       {0, 3}},
      {"along edges of two touching squares",
       {kUnitSquare, {{2, 0}, {3, 0}, {3, -1}, {2, -1}}},
       {0, 0},
       {1, 0},
       {0, 1, 2, 3}},
      {"missing the face", {kUnitSquare}, {0, 2}, {1, 0}, {}},
      {"a spike crossing twice within 1e-6",
       {{{0, -2}, {2, -2}, {2, -1}, {1 + 2e-7, -1}, {1, 1}, {1 - 2e-7, -1}, {0, -1}}},
       {0, 0},
       {1, 0},
       {}},
  };
  // The plane z = 0 and a tilted one.
  Frame tilted;
  tilted.origin = CPoint3d(5, -2, 7);
  // Both axes have length one, as 2, 1, 2 has length 3, and their dot product is zero.
  tilted.xAxis = CVector3d(2, 1, 2) / 3.0;
  tilted.yAxis = CVector3d(-2, 2, 1) / 3.0;
  for (const Frame& frame : {Frame(), tilted}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      FaceLineIntervals intervals;
      const CLine3d line(frame.At(c.origin), CUnitVector3d(frame.Along(c.direction)));
      ASSERT_TRUE(intervals.Init(frame.Plane(), line));
      Feed(intervals, frame, c.loops);

      std::vector<double> list;
      EXPECT_EQ(intervals.GetParameterList(list), !c.parameters.empty());
      // Has to stop the test on a mismatch, because the loop below indexes both vectors by the
      // same i.
      ASSERT_EQ(list.size(), c.parameters.size());
      for (size_t i = 0; i < list.size(); ++i) EXPECT_NEAR(list[i], c.parameters[i], 1e-12);

      // The other results agree, and asking again merges nothing twice.
      std::set<double> set;
      EXPECT_EQ(intervals.GetParameters(set), !c.parameters.empty());
      // Compared without a tolerance: a plain set iterates in ascending order without duplicates,
      // so the list must be strictly ascending and hold the very same values.
      EXPECT_EQ(std::vector<double>(set.begin(), set.end()), list);
      std::vector<CPoint3d> points;
      EXPECT_EQ(intervals.GetPoints(points), !c.parameters.empty());
      ASSERT_EQ(points.size(), list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        const CPoint3d expected = line.origin.Offset(list[i], CVector3d(line.direction.x, line.direction.y,
                                                                        line.direction.z));
        EXPECT_LT(points[i].Distance(expected), 1e-12);
      }
    }
  }
}

TEST(FaceLineIntervalsTest, InitNeedsTheLineInThePlane) {
  const CPlane3d ground;
  FaceLineIntervals intervals;
  // The first line starts in the plane but leaves it at a slope; the second is parallel to the
  // plane but lies 0.01 above it.
  EXPECT_FALSE(intervals.Init(ground, CLine3d(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0.01))));
  EXPECT_FALSE(intervals.Init(ground, CLine3d(CPoint3d(0, 0, 0.01), CUnitVector3d(1, 0, 0))));

  // A failed Init leaves an earlier collection as it was.
  ASSERT_TRUE(intervals.Init(ground, CLine3d(CPoint3d(0.5, 0.5, 0), CUnitVector3d(1, 0, 0))));
  Feed(intervals, Frame(), {kUnitSquare});
  EXPECT_FALSE(intervals.Init(ground, CLine3d(CPoint3d(0, 0, 1), CUnitVector3d(1, 0, 0))));
  std::vector<double> list;
  EXPECT_TRUE(intervals.GetParameterList(list));
  EXPECT_EQ(list, (std::vector<double>{-0.5, 0.5}));
}

TEST(FaceLineIntervalsTest, ToleranceSetToggles) {
  // Toggle returns the value when it was stored, and nullopt when it cancelled a stored one or was
  // NaN, which leaves the set unchanged.
  ToleranceSet set;
  EXPECT_EQ(set.Toggle(2.0), 2.0);
  EXPECT_EQ(set.Toggle(1.0), 1.0);
  EXPECT_EQ(set.Toggle(3.0), 3.0);
  EXPECT_EQ(set.Toggle(std::nan("")), std::nullopt);
  EXPECT_EQ(set.Toggle(2.0 + 9e-7), std::nullopt);  // removes 2
  EXPECT_EQ(std::vector<double>(set.begin(), set.end()), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(set.Toggle(3.0 + 1.1e-6), 3.0 + 1.1e-6);  // too far from 3 to cancel it
  // Two stored values within reach: the smaller one goes.
  EXPECT_EQ(set.Toggle(3.0 + 0.6e-6), std::nullopt);
  // The toggled value was 0.6e-6 from 3 and only 0.5e-6 from the other, so the choice goes by
  // order and not by nearness.
  EXPECT_EQ(std::vector<double>(set.begin(), set.end()), (std::vector<double>{1.0, 3.0 + 1.1e-6}));
}

// A loop of n vertices ordered by angle around a centre, counter-clockwise
// (or clockwise).
Loop StarLoop(std::mt19937& rng, int n, CPoint2d centre, double minRadius, double maxRadius, bool clockwise) {
  // The jitter keeps each vertex inside its own sector of 2 * pi / n, so the angles stay in order.
  // Neighbours are at most 1.8 sectors apart: with n = 8 that is 81 degrees, and an edge at radius
  // 6 or more stays 6 * cos(40.5 degrees), about 4.56, from the centre.
  std::uniform_real_distribution<double> radius(minRadius, maxRadius), jitter(0.1, 0.9);
  Loop loop;
  for (int i = 0; i < n; ++i) {
    const double angle = (i + jitter(rng)) * 2 * M_PI / n * (clockwise ? -1 : 1);
    const double r = radius(rng);
    loop.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
  }
  return loop;
}

TEST(FaceLineIntervalsTest, AgreesWithShapely) {
  // The fixed seed makes the generator repeat the same sequence on every run, so a failing trial
  // index can be reproduced.
  std::mt19937 rng(50107);
  std::uniform_real_distribution<double> coordinate(-9, 9), angle(0, 2 * M_PI);
  struct Trial {
    std::vector<Loop> loops;
    CPoint2d origin, direction;
  };
  std::vector<Trial> trials;
  std::ostringstream input;
  // Seventeen significant digits bring a double back exactly, so Shapely works on the same
  // coordinates as the code under test.
  input << std::setprecision(17);
  while (trials.size() < 200) {
    Trial t;
    // At least eight outer vertices keep every outer edge more than 4.5 from
    // the centre, clear of the holes (within 3.5) which keep apart too.
    t.loops.push_back(StarLoop(rng, std::uniform_int_distribution<int>(8, 14)(rng), {0, 0}, 6, 10, false));
    const int holes = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int h = 0; h < holes; ++h) {
      // Hole centres sit 2.5 from the middle and 120 degrees apart, which puts them about 4.33
      // from each other, more than two radii of at most 1.
      const double a = h * 2 * M_PI / 3;
      const int n = std::uniform_int_distribution<int>(3, 8)(rng);
      t.loops.push_back(StarLoop(rng, n, {2.5 * std::cos(a), 2.5 * std::sin(a)}, 0.4, 1.0, true));
    }
    const double a = angle(rng);
    t.origin = {coordinate(rng), coordinate(rng)};
    t.direction = {std::cos(a), std::sin(a)};
    // Kept away from the vertices, where the answer hangs on tolerances.
    bool nearVertex = false;
    for (const Loop& loop : t.loops) {
      for (const CPoint2d& p : loop) {
        // The direction has length one, so this cross product is the signed distance of the vertex
        // from the line. With origin (0, 0) and direction (1, 0), the point (3, 2) gives -2.
        const double side = (p.x - t.origin.x) * t.direction.y - (p.y - t.origin.y) * t.direction.x;
        nearVertex = nearVertex || std::fabs(side) < 0.01;
      }
    }
    // Rejection must come before anything is written, or the input lines would no longer match the
    // trials by index.
    if (nearVertex) continue;
    input << t.origin.x << ' ' << t.origin.y << ' ' << t.direction.x << ' ' << t.direction.y;
    for (const Loop& loop : t.loops) {
      input << " |";
      for (const CPoint2d& p : loop) input << ' ' << p.x << ' ' << p.y;
    }
    input << '\n';
    trials.push_back(t);
  }
  // Reads one face per line, the outer loop first and then its holes, and prints the number of
  // parameters followed by their sorted values. Reaching 100 each way is enough, as origins lie
  // within 13 of the centre and outer vertices within 10. A piece that is not a segment fails the
  // script.
  const char* script = R"(
import sys
from shapely.geometry import LineString, Polygon
for line in sys.stdin:
    parts = line.split('|')
    ox, oy, dx, dy = (float(x) for x in parts[0].split())
    loops = []
    for part in parts[1:]:
        v = [float(x) for x in part.split()]
        loops.append(list(zip(v[0::2], v[1::2])))
    face = Polygon(loops[0], loops[1:])
    cut = face.intersection(LineString([(ox - 100 * dx, oy - 100 * dy), (ox + 100 * dx, oy + 100 * dy)]))
    pieces = getattr(cut, 'geoms', [cut])
    ts = []
    for piece in pieces:
        if piece.is_empty:
            continue
        assert piece.geom_type == 'LineString', piece.geom_type
        for x, y in (piece.coords[0], piece.coords[-1]):
            ts.append((x - ox) * dx + (y - oy) * dy)
    ts.sort()
    print(len(ts), ' '.join(repr(t) for t in ts))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  Frame frame;
  frame.origin = CPoint3d(-1, 4, 2);
  frame.xAxis = CVector3d(0.6, 0, -0.8);
  frame.yAxis = CVector3d(0, 1, 0);
  int withIntervals = 0;
  for (size_t i = 0; i < trials.size(); ++i) {
    SCOPED_TRACE(i);
    const Trial& t = trials[i];
    size_t count = 0;
    // Results are read in the order the trials were written; a failed read ends the test, since
    // later numbers would be matched to the wrong trial.
    ASSERT_TRUE(results >> count);
    std::vector<double> expected(count);
    for (double& v : expected) ASSERT_TRUE(results >> v);

    FaceLineIntervals intervals;
    ASSERT_TRUE(intervals.Init(frame.Plane(), CLine3d(frame.At(t.origin), CUnitVector3d(frame.Along(t.direction)))));
    Feed(intervals, frame, t.loops);
    std::vector<double> list;
    EXPECT_EQ(intervals.GetParameterList(list), count > 0);
    ASSERT_EQ(list.size(), count);
    for (size_t k = 0; k < count; ++k) EXPECT_NEAR(list[k], expected[k], 1e-9);
    // Two parameters bound a single interval, so this counts the trials where the line is split
    // into several, as by a hole.
    withIntervals += count > 2 ? 1 : 0;
  }
  // The sample must reach the holes to mean anything.
  EXPECT_GT(withIntervals, 20);
}

}  // namespace
}  // namespace mirova
