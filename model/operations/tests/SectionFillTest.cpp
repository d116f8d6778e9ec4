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

const CPlane3d kGround(0, 0, 1, 0);

struct Seg {
  double x1, y1, x2, y2;
  bool visible = true;
};

std::vector<Seg> Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

std::vector<Seg> operator+(std::vector<Seg> a, const std::vector<Seg>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

SectionFillBuilder Fill(const std::vector<Seg>& segments, const CPlane3d& plane = kGround) {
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

double TriangleArea(const CPoint3d& a, const CPoint3d& b, const CPoint3d& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

double FillArea(const SectionFillBuilder& builder) {
  double area = 0;
  for (size_t i = 0; i + 2 < builder.triangles.size(); i += 3)
    area += TriangleArea(builder.triangles[i], builder.triangles[i + 1], builder.triangles[i + 2]);
  return area;
}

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
  const std::vector<Seg> hollow = Square(0, 0, 4, 4) + Square(1, 1, 3, 3);
  const std::vector<FillCase> cases = {
      {"no segment", {}, 0, 0, {}},
      {"two segments", {{0, 0, 1, 0}, {1, 0, 1, 1}}, 0, 0, {}},
      {"closed square", Square(0, 0, 2, 2), 6, 4, {}},
      {"two nested squares", hollow, 0, 12, {}},
      {"three nested squares", hollow + Square(1.5, 1.5, 2.5, 2.5), 0, 13, {}},
      {"dangling from a corner", Square(0, 0, 2, 2) + std::vector<Seg>{{2, 2, 3, 3}}, 6, 4, {{3, 3}}},
      {"dangling towards a corner", Square(0, 0, 2, 2) + std::vector<Seg>{{3, 3, 2, 2}}, 6, 4, {{3, 3}}},
      {"segment joining two squares",
       Square(0, 0, 1, 1) + Square(3, 0, 4, 1) + std::vector<Seg>{{1, 1, 3, 1}},
       0,
       2,
       {{1, 1}, {3, 1}}},
      {"hidden segment closing a face",
       std::vector<Seg>{{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0, false}},
       6,
       4,
       {}},
      {"hidden segment with a free end", Square(0, 0, 2, 2) + std::vector<Seg>{{2, 2, 3, 3, false}}, 6, 4, {}},
      {"hidden segments meeting each other",
       std::vector<Seg>{{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2, false}, {0, 2, 0, 0, false}},
       0,
       0,
       {{0, 0}, {2, 2}}},
  };
  for (const bool numbering : {true, false}) {
    EntityNumberingGuard guard(!numbering);
    for (const FillCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (numbering ? "" : ", numbering off"));
      const SectionFillBuilder built = Fill(c.segments);
      EXPECT_EQ(built.triangles.size() % 3, 0u);
      if (c.trianglePoints != 0 || c.area == 0) {
        EXPECT_EQ(built.triangles.size(), c.trianglePoints);
      }
      EXPECT_NEAR(FillArea(built), c.area, 1e-9);
      EXPECT_EQ(SortedXY(built.openEnds), c.openEnds);
    }
  }
}

}  // namespace
