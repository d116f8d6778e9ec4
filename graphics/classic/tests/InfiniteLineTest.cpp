// Lines to infinity clipped on the processor: section planes first, then the
// frustum sides, with depth flattened onto the near and far limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/vertex_cache.h"
#include "graphics/classic/infinite_line_render_packet.h"
#include "common/geometry/matrix4x4.h"
#include "testsupport/NullDrawingHelper.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using Points = std::vector<std::array<double, 3>>;

// Stride and position offset are added straight to a float index, so both count floats, not bytes.
// Values widen from float to double, which is why callers compare with a tolerance.
Points InfiniteLinePositions(const mirova::gl::VertexCache& cache) {
  Points points;
  for (size_t i = 0; i < cache.GetVertexCount(); ++i) {
    const float* p = &cache.GetData()[i * cache.GetStride() + static_cast<size_t>(cache.GetPositionOffset())];
    points.push_back({p[0], p[1], p[2]});
  }
  return points;
}

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A perspective frustum 1 wide at distance 1, near 1, far 100.
const double kPerspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0 / 99, -1, 0, 0, -200.0 / 99, 0};

// A point whose fourth coordinate is 1 is a position; with 0 it is a direction, the end of a ray
// at infinity. An empty expected list means the clipper must add no vertices.
TEST(InfiniteLines, ClipsAsTheHomogeneousClipperSays) {
  struct Case {
    const char* name;
    const double* clip;
    std::vector<ClipPlaneEquation> planes;
    HomogeneousPoint a;
    HomogeneousPoint b;
    Points expected;
  };
  // A plane keeps the points where ax + by + cz + d is not negative. So {1, 0, 0, -0.5} moves the
  // start of the +x ray to 0.5, and {-1, 0, 0, 0.25} ends it at 0.25. The segment from z = -3 to 5
  // gives four points: its outer ends are pushed onto the limits at -0.9999 and 0.9999, and the
  // two crossings are kept beside them.
  const Case cases[] = {
      {"a ray ends at the side of the view", kIdentity, {}, {0, 0, 0, 1}, {1, 0, 0, 0}, {{0, 0, 0}, {1, 0, 0}}},
      {"a ray the other way", kIdentity, {}, {0.5, 0, 0, 1}, {-1, 0, 0, 0}, {{0.5, 0, 0}, {-1, 0, 0}}},
      {"a section plane cuts where the ray begins", kIdentity, {{1, 0, 0, -0.5}}, {0, 0, 0, 1}, {1, 0, 0, 0},
       {{0.5, 0, 0}, {1, 0, 0}}},
      {"a section plane ends a ray that leaves the kept side", kIdentity, {{-1, 0, 0, 0.25}}, {0, 0, 0, 1},
       {1, 0, 0, 0}, {{0, 0, 0}, {0.25, 0, 0}}},
      {"a ray wholly in the removed region", kIdentity, {{-1, 0, 0, -0.25}}, {0, 0, 0, 1}, {1, 0, 0, 0}, {}},
      {"a parallel view ray at the viewer is dropped", kIdentity, {}, {0, 0, 0, 1}, {0, 0, 1, 0}, {}},
      {"a segment through both depth limits is flattened onto them", kIdentity, {}, {0, 0, -3, 1}, {0, 0, 5, 1},
       {{0, 0, -0.9999}, {0, 0, -0.9999}, {0, 0, 0.9999}, {0, 0, 0.9999}}},
      {"beside the view", kIdentity, {}, {2, 0, 0, 1}, {3, 0, 0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirova::gl::VertexCache cache;
    cache.Init(0, mirova::gl::kLineStrip, true);
    ClipInfiniteLine(c.clip, c.planes, c.a, c.b, cache);
    const Points got = InfiniteLinePositions(cache);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], c.expected[i][k], 1e-4) << i << " " << k;
  }
}

// The direction {0, 0, -1, 0} maps to clip (0, 0, 101/99, 1), a depth of about 1.02 and so past
// the far limit. Flattening lowers the depth to 0.9999 but leaves x over w at 0, so the last point
// is the vanishing point, not the place where the ray crosses the limit with x still 0.1.
TEST(InfiniteLines, InPerspectiveARayEndsAtTheFarLimitAtItsVanishingPoint) {
  mirova::gl::VertexCache cache;
  cache.Init(0, mirova::gl::kLineStrip, true);
  // From in front of the eye straight away from it, slightly aside.
  ClipInfiniteLine(kPerspective, {}, {0.1, 0, -2, 1}, {0, 0, -1, 0}, cache);
  const Points got = InfiniteLinePositions(cache);
  ASSERT_GE(got.size(), 2u);
  // The far end lies on the far limit: depth 0.9999 in clip space.
  const auto& far = got.back();
  // The matrix is stored by columns and its bottom row is (0, 0, -1, 0), so w is -z; elements 10
  // and 14 are the two terms of clip depth. Depth 0.9999 falls at a distance of about 99.5.
  const double w = -far[2];
  const double z = kPerspective[10] * far[2] + kPerspective[14];
  EXPECT_NEAR(z / w, 0.9999, 1e-4);
  EXPECT_NEAR(far[0] / w, 0.0, 1e-3);  // toward the vanishing point at the centre
}

