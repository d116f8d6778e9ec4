// The winding bound of a face cache against the windings the screen gives its
// triangles one by one: a set it calls all one way must be all that way on
// the screen, whatever the camera, the projection or a mirroring transform.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/parallel_parts.h"
#include "graphics/scene_graph/triangle_facing.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CMatrix4x4;

struct Point {
  double x, y, z;
};

// A height field over [0, n] x [0, n], counter-clockwise about +z.
std::vector<Point> Terrain(int n, double bump) {
  std::vector<Point> corners;
  auto at = [&](int i, int j) { return Point{double(i), double(j), bump * std::sin(0.7 * i) * std::cos(0.5 * j)}; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (const Point& p : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
        corners.push_back(p);
  return corners;
}

void Fill(mirova::gl::VertexCache& cache, const std::vector<Point>& corners) {
  cache.Init(mirova::gl::kVertexCacheNormals, mirova::gl::kTriangles, false);
  for (const Point& p : corners) {
    cache.AddNormal(0, 0, 1);
    cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  }
}

// The camera at `eye` looking at `target` with +z up, as a model-view matrix.
CMatrix4x4 LookAt(const Point& eye, const Point& target) {
  auto normalised = [](Point v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Point{v.x / length, v.y / length, v.z / length};
  };
  auto cross = [](const Point& u, const Point& v) {
    return Point{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  };
  const Point f = normalised({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  const Point s = normalised(cross(f, {0, 0, 1}));
  const Point u = cross(s, f);
  CMatrix4x4 m;
  const double rows[3][3] = {{s.x, s.y, s.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.a[4 * c + r] = rows[r][c];
    m.a[12 + r] = -(rows[r][0] * eye.x + rows[r][1] * eye.y + rows[r][2] * eye.z);
  }
  return m;
}

// +1 or -1 when every triangle turns that way on the screen (all in front of
// the eye), 0 when they differ.
int ScreenWinding(const std::vector<Point>& corners, const CMatrix4x4& clip) {
  int seen = 0;
  for (size_t first = 0; first + 2 < corners.size(); first += 3) {
    double ndc[3][2];
    for (int k = 0; k < 3; ++k) {
      const Point& p = corners[first + k];
      mirova::geometry::CHomogeneous4d v{p.x, p.y, p.z, 1};
      clip.TransformInPlace(v);
      EXPECT_GT(v.w, 0) << "the fixtures keep every corner in front of the eye";
      ndc[k][0] = v.x / v.w;
      ndc[k][1] = v.y / v.w;
    }
    const double area = (ndc[1][0] - ndc[0][0]) * (ndc[2][1] - ndc[0][1]) -
                        (ndc[2][0] - ndc[0][0]) * (ndc[1][1] - ndc[0][1]);
    const int sign = area > 0 ? 1 : area < 0 ? -1 : 0;
    if (sign == 0 || (seen != 0 && sign != seen)) return 0;
    seen = sign;
  }
  return seen;
}

TEST(TriangleFacingTest, AllOneWayOnlyWhenTheScreenAgrees) {
  const std::vector<Point> terrain = Terrain(12, 0.4);
  // One triangle turned over among the rest.
  std::vector<Point> oneTurned = terrain;
  std::swap(oneTurned[31], oneTurned[32]);
  // Walls facing four ways.
  const std::vector<Point> box = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {4, 4, 0}, {0, 4, 0}, {0, 4, 4},
                                  {0, 4, 0}, {0, 0, 0}, {0, 0, 4}, {4, 0, 0}, {4, 4, 0}, {4, 4, 4}};
  const CMatrix4x4 perspective = CMatrix4x4::Frustum(-0.4, 0.4, -0.3, 0.3, 1, 500);
  const CMatrix4x4 parallel = CMatrix4x4::Ortho(-30, 30, -20, 20, -500, 500);
  const CMatrix4x4 mirror = CMatrix4x4::Scaling(-1, 1, 1);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), height(-0.95, 0.95);
  int decided = 0, cases = 0;
  for (const std::vector<Point>* corners : std::vector<const std::vector<Point>*>{&terrain, &oneTurned, &box}) {
    mirova::gl::VertexCache cache;
    Fill(cache, *corners);
    const TriangleFacing facing = TriangleFacing::Of(cache);
    for (int view = 0; view < 300; ++view) {
      // Around the middle of the set, from far above to far below.
      const double a = angle(random), h = height(random);
      const Point eye{6 + 40 * std::cos(a) * std::sqrt(1 - h * h), 6 + 40 * std::sin(a) * std::sqrt(1 - h * h),
                      40 * h};
      for (const CMatrix4x4* projection : {&perspective, &parallel})
        for (const bool mirrored : {false, true}) {
          CMatrix4x4 modelView = LookAt(eye, {6, 6, 0}), clip;
          if (mirrored) {
            CMatrix4x4 turned;
            modelView.Multiply(turned, mirror);
            modelView = turned;
          }
          projection->Multiply(clip, modelView);
          const int bound = facing.WindingOn(clip);
          const int screen = ScreenWinding(*corners, clip);
          ++cases;
          if (bound != 0) {
            ++decided;
            EXPECT_EQ(bound, screen) << "view " << view << (mirrored ? " mirrored" : "");
          }
          if (corners != &terrain) {
            EXPECT_EQ(bound, 0) << "a set turning both ways is never one way";
          }
        }
    }
  }
  // The terrain seen from well above or below decides: the bound is of use.
  EXPECT_GT(decided, cases / 6);
}

TEST(TriangleFacingTest, UndecidedNearEdgeOnAndForOtherCaches) {
  // A flat patch seen along its own plane, from just above it, and from well above.
  mirova::gl::VertexCache flat;
  Fill(flat, Terrain(4, 0));
  const TriangleFacing facing = TriangleFacing::Of(flat);
  ASSERT_TRUE(facing.IsKnown());
  const CMatrix4x4 perspective = CMatrix4x4::Frustum(-0.4, 0.4, -0.3, 0.3, 1, 500);
  struct Case {
    double eyeHeight;
    int winding;
  };
  for (const Case c : {Case{0, 0}, Case{1e-7, 0}, Case{-1e-7, 0}, Case{5, 1}, Case{-5, -1}}) {
    CMatrix4x4 clip;
    perspective.Multiply(clip, LookAt({-20, 2, c.eyeHeight}, {2, 2.5, 0}));
    EXPECT_EQ(facing.WindingOn(clip), c.winding) << "eye at height " << c.eyeHeight;
  }

  // Lines, an empty cache and triangles without area tell nothing.
  mirova::gl::VertexCache lines;
  lines.Init(0, mirova::gl::kLines, false);
  for (int i = 0; i < 6; ++i) lines.AddPosition(float(i), float(i * i), 0);
  mirova::gl::VertexCache empty;
  empty.Init(mirova::gl::kVertexCacheNormals, mirova::gl::kTriangles, false);
  mirova::gl::VertexCache degenerate;
  Fill(degenerate, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
  for (const mirova::gl::VertexCache* cache : std::vector<const mirova::gl::VertexCache*>{&lines, &empty, &degenerate}) {
    EXPECT_FALSE(TriangleFacing::Of(*cache).IsKnown());
    EXPECT_EQ(TriangleFacing::Of(*cache).WindingOn(perspective), 0);
  }
}

// A cache of several parts' triangles is bounded in parts on the cores: the
// bound is the same on one core as on several, holds for the screen, and a
// triangle turned over in the last part still leaves it undecided.
TEST(TriangleFacingTest, ALargeCacheIsBoundedAlikeOnAnyNumberOfCores) {
  const std::vector<Point> terrain = Terrain(200, 0.4);
  ASSERT_GT(terrain.size() / 3, size_t{2} << 15) << "more than two parts' triangles";
  std::vector<Point> lastTurned = terrain;
  std::swap(lastTurned[lastTurned.size() - 5], lastTurned[lastTurned.size() - 4]);
  const CMatrix4x4 perspective = CMatrix4x4::Frustum(-0.4, 0.4, -0.3, 0.3, 1, 2000);
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  struct Case {
    const std::vector<Point>* corners;
    bool known;
  };
  for (const Case c : {Case{&terrain, true}, Case{&lastTurned, false}}) {
    mirova::gl::VertexCache cache;
    Fill(cache, *c.corners);
    std::vector<TriangleFacing> facings;
    for (const size_t threads : {1, 2, 4}) {
      mirova::utils::SetParallelSettings({threads, 1});
      facings.push_back(TriangleFacing::Of(cache));
      EXPECT_TRUE(facings.back() == facings.front()) << threads << " threads";
    }
    EXPECT_EQ(facings.front().IsKnown(), c.known);
    if (!c.known) continue;
    for (const double height : {400.0, -400.0, 2.0}) {
      CMatrix4x4 clip;
      perspective.Multiply(clip, LookAt({-200, 90, height}, {100, 100, 0}));
      const int bound = facings.front().WindingOn(clip);
      if (bound != 0) {
        EXPECT_EQ(bound, ScreenWinding(*c.corners, clip)) << "eye at height " << height;
      }
      if (std::abs(height) > 100) {
        EXPECT_NE(bound, 0) << "eye at height " << height;
      }
    }
  }
  mirova::utils::SetParallelSettings(before);
}

}  // namespace
}  // namespace vellomar::graphics
