// The overlays on Mesa: watermarks placed, tiled and stretched, the camera's
// bands, the selection's dot screen, the drawing axes and the XOR rectangle,
// against what numpy or the drawing rules predict.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/face_shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/vertex_cache.h"
#include "common/serialization/dib.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/camera_bounds_drawing.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/face_highlight_render_packet.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/shape_builders.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/classic/tool_drawing.h"
#include "graphics/classic/watermark_drawing.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/components/design_cs.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/watermark.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

// An image of one colour with, when asked, a dark band 8 pixels wide along
// its left side and its top.
CDib* OverlayImage(int width, int height, CColor color, bool markers = false) {
  auto* dib = new CDib;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool dark = markers && (x < 8 || y < 8);
      uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
      p[0] = dark ? 0 : static_cast<uint8_t>(color.GetBlue());
      p[1] = dark ? 0 : static_cast<uint8_t>(color.GetGreen());
      p[2] = dark ? 0 : static_cast<uint8_t>(color.GetRed());
      p[3] = 255;
    }
  dib->CreateFromPixels(width, height, 32, 0, pixels.data());
  return dib;
}

class OverlayGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 512;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(model_.get());
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
    const CColor clear(255, 255, 255, 255);
    renderer_->Render(FrameParams{}, nullptr, &clear, 0);
    helper_ = renderer_->GetDrawingHelper();
    ASSERT_NE(helper_, nullptr);
    context_.model = model_.get();
    context_.drawingHelper = helper_;
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  void Clear(CColor color, int width = kWidth, int height = kHeight) {
    helper_->SetViewport(0, 0, width, height);
    helper_->SetClearColor(color);
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  std::vector<GLubyte> Read(int width = kWidth, int height = kHeight) {
    glFinish();
    std::vector<GLubyte> pixels(static_cast<size_t>(width * height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Every pixel against the numpy script's rows; the number of misses.
  int CompareWithNumpy(const std::vector<GLubyte>& pixels, int width, int height, const std::string& input) {
    const auto expected = mirova::testing::RunPython(
        "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
            "/graphics/classic/gl/tests/overlay_expected.py', run_name='__main__')\n",
        input);
    if (!expected.has_value()) {
      ADD_FAILURE() << "python3 with numpy is needed";
      return -1;
    }
    std::istringstream values(*expected);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k) {
          int want = -1;
          values >> want;
          const int got = pixels[static_cast<size_t>((y * width + x) * 4 + k)];
          if (std::abs(got - want) > 3 && ++wrong <= 5)
            ADD_FAILURE() << x << "," << y << "[" << k << "] " << got << " " << want;
        }
    return wrong;
  }

  testing::HeldModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  mirova::gl::IDrawingHelper* helper_ = nullptr;
  RenderContext context_;
};

TEST_F(OverlayGLTest, APlacedWatermarkSitsAtEachOfTheNinePositionsAsNumpyPlacesIt) {
  CViewDefinition view;
  view.SetViewportSize(kWidth, kHeight);
  const CColor color(40, 160, 90, 255);
  CWatermark watermark;
  watermark.SetImage(OverlayImage(200, 100, color));
  watermark.SetPositioned(true);
  watermark.SetScale(0.25);
  for (int position = 0; position <= 8; ++position) {
    SCOPED_TRACE(position);
    watermark.SetPosition(position);
    Clear(CColor(255, 255, 255, 255));
    DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
    std::ostringstream input;
    input << "watermark " << kWidth << ' ' << kHeight << " 255 255 255 200 100 0.25 " << position << ' '
          << color.GetRed() << ' ' << color.GetGreen() << ' ' << color.GetBlue() << " 255";
    EXPECT_EQ(CompareWithNumpy(Read(), kWidth, kHeight, input.str()), 0);
  }
  watermark.ReleaseTexture(helper_);
}

TEST_F(OverlayGLTest, AStretchedWatermarkKeepingItsAspectIsNarrowedAndAFadeIsMultipliedInOnce) {
  // A view four times as wide as high, in the lower half of the target.
  const int height = kHeight / 2;
  CViewDefinition view;
  view.SetViewportSize(kWidth, height);
  const CColor color(200, 30, 30, 255);
  CWatermark watermark;
  watermark.SetImage(OverlayImage(200, 100, color));
  watermark.SetStretched(true);
  watermark.SetMaintainAspect(true);
  watermark.SetTransitionOpacity(0.5);
  Clear(CColor(255, 255, 255, 255), kWidth, height);
  DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
  EXPECT_EQ(watermark.GetTransitionOpacity(), 1.0);
  std::ostringstream input;
  input << "stretched " << kWidth << ' ' << height << " 255 255 255 200 100 " << color.GetRed() << ' '
        << color.GetGreen() << ' ' << color.GetBlue() << " 127.5";
  EXPECT_EQ(CompareWithNumpy(Read(kWidth, height), kWidth, height, input.str()), 0);
  watermark.ReleaseTexture(helper_);
}

TEST_F(OverlayGLTest, ATiledWatermarkRepeatsEightTimesEachWay) {
  CViewDefinition view;
  view.SetViewportSize(kWidth, kHeight);
  CWatermark watermark;
  watermark.SetImage(OverlayImage(256, 128, CColor(255, 255, 255, 255), true));
  watermark.SetTiled(true);
  watermark.SetScale(0.5);
  Clear(CColor(255, 255, 255, 255));
  DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
  const std::vector<GLubyte> pixels = Read();
  auto runs = [&](int count, int step, int start) {
    int found = 0;
    bool dark = false;
    for (int i = 0; i < count; ++i) {
      const bool now = pixels[static_cast<size_t>((start + i * step) * 4)] < 128;
      if (now && !dark) ++found;
      dark = now;
    }
    return found;
  };
  // A row through the middle of the first tile row, a column through the
  // middle of the first tile column.
  EXPECT_EQ(runs(kWidth, 1, (kHeight - 32) * kWidth), 8);
  EXPECT_EQ(runs(kHeight, kWidth, 60), 8);
  watermark.ReleaseTexture(helper_);
}

TEST_F(OverlayGLTest, IntensityForAlphaDrawsTheBackgroundColourWhereTheImageIsDark) {
  CViewDefinition view;
  view.SetViewportSize(kWidth, kHeight);
  CWatermark watermark;
  watermark.SetImage(OverlayImage(64, 64, CColor(255, 255, 255, 255), true));
  watermark.SetStretched(true);
  watermark.SetMaintainAspect(false);
  watermark.SetIntensityForAlpha(true);
  model_->GetRenderingOptions()->SetBackgroundColor(CColor(0, 0, 255, 255));
  Clear(CColor(255, 255, 0, 255));
  DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
  const std::vector<GLubyte> pixels = Read();
  auto at = [&](int x, int y) { return &pixels[static_cast<size_t>((y * kWidth + x) * 4)]; };
  // The dark top band is opaque in the background colour; the bright middle
  // is transparent and lets the clear colour through.
  EXPECT_NEAR(at(kWidth / 2, kHeight - 32)[0], 0, 3);
  EXPECT_NEAR(at(kWidth / 2, kHeight - 32)[2], 255, 3);
  EXPECT_NEAR(at(kWidth / 2, kHeight / 2)[0], 255, 3);
  EXPECT_NEAR(at(kWidth / 2, kHeight / 2)[2], 0, 3);
  watermark.ReleaseTexture(helper_);
}

TEST_F(OverlayGLTest, CameraBandsDarkenWhatLiesOutsideTheCameraAspectAsNumpyDoes) {
  const int size = 500;
  for (const double aspect : {1.5, 0.5}) {
    SCOPED_TRACE(aspect);
    CViewDefinition view;
    view.SetViewportSize(size, size);
    CCamera camera = view.GetCamera();
    camera.AspectRatio = aspect;
    view.SetCamera(camera);
    Clear(CColor(255, 255, 255, 255), size, size);
    DrawCameraBounds(*model_.get(), *model_->GetRenderingOptions(), view, FrameParams{}, *helper_);
    const CColor band = model_->GetRenderingOptions()->GetBandColor();
    std::ostringstream input;
    input << "bands " << size << ' ' << size << " 255 255 255 " << aspect << ' ' << band.GetRed() << ' '
          << band.GetGreen() << ' ' << band.GetBlue() << ' ' << band.GetAlpha();
    EXPECT_EQ(CompareWithNumpy(Read(size, size), size, size, input.str()), 0);
  }
}

TEST_F(OverlayGLTest, ASelectedFaceShowsTheHighlightOnTheWindowAlignedDotsOnly) {
  const int size = 64;
  auto face = std::make_unique<mirova::gl::VertexCache>();
  BuildTexturedRectangle(*face, CPoint3d(0, 0, 0), CPoint3d(size, size, 0), false);
  Clear(CColor(255, 255, 255, 255), size, size);
  helper_->LoadIdentity(5888);
  helper_->LoadIdentity(5889);
  helper_->SetOrtho(5889, 0, size, 0, size, -1, 1);
  SelectionHighlightRenderStage stage;
  RenderPacketSink sink;
  stage.SetContext(&sink);
  const CColor highlight(0, 0, 200, 255);
  sink.Submit(PacketQueue::kFaceHighlights, new (sink.GetPool(), FaceHighlightRenderPacket::kPoolIndex)
                                                FaceHighlightRenderPacket(highlight, face.get()));
  ASSERT_TRUE(stage.ShouldRender(context_));
  stage.Render(context_);
  EXPECT_EQ(sink.GetQueue(PacketQueue::kFaceHighlights).GetCount(), 0u);
  const std::vector<GLubyte> pixels = Read(size, size);
  stage.ReleaseResources();
  // Rows repeat every 8: dots at x % 4 == 3 on row 0, x % 4 == 1 on row 4
  // (the most significant bit of a byte is its leftmost pixel).
  int wrong = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool dot = (y % 8 == 0 && x % 4 == 3) || (y % 8 == 4 && x % 4 == 1);
      const GLubyte* p = &pixels[static_cast<size_t>((y * size + x) * 4)];
      const bool highlighted = p[0] < 30 && p[2] > 170;
      const bool white = p[0] > 250 && p[2] > 250;
      if ((dot ? !highlighted : !white) && ++wrong <= 5)
        ADD_FAILURE() << x << "," << y << " " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(OverlayGLTest, TheXorRectangleMovedAwayAndBackLeavesThePixelsAsTheyWere) {
  struct View : testentities::TestView {
    mirova::gl::IDrawingHelper* GetDrawingHelper() override { return helper; }
    const CViewDefinition* GetViewDefinition() const override { return view; }
    mirova::gl::IDrawingHelper* helper = nullptr;
    const CViewDefinition* view = nullptr;
  };
  const int width = 200, height = 100;
  CViewDefinition definition;
  definition.SetViewportSize(width, height);
  View view;
  view.helper = helper_;
  view.view = &definition;
  // Something to draw over: a grey left half.
  Clear(CColor(30, 120, 200, 255), width, height);
  helper_->SetDepthTestEnabled(false);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, width / 2, height);
  helper_->SetClearColor(CColor(90, 90, 90, 255));
  helper_->Clear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const std::vector<GLubyte> before = Read(width, height);

  XorRectangle rectangle(view, {20, 10}, {20, 10}, mirova::gl::LineStipplePattern(0xFFFF));
  EXPECT_EQ(Read(width, height), before);
  rectangle.SetSecondCorner({150, 70});
  const std::vector<GLubyte> drawn = Read(width, height);
  // The top side runs along the boundary below window row 10 from the top
  // (y = height - 10 upward): one of the two rows it touches is inverted.
  auto inverted = [&](int row) {
    const GLubyte* p = &drawn[static_cast<size_t>((row * width + 120) * 4)];
    return int(p[0]) == 255 - 30 && int(p[2]) == 255 - 200;
  };
  EXPECT_NE(inverted(height - 10), inverted(height - 11));
  EXPECT_FALSE(inverted(height - 13));
  rectangle.SetSecondCorner({20, 10});
  EXPECT_EQ(Read(width, height), before);
  EXPECT_TRUE(helper_->IsDepthTestEnabled());
  EXPECT_TRUE(helper_->GetDepthMask());
}

}  // namespace
}  // namespace vellomar::graphics
