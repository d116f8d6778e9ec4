// A unit cube at z 1-2 casting its shadow on the ground, drawn by the
// classic renderer on Mesa, against numpy's projection of the cube along the
// light.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "common/geometry/transform.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// Tests set the options and the camera, draw with Frame(), and hand the image to Check, which asks
// numpy where shadow and ground should be. The frame has to come first, because the prediction
// uses the matrix the renderer's view holds at that moment.
class GroundShadowsGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    model_.model.AddRef();
    // Expected() writes the corners of this box as plain numbers, so the box and those numbers
    // must change together.
    solidtest::AddBox(model_.root, 1, 1, 1, CTransform::Translation(CVector3d(0, 0, 1)));
    CRenderingOptions& options = *model_.model.GetRenderingOptions();
    options.SetDrawGround(true);
    // With no horizon, fog, axes or ground transparency, an unshadowed ground pixel can be
    // compared directly with the ground colour.
    options.SetDrawHorizon(false);
    options.SetDisplayFog(false);
    options.SetDisplayDesignAxes(false);
    options.SetGroundTransparency(0);
    options.SetGroundColor(ground_);
    CShadowInfo& shadows = *model_.model.GetShadowInfo();
    shadows.SetSunDirectionQuiet(sun_);
    shadows.SetDisplayShadowsQuiet(true);
    shadows.SetDisplayOnGroundPlaneQuiet(true);
    shadows.SetEdgesCastShadowsQuiet(false);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(&model_.model);
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
  }
  void TearDown() override {
    // Null after a skip or a failed assertion in SetUp, when there is no renderer to take down.
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  void Look(const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up, bool perspective) {
    renderer_->GetViewDefinition().SetCameraLookAt(eye, target, up);
    renderer_->GetViewDefinition().SetPerspective(perspective);
  }

  std::unique_ptr<mirova::imageutils::ImageRep> Frame() {
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    return renderer_->GetRenderedImage();
  }

  // numpy's shadow and ground pixels for the last frame's camera.
  std::string Expected() {
    std::ostringstream doc;
    doc.precision(17);
    // Taken from the view as it stands: a call to Look after the frame would make numpy predict a
    // picture that was not drawn.
    const mirova::geometry::CMatrix4x4& m = renderer_->GetViewDefinition().GetViewProjectionMatrix();
    doc << "{\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"matrix\":[";
    for (int i = 0; i < 16; ++i) doc << (i ? "," : "") << m.a[i];
    doc << "],\"corners\":[";
    // Bits 0 and 1 of i give x and y, and bit 2 lifts z from 1 to 2, so corner 6 is (0, 1, 2).
    for (int i = 0; i < 8; ++i) doc << (i ? "," : "") << "[" << (i & 1) << "," << ((i >> 1) & 1) << "," << 1 + (i >> 2) << "]";
    doc << "],\"sun\":[" << sun_.x << "," << sun_.y << "," << sun_.z << "]}";
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    // Every failure here ends as an empty string, which Check turns into a failed assertion.
    if (source == nullptr) return {};
    const auto out = mirova::testing::RunPython("import runpy\nrunpy.run_path('" + std::string(source) +
                                                    "/graphics/classic/gl/tests/ground_shadow_expected.py', "
                                                    "run_name='__main__')\n",
                                                doc.str());
    return out.value_or(std::string());
  }

  // Every shadow pixel within 2 of `shadow` and, where given, every ground
  // pixel within 2 of `ground`; with no ground colour, ground pixels only
  // must not be the shadow's.
  void Check(const mirova::imageutils::ImageRep& image, CColor shadow, const CColor* ground) {
    const std::string expected = Expected();
    ASSERT_FALSE(expected.empty()) << "python3 with numpy is needed";
    auto near = [](CColor c, CColor want, int tolerance) {
      return std::abs(c.GetRed() - want.GetRed()) <= tolerance && std::abs(c.GetGreen() - want.GetGreen()) <= tolerance &&
             std::abs(c.GetBlue() - want.GetBlue()) <= tolerance;
    };
    std::istringstream lines(expected);
    std::string kind;
    int shadowCount = 0, groundCount = 0, wrongShadow = 0, wrongGround = 0;
    while (lines >> kind) {
      int x = 0, y = 0;
      lines >> x >> y;
      // Predicted rows count from the bottom, so row 0 is image row 119.
      const CColor pixel = image.GetPixelColor(x, kHeight - 1 - y);
      if (kind == "S") {
        ++shadowCount;
        // Every wrong pixel is counted, but only the first three get a message.
        if (!near(pixel, shadow, 2) && wrongShadow++ < 3)
          ADD_FAILURE() << "shadow pixel " << x << "," << y << " is " << pixel.GetRed() << " " << pixel.GetGreen()
                        << " " << pixel.GetBlue();
      } else {
        ++groundCount;
        // The ban around the shadow colour is wider than the tolerance for matching it, 6 against
        // 2, so one pixel colour cannot pass as both shadow and ground. A single channel more than
        // 6 away is enough to pass.
        const bool ok = ground != nullptr ? near(pixel, *ground, 2) : !near(pixel, shadow, 6);
        if (!ok && wrongGround++ < 3)
          ADD_FAILURE() << "ground pixel " << x << "," << y << " is " << pixel.GetRed() << " " << pixel.GetGreen()
                        << " " << pixel.GetBlue();
      }
    }
    // Guards against an empty prediction, which would otherwise have nothing wrong in it.
    EXPECT_GT(shadowCount, 100);
    EXPECT_GT(groundCount, 100);
  }

  // Scales the colour channels but keeps alpha at 1. With g = 0.52 the ground (120, 180, 80)
  // becomes about (62, 94, 42).
  static CColor Times(CColor c, double g) { return CColor(c.GetRedF() * g, c.GetGreenF() * g, c.GetBlueF() * g, 1.0); }

  testentities::TestModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  const CColor ground_{120, 180, 80, 255};
  const CColor clear_{30, 60, 90, 255};
  const CUnitVector3d sun_{0.35, -0.3, 0.887};
};

