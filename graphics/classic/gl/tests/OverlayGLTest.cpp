// The overlays on Mesa: watermarks placed, tiled and stretched, the camera's
// bands, the selection's dot screen, the drawing axes and the XOR rectangle,
// against what numpy or the drawing rules predict.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/gl/vertex_cache.h"
#include "common/serialization/dib.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/active_component_drawing.h"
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
#include "model/components/component_cs.h"
#include "model/components/component_definition.h"
#include "model/components/design_cs.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/styles/watermark.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

// An image of one colour with, when asked, a dark band 8 pixels wide along
// its left side and its top.
CDib* OverlayImage(int width, int height, CColor color, bool markers = false) {
  // The caller receives a bare pointer and nothing here deletes the image. The callers in these
  // tests hand it straight to SetImage.
  auto* dib = new CDib;
  // Four bytes a pixel with no padding between rows, so a 200 by 100 image takes 80000 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // With markers, pixel (3, 50) is dark through x and (50, 3) through y, while (20, 20) keeps
      // the colour. Without them the whole image is plain.
      const bool dark = markers && (x < 8 || y < 8);
      uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
      // The bytes are laid down blue, green, red, alpha, the reverse of the red-first order that
      // Read returns. Alpha stays 255 even in the dark bands, so any transparency seen in a test
      // comes from the watermark's settings.
      p[0] = dark ? 0 : static_cast<uint8_t>(color.GetBlue());
      p[1] = dark ? 0 : static_cast<uint8_t>(color.GetGreen());
      p[2] = dark ? 0 : static_cast<uint8_t>(color.GetRed());
      p[3] = 255;
    }
  dib->CreateFromPixels(width, height, 32, 0, pixels.data());
  return dib;
}

