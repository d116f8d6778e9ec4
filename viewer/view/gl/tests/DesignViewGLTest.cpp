// The design view's frame on Mesa: the first picture drawn by
// CDesignView::Draw against numpy's pixels, and the view name in its corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "graphics/classic/renderer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/depth_probe.h"
#include "viewer/view/design_view.h"
#include "viewer/view/pick_helper.h"
#include "viewer/view/view_settings.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using vellomar::graphics::firstpicture::FirstPictureCamera;
using vellomar::graphics::firstpicture::FirstPictureModel;

class DesignViewGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    view_ = std::make_unique<CDesignView>();
    view_->SetDrawingContext(context.release());
    view_->GetViewDefinition()->SetViewportSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (view_ != nullptr) {
      view_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }
  // Nothing but the faces, their edges and the clear colour.
  void Plain(CVellomarModel& model) {
    CRenderingOptions* options = model.GetRenderingOptions();
    options->SetDisplayDesignAxes(false);
    options->SetDrawHorizon(false);
    options->SetDrawGround(false);
    options->SetBackgroundColor(clear_);
  }
  std::unique_ptr<mirova::imageutils::ImageRep> Frame() {
    view_->Draw(false);
    return view_->GetRenderer()->GetRenderedImage();
  }

  std::unique_ptr<CDesignView> view_;
  const CColor clear_{30, 60, 90, 255};
};

TEST_F(DesignViewGLTest, TheFirstPictureLandsWhereNumpyPutsItInPerspectiveAndParallel) {
  FirstPictureModel scene;
  Plain(scene.model);
  view_->SetModel(&scene.model);
  const CPoint3d eye(4, -9, 13);
  const CPoint3d target(5, 5, 0);
  view_->GetViewDefinition()->SetCameraLookAt(eye, target, CUnitVector3d(0, 0, 1));
  for (const bool perspective : {true, false}) {
    SCOPED_TRACE(perspective ? "perspective" : "parallel");
    view_->GetViewDefinition()->SetPerspective(perspective);
    auto image = Frame();
    ASSERT_NE(image, nullptr);
    FirstPictureCamera camera;
    camera.width = kWidth;
    camera.height = kHeight;
    camera.perspective = perspective;
    camera.eye = eye;
    camera.target = target;
    camera.orthoHeight = view_->GetViewDefinition()->GetOrthoHeight();
    vellomar::graphics::firstpicture::CompareWithFirstPicture(*image, scene, camera, clear_);
  }
  view_->SetModel(nullptr);
}

TEST_F(DesignViewGLTest, TheViewNameOfATopViewInksOnlyTheTopLeftCorner) {
  CVellomarModel model(true);
  model.AddRef();
  Plain(model);
  view_->SetModel(&model);
  view_->GetViewDefinition()->SetCameraLookAt(CPoint3d(0, 0, 10), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  // The text is 10 pixels high at a pixel scale of 1: a line of it is at
  // most twice that, three letters at most four times.
  const int size = static_cast<int>(10.0 * view_->GetPixelScale() + 0.5);
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    model.GetRenderingOptions()->SetShowViewName(shown);
    auto image = Frame();
    ASSERT_NE(image, nullptr);
    int inked = 0, outside = 0;
    for (int row = 0; row < kHeight; ++row)
      for (int x = 0; x < kWidth; ++x) {
        const CColor c = image->GetPixelColor(x, row);
        const bool background = std::abs(c.GetRed() - clear_.GetRed()) <= 3 &&
                                std::abs(c.GetGreen() - clear_.GetGreen()) <= 3 &&
                                std::abs(c.GetBlue() - clear_.GetBlue()) <= 3;
        if (background) continue;
        ++inked;
        // Rows of the image run from the top.
        outside += x >= 4 * size || row >= 2 * size;
      }
    EXPECT_EQ(outside, 0);
    if (shown)
      EXPECT_GT(inked, 10);
    else
      EXPECT_EQ(inked, 0);
  }
  view_->SetModel(nullptr);
}

