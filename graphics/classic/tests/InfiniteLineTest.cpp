// Lines to infinity clipped on the processor: section planes first, then the
// frustum sides, with depth flattened onto the near and far limits.
#include <gtest/gtest.h>

#include <vector>

#include "common/gl/vertex_cache.h"
#include "graphics/classic/infinite_line_render_packet.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using Points = std::vector<std::array<double, 3>>;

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

TEST(InfiniteLines, ClipsAsTheHomogeneousClipperSays) {
  struct Case {
    const char* name;
    const double* clip;
    std::vector<ClipPlaneEquation> planes;
    HomogeneousPoint a;
    HomogeneousPoint b;
    Points expected;
  };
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

TEST(InfiniteLines, InPerspectiveARayEndsAtTheFarLimitAtItsVanishingPoint) {
  mirova::gl::VertexCache cache;
  cache.Init(0, mirova::gl::kLineStrip, true);
  // From in front of the eye straight away from it, slightly aside.
  ClipInfiniteLine(kPerspective, {}, {0.1, 0, -2, 1}, {0, 0, -1, 0}, cache);
  const Points got = InfiniteLinePositions(cache);
  ASSERT_GE(got.size(), 2u);
  // The far end lies on the far limit: depth 0.9999 in clip space.
  const auto& far = got.back();
  const double w = -far[2];
  const double z = kPerspective[10] * far[2] + kPerspective[14];
  EXPECT_NEAR(z / w, 0.9999, 1e-4);
  EXPECT_NEAR(far[0] / w, 0.0, 1e-3);  // toward the vanishing point at the centre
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
  for (bool on : helper.enabledDuringDraw) EXPECT_FALSE(on);
  EXPECT_TRUE(helper.enabled[0]);
  EXPECT_FALSE(helper.enabled[1]);
  EXPECT_TRUE(helper.enabled[2]);
}

}  // namespace
}  // namespace vellomar::graphics