// Holds one renderer on an off-screen context and lends its drawing helper to the tests. A test
// clears, draws through the helper or through render stages, reads the pixels back and compares
// them with values computed independently.
class OverlayGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 512;

  void SetUp() override {
    // Skipping returns from SetUp before the renderer exists. googletest still runs TearDown after
    // that, which is why TearDown tests renderer_ for null.
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    // The unique_ptr gives up the context here, so the fixture no longer deletes it itself and
    // must not use the local pointer afterwards.
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(model_.get());
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
    const CColor clear(255, 255, 255, 255);
    // One whole frame goes through the renderer before its helper is fetched. From then on the
    // tests bypass Render and draw with the helper directly.
    renderer_->Render(FrameParams{}, nullptr, &clear, 0);
    helper_ = renderer_->GetDrawingHelper();
    ASSERT_NE(helper_, nullptr);
    // Stages called directly by a test get their model and helper from this context. The view
    // definition is not set here; the fog test fills it in for itself.
    context_.model = model_.get();
    context_.drawingHelper = helper_;
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      // The renderer was given the GL context, so it goes first, while the window system layer is
      // still up. helper_ came from the renderer and must not be used after this.
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  // Chooses the drawing area as well as the background. A test that works in a smaller corner of
  // the target passes its size here and the same size to Read.
  void Clear(CColor color, int width = kWidth, int height = kHeight) {
    helper_->SetViewport(0, 0, width, height);
    helper_->SetClearColor(color);
    // glClear is not limited by the viewport, so the whole target takes the colour even when a
    // smaller size was given. The width and height matter to what is drawn next.
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Returns tightly packed RGBA rows starting at the bottom, as glReadPixels delivers them. Pixel
  // (x, y) starts at (y * width + x) * 4 with y counted upward, so the top row of the image is
  // height - 1.
  std::vector<GLubyte> Read(int width = kWidth, int height = kHeight) {
    glFinish();
    std::vector<GLubyte> pixels(static_cast<size_t>(width * height) * 4);
    // At four bytes a pixel each row is already a multiple of four bytes long, so the default pack
    // alignment adds no padding and the vector's size is exact.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Every pixel against the numpy script's rows; the number of misses.
  int CompareWithNumpy(const std::vector<GLubyte>& pixels, int width, int height, const std::string& input) {
    // The script is found through MIROVA_SOURCE_DIR, which has to be set in the environment
    // because a std::string is built from it. The case to compute travels as one line of text in
    // input.
    const auto expected = mirova::testing::RunPython(
        "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
            "/graphics/classic/gl/tests/overlay_expected.py', run_name='__main__')\n",
        input);
    if (!expected.has_value()) {
      ADD_FAILURE() << "python3 with numpy is needed";
      // No count of misses can be -1, so the caller's comparison with 0 fails too instead of
      // passing without a check.
      return -1;
    }
    std::istringstream values(*expected);
    int wrong = 0;
    // The script has to print three numbers a pixel in this same order, bottom row first and left
    // to right, since the values are matched by position alone.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k) {
          // If the output runs out early, want keeps -1 and a channel of 3 or more then counts as
          // a miss, so a short answer does not pass for a match.
          int want = -1;
          values >> want;
          const int got = pixels[static_cast<size_t>((y * width + x) * 4 + k)];
          // A difference of up to 3 levels out of 255 is accepted for rounding. Every larger one
          // is counted, but the first five alone are printed, so a misplaced image does not flood
          // the log.
          if (std::abs(got - want) > 3 && ++wrong <= 5)
            ADD_FAILURE() << x << "," << y << "[" << k << "] " << got << " " << want;
        }
    return wrong;
  }

  // Declared before renderer_, which keeps a raw pointer to this model. Members are destroyed in
  // reverse order, so the model outlives the renderer even without TearDown.
  testing::HeldModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  // Borrowed from renderer_ and never deleted here.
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
  // Image and scale stay the same while the position runs from 0 to 8, so one watermark object is
  // drawn nine times and releases its texture once at the end.
  for (int position = 0; position <= 8; ++position) {
    SCOPED_TRACE(position);
    watermark.SetPosition(position);
    // Without a fresh background the watermark from the previous position would still be there and
    // count as misses.
    Clear(CColor(255, 255, 255, 255));
    DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
    // The fields are read by position: kind, viewport size, background, image size, scale,
    // position, colour and finally the opacity from 0 to 255. Changing the order here means
    // changing the script.
    std::ostringstream input;
    input << "watermark " << kWidth << ' ' << kHeight << " 255 255 255 200 100 0.25 " << position << ' '
          << color.GetRed() << ' ' << color.GetGreen() << ' ' << color.GetBlue() << " 255";
    EXPECT_EQ(CompareWithNumpy(Read(), kWidth, kHeight, input.str()), 0);
  }
  // Releasing needs the helper, and TearDown destroys the renderer that supplied it, so this has
  // to happen inside the test body.
  watermark.ReleaseTexture(helper_);
}

TEST_F(OverlayGLTest, AStretchedWatermarkKeepingItsAspectIsNarrowedAndAFadeIsMultipliedInOnce) {
  // A view four times as wide as high, in the lower half of the target.
  const int height = kHeight / 2;
  CViewDefinition view;
  view.SetViewportSize(kWidth, height);
  const CColor color(200, 30, 30, 255);
  CWatermark watermark;
  // The image is twice as wide as high and the view is 1024 by 256, four times as wide. Kept in
  // proportion at the full height, the image covers 256 * 2 = 512 of the 1024 columns.
  watermark.SetImage(OverlayImage(200, 100, color));
  watermark.SetStretched(true);
  watermark.SetMaintainAspect(true);
  watermark.SetTransitionOpacity(0.5);
  Clear(CColor(255, 255, 255, 255), kWidth, height);
  DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
  // Drawing uses the fade up and puts the opacity back to 1, so a fade has to be set again before
  // each draw that should show it.
  EXPECT_EQ(watermark.GetTransitionOpacity(), 1.0);
  std::ostringstream input;
  // The last field is the opacity on the 0 to 255 scale: 0.5 * 255 = 127.5. Had the fade been
  // applied twice, the blend would be at a quarter and the comparison would miss.
  input << "stretched " << kWidth << ' ' << height << " 255 255 255 200 100 " << color.GetRed() << ' '
        << color.GetGreen() << ' ' << color.GetBlue() << " 127.5";
  EXPECT_EQ(CompareWithNumpy(Read(kWidth, height), kWidth, height, input.str()), 0);
  watermark.ReleaseTexture(helper_);
}

TEST_F(OverlayGLTest, ATiledWatermarkRepeatsEightTimesEachWay) {
  CViewDefinition view;
  view.SetViewportSize(kWidth, kHeight);
  CWatermark watermark;
  // At scale 0.5 a tile is 128 by 64 pixels, so 1024 / 128 and 512 / 64 both give eight repeats.
  // The dark bands make each tile countable, since white tiles on white could not be told apart.
  watermark.SetImage(OverlayImage(256, 128, CColor(255, 255, 255, 255), true));
  watermark.SetTiled(true);
  watermark.SetScale(0.5);
  Clear(CColor(255, 255, 255, 255));
  DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
  const std::vector<GLubyte> pixels = Read();
  // Counts the dark stretches along a line of pixels, where step is 1 for a row and kWidth for a
  // column. Starting from not dark lets a band that touches the first pixel count as well.
  auto runs = [&](int count, int step, int start) {
    int found = 0;
    bool dark = false;
    for (int i = 0; i < count; ++i) {
      // Red alone decides, because the image holds nothing but black and white. The 8 pixel band
      // shrinks to about 4 at scale 0.5, so each tile gives one short dark run.
      const bool now = pixels[static_cast<size_t>((start + i * step) * 4)] < 128;
      if (now && !dark) ++found;
      dark = now;
    }
    return found;
  };
  // A row through the middle of the first tile row, a column through the
  // middle of the first tile column.
  EXPECT_EQ(runs(kWidth, 1, (kHeight - 32) * kWidth), 8);
  // Column 60 lies in the first 128 pixel tile and well clear of the band at its left edge. It
  // therefore meets just the bands along the tops of the tiles, one in every 64 rows.
  EXPECT_EQ(runs(kHeight, kWidth, 60), 8);
  watermark.ReleaseTexture(helper_);
}

TEST_F(OverlayGLTest, IntensityForAlphaDrawsTheBackgroundColourWhereTheImageIsDark) {
  CViewDefinition view;
  view.SetViewportSize(kWidth, kHeight);
  CWatermark watermark;
  // Stretched without keeping its aspect, the 64 by 64 image fills 1024 by 512. The top band of 8
  // rows becomes 8 * 512 / 64 = 64 rows, from 448 to 511, and the left band becomes 128 columns.
  watermark.SetImage(OverlayImage(64, 64, CColor(255, 255, 255, 255), true));
  watermark.SetStretched(true);
  watermark.SetMaintainAspect(false);
  watermark.SetIntensityForAlpha(true);
  // Blue against the yellow clear colour differs in every channel, so red and blue are enough to
  // tell which of the two a pixel shows.
  model_->GetRenderingOptions()->SetBackgroundColor(CColor(0, 0, 255, 255));
  Clear(CColor(255, 255, 0, 255));
  DrawWatermark(watermark, *model_->GetRenderingOptions(), view, *helper_, 1.0, FrameParams{});
  const std::vector<GLubyte> pixels = Read();
  // Rows count upward from the bottom, so kHeight - 32 is row 480, the middle of the stretched top
  // band. Column 512 is far from the left band.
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
  // A square viewport has aspect 1, between the two values tried. Aspect 1.5 leaves the excess
  // above and below, and 0.5 leaves it at the sides, so both arrangements are covered.
  const int size = 500;
  for (const double aspect : {1.5, 0.5}) {
    SCOPED_TRACE(aspect);
    CViewDefinition view;
    view.SetViewportSize(size, size);
    // This is a copy of the camera, so the changed aspect takes effect only once SetCamera puts it
    // back.
    CCamera camera = view.GetCamera();
    camera.AspectRatio = aspect;
    view.SetCamera(camera);
    Clear(CColor(255, 255, 255, 255), size, size);
    DrawCameraBounds(*model_.get(), *model_->GetRenderingOptions(), view, FrameParams{}, *helper_);
    // The script gets the band colour with its alpha from the options, so the expected blend
    // follows the model's setting instead of a constant repeated here.
    const CColor band = model_->GetRenderingOptions()->GetBandColor();
    std::ostringstream input;
    input << "bands " << size << ' ' << size << " 255 255 255 " << aspect << ' ' << band.GetRed() << ' '
          << band.GetGreen() << ' ' << band.GetBlue() << ' ' << band.GetAlpha();
    EXPECT_EQ(CompareWithNumpy(Read(size, size), size, size, input.str()), 0);
  }
}

TEST_F(OverlayGLTest, ASelectedFaceShowsTheHighlightOnTheWindowAlignedDotsOnly) {
  const int size = 64;
  // The packet is given a bare pointer to this geometry, so the cache has to live until the stage
  // has rendered.
  auto face = std::make_unique<mirova::gl::VertexCache>();
  BuildTexturedRectangle(*face, CPoint3d(0, 0, 0), CPoint3d(size, size, 0), false);
  Clear(CColor(255, 255, 255, 255), size, size);
  helper_->LoadIdentity(5888);
  helper_->LoadIdentity(5889);
  // One unit is one pixel with the origin at the lower left, so the rectangle from (0, 0) to (64,
  // 64) covers each pixel of the area read back.
  helper_->SetOrtho(5889, 0, size, 0, size, -1, 1);
  SelectionHighlightRenderStage stage;
  RenderPacketSink sink;
  // The stage takes its packets from this sink, so the connection has to be made before Render.
  stage.SetContext(&sink);
  const CColor highlight(0, 0, 200, 255);
  // The packet is built in the sink's pool and passed on as a bare pointer. The test must not
  // delete it.
  sink.Submit(PacketQueue::kFaceHighlights, new (sink.GetPool(), FaceHighlightRenderPacket::kPoolIndex)
                                                FaceHighlightRenderPacket(highlight, face.get()));
  ASSERT_TRUE(stage.ShouldRender(context_));
  stage.Render(context_);
  // Rendering has to empty the queue as well as draw it. A packet left behind would be drawn again
  // with the next frame.
  EXPECT_EQ(sink.GetQueue(PacketQueue::kFaceHighlights).GetCount(), 0u);
  const std::vector<GLubyte> pixels = Read(size, size);
  // The stage's GL resources are given back while the context is still current. The stage is a
  // local and is gone before TearDown runs.
  stage.ReleaseResources();
  // Rows repeat every 8: dots at x % 4 == 3 on row 0, x % 4 == 1 on row 4
  // (the most significant bit of a byte is its leftmost pixel).
  int wrong = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The pattern is tied to window coordinates, not to the face. The first dots are (3, 0), (7,
      // 0), (1, 4) and (5, 4), which makes four in each 8 by 8 block, or 256 of the 4096 pixels.
      const bool dot = (y % 8 == 0 && x % 4 == 3) || (y % 8 == 4 && x % 4 == 1);
      const GLubyte* p = &pixels[static_cast<size_t>((y * size + x) * 4)];
      const bool highlighted = p[0] < 30 && p[2] > 170;
      const bool white = p[0] > 250 && p[2] > 250;
      // Checked both ways: a dot has to carry the highlight and any other pixel has to stay white.
      // A solid fill and an empty drawing both fail.
      if ((dot ? !highlighted : !white) && ++wrong <= 5)
        ADD_FAILURE() << x << "," << y << " " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
  EXPECT_EQ(wrong, 0);
}

// Which of the half-lines' pixels carry their colour, as numpy projects them.
class OverlayAxesGLTest : public OverlayGLTest {
 protected:
  static constexpr int kSize = 256;

  // The result for one half-line: how many distinct pixels it should touch and how many of those
  // were found in its colour.
  struct Coverage {
    int pixels = 0;
    int coloured = 0;
    // A half-line with no pixels in view gives 0 instead of dividing by zero.
    double Fraction() const { return pixels > 0 ? double(coloured) / pixels : 0.0; }
  };

  // Draws the axes of the model through the queue and the non-edge lines
  // stage, as a frame would.
  std::vector<GLubyte> DrawAxes(const CViewDefinition& view) {
    Clear(CColor(255, 255, 255, 255), kSize, kSize);
    mirova::geometry::CMatrix4x4 modelView;
    view.GetViewMatrix(modelView);
    helper_->LoadMatrix(5888, modelView.a);
    helper_->LoadMatrix(5889, view.GetProjection().a);
    // Lines are drawn whatever the depth buffer holds, so coverage depends on position and stipple
    // alone.
    helper_->SetDepthTestEnabled(false);
    RenderPacketSink sink;
    DesignAxisRenderStage axes;
    NonEdgeLinesRenderStage lines;
    // Both stages share one sink. The axes stage fills the line queue and the lines stage draws
    // from it, so the two Render calls below have to keep this order.
    axes.SetContext(&sink);
    lines.SetContext(&sink);
    axes.Render(context_);
    lines.Render(context_);
    lines.ReleaseResources();
    EXPECT_EQ(sink.GetQueue(PacketQueue::kLines).GetCount(), 0u);
    return Read(kSize, kSize);
  }

  // For each direction from the origin, the distinct pixels numpy puts the
  // half-line on, and how many of them pass the colour test, also taking the
  // pixels on either side across the line (a line on a pixel boundary may
  // light either).
  std::vector<Coverage> Measure(const std::vector<GLubyte>& pixels, const CViewDefinition& view,
                                const CPoint3d& origin, const std::vector<CPoint3d>& directions,
                                const std::vector<std::function<bool(const GLubyte*)>>& tests,
                                double from = 1e-3, double to = 1e4) {
    mirova::geometry::CMatrix4x4 modelView, clip;
    view.GetViewMatrix(modelView);
    // clip combines projection and model-view, so the script can project points by itself without
    // knowing anything about the camera.
    view.GetProjection().Multiply(clip, modelView);
    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged. The default six could
    // shift a projected line by a visible amount.
    input.precision(17);
    input << kSize << ' ' << kSize;
    for (double value : clip.a) input << ' ' << value;
    // from and to bound the stretch of each half-line that is looked at. The defaults start just
    // off the origin and run far past any view used here.
    input << ' ' << origin.x << ' ' << origin.y << ' ' << origin.z << ' ' << from << ' ' << to;
    for (const CPoint3d& d : directions) input << ' ' << d.x << ' ' << d.y << ' ' << d.z;
    const auto expected = mirova::testing::RunPython(
        "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
            "/graphics/classic/gl/tests/axes_expected.py', run_name='__main__')\n",
        input.str());
    std::vector<Coverage> out;
    if (!expected.has_value()) {
      ADD_FAILURE() << "python3 with numpy is needed";
      // An empty result marks the failure. Callers assert the size before they index, so they stop
      // there.
      return out;
    }
    std::istringstream values(*expected);
    for (size_t line = 0; line < directions.size(); ++line) {
      int count = 0;
      values >> count;
      std::vector<std::pair<double, double>> points(static_cast<size_t>(count));
      for (auto& point : points) values >> point.first >> point.second;
      Coverage coverage;
      // The line has no usable direction on the screen with fewer than two points. An empty entry
      // is still stored, so that results and directions keep the same indices.
      if (count < 2) {
        out.push_back(coverage);
        continue;
      }
      // Decides which way is across the line. From (10, 10) to (20, 90) it rises 80 and moves 10
      // sideways, so it is steep and the neighbours are taken in x; a flatter line takes them in
      // y.
      const bool steep = std::fabs(points.back().second - points.front().second) >
                         std::fabs(points.back().first - points.front().first);
      std::set<std::pair<int, int>> seen;
      for (const auto& point : points) {
        const std::pair<int, int> pixel(static_cast<int>(point.first), static_cast<int>(point.second));
        // Neighbouring samples often fall on the same pixel. Counting it once keeps the fraction a
        // share of pixels and not of samples.
        if (!seen.insert(pixel).second) continue;
        ++coverage.pixels;
        bool hit = false;
        for (int d = -1; d <= 1 && !hit; ++d) {
          const int px = pixel.first + (steep ? d : 0), py = pixel.second + (steep ? 0 : d);
          // A line along the edge of the picture has neighbours outside it, which would index past
          // the row or the vector.
          if (px < 0 || py < 0 || px >= kSize || py >= kSize) continue;
          hit = tests[line](&pixels[static_cast<size_t>((py * kSize + px) * 4)]);
        }
        // One hit is enough for a pixel, however many of the three candidates match, so coloured
        // never exceeds pixels and the fraction stays between 0 and 1.
        coverage.coloured += hit ? 1 : 0;
      }
      out.push_back(coverage);
    }
    return out;
  }
};

TEST_F(OverlayAxesGLTest, TheSixHalfAxesLieWhereNumpyProjectsThemSolidForwardDottedBackward) {
  // The two upper limits matter as much as the lower one: the white background has a strong red
  // channel too and is rejected by its green and blue.
  auto red = [](const GLubyte* p) { return p[0] > 120 && p[1] < 90 && p[2] < 90; };
  auto green = [](const GLubyte* p) { return p[1] > 120 && p[0] < 90 && p[2] < 90; };
  auto blue = [](const GLubyte* p) { return p[2] > 120 && p[0] < 90 && p[1] < 90; };
  // Kept in step with directions: each colour appears twice, with the positive half-axis at the
  // even index and the negative one at the odd index.
  const std::vector<std::function<bool(const GLubyte*)>> tests = {red, red, green, green, blue, blue};
  const std::vector<CPoint3d> directions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  struct Case {
    const char* name;
    CPoint3d origin;
    int visible;
  };
  // The second origin lies left of the view; its x axis still crosses it.
  const Case cases[] = {{"origin in view", {0, 0, 0}, 6}, {"origin outside", {-30, 0, 0}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same origin goes to the model, which draws from it, and to Measure, which projects from
    // it.
    model_->GetDesignAxes()->SetOrigin(c.origin);
    CViewDefinition view;
    view.SetViewportSize(kSize, kSize);
    view.SetCameraLookAt(CPoint3d(12, -16, 9), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    view.SetNearFar(0.5, 200, true);
    const std::vector<GLubyte> pixels = DrawAxes(view);
    const std::vector<Coverage> solid = Measure(pixels, view, c.origin, directions, tests);
    ASSERT_EQ(solid.size(), 6u);
    int visible = 0;
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      // A half-axis expected on fewer than 20 pixels is taken as out of view, since a fraction of
      // so few says little. The count of those that remain is checked after the loop.
      if (solid[i].pixels < 20) continue;
      ++visible;
      if (i % 2 == 0) {
        // A solid line should cover nearly all its pixels. The tenth allowed to miss leaves room
        // for the ends and for places where another axis is drawn over it.
        EXPECT_GT(solid[i].Fraction(), 0.9);
      } else {
        // One drawn step in four.
        EXPECT_GT(solid[i].Fraction(), 0.1);
        // The bounds sit on either side of a quarter. The upper one tells a dotted line from a
        // solid one, and the lower one tells it from a line that was not drawn.
        EXPECT_LT(solid[i].Fraction(), 0.45);
      }
    }
    EXPECT_EQ(visible, c.visible);
    // The positive x axis crosses the view in both cases, so a projection that yields next to
    // nothing cannot slip through.
    EXPECT_GT(solid[0].pixels, 100);
  }
  model_->GetDesignAxes()->Reset();
}

TEST_F(OverlayAxesGLTest, TheActiveComponentAxesRunInTheAccentColoursAlongNumpysSegmentsAndStopAtTheirLength) {
  CViewDefinition view;
  view.SetViewportSize(kSize, kSize);
  view.SetCameraLookAt(CPoint3d(12, -16, 9), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  view.SetNearFar(0.5, 200, true);
  // A turn and a shift together show that the axes follow the component's own placement and not
  // the model's axes.
  const CTransform placement =
      CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 0.4) * CTransform::Translation({1, 1, 0});
  // The 100 is the axis length in pixels, the same figure that PixelsToModelLength converts below.
  // The two have to change together.
  CComponentCS axes(100, false, false, false, CComponentCS::kDefaultValue);
  axes.transform = placement;
  Clear(CColor(255, 255, 255, 255), kSize, kSize);
  mirova::geometry::CMatrix4x4 modelView;
  view.GetViewMatrix(modelView);
  helper_->LoadMatrix(5888, modelView.a);
  helper_->LoadMatrix(5889, view.GetProjection().a);
  DrawComponentCS(axes, view, *helper_, CColor(255, 255, 255, 255), 1.0);
  const std::vector<GLubyte> pixels = Read(kSize, kSize);
  auto red = [](const GLubyte* p) { return p[0] > 120 && p[1] < 90 && p[2] < 90; };
  auto green = [](const GLubyte* p) { return p[1] > 120 && p[0] < 90 && p[2] < 90; };
  auto blue = [](const GLubyte* p) { return p[2] > 120 && p[0] < 90 && p[1] < 90; };
  const CPoint3d origin = placement.GetOrigin();
  std::vector<CPoint3d> directions;
  for (const CPoint3d& axis : {CPoint3d(1, 0, 0), CPoint3d(0, 1, 0), CPoint3d(0, 0, 1)}) {
    // Directions go through TransformVector, which leaves the translation out. The rotation keeps
    // them at length 1, so distances along them are model lengths.
    const CVector3d d = placement.TransformVector(CVector3d(axis.x, axis.y, axis.z));
    directions.push_back(CPoint3d(d.x, d.y, d.z));
  }
  // In a perspective view a pixel covers more of the model the farther away it is, so the length
  // is worked out at the axes' own origin.
  const double length = view.PixelsToModelLength(100, origin);
  // The first and last twentieth are left out: the three colours meet at the origin, and the exact
  // end pixel depends on rounding.
  const std::vector<Coverage> on = Measure(pixels, view, origin, directions, {red, green, blue}, 0.05 * length,
                                           0.95 * length);
  // The same directions from 1.1 to 3 lengths must show no axis colour at all, which proves that
  // the axes end and do not run on across the view.
  const std::vector<Coverage> beyond = Measure(pixels, view, origin, directions, {red, green, blue}, 1.1 * length,
                                               3 * length);
  ASSERT_EQ(on.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(on[i].pixels, 30);
    EXPECT_GT(on[i].Fraction(), 0.9);
    EXPECT_EQ(beyond[i].coloured, 0);
  }
}

TEST_F(OverlayAxesGLTest, AnOpenInstancesBoxIsThirtyPixelsLargerEveryWayInDarkAndLightGrey) {
  operationstest::Wall m;
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Part", DefinitionKind::kComponent);
  m.root->GetDefinitionList()->Add(definition);
  // The corners span 1 to 3 in x and 1 to 2 in y and z. The face stays away from the origin on
  // purpose, so a box without the origin would come out visibly smaller.
  CVertex* v[4] = {new CVertex(CPoint3d(1, 1, 1)), new CVertex(CPoint3d(3, 1, 1)), new CVertex(CPoint3d(3, 2, 2)),
                   new CVertex(CPoint3d(1, 2, 2))};
  operationstest::AddFace(definition, {v[0], v[1], v[2], v[3]});
  // The identity placement makes the definition's coordinates model coordinates, so the box can go
  // to the script as it is.
  CComponentInstance* instance = m.Place(definition, m.root, CTransform());
  // A parallel view from above and a little aside, so that every edge shows.
  CViewDefinition view;
  view.SetViewportSize(kSize, kSize);
  view.SetCameraLookAt(CPoint3d(6, -4, 50), CPoint3d(1.5, 1, 0), CUnitVector3d(0, 1, 0));
  // In a parallel view a pixel has the same model size at every depth. The margin is then one
  // number, 30 * 8 / 256 = 0.9375 units.
  view.SetPerspective(false);
  view.SetHeight(8);
  view.SetNearFar(1, 100, true);
  Clear(CColor(255, 255, 255, 255), kSize, kSize);
  mirova::geometry::CMatrix4x4 modelView, clip;
  view.GetViewMatrix(modelView);
  helper_->LoadMatrix(5888, modelView.a);
  helper_->LoadMatrix(5889, view.GetProjection().a);
  helper_->SetDepthTestEnabled(false);
  RenderPacketSink sink;
  DrawActivePathInstanceBox(sink, *instance, view, CColor(255, 255, 255, 255), 1.0);
  // Checked before the lines stage runs, because rendering empties the queue.
  EXPECT_EQ(sink.GetQueue(PacketQueue::kLines).GetCount(), 2u);
  NonEdgeLinesRenderStage lines;
  lines.SetContext(&sink);
  lines.Render(context_);
  lines.ReleaseResources();
  const std::vector<GLubyte> pixels = Read(kSize, kSize);

  view.GetProjection().Multiply(clip, modelView);
  std::ostringstream input;
  input.precision(17);
  input << kSize << ' ' << kSize;
  for (double value : clip.a) input << ' ' << value;
  // The definition's box with the origin added, grown by 30 pixels of the
  // parallel view (8 units over the viewport's height) every way.
  input << " 0 0 0 3 2 2 " << 30 * 8.0 / kSize;
  const auto expected = mirova::testing::RunPython(
      "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
          "/graphics/classic/gl/tests/box_expected.py', run_name='__main__')\n",
      input.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream values(*expected);
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  values >> xmin >> xmax >> ymin >> ymax;
  // The minima start at the far side and the maxima at -1, so the first drawn pixel sets all four.
  // If nothing is drawn they keep these values and the comparisons below fail.
  int drawnXmin = kSize, drawnXmax = -1, drawnYmin = kSize, drawnYmax = -1, dark = 0, light = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const GLubyte* p = &pixels[static_cast<size_t>((y * kSize + x) * 4)];
      // Any pixel clearly darker than the white background counts as part of the box, so its
      // outline is found without knowing which grey is where.
      if (p[0] > 240) continue;
      drawnXmin = std::min(drawnXmin, x), drawnXmax = std::max(drawnXmax, x);
      drawnYmin = std::min(drawnYmin, y), drawnYmax = std::max(drawnYmax, y);
      // Dark grey is 64 and light grey is 192, each within 3 levels. Blended pixels count toward
      // the outline but toward neither shade.
      dark += std::abs(p[0] - 64) <= 3 ? 1 : 0;
      light += std::abs(p[0] - 192) <= 3 ? 1 : 0;
    }
  EXPECT_NEAR(drawnXmin, xmin, 2.5);
  // The script gives edges while the scan gives pixel indices. Pixel 199 reaches from 199 to 200,
  // so the far edge is the index plus one.
  EXPECT_NEAR(drawnXmax + 1, xmax, 2.5);
  EXPECT_NEAR(drawnYmin, ymin, 2.5);
  EXPECT_NEAR(drawnYmax + 1, ymax, 2.5);
  EXPECT_GT(dark, 20);
  EXPECT_GT(light, 20);
}

TEST_F(OverlayAxesGLTest, ALineOnTheViewRunsOneWayOrBothWaysWhereNumpyProjectsItInTheViewsColour) {
  struct View : testentities::TestView {
    mirova::gl::IDrawingHelper* GetDrawingHelper() override { return helper; }
    const CViewDefinition* GetViewDefinitionConst() const override { return view; }
    mirova::gl::IDrawingHelper* helper = nullptr;
    const CViewDefinition* view = nullptr;
  };
  CViewDefinition definition;
  definition.SetViewportSize(kSize, kSize);
  definition.SetCameraLookAt(CPoint3d(12, -16, 9), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  definition.SetNearFar(0.5, 200, true);
  View view;
  view.helper = helper_;
  view.view = &definition;
  auto green = [](const GLubyte* p) { return p[1] > 120 && p[0] < 90 && p[2] < 90; };
  const CPoint3d origin(1, 1, 0);
  const CUnitVector3d direction(1, 2, 0.5);
  for (const bool bothWays : {false, true}) {
    SCOPED_TRACE(bothWays);
    Clear(CColor(255, 255, 255, 255), kSize, kSize);
    mirova::geometry::CMatrix4x4 modelView;
    definition.GetViewMatrix(modelView);
    helper_->LoadMatrix(5888, modelView.a);
    helper_->LoadMatrix(5889, definition.GetProjection().a);
    helper_->SetDepthTestEnabled(false);
    // Set on the helper before the call, because the line is drawn with a default colour argument
    // and this green is what has to show.
    helper_->Color(CColor(0, 200, 0, 255));
    // Colour 0: the view's own colour stays.
    DrawLineOnView(view, mirova::geometry::CLine3d(origin, direction), mirova::gl::LineStipplePattern(0xFFFF),
                   bothWays, CColor(), 1.0);
    const std::vector<GLubyte> pixels = Read(kSize, kSize);
    // The line is measured as two half-lines from its origin, forward and backward, so that
    // one-way and two-way drawing can be told apart.
    const std::vector<Coverage> halves =
        Measure(pixels, definition, origin,
                {CPoint3d(direction.x, direction.y, direction.z), CPoint3d(-direction.x, -direction.y, -direction.z)},
                {green, green});
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_GT(halves[0].pixels, 30);
    // pixels counts where the half would lie, drawn or not. Without this check, finding no green
    // on the backward half would prove nothing if that half were out of view.
    EXPECT_GT(halves[1].pixels, 30);
    EXPECT_GT(halves[0].Fraction(), 0.9);
    if (bothWays)
      EXPECT_GT(halves[1].Fraction(), 0.9);
    else
      EXPECT_EQ(halves[1].coloured, 0);
  }
}

TEST_F(OverlayAxesGLTest, AGluedActiveComponentShowsABlueCrossOverATranslucentGreyRectangle) {
  CViewDefinition view;
  view.SetViewportSize(kSize, kSize);
  view.SetCameraLookAt(CPoint3d(0, 0, 20), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  view.SetNearFar(0.5, 200, true);
  CComponentCS axes(100, true, false, false, CComponentCS::kDefaultValue);
  axes.last = true;
  // With the origin added, the box in the plane runs from (0, 0) to (2, 2). Its diagonal is about
  // 2.83, so a tenth of it grows the rectangle to about -0.28 to 2.28 each way.
  axes.box.Add(CPoint3d(1, 1, 0));
  axes.box.Add(CPoint3d(2, 2, 0));
  Clear(CColor(255, 255, 255, 255), kSize, kSize);
  mirova::geometry::CMatrix4x4 modelView;
  view.GetViewMatrix(modelView);
  helper_->LoadMatrix(5888, modelView.a);
  helper_->LoadMatrix(5889, view.GetProjection().a);
  // The rectangle is translucent, so the usual source alpha blending has to be set before the axes
  // are drawn.
  helper_->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  DrawComponentCS(axes, view, *helper_, CColor(255, 255, 255, 255), 1.0);
  // Drawing must leave the fill offset off, or later faces would be shifted in depth.
  EXPECT_FALSE(helper_->IsPolygonOffsetFillEnabled());
  const std::vector<GLubyte> pixels = Read(kSize, kSize);
  auto blue = [](const GLubyte* p) { return p[2] > 120 && p[0] < 90 && p[1] < 90; };
  const double length = view.PixelsToModelLength(100, CPoint3d(0, 0, 0));
  // The cross is looked for at the scale of a quarter of the axis length. The range from 0.2 to
  // 0.9 of that skips the crowded middle and the outermost ends.
  const double q = length / 4;
  // Each diagonal of the cross from its middle out to both ends.
  const std::vector<Coverage> cross = Measure(
      pixels, view, CPoint3d(0, 0, 0), {CPoint3d(1, 1, 0), CPoint3d(-1, -1, 0), CPoint3d(-1, 1, 0), CPoint3d(1, -1, 0)},
      {blue, blue, blue, blue}, 0.2 * q, 0.9 * q);
  ASSERT_EQ(cross.size(), 4u);
  for (const Coverage& half : cross) {
    EXPECT_GT(half.pixels, 5);
    EXPECT_GT(half.Fraction(), 0.9);
  }
  // Inside the rectangle (the box with the origin, grown by a tenth of its
  // diagonal) and off the axes: white under grey at alpha 0.3.
  CPoint3d inside;
  // The point is inside the rectangle but off both axes and off the diagonals, so nothing except
  // the grey fill lies over the background there.
  ASSERT_TRUE(view.WorldToScreen(CPoint3d(1.9, 1.2, 0), inside));
  // Screen coordinates run down from the top while the rows read back run up from the bottom.
  // Hence the flip: screen row 0 is row 255 of the pixels.
  const GLubyte* p =
      &pixels[static_cast<size_t>(((kSize - 1 - static_cast<int>(inside.y)) * kSize + static_cast<int>(inside.x)) * 4)];
  // White at 0.7 plus middle grey at 0.3 gives 178.5 + 38.25 = 216.75.
  const double grey = 255 * 0.7 + 127.5 * 0.3;
  EXPECT_NEAR(p[0], grey, 3);
  EXPECT_NEAR(p[1], grey, 3);
  EXPECT_NEAR(p[2], grey, 3);
  // Outside it, beyond the grown corner, the background stays.
  CPoint3d outside;
  // The grown rectangle ends near 2.28 in both directions, so 2.6 is clearly outside, still near
  // enough to catch one that grew too far.
  ASSERT_TRUE(view.WorldToScreen(CPoint3d(2.6, 2.6, 0), outside));
  const GLubyte* o =
      &pixels[static_cast<size_t>(((kSize - 1 - static_cast<int>(outside.y)) * kSize + static_cast<int>(outside.x)) * 4)];
  EXPECT_EQ(o[0], 255);
}

TEST_F(OverlayAxesGLTest, TheNorthLineRunsOrangeAndThreeWideAlongTheNorthAngle) {
  model_->GetRenderingOptions()->SetDisplayDesignAxes(false);
  // In degrees, and measured from the y axis toward x: the expected direction below is (sin 30,
  // cos 30), about (0.5, 0.87).
  model_->GetShadowInfo()->SetNorthAngle(30);
  CViewDefinition view;
  view.SetViewportSize(kSize, kSize);
  view.SetCameraLookAt(CPoint3d(0, 0, 40), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  view.SetNearFar(0.5, 200, true);
  // Only the north stage and the lines stage draw here.
  Clear(CColor(255, 255, 255, 255), kSize, kSize);
  mirova::geometry::CMatrix4x4 modelView;
  view.GetViewMatrix(modelView);
  helper_->LoadMatrix(5888, modelView.a);
  helper_->LoadMatrix(5889, view.GetProjection().a);
  helper_->SetDepthTestEnabled(false);
  RenderPacketSink sink;
  NorthDirectionRenderStage north;
  NonEdgeLinesRenderStage lines;
  north.SetContext(&sink);
  lines.SetContext(&sink);
  north.Render(context_);
  lines.Render(context_);
  lines.ReleaseResources();
  const std::vector<GLubyte> pixels = Read(kSize, kSize);
  // The green channel has to lie in a middle range, which separates orange from red on one side
  // and from yellow or white on the other.
  auto orange = [](const GLubyte* p) { return p[0] > 200 && p[1] > 80 && p[1] < 175 && p[2] < 60; };
  const double a = 30 * M_PI / 180;
  const std::vector<Coverage> along =
      Measure(pixels, view, CPoint3d(0, 0, 0), {CPoint3d(std::sin(a), std::cos(a), 0)}, {orange});
  ASSERT_EQ(along.size(), 1u);
  EXPECT_GT(along[0].pixels, 50);
  EXPECT_GT(along[0].Fraction(), 0.95);
  // Across a row the line is three pixels wide (a little more where it slants).
  const int row = kSize * 3 / 4;
  // The row is 192, which is 64 above the middle of the picture. There the line has moved about 64
  // * tan 30 = 37 pixels to the right, and the row crosses it once.
  int wide = 0;
  for (int x = 0; x < kSize; ++x) wide += orange(&pixels[static_cast<size_t>((row * kSize + x) * 4)]) ? 1 : 0;
  EXPECT_GE(wide, 3);
  EXPECT_LE(wide, 5);
}

TEST_F(OverlayGLTest, FogBlendsAFloorIntoTheFogColourByDepthAsNumpyDoesAndAnEmptyRangeLeavesItOff) {
  const int width = 128, height = 96;
  CViewDefinition view;
  view.SetViewportSize(width, height);
  view.SetCameraLookAt(CPoint3d(0, 0, 0), CPoint3d(0, 0, -1), CUnitVector3d(0, 1, 0));
  view.SetNearFar(0.5, 2000, true);
  // Borrowed from a local, so it is set back to null at the end of the test before the view goes
  // away.
  context_.viewDefinition = &view;
  // A floor one unit below the eye, running from the near plane to 1000 units ahead. Each row of
  // the picture sees it at a different distance, so one drawing covers the whole range of the fog.
  auto floor = std::make_unique<mirova::gl::VertexCache>();
  floor->Init(mirova::gl::kVertexCacheNormals, mirova::gl::kTriangleFan, false);
  const float corners[4][3] = {{-1000, -1, -0.5f}, {1000, -1, -0.5f}, {1000, -1, -1000}, {-1000, -1, -1000}};
  for (const auto& corner : corners) {
    floor->AddNormal(0, 1, 0);
    floor->AddPosition(corner[0], corner[1], corner[2]);
  }
  const CColor floorColor(200, 40, 40, 255), fogColor(20, 60, 220, 255);
  CRenderingOptions& options = *model_->GetRenderingOptions();
  options.SetFogColor(fogColor);
  // With this on, the options' background colour could take the place of the fog colour that the
  // script is told about.
  options.SetFogUseBkColor(false);
  struct Case {
    const char* name;
    double start, end;
    bool fogged;
  };
  // The second case has no distance between start and end, so no blend can be computed. Fog is
  // expected to stay off and the floor to keep its own colour.
  const Case cases[] = {{"fog from 10 to 60", 10, 60, true}, {"start at the end", 10, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.SetFogStartDist(c.start);
    options.SetFogEndDist(c.end);
    Clear(CColor(255, 255, 255, 255), width, height);
    mirova::geometry::CMatrix4x4 modelView;
    view.GetViewMatrix(modelView);
    helper_->LoadMatrix(5888, modelView.a);
    helper_->LoadMatrix(5889, view.GetProjection().a);
    // The start and stop stages bracket the faces: fog state set by the first applies to the
    // opaque stage and is taken away by the last, so nothing drawn later is fogged.
    FogStartRenderStage start;
    FogStopRenderStage stop;
    RenderOpaqueStage faces;
    RenderPacketSink sink;
    faces.SetContext(&sink);
    auto* side = new (sink.GetPool(), FaceSideRenderPacket::kPoolIndex) FaceSideRenderPacket();
    side->SetSharedGeometry(floor.get());
    // Unlit, the floor shows its plain colour, and fog is the one thing that changes it, as the
    // script assumes.
    side->lightingEnabled = false;
    side->cullFace = 0;
    side->color = floorColor;
    sink.Submit(PacketQueue::kOpaqueFaces, side);
    start.Render(context_);
    EXPECT_EQ(helper_->IsFogEnabled(), c.fogged);
    faces.Render(context_);
    stop.Render(context_);
    EXPECT_FALSE(helper_->IsFogEnabled());
    faces.ReleaseResources();
    const std::vector<GLubyte> pixels = Read(width, height);

    mirova::geometry::CMatrix4x4 clip;
    view.GetProjection().Multiply(clip, modelView);
    std::ostringstream input;
    input.precision(17);
    input << width << ' ' << height;
    for (double value : clip.a) input << ' ' << value;
    // The model-view goes along besides the combined matrix, because fog depends on distance from
    // the eye, which the clip matrix alone does not give directly.
    for (double value : modelView.a) input << ' ' << value;
    input << " -1 " << floorColor.GetRed() << ' ' << floorColor.GetGreen() << ' ' << floorColor.GetBlue() << ' '
          << fogColor.GetRed() << ' ' << fogColor.GetGreen() << ' ' << fogColor.GetBlue() << ' ' << c.start << ' '
          << c.end << ' ' << (c.fogged ? 1 : 0);
    const auto expected = mirova::testing::RunPython(
        "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
            "/graphics/classic/gl/tests/fog_expected.py', run_name='__main__')\n",
        input.str());
    ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
    std::istringstream values(*expected);
    int wrong = 0, compared = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k) {
          int want = -1;
          values >> want;
          // A negative value marks a channel that is not to be judged. It is also what remains
          // when the output ends early, so the count of compared values is checked below.
          if (want < 0) continue;
          ++compared;
          const int got = pixels[static_cast<size_t>((y * width + x) * 4 + k)];
          if (std::abs(got - want) > 3 && ++wrong <= 5)
            ADD_FAILURE() << x << "," << y << "[" << k << "] " << got << " " << want;
        }
    // There are 128 * 96 * 3 = 36864 channel values. Requiring more than 12288 of them keeps the
    // test from passing on output that skips nearly everything.
    EXPECT_GT(compared, width * height);
    EXPECT_EQ(wrong, 0);
  }
  context_.viewDefinition = nullptr;
}

// Inside glBegin the driver refuses to create programs, as a broken driver
// would: each queue stage drops its queue and logs once, and draws once the
// program builds.
TEST_F(OverlayGLTest, EveryQueueStageWhoseProgramFailsDropsItsQueueLogsOnceAndDrawsWhenItBuilds) {
  const int size = 32;
  auto segment = std::make_unique<mirova::gl::VertexCache>();
  // Height 16.5 is the centre of pixel row 16, so the line falls on one definite row and not on a
  // boundary.
  BuildSegment(*segment, CPoint3d(0, 16.5, 0), CPoint3d(size, 16.5, 0), false);
  auto square = std::make_unique<mirova::gl::VertexCache>();
  BuildTexturedRectangle(*square, CPoint3d(0, 0, 0), CPoint3d(size, size, 0), false);
  // Builds a new packet each time it is called, since a stage empties its queue and each frame
  // needs another. The geometry is shared and has to outlive every frame.
  auto lines = [&](RenderPacketSink& sink) -> RenderPacket* {
    auto* packet = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
    packet->SetSharedGeometry(segment.get());
    packet->color = CColor(0, 0, 0, 255);
    return packet;
  };
  auto face = [&](RenderPacketSink& sink) -> RenderPacket* {
    auto* packet = new (sink.GetPool(), FaceSideRenderPacket::kPoolIndex) FaceSideRenderPacket();
    packet->SetSharedGeometry(square.get());
    packet->lightingEnabled = false;
    packet->cullFace = 0;
    packet->color = CColor(0, 0, 0, 255);
    return packet;
  };
  auto highlight = [&](RenderPacketSink& sink) -> RenderPacket* {
    return new (sink.GetPool(), FaceHighlightRenderPacket::kPoolIndex)
        FaceHighlightRenderPacket(CColor(0, 0, 0, 255), square.get());
  };
  // One stage object goes through both the refused and the working frames, so what it remembers
  // about a failure is part of the test.
  SectionPlaneSymbolLinesRenderStage symbolLines;
  NonEdgeLinesRenderStage nonEdgeLines;
  SectionPlaneSymbolFillAndTextRenderStage symbolFill;
  SelectionHighlightRenderStage selection;
  struct Case {
    RenderStage* stage;
    int queue;
    std::function<RenderPacket*(RenderPacketSink&)> packet;
    const char* log;
    // The table holds plain RenderStage pointers, so each entry brings its own function that asks
    // the concrete stage for its program.
    std::function<bool()> linked;
  };
  const Case cases[] = {
      {&symbolLines, PacketQueue::kSectionSymbolLines, lines, "SectionPlaneSymbolLinesRenderStage",
       [&] { return symbolLines.GetProgram().IsLinked(); }},
      {&nonEdgeLines, PacketQueue::kLines, lines, "NonEdgeLinesRenderStage",
       [&] { return nonEdgeLines.GetProgram().IsLinked(); }},
      {&symbolFill, PacketQueue::kSectionSymbolFills, face, "SectionPlaneSymbolFillAndTextRenderStage",
       [&] { return symbolFill.GetProgram().IsLinked(); }},
      {&selection, PacketQueue::kFaceHighlights, highlight, "SelectionHighlightRenderStage",
       [&] { return selection.GetProgram().IsLinked(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    mirova::gl::testing::GraphicsLogCapture log;
    RenderPacketSink sink;
    c.stage->SetContext(&sink);
    // Draws one frame and returns the number of dark pixels: 0 when the queue was dropped, more
    // when the black packet was drawn.
    auto frame = [&](bool refuse) {
      sink.Submit(c.queue, c.packet(sink));
      Clear(CColor(255, 255, 255, 255), size, size);
      helper_->SetDepthTestEnabled(false);
      helper_->LoadIdentity(5888);
      helper_->LoadIdentity(5889);
      helper_->SetOrtho(5889, 0, size, 0, size, -1, 1);
      // All the setup is done before this point, because clearing and matrix calls are errors
      // between glBegin and glEnd as well. The stage alone is to meet the refusal.
      if (refuse) glBegin(GL_LINES);
      c.stage->Render(context_);
      if (refuse) glEnd();
      // The refused calls leave GL errors behind. They are drained here so that later code does
      // not take them for its own.
      while (glGetError() != GL_NO_ERROR) {
      }
      EXPECT_EQ(sink.GetQueue(c.queue).GetCount(), 0u);
      const std::vector<GLubyte> pixels = Read(size, size);
      int dark = 0;
      for (size_t i = 0; i < pixels.size(); i += 4) dark += pixels[i] < 128 ? 1 : 0;
      return dark;
    };
    const std::string line = std::string(c.log) + ": its shader program did not build";
    // The second refused frame shows two things: the queue is dropped again and the log line is
    // not repeated, as its count stays at 1.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(frame(true), 0);
      EXPECT_FALSE(c.linked());
      EXPECT_EQ(log.Count(line), 1) << log.Text();
    }
    // The same stage draws as soon as the program can be built, so one failure does not switch it
    // off for good.
    EXPECT_GT(frame(false), 0);
    EXPECT_TRUE(c.linked());
    EXPECT_EQ(log.Count(line), 1);
    c.stage->ReleaseResources();
    // The sink dies at the end of this pass while the stage lives on, so the pointer to it is
    // cleared.
    c.stage->SetContext(nullptr);
  }
}

TEST_F(OverlayGLTest, TheXorRectangleMovedAwayAndBackLeavesThePixelsAsTheyWere) {
  struct View : testentities::TestView {
    mirova::gl::IDrawingHelper* GetDrawingHelper() override { return helper; }
    const CViewDefinition* GetViewDefinitionConst() const override { return view; }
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
  // glClear ignores the viewport but obeys the scissor, so this is how the left 100 columns alone
  // turn grey. The test is switched off again at once, or it would clip the rectangle.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, width / 2, height);
  helper_->SetClearColor(CColor(90, 90, 90, 255));
  helper_->Clear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const std::vector<GLubyte> before = Read(width, height);

  // Both corners are the same point, so the rectangle has no extent yet and must not change a
  // pixel.
  XorRectangle rectangle(view, {20, 10}, {20, 10}, mirova::gl::LineStipplePattern(0xFFFF));
  EXPECT_EQ(Read(width, height), before);
  rectangle.SetSecondCorner({150, 70});
  const std::vector<GLubyte> drawn = Read(width, height);
  // The top side runs along the boundary below window row 10 from the top
  // (y = height - 10 upward): one of the two rows it touches is inverted.
  auto inverted = [&](int row) {
    // Column 120 lies in the right half, whose colour is still (30, 120, 200), and between the
    // rectangle's sides at 20 and 150. Inverted, red becomes 225 and blue 55.
    const GLubyte* p = &drawn[static_cast<size_t>((row * width + 120) * 4)];
    return int(p[0]) == 255 - 30 && int(p[2]) == 255 - 200;
  };
  // Unequal means that exactly one of rows 90 and 89 is inverted. Which one depends on how the
  // line on their boundary is rounded, so either is accepted.
  EXPECT_NE(inverted(height - 10), inverted(height - 11));
  // Row 87 is inside the rectangle. It stays as it was, because the sides are drawn and the
  // interior is not.
  EXPECT_FALSE(inverted(height - 13));
  // Inverting the same pixels twice restores them, so shrinking back to a point has to give
  // exactly the first picture, over both background colours.
  rectangle.SetSecondCorner({20, 10});
  EXPECT_EQ(Read(width, height), before);
  // The test had switched the depth test off before the rectangle was made. By now depth testing
  // and depth writing are both on, ready for ordinary drawing.
  EXPECT_TRUE(helper_->IsDepthTestEnabled());
  EXPECT_TRUE(helper_->GetDepthMask());
}

}  // namespace
}  // namespace vellomar::graphics