// A camera 6 back from the origin, turned a little about a slanted axis,
// with a perspective or a parallel projection.
mirova::geometry::CMatrix4x4 TiltedCamera(bool perspective, double angle = 0.3) {
  using mirova::geometry::CMatrix4x4;
  const double c = std::cos(angle), s = std::sin(angle);
  CMatrix4x4 turn;  // about x, then about y by the same angle
  // Written by rows, while the matrix stores columns, so the loop below swaps the index: r[2], row
  // 0 and column 2, goes to a[8].
  const double r[9] = {c, s * s, s * c, 0, c, -s, -s, c * s, c * c};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) turn.a[4 * col + row] = r[3 * row + col];
  const CMatrix4x4 projection = perspective ? CMatrix4x4::Frustum(-0.5, 0.5, -0.4, 0.4, 1, 50)
                                            : CMatrix4x4::Ortho(-3, 3, -2.4, 2.4, 1, 50);
  CMatrix4x4 view, clip;
  // Multiply puts the product in its first argument, with the receiver on the left. The model is
  // turned about its origin first, then moved to depth 6, and projected last.
  CMatrix4x4::Translation(0.3, -0.2, -6).Multiply(view, turn);
  projection.Multiply(clip, view);
  return clip;
}

TEST(InfiniteLines, ClipsAsAnIndependentHomogeneousClipperSays) {
  struct Case {
    std::string name;
    mirova::geometry::CMatrix4x4 clip;
    std::vector<ClipPlaneEquation> planes;
    HomogeneousPoint a;
    HomogeneousPoint b;
    int points = -1;  // as numpy says, and this many when not -1
  };
  const auto perspective = TiltedCamera(true), parallel = TiltedCamera(false);
  // With no turn the eye looks down -z from z = 6, so the limits at 1 and 50 lie at z = 5 and z =
  // -44. The segment from z = 5.5 to -60 passes both, hence its four points.
  const auto straight = TiltedCamera(true, 0.0);
  // The viewer's direction under the tilted camera, in model space.
  const double c3 = std::cos(0.3), s3 = std::sin(0.3);
  // The bottom row of the turn in TiltedCamera, which the turn carries onto +z; the angle must
  // match the default there. In the parallel view such a ray covers a single point, so nothing is
  // drawn.
  const HomogeneousPoint towardViewer = {-s3, c3 * s3, c3 * c3, 0};
  mirova::geometry::CMatrix4x4 identity;
  std::vector<Case> cases = {
      // A line unbounded both ways is drawn as two rays from its origin.
      {"both ways, forward", perspective, {}, {0.2, 0.1, 0, 1}, {1, 0.5, 0.3, 0}, 2},
      {"both ways, backward", perspective, {}, {0.2, 0.1, 0, 1}, {-1, -0.5, -0.3, 0}, 2},
      {"a section plane cuts a guide line", perspective, {{1, 0, 0, -0.1}}, {-0.5, 0, 0, 1}, {1, 0.2, 0, 0}, 2},
      {"a section plane cuts it the other way", perspective, {{-1, 0, 0, 0.1}}, {-0.5, 0, 0, 1}, {1, 0.2, 0, 0}, 2},
      {"a ray starting in the removed region", perspective, {{0, 1, 0, -0.5}}, {0, 0, 0, 1}, {0.1, 1, 0, 0}, 2},
      {"a ray wholly in the removed region", perspective, {{0, 1, 0, -0.5}}, {0, 0, 0, 1}, {0.1, -1, 0, 0}, 0},
      {"two planes", perspective, {{1, 0, 0, 0.5}, {-1, 0, 0, 0.5}}, {-3, 0.2, 0.1, 1}, {1, 0, 0, 0}, 2},
      {"perspective: away from the eye to the far limit", straight, {}, {0.1, 0, 0, 1}, {0, 0, -1, 0}},
      {"perspective: a segment through both limits", straight, {}, {0.1, 0, 5.5, 1}, {0.1, 0, -60, 1}, 4},
      {"perspective: a ray toward the eye", perspective, {}, {0, 0, 0, 1}, {-0.05, 0.01, 1, 0}},
      {"parallel: a ray aimed at the viewer is dropped", parallel, {}, {0, 0, 0, 1}, towardViewer, 0},
      {"parallel: a ray across the view", parallel, {}, {0, 0, 0, 1}, {1, 0.3, 0, 0}, 2},
      {"parallel: a segment through both limits", parallel, {}, {0.1, 0, 60, 1}, {0.1, 0, -80, 1}},
      {"beside the view", identity, {}, {2, 0, 0, 1}, {3, 0, 0, 1}, 0},
  };
  std::mt19937 random(116);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 40; ++i) {
    Case c{"random " + std::to_string(i), i % 2 == 0 ? perspective : parallel, {}, {}, {}, -1};
    // Two cases in three get a plane. The braces fix the order of the four draws, left to right.
    if (i % 3 != 0) c.planes.push_back({unit(random), unit(random), unit(random), unit(random)});
    for (int k = 0; k < 3; ++k) c.a[k] = 4 * unit(random);
    c.a[3] = 1;
    for (int k = 0; k < 3; ++k) c.b[k] = (i % 4 == 0 ? 40 : 4) * unit(random);
    c.b[3] = i % 4 == 1 ? 1 : 0;
    cases.push_back(c);
  }
  std::ostringstream input;
  input.precision(17);
  for (const Case& c : cases) {
    // One line per case: sixteen matrix numbers by columns, the number of planes, four numbers for
    // each plane, then the two points. The script must read them in this order.
    for (double v : c.clip.a) input << v << ' ';
    input << c.planes.size();
    for (const ClipPlaneEquation& plane : c.planes)
      for (double v : plane) input << ' ' << v;
    for (double v : c.a) input << ' ' << v;
    for (double v : c.b) input << ' ' << v;
    input << '\n';
  }
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto expected = mirova::testing::RunPython(
      "import runpy\nrunpy.run_path('" + std::string(source) +
          "/graphics/classic/tests/infinite_line_expected.py', run_name='__main__')\n",
      input.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream lines(*expected);
  int drawn = 0;
  // Answers come back in the order the cases were sent. Each is read whole before anything is
  // compared, which keeps the stream in step.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t count = 0;
    lines >> count;
    Points want(count);
    for (auto& p : want) lines >> p[0] >> p[1] >> p[2];
    mirova::gl::VertexCache cache;
    cache.Init(0, mirova::gl::kLineStrip, true);
    ClipInfiniteLine(c.clip.a, c.planes, c.a, c.b, cache);
    const Points got = InfiniteLinePositions(cache);
    ASSERT_EQ(got.size(), want.size());
    if (c.points >= 0) {
      EXPECT_EQ(got.size(), static_cast<size_t>(c.points));
    }
    drawn += got.empty() ? 0 : 1;
    // The allowance grows with the coordinate because the cache holds floats: 1e-4 up to 1, but
    // 4e-3 at 40.
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[i][k], want[i][k], 1e-4 * std::max(1.0, std::fabs(want[i][k]))) << i << " " << k;
  }
  // Guards against cases that prove little: more than ten must draw something and at least one
  // must draw nothing.
  EXPECT_GT(drawn, 10);
  EXPECT_LT(drawn, static_cast<int>(cases.size()));
}

