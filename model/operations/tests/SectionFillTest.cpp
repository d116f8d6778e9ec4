/*
 * Checks that loose section segments are turned into filled triangles and a list of open ends.
 * Segments go into a builder, BuildFill is called with the plane they lie in, and then the
 * triangles and open ends are read. A table covers nesting, dangling, hidden and unusable
 * segments; another test watches that filling leaves notifications and undo recording undisturbed.
 * Randomly nested polygons are finally compared with the even-odd region that shapely computes.
 */
#include "model/operations/section_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/utils/notification_center.h"
#include "model/core/entity.h"
#include "model/core/undo_recording.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;

const CPlane3d kSectionFillGround(0, 0, 1, 0);

struct Seg {
  double x1, y1, x2, y2;
  bool visible = true;
};

// The sides run head to tail, and the last ends where the first began, so the outline is closed.
std::vector<Seg> SectionFillSquare(double x0, double y0, double x1, double y1) {
  return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

// The left list is taken by value, so appending to it leaves a shared list such as hollow as it
// was.
std::vector<Seg> operator+(std::vector<Seg> a, const std::vector<Seg>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// BuildFill is expected to succeed even with no segments or no closed region. The check is an
// EXPECT because googletest's ASSERT macros cannot be used in a function that returns a value.
SectionFillBuilder Fill(const std::vector<Seg>& segments, const CPlane3d& plane = kSectionFillGround) {
  SectionFillBuilder builder;
  for (const Seg& s : segments) {
    if (s.visible)
      builder.AddSegment(s.x1, s.y1, s.x2, s.y2);
    else
      builder.AddHiddenSegment(s.x1, s.y1, s.x2, s.y2);
  }
  EXPECT_TRUE(builder.BuildFill(plane));
  return builder;
}

// Half the length of the cross product, which holds in any plane; the upright fills further down
// have no extent in y.
double TriangleArea(const CPoint3d& a, const CPoint3d& b, const CPoint3d& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

// Areas add up without sign, so overlapping triangles raise the sum instead of cancelling out.
double FillArea(const SectionFillBuilder& builder) {
  double area = 0;
  for (size_t i = 0; i + 2 < builder.triangles.size(); i += 3)
    area += TriangleArea(builder.triangles[i], builder.triangles[i + 1], builder.triangles[i + 2]);
  return area;
}

// Sorting makes the comparison independent of the order in which open ends are reported. The
// expected lists have to be written in sorted order as well.
std::vector<std::pair<double, double>> SortedXY(const std::vector<CPoint3d>& points) {
  std::vector<std::pair<double, double>> out;
  for (const CPoint3d& p : points) out.emplace_back(p.x, p.y);
  std::sort(out.begin(), out.end());
  return out;
}

struct FillCase {
  const char* name;
  std::vector<Seg> segments;
  size_t trianglePoints;  // 0: not checked unless the area is 0
  double area;
  std::vector<std::pair<double, double>> openEnds;
};

TEST(SectionFillTest, FillsRegionsByNestingAndReportsOpenEnds) {
  const std::vector<Seg> hollow = SectionFillSquare(0, 0, 4, 4) + SectionFillSquare(1, 1, 3, 3);
  // Nesting alternates: the hollow square fills 16 - 4 = 12, and a third square inside adds 1 for
  // 13. A joining segment bounds no region, so both its ends are open. Hidden segments may close a
  // face between visible ones, but two that meet each other do not, and then the ends of the
  // visible chain are reported. Coordinates that are not finite, or as large as 1e13, make a
  // segment drop out.
  const std::vector<FillCase> cases = {
      {"no segment", {}, 0, 0, {}},
      {"two segments", {{0, 0, 1, 0}, {1, 0, 1, 1}}, 0, 0, {}},
      {"closed square", SectionFillSquare(0, 0, 2, 2), 6, 4, {}},
      {"two nested squares", hollow, 0, 12, {}},
      {"three nested squares", hollow + SectionFillSquare(1.5, 1.5, 2.5, 2.5), 0, 13, {}},
      {"dangling from a corner", SectionFillSquare(0, 0, 2, 2) + std::vector<Seg>{{2, 2, 3, 3}}, 6, 4, {{3, 3}}},
      {"dangling towards a corner", SectionFillSquare(0, 0, 2, 2) + std::vector<Seg>{{3, 3, 2, 2}}, 6, 4, {{3, 3}}},
      {"segment joining two squares",
       SectionFillSquare(0, 0, 1, 1) + SectionFillSquare(3, 0, 4, 1) + std::vector<Seg>{{1, 1, 3, 1}},
       0,
       2,
       {{1, 1}, {3, 1}}},
      {"square with unusable segments",
       SectionFillSquare(0, 0, 2, 2) + std::vector<Seg>{{NAN, 0, 1, 1}, {1e13, 0, 1, 1}, {0, 0, -INFINITY, 1}},
       6,
       4,
       {}},
      {"hidden segment closing a face",
       std::vector<Seg>{{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0, false}},
       6,
       4,
       {}},
      {"hidden segment with a free end", SectionFillSquare(0, 0, 2, 2) + std::vector<Seg>{{2, 2, 3, 3, false}}, 6, 4, {}},
      {"hidden segments meeting each other",
       std::vector<Seg>{{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2, false}, {0, 2, 0, 0, false}},
       0,
       0,
       {{0, 0}, {2, 2}}},
  };
  // The whole table runs with entity numbering on and off, and the results must be the same.
  for (const bool numbering : {true, false}) {
    EntityNumberingGuard guard(!numbering);
    for (const FillCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (numbering ? "" : ", numbering off"));
      const SectionFillBuilder built = Fill(c.segments);
      EXPECT_EQ(built.triangles.size() % 3, 0u);
      // With an area, 0 stands for "not checked", as the test does not fix how a region with holes
      // is split. Without an area, 0 is meant literally: no triangles.
      if (c.trianglePoints != 0 || c.area == 0) {
        EXPECT_EQ(built.triangles.size(), c.trianglePoints);
      }
      EXPECT_NEAR(FillArea(built), c.area, 1e-9);
      EXPECT_EQ(SortedXY(built.openEnds), c.openEnds);
    }
  }
}

// Keeps the name of each notice it hears, so an empty list means silence.
struct Listener : mirova::IObserver {
  void OnNotification(const char* name, void*) override { heard.emplace_back(name); }
  std::vector<std::string> heard;
};

TEST(SectionFillTest, PostsNothingAndLeavesUndoAndNoticesAsTheyWere) {
  CNotificationCenter& centre = CNotificationCenter::GetInstance();
  Listener listener;
  for (const char* name : {kEntityChangedNotification, kEntityDeletedNotification}) centre.AddObserver(name, &listener);
  const bool recording = IsUndoRecording();
  // The listener has to be active beforehand, otherwise hearing nothing would prove nothing.
  ASSERT_TRUE(centre.IsObserverActive(&listener));
  // Hollow squares with a loose segment, so that nesting and an open end both occur while the
  // listener is on.
  const SectionFillBuilder built = Fill(SectionFillSquare(0, 0, 4, 4) + SectionFillSquare(1, 1, 3, 3) + std::vector<Seg>{{4, 4, 5, 5}});
  EXPECT_NEAR(FillArea(built), 12, 1e-9);
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_EQ(IsUndoRecording(), recording);
  EXPECT_TRUE(centre.IsObserverActive(&listener));
  {
    // Already off around the fill: still off after it.
    CNotificationCenter::ScopedDisable quiet;
    // With both already off, the fill must put back the state it found rather than simply switch
    // them on.
    UndoRecordingSuspender noUndo(true);
    Fill(SectionFillSquare(0, 0, 1, 1));
    EXPECT_FALSE(centre.IsObserverActive(&listener));
    EXPECT_FALSE(IsUndoRecording());
  }
  EXPECT_TRUE(centre.IsObserverActive(&listener));
  EXPECT_EQ(IsUndoRecording(), recording);
  // The centre keeps a pointer to this local listener, so it has to be removed before the function
  // returns.
  centre.RemoveObserver(&listener);
}

// Nested, non-touching star-shaped polygons around a few separate centres:
// each polygon's corners lie between 0.8 and 1 times its radius, and the next
// one inside has at most 0.6 times that radius, so that no two meet.
std::vector<std::vector<std::pair<double, double>>> NestedPolygons(unsigned seed) {
  // The polygons depend on the seed alone, so a failing seed can be run again.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::vector<std::pair<double, double>>> polygons;
  const int groups = 1 + static_cast<int>(random() % 3);
  for (int g = 0; g < groups; ++g) {
    // Centres are at least 29 apart in x and no radius exceeds 10, so the groups stay clear of
    // each other.
    const double cx = 30.0 * g + unit(random), cy = 7.0 * (g % 2) + unit(random);
    const int depth = 1 + static_cast<int>(random() % 4);
    double radius = 10.0;
    for (int level = 0; level < depth; ++level) {
      const int corners = 8 + static_cast<int>(random() % 9);
      std::vector<std::pair<double, double>> polygon;
      for (int k = 0; k < corners; ++k) {
        // The shift is under a third of a step, so the angles keep rising and the outline does not
        // cross itself. With 8 corners the widest gap is 1.3 steps, 58.5 degrees, and a side dips
        // to no less than 0.8 * cos(29.25 degrees), about 0.7 of the radius, still outside the
        // next polygon.
        const double angle = (k + 0.3 * unit(random)) * 2 * M_PI / corners;
        const double r = radius * (0.8 + 0.2 * unit(random));
        polygon.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
      }
      polygons.push_back(polygon);
      // The factor lies between 0.42 and 0.6.
      radius *= 0.6 * (0.7 + 0.3 * unit(random));
    }
  }
  return polygons;
}

TEST(SectionFillTest, MatchesTheEvenOddAreaOfAnIndependentPolygonLibrary) {
  // Folding the polygons with the symmetric difference leaves the points covered an odd number of
  // times, which is the even-odd rule. The region is grown by 1e-6 before the triangles are
  // tested, so that rounding at the boundary does not count as lying outside.
  const std::string script = R"(
import sys, functools
from shapely.geometry import Polygon
data = sys.stdin.read().split('\n')
def ring(text):
    return Polygon([tuple(map(float, p.split(','))) for p in text.split()])
polygons = [ring(line) for line in data[0].split('|') if line.strip()]
region = functools.reduce(lambda a, b: a.symmetric_difference(b), polygons)
grown = region.buffer(1e-6)
triangles = [t for t in data[1].split('|') if t.strip()]
outside = 0
for t in triangles:
    if not grown.contains(ring(t)):
        outside += 1
print('%.12f %d' % (region.area, outside))
)";
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    const auto polygons = NestedPolygons(seed);
    // Odd seeds cut in the plane y = 0, the 2D y running along z there.
    const bool upright = seed % 2 == 1;
    // Puts a 2D point into the cut plane. The plane given to BuildFill and the coordinate written
    // for the triangles must follow the same choice.
    const auto place = [&](double x, double y) { return upright ? CPoint3d(x, 0, y) : CPoint3d(x, y, 0); };
    SectionFillBuilder builder;
    std::ostringstream input;
    input.precision(17);
    for (const auto& polygon : polygons) {
      for (size_t k = 0; k < polygon.size(); ++k) {
        const auto& [x1, y1] = polygon[k];
        // The modulo joins the last corner to the first and closes the ring.
        const auto& [x2, y2] = polygon[(k + 1) % polygon.size()];
        builder.AddSegment(place(x1, y1), place(x2, y2));
        input << x1 << ',' << y1 << ' ';
      }
      input << '|';
    }
    ASSERT_TRUE(builder.BuildFill(upright ? CPlane3d(0, 1, 0, 0) : kSectionFillGround));
    // Ends the line of polygons; the script expects the triangles on the second line, with rings
    // separated by bars on both.
    input << '\n';
    for (size_t i = 0; i + 2 < builder.triangles.size(); i += 3) {
      for (size_t j = i; j < i + 3; ++j)
        input << builder.triangles[j].x << ',' << (upright ? builder.triangles[j].z : builder.triangles[j].y) << ' ';
      input << '|';
    }
    input << '\n';
    const auto output = mirova::testing::RunPython(script, input.str());
    ASSERT_TRUE(output) << "python3 with shapely did not run";
    std::istringstream results(*output);
    double area = 0;
    int outside = -1;
    ASSERT_TRUE(results >> area >> outside);
    // The tolerance grows with the area, which differs widely between seeds.
    EXPECT_NEAR(FillArea(builder), area, 1e-7 * area);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(builder.openEnds.empty());
  }
}

}  // namespace