TEST_F(DesignViewGLTest, TheDepthProbeReadsTheDrawnDepthOfTheOffScreenFramebuffer) {
  FirstPictureModel scene;
  Plain(scene.model);
  view_->SetModel(&scene.model);
  // From beside the wall at the height of the first cube, looking a little
  // up: the top of the view is empty.
  view_->GetViewDefinition()->SetCameraLookAt(CPoint3d(30, 7, 1.5), CPoint3d(7, 7, 2.0), CUnitVector3d(0, 0, 1));
  Frame();
  DepthProbe probe(view_.get());
  probe.ProbeRect(0, 0, kWidth, kHeight);
  ASSERT_GT(probe.GetCoveredCount(), 0);
  EXPECT_LT(probe.GetCoveredCount(), kWidth * kHeight);
  // Around the middle of the cube's face x = 7.5 that faces the eye, the
  // nearest drawn depth taken back into the model lies on that face, where
  // the pick finds it too.
  CPoint3d centre;
  ASSERT_TRUE(view_->ModelToWindow(CPoint3d(7.5, 7, 1.5), centre));
  const int cx = static_cast<int>(centre.x);
  const int cy = static_cast<int>(centre.y);
  probe.ProbeRect(cx - 2, cy - 2, cx + 3, cy + 3);
  EXPECT_EQ(probe.GetCoveredCount(), 25);
  int x = 0, y = 0;
  const double nearest = probe.GetNearest(x, y);
  CPoint3d drawn;
  ASSERT_TRUE(view_->WindowToModel(CPoint3d(x, y, nearest), drawn));
  EXPECT_NEAR(drawn.x, 7.5, 0.01);
  CPickHelper helper(view_.get(), x, y, 1);
  CPoint3d picked, window;
  ASSERT_TRUE(helper.PickPoint(picked));
  ASSERT_TRUE(view_->ModelToWindow(picked, window));
  // Faces are drawn pushed back by the polygon offset that keeps their
  // edges in front.
  EXPECT_GE(nearest, window.z - 1e-6);
  EXPECT_NEAR(nearest, window.z, 5e-4) << x << " " << y;

  // From an empty corner the search grows until it reaches the model.
  probe.ProbeAround(3, 3);
  EXPECT_GT(probe.GetCoveredCount(), 0);
  EXPECT_LT(probe.GetAverageDepth(), DepthProbe::kCoveredBelow);

  // Looking into the sky nothing is covered.
  scene.model.GetRenderingOptions()->SetShowViewName(false);
  view_->GetViewDefinition()->SetCameraLookAt(CPoint3d(30, 7, 1.5), CPoint3d(30, 7, 20), CUnitVector3d(1, 0, 0));
  Frame();
  probe.ProbeAround(kWidth / 2, kHeight / 2);
  EXPECT_EQ(probe.GetCoveredCount(), 0);
  EXPECT_EQ(probe.GetAverageDepth(), 0.5);
  view_->SetModel(nullptr);
}

TEST_F(DesignViewGLTest, AZoomWindowInPerspectiveCentresTheDrawnPointAndFillsTheHeight) {
  FirstPictureModel scene;
  Plain(scene.model);
  scene.model.GetRenderingOptions()->SetShowViewName(false);
  view_->SetModel(&scene.model);
  // From beside the wall, the first cube's face x = 7.5 well off the centre.
  view_->GetViewDefinition()->SetCameraLookAt(CPoint3d(30, 10, 1.5), CPoint3d(7, 10, 2.0), CUnitVector3d(0, 0, 1));
  view_->GetViewDefinition()->SetPerspective(true);
  Frame();
  const CPoint3d faceCentre(7.5, 7, 1.5);
  CPoint3d low, high, centre;
  ASSERT_TRUE(view_->ModelToWindow(CPoint3d(7.5, 6.5, 1), low));
  ASSERT_TRUE(view_->ModelToWindow(CPoint3d(7.5, 7.5, 2), high));
  ASSERT_TRUE(view_->ModelToWindow(faceCentre, centre));
  ASSERT_GT(std::abs(centre.x - kWidth / 2.0), 20.0);
  // A rectangle inside the face, centred on it.
  const int cx = static_cast<int>(std::lround(centre.x));
  const int cy = static_cast<int>(std::lround(centre.y));
  const int half = static_cast<int>(std::min(std::abs(high.x - low.x), std::abs(high.y - low.y)) / 2.0) - 1;
  ASSERT_GT(half, 3);
  // The point drawn under the rectangle's centre (faces lie a little behind
  // their true depth, by the polygon offset that keeps edges in front).
  DepthProbe probe(view_.get());
  probe.ProbeRect(cx, cy, cx + 1, cy + 1);
  ASSERT_EQ(probe.GetCoveredCount(), 1);
  CPoint3d drawn;
  ASSERT_TRUE(view_->WindowToModel(CPoint3d(cx, cy, probe.GetAverageDepth()), drawn));
  EXPECT_NEAR(drawn.x, 7.5, 0.5);
  view_->ZoomWindow({cx - half, cy - half}, {cx + half, cy + half});

  // That point comes to the viewport centre...
  ASSERT_TRUE(view_->ModelToWindow(drawn, centre));
  EXPECT_NEAR(centre.x, kWidth / 2.0, 1.0);
  EXPECT_NEAR(centre.y, kHeight / 2.0, 1.0);
  // ... at the depth drawn there, so the rectangle's height fills the view:
  // the brick-coloured face reaches just beyond the top and bottom rows.
  auto image = Frame();
  ASSERT_NE(image, nullptr);
  const auto brick = [&](int x, int row) {
    const CColor c = image->GetPixelColor(x, row);
    return c.GetRed() - c.GetBlue() > 60;
  };
  for (const int row : {1, kHeight / 2, kHeight - 2}) EXPECT_TRUE(brick(kWidth / 2, row)) << row;
  // The face is about as wide as high: both its sides are in view.
  int left = kWidth / 2, right = kWidth / 2;
  while (left > 0 && brick(left - 1, kHeight / 2)) --left;
  while (right < kWidth - 1 && brick(right + 1, kHeight / 2)) ++right;
  EXPECT_GT(left, 0);
  EXPECT_LT(right, kWidth - 1);
  EXPECT_GT(right - left, kHeight * 3 / 4);
  view_->SetModel(nullptr);
}

}  // namespace