struct ClipHelper : mirova::testing::NullDrawingHelper {
  bool enabled[6] = {true, false, true, false, false, false};
  bool enabledDuringDraw[6] = {};
  std::vector<size_t> draws;
  bool IsClipPlaneEnabled(int index) const override { return enabled[index]; }
  void SetClipPlaneEnabled(int index, bool on) override { enabled[index] = on; }
  void GetClipPlane(int index, double out[4]) const override {
    // Plane 0 keeps x >= -0.5; plane 2 keeps everything.
    const double planes[2][4] = {{1, 0, 0, 0.5}, {0, 0, 0, 1}};
    const double* p = planes[index == 0 ? 0 : 1];
    for (int i = 0; i < 4; ++i) out[i] = p[i];
  }
  // Whatever matrix is asked for is the identity, so the view is again -1 to 1 and the ray toward
  // -x meets plane 0 at -0.5 before it reaches the side.
  void GetMatrix(uint32_t, double out[16]) const override {
    for (int i = 0; i < 16; ++i) out[i] = kIdentity[i];
  }
  void DrawVertexCache(mirova::gl::VertexCache* cache) override {
    draws.push_back(cache->GetVertexCount());
    for (int i = 0; i < 6; ++i) enabledDuringDraw[i] = enabled[i];
  }
};

TEST(InfiniteLines, DrawingThroughTheHelperSwitchesClipPlanesOffAndBackAsTheyWere) {
  ClipHelper helper;
  InfiniteLineRenderPacket packet(kIdentity);
  mirova::geometry::CBoundedLine3d both;
  both.origin = mirova::geometry::CPoint3d(0, 0, 0);
  both.direction = mirova::geometry::CUnitVector3d(1, 0, 0);
  packet.AddLine(both, mirova::gl::LineStipplePattern(0x0F0F), mirova::utils::CColor(1, 2, 3, 255), 1.0f);
  packet.Draw(helper);
  // Both ways: two rays, each a two-point strip; the one toward -x stops at the plane.
  EXPECT_EQ(helper.draws, (std::vector<size_t>{2, 2}));
  // These flags also start as false, so it is the two draws checked above that show they were
  // really copied.
  for (bool on : helper.enabledDuringDraw) EXPECT_FALSE(on);
  // Plane 1 was off to begin with, so switching all the planes back on after drawing would fail
  // here.
  EXPECT_TRUE(helper.enabled[0]);
  EXPECT_FALSE(helper.enabled[1]);
  EXPECT_TRUE(helper.enabled[2]);
}

}  // namespace
}  // namespace vellomar::graphics
