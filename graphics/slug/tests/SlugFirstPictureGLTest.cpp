// The first picture (a wall with a hole and a coloured cube placed twice,
// one of them turned) drawn off screen by the classic renderer and by the
// Slug renderer on Mesa's llvmpipe, compared: silhouettes, face colours at
// the pixels numpy puts inside the faces, and the edges where numpy puts
// them. Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/offscreen_gl_context.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/slug/slug_renderer.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

constexpr int kPictureWidth = 200;
constexpr int kPictureHeight = 150;

class SlugFirstPictureTest : public mirova::gl::testing::OffScreenContextTest {
 protected:
  SlugFirstPictureTest() : OffScreenContextTest(kPictureWidth, kPictureHeight) {}

  void SetUp() override {
    OffScreenContextTest::SetUp();
    if (IsSkipped()) return;
    // The drawing axes would cross the faces; they have their own tests.
    scene_.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  }

  void Aim(CViewDefinition& view) {
    view.SetCameraLookAt(eye_, target_, CUnitVector3d(0, 0, 1));
    view.SetViewportSize(kPictureWidth, kPictureHeight);
  }

  std::unique_ptr<mirova::imageutils::ImageRep> Classic() {
    auto context = mirova::gl::CreateOffScreenGLContext(kPictureWidth, kPictureHeight, 24, 8, 8, 24, 0, 0);
    if (context == nullptr) return nullptr;
    ClassicRenderer renderer;
    renderer.SetViewStages(nullptr, nullptr, nullptr);
    renderer.SetGLContext(context.release());
    renderer.SetModel(&scene_.model);
    Aim(renderer.GetViewDefinition());
    renderer.Render(FrameParams{}, nullptr, &clear_, 0);
    return renderer.GetRenderedImage();
  }

  CPoint3d eye_{4, -9, 13};
  CPoint3d target_{5, 5, 0};
  CColor clear_{30, 60, 90, 255};
  firstpicture::FirstPictureModel scene_;
};

bool IsBackground(CColor c, CColor clear) {
  return std::abs(c.GetRed() - clear.GetRed()) <= 3 && std::abs(c.GetGreen() - clear.GetGreen()) <= 3 &&
         std::abs(c.GetBlue() - clear.GetBlue()) <= 3;
}

