// The first picture end to end: a model built with the kernel (a wall with a
// hole, a coloured unit cube placed plain and turned) drawn by the classic
// renderer on Mesa, against the pixels numpy works out from the camera alone.
#include <gtest/gtest.h>

#include <memory>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "graphics/scene_graph/frame_params.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using firstpicture::FirstPictureCamera;
using firstpicture::FirstPictureModel;

class FirstPictureGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(&model_.model);
    // The drawing axes would cross the faces; they have their own tests.
    model_.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
    renderer_->GetViewDefinition().SetCameraLookAt(eye_, target_, CUnitVector3d(0, 0, 1));
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  std::unique_ptr<mirova::imageutils::ImageRep> Frame() {
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    return renderer_->GetRenderedImage();
  }

  void Compare(const mirova::imageutils::ImageRep& image, bool perspective) {
    FirstPictureCamera camera;
    camera.width = kWidth;
    camera.height = kHeight;
    camera.perspective = perspective;
    camera.eye = eye_;
    camera.target = target_;
    camera.orthoHeight = renderer_->GetViewDefinition().GetOrthoHeight();
    firstpicture::CompareWithFirstPicture(image, model_, camera, clear_);
  }

  FirstPictureModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  const CPoint3d eye_{4, -9, 13};
  const CPoint3d target_{5, 5, 0};
  const CColor clear_{30, 60, 90, 255};
};

TEST_F(FirstPictureGLTest, FacesEdgesAndBackgroundLandWhereTheCameraPutsThemInPerspectiveAndParallel) {
  for (const bool perspective : {true, false}) {
    SCOPED_TRACE(perspective ? "perspective" : "parallel");
    renderer_->GetViewDefinition().SetPerspective(perspective);
    auto first = Frame();
    ASSERT_NE(first, nullptr);
    Compare(*first, perspective);
    // The next frame records and plays the queues again: the same picture.
    auto second = Frame();
    ASSERT_NE(second, nullptr);
    int different = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) different += first->GetPixelColor(x, y) != second->GetPixelColor(x, y);
    EXPECT_EQ(different, 0);
  }
}

}  // namespace
}  // namespace vellomar::graphics