TEST_F(GroundShadowsGLTest, ShadowFallsWhereNumpyProjectsItInTheDarknessOfDark) {
  struct Case {
    const char* name;
    int dark;
    bool perspective;
  };
  // At dark 100 the factor is 1, so the shadow has the ground's own colour and that case checks
  // that the ground stays unchanged.
  const Case cases[] = {{"parallel, dark 40", 40, false}, {"parallel, dark 0", 0, false},
                        {"parallel, dark 100", 100, false}, {"perspective, dark 40", 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.model.GetShadowInfo()->SetDarkQuiet(c.dark);
    // The parallel view looks straight down, so its up vector has to be y; z would lie along the
    // line of sight.
    if (c.perspective)
      Look(CPoint3d(-4, 6, 7), CPoint3d(0, 0.8, 0.5), CUnitVector3d(0, 0, 1), true);
    else
      Look(CPoint3d(1, 0.5, 9), CPoint3d(1, 0.5, 0), CUnitVector3d(0, 1, 0), false);
    auto image = Frame();
    ASSERT_NE(image, nullptr);
    // The factor runs from 0.2 at dark 0 to 1 at dark 100; dark 40 gives (32 + 20) / 100 = 0.52.
    const double g = (c.dark * 0.8 + 20.0) / 100.0;
    Check(*image, Times(ground_, g), c.perspective ? nullptr : &ground_);
  }
}

TEST_F(GroundShadowsGLTest, DarkGroundGivesGreyAndNoShadowWhenOffOrAtEyeLevel) {
  Look(CPoint3d(1, 0.5, 9), CPoint3d(1, 0.5, 0), CUnitVector3d(0, 1, 0), false);
  model_.model.GetShadowInfo()->SetDarkQuiet(40);
  const CColor dark(10, 12, 8, 255);
  model_.model.GetRenderingOptions()->SetGroundColor(dark);
  auto image = Frame();
  ASSERT_NE(image, nullptr);
  // Scaling this ground by 0.52 would give about (5, 6, 4). The shadow is expected as the factor
  // itself used as a grey, about 133 in each channel.
  Check(*image, CColor(0.52, 0.52, 0.52, 1.0), &dark);

  model_.model.GetRenderingOptions()->SetGroundColor(ground_);
  model_.model.GetShadowInfo()->SetDisplayShadowsQuiet(false);
  image = Frame();
  ASSERT_NE(image, nullptr);
  // The ground colour is passed as the shadow colour too, so the pixels where the shadow would
  // fall must show plain ground.
  Check(*image, ground_, &ground_);

  // An eye on the ground: the master is not even asked.
  model_.model.GetShadowInfo()->SetDisplayShadowsQuiet(true);
  // Earlier frames may have left the first pass valid; clearing it means that the flag read below
  // tells about the next frame only.
  renderer_->GetShadowMaster()->InvalidateAll();
  Look(CPoint3d(6, -6, 0), CPoint3d(0.5, 0.5, 0), CUnitVector3d(0, 0, 1), true);
  ASSERT_NE(Frame(), nullptr);
  EXPECT_FALSE(renderer_->GetShadowMaster()->GetGroundBuilder().IsPass1Valid());
  // The same view from a height of 0.5 makes the pass valid, which shows that the eye's height
  // alone held it back before.
  Look(CPoint3d(6, -6, 0.5), CPoint3d(0.5, 0.5, 0), CUnitVector3d(0, 0, 1), true);
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(renderer_->GetShadowMaster()->GetGroundBuilder().IsPass1Valid());
}

}  // namespace
}  // namespace vellomar::graphics