TEST_F(SlugFirstPictureTest, SilhouetteFaceColoursAndEdgesMatchTheClassicRenderer) {
  const std::unique_ptr<mirova::imageutils::ImageRep> classic = Classic();
  ASSERT_NE(classic, nullptr);
  ASSERT_TRUE(context_->Activate());
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer slug(request);
  slug.CreateDeviceResources();
  ASSERT_NE(slug.GetDevice(), nullptr);
  slug.InitializeOffscreen(kPictureWidth, kPictureHeight);
  slug.SetModel(&scene_.model);
  Aim(slug.GetViewDefinition());
  slug.Render(FrameParams{}, nullptr, &clear_, 0);
  const std::unique_ptr<mirova::imageutils::ImageRep> image = slug.GetRenderedImage();
  ASSERT_NE(image, nullptr);

  // Silhouettes: where one draws something and the other the clear colour,
  // the classic mask's boundary lies within a pixel.
  const auto classicForeground = [&](int x, int y) {
    x = std::clamp(x, 0, kPictureWidth - 1);
    y = std::clamp(y, 0, kPictureHeight - 1);
    return !IsBackground(classic->GetPixelColor(x, y), clear_);
  };
  int silhouetteFaults = 0;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      const bool mine = !IsBackground(image->GetPixelColor(x, y), clear_);
      if (mine == classicForeground(x, y)) continue;
      bool nearBoundary = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) nearBoundary = nearBoundary || classicForeground(x + dx, y + dy) != classicForeground(x, y);
      if (!nearBoundary && silhouetteFaults++ < 5) ADD_FAILURE() << "silhouette differs at " << x << "," << y;
    }
  EXPECT_EQ(silhouetteFaults, 0);

  // Faces and edges where numpy puts them (rows bottom first).
  firstpicture::FirstPictureCamera camera;
  camera.width = kPictureWidth;
  camera.height = kPictureHeight;
  camera.perspective = true;
  camera.eye = eye_;
  camera.target = target_;
  camera.orthoHeight = slug.GetViewDefinition().GetOrthoHeight();
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string script = std::string(source) + "/graphics/classic/gl/tests/first_picture_expected.py";
  const auto expected = mirova::testing::RunPython("import runpy\nrunpy.run_path('" + script + "', run_name='__main__')\n",
                                                   firstpicture::DescribeFirstPicture(scene_, camera));
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  const CColor edge = scene_.model.GetRenderingOptions()->GetForegroundColor();
  const auto at = [&](const mirova::imageutils::ImageRep& picture, int x, int y) {
    return picture.GetPixelColor(std::clamp(x, 0, kPictureWidth - 1), std::clamp(kPictureHeight - 1 - y, 0, kPictureHeight - 1));
  };
  std::istringstream lines(*expected);
  std::string kind;
  int faces = 0, edges = 0, faceFaults = 0, edgeFaults = 0;
  while (lines >> kind) {
    int x = 0, y = 0;
    lines >> x >> y;
    if (kind == "I") {
      int r = 0, g = 0, b = 0;
      lines >> r >> g >> b;
      // Three pixels inside the face: every pixel around is the face's too.
      bool inside = true;
      for (int dy = -3; dy <= 3 && inside; ++dy)
        for (int dx = -3; dx <= 3 && inside; ++dx) {
          const CColor c = at(*classic, x + dx, y + dy);
          inside = std::abs(c.GetRed() - r) <= 3 && std::abs(c.GetGreen() - g) <= 3 && std::abs(c.GetBlue() - b) <= 3;
        }
      if (!inside) continue;
      ++faces;
      const CColor mine = at(*image, x, y);
      const CColor theirs = at(*classic, x, y);
      if (std::abs(mine.GetRed() - theirs.GetRed()) > 4 || std::abs(mine.GetGreen() - theirs.GetGreen()) > 4 ||
          std::abs(mine.GetBlue() - theirs.GetBlue()) > 4) {
        if (faceFaults++ < 5)
          ADD_FAILURE() << "face pixel " << x << "," << y << " is " << std::hex << mine.GetPacked() << ", classic "
                        << theirs.GetPacked() << std::dec;
      }
    } else if (kind == "B") {
      continue;
    } else {
      ++edges;
      // The darkest of the 3 x 3 around the edge's pixel.
      int best = 1 << 30;
      CColor darkest;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const CColor c = at(*image, x + dx, y + dy);
          const int sum = c.GetRed() + c.GetGreen() + c.GetBlue();
          if (sum < best) best = sum, darkest = c;
        }
      if (std::abs(darkest.GetRed() - edge.GetRed()) > 24 || std::abs(darkest.GetGreen() - edge.GetGreen()) > 24 ||
          std::abs(darkest.GetBlue() - edge.GetBlue()) > 24) {
        if (edgeFaults++ < 5)
          ADD_FAILURE() << "edge pixel " << x << "," << y << " darkest " << std::hex << darkest.GetPacked() << std::dec;
      }
    }
  }
  EXPECT_GT(faces, 1000);
  EXPECT_GT(edges, 20);
  EXPECT_EQ(faceFaults, 0);
  EXPECT_EQ(edgeFaults, 0);

  // A second frame is the same picture.
  slug.Render(FrameParams{}, nullptr, &clear_, 0);
  const std::unique_ptr<mirova::imageutils::ImageRep> again = slug.GetRenderedImage();
  ASSERT_NE(again, nullptr);
  int different = 0;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) different += image->GetPixelColor(x, y) != again->GetPixelColor(x, y);
  EXPECT_EQ(different, 0);
}

}  // namespace
}  // namespace vellomar::graphics
