/*
 * Tests the drawing of background and ground: gradient strips, the ground plane's transparency,
 * the horizon of a level view and the ground's shadow colour. The scene tests build a
 * GroundAndSkyScene, whose context ties together a model, a view and a recording helper, then set
 * options and run a GroundAndSkyDrawer on that context. They judge the result from the vertex
 * data, blend and depth mask the helper kept for each draw, and from its state afterwards. The
 * gradient and shadow colour tests call free functions and need no scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/gl/vertex_cache.h"
#include "graphics/classic/ground_and_sky.h"
#include "graphics/classic/render_context.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "testsupport/RecordingDrawingHelper.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

// Keeps the state it is given and what each drawn cache held.
class GroundAndSkyHelper : public mirova::testing::RecordingDrawingHelper {
 public:
  struct Drawn {
    uint32_t mode;
    std::vector<float> data;  // colour (4) then position (3) per vertex
    bool depthMask;
    bool blend;
  };
  // Returns what was last set, so that code which saves the value and puts it back works here as
  // on a real device; the tests check for exactly that.
  bool GetDepthMask() const override { return depthMask; }
  void SetDepthMask(bool on) override { depthMask = on, calls.push_back(Call{"SetDepthMask", {double(on)}}); }
  bool IsBlendEnabled() const override { return blend; }
  void SetBlendEnabled(bool on) override { blend = on, calls.push_back(Call{"SetBlendEnabled", {double(on)}}); }
  void SetLightingEnabled(bool on) override { calls.push_back(Call{"SetLightingEnabled", {double(on)}}); }
  void PushMatrix(uint32_t mode) override { calls.push_back(Call{"PushMatrix", {double(mode)}}); }
  void DrawVertexCache(mirova::gl::VertexCache* cache) override {
    // The data is copied, so it can be read after the cache is gone. The copy relies on 7 floats
    // per vertex; a cache with more attributes would be cut short and misread.
    drawn.push_back({cache->GetMode(), std::vector<float>(cache->GetData().begin(),
                                                          cache->GetData().begin() + cache->GetVertexCount() * 7),
                     depthMask, blend});
    calls.push_back(Call{"DrawVertexCache", {double(cache->GetVertexCount())}});
  }

  // Depth writes on and blending off are the starting state that the ground plane test expects to
  // find again after drawing.
  bool depthMask = true;
  bool blend = false;
  std::vector<Drawn> drawn;
};

// The context holds pointers to the members beside it, so a scene must stay where it was built: a
// copy would still point into the original.
struct GroundAndSkyScene {
  GroundAndSkyScene(const CPoint3d& eye, const CPoint3d& target, bool perspective)
      : view(eye, target, CUnitVector3d(0, 0, 1)) {
    view.SetPerspective(perspective);
    view.SetViewportSize(200, 150);
    view.SetNearFar(1.0, 500.0, true);
    Options().SetDrawGround(true);
    Options().SetGroundColor(CColor(100, 150, 50, 255));
    Options().SetSkyColor(CColor(20, 40, 220, 255));
    context.model = &scene.model;
    context.drawingHelper = &helper;
    context.viewDefinition = &view;
  }
  CRenderingOptions& Options() { return *scene.model.GetRenderingOptions(); }

  testentities::TestModel scene;
  CViewDefinition view;
  GroundAndSkyHelper helper;
  RenderContext context;
};

TEST(GroundAndSky, GradientBandsFollowTheCubeOfTheirPosition) {
  mirova::gl::VertexCache cache;
  // Alpha differs between the two ends as well, so the test notices if it is not blended along
  // with the colour.
  const CColor a(200, 40, 10, 255), b(20, 240, 100, 128);
  AddGradientStrip(cache, a, b, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(1, 1, 0), CPoint3d(0, 1, 0), 10);
  // Ten bands of two triangles, six vertices each.
  ASSERT_EQ(cache.GetVertexCount(), 60u);
  std::ostringstream input;
  input << a.GetRed() << ' ' << a.GetGreen() << ' ' << a.GetBlue() << ' ' << a.GetAlpha() << ' ' << b.GetRed() << ' '
        << b.GetGreen() << ' ' << b.GetBlue() << ' ' << b.GetAlpha() << '\n';
  // The expected colours are worked out apart from the C++ code, from eight byte values scaled to
  // 0..1. For i = 5, t is 0.125, so red is (20 * 0.125 + 200 * 0.875) / 255, about 0.696: halfway
  // up, the strip is still mostly the first colour.
  const auto expected = mirova::testing::RunPython(
      "import sys\nimport numpy as np\n"
      "v = np.array(sys.stdin.read().split(), dtype=float) / 255\n"
      "a, b = v[:4], v[4:]\n"
      "for i in range(1, 11):\n"
      "    t = (i / 10) ** 3\n"
      "    print(*(b * t + a * (1 - t)))\n",
      input.str());
  // Must stop the test here, because the result is dereferenced next.
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream lines(*expected);
  const std::vector<float>& data = cache.GetData();
  for (int band = 0; band < 10; ++band) {
    // The band's upper edge: its third vertex, at y = (band + 1) / 10.
    const float* vertex = &data[(band * 6 + 2) * 7];
    EXPECT_NEAR(vertex[5], (band + 1) / 10.0, 1e-6);
    for (int k = 0; k < 4; ++k) {
      double want = 0.0;
      lines >> want;
      // Allows one step of an 8-bit colour channel on top of float error.
      EXPECT_NEAR(vertex[k], want, 1.0 / 255 + 1e-6) << "band " << band << " component " << k;
    }
  }
  // The smallest counts: one band is a single quad, and zero bands leave the cache empty without
  // failing.
  mirova::gl::VertexCache one, none;
  AddGradientStrip(one, a, b, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(1, 1, 0), CPoint3d(0, 1, 0), 1);
  EXPECT_EQ(one.GetVertexCount(), 6u);
  AddGradientStrip(none, a, b, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(1, 1, 0), CPoint3d(0, 1, 0), 0);
  EXPECT_EQ(none.GetVertexCount(), 0u);
}

TEST(GroundAndSky, GroundPlaneTransparencyAndSorting) {
  struct Case {
    int transparency;
    int sort;
    bool drawn;
    bool blend;
    double alpha;
  };
  // Alpha is 1 - transparency / 100, with both ends cut off: 5 is drawn fully opaque, not at 0.95,
  // while 6 gives 0.94; 95 still gives 0.05, but 96 draws nothing. The last case is opaque, yet
  // with sort 2 it is queued and not drawn.
  const Case cases[] = {{5, 0, true, false, 1.0},  {6, 0, true, true, 0.94}, {95, 0, true, true, 0.05},
                        {96, 0, false, false, 0.0}, {0, 2, false, false, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transparency);
    GroundAndSkyScene s(CPoint3d(0, -30, 10), CPoint3d(0, 0, 0), true);
    s.Options().SetGroundTransparency(c.transparency);
    s.Options().SetTransparencySort(c.sort);
    RenderPacketSink sink;
    GroundAndSkyDrawer(s.context, &sink).DrawGroundPlane(false, 7);
    // The main quad is the one of 60 vertices.
    const GroundAndSkyHelper::Drawn* main = nullptr;
    for (const auto& d : s.helper.drawn)
      if (d.data.size() == 60 * 7) main = &d;
    EXPECT_EQ(main != nullptr, c.drawn);
    if (main != nullptr) {
      EXPECT_EQ(main->blend, c.blend);
      // A blended ground must not write depth, or it would hide what is drawn behind it later; an
      // opaque one writes it as usual.
      EXPECT_EQ(main->depthMask, !c.blend);
      EXPECT_NEAR(main->data[3], c.alpha, 1.0 / 255);
    }
    // Holds in each case, including those that draw nothing or only queue.
    EXPECT_EQ(s.helper.depthMask, true);
    EXPECT_EQ(s.helper.blend, false);
    const size_t queued = sink.GetQueue(PacketQueue::kTransparentFaces).GetCount();
    // With sort 2 the ground waits in the sink as one transparent packet; otherwise the sink stays
    // empty.
    EXPECT_EQ(queued, c.sort == 2 ? 1u : 0u);
    if (c.transparency == 96) {
      EXPECT_TRUE(s.helper.drawn.empty());
      // The background still shows the ground.
      GroundAndSkyDrawer(s.context, nullptr).DrawSkyAndGround(false, true);
      EXPECT_FALSE(s.helper.drawn.empty());
    }
  }
  GroundAndSkyScene s(CPoint3d(0, -30, 10), CPoint3d(0, 0, 0), true);
  // With 0 as the last argument the drawer returns without a single recorded call, not even a
  // state change.
  GroundAndSkyDrawer(s.context, nullptr).DrawGroundPlane(false, 0);
  EXPECT_TRUE(s.helper.calls.empty());
}

// A level parallel view: a sky band and a ground band that meet on the line
// where the ground plane reaches the far depth.
TEST(GroundAndSky, LevelParallelViewSplitsAtTheHorizon) {
  // Eye and target share z = 4, so the view direction is parallel to the ground.
  GroundAndSkyScene s(CPoint3d(0, -30, 4), CPoint3d(0, 0, 4), false);
  GroundAndSkyDrawer(s.context, nullptr).DrawSkyAndGround(true, true);
  ASSERT_EQ(s.helper.drawn.size(), 2u);
  mirova::geometry::CTransform t;
  s.view.GetCameraTransform(t);
  // The vertices are in camera space, so the ground's origin and its up direction are taken there
  // too.
  const CPoint3d origin = t.TransformPoint(CPoint3d(0, 0, 0));
  mirova::geometry::CVector3d up = t.TransformVector(mirova::geometry::CVector3d(0, 0, 1));
  up.Normalize();
  // Signed distance from the ground plane: the vertex relative to the origin, projected on the
  // unit up vector. Positive is the sky's side.
  auto height = [&](const float* v) {
    return (v[4] - origin.x) * up.x + (v[5] - origin.y) * up.y + (v[6] - origin.z) * up.z;
  };
  // Just inside the far plane, so the background lies behind the scene without being clipped. With
  // the far plane at 500 this is -499.85; the sign is negative because the camera looks down its
  // -z axis.
  const double dFar = -0.9997 * s.view.GetFarPlane();
  const CColor sky = s.Options().GetSkyColor(), ground = s.Options().GetGroundColor();
  for (int band = 0; band < 2; ++band) {
    const auto& d = s.helper.drawn[band];
    // The sky is drawn first, the ground second. Their reds, 20 and 100, are far enough apart for
    // the one channel checked below to tell them apart.
    const CColor want = band == 0 ? sky : ground;
    for (size_t v = 0; v < 6; ++v) {
      const float* vertex = &d.data[v * 7];
      EXPECT_NEAR(vertex[6], dFar, 1e-3);
      EXPECT_NEAR(vertex[0], want.GetRedF(), 1e-6);
      if (band == 0) {
        EXPECT_GE(height(vertex), -1e-6);
      } else {
        EXPECT_LE(height(vertex), 1e-6);
      }
    }
    // p0 and p1 lie on the ground's line.
    EXPECT_NEAR(height(&d.data[0]), 0.0, 1e-6);
    EXPECT_NEAR(height(&d.data[7]), 0.0, 1e-6);
  }
  // The ground plane itself is edge-on and not drawn.
  s.helper.drawn.clear();
  GroundAndSkyDrawer(s.context, nullptr).DrawGroundPlane(false, 7);
  EXPECT_TRUE(s.helper.drawn.empty());
}

TEST(GroundAndSky, ShadowColourIsTheGroundDarkenedByDarkOrAGrey) {
  struct Case {
    const char* name;
    CColor ground;
    bool drawGround;
    int dark;
    CColor want;
  };
  const CColor green(100, 200, 50, 255);
  // The factor is 0.2 + 0.8 * dark / 100. Dark 50 gives 0.6, turning (100, 200, 50) into (60, 120,
  // 30). For a nearly black or unset ground the factor itself becomes a grey: 0.52 for dark 40,
  // 0.2 for dark 0.
  const Case cases[] = {{"dark 0", green, true, 0, CColor(20, 40, 10, 255)},
                        {"dark 100", green, true, 100, green},
                        {"dark 50", green, true, 50, CColor(60, 120, 30, 255)},
                        {"a dark ground", CColor(10, 10, 10, 255), true, 40, CColor(0.52, 0.52, 0.52, 1.0)},
                        {"an unset ground", CColor(), true, 0, CColor(0.2, 0.2, 0.2, 1.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRenderingOptions options;
    options.SetDrawGround(c.drawGround);
    options.SetGroundColor(c.ground);
    const CColor got = GetGroundShadowColor(options, c.dark);
    // Compared in byte units with room for one step of rounding; alpha is not compared.
    EXPECT_NEAR(got.GetRed(), c.want.GetRed(), 1);
    EXPECT_NEAR(got.GetGreen(), c.want.GetGreen(), 1);
    EXPECT_NEAR(got.GetBlue(), c.want.GetBlue(), 1);
  }
}

}  // namespace
}  // namespace vellomar::graphics
