// The off-screen bitmap view on Mesa: tiles stitched into the caller's
// buffer against one whole render and against numpy's first picture, the
// background modes, the pixel formats and the image file of a view.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_bitmap_rep.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/render_bitmap_view.h"
#include "viewer/view/tile_renderer.h"
#include "viewer/view/view_settings.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using vellomar::graphics::firstpicture::FirstPictureCamera;
using vellomar::graphics::firstpicture::FirstPictureModel;

constexpr uint32_t kRGBA = TilePixelFormat::kRGBA;
constexpr uint32_t kBGRA = TilePixelFormat::kBGRA;
constexpr uint32_t kUByte = TilePixelFormat::kUnsignedByte;

// Holds one scene, one off-screen view and one camera for the tests. Render gives the plain path
// through the view; tests that need a failure, a flip or a look at the prepared tiles call the
// view themselves.
class RenderBitmapViewGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    // Set only once Initialize has succeeded. TearDown also runs after a skip or a failed
    // assertion above, and must then not terminate what was never initialised.
    initialised_ = true;
    CRenderingOptions* options = scene_.model.GetRenderingOptions();
    // With axes, horizon, ground and view name off, a pixel shows either the model or the clear
    // colour, which the checks of the top left corner rely on.
    options->SetDisplayDesignAxes(false);
    options->SetDrawHorizon(false);
    options->SetDrawGround(false);
    options->SetShowViewName(false);
    options->SetBackgroundColor(clear_);
    view_ = std::make_unique<CRenderBitmapView>(24, 8);
    ASSERT_TRUE(view_->IsReadyToRender());
    view_->SetModel(&scene_.model);
    view_->GetViewDefinition()->SetCameraLookAt(eye_, target_, CUnitVector3d(0, 0, 1));
  }
  void TearDown() override {
    // The cap is a static setting that outlives the view, so a test that lowers it would otherwise
    // shrink the tiles of the tests after it.
    ViewSettings::SetMaxContextSize(0);
    if (view_ != nullptr) view_->SetModel(nullptr);
    // The view holds GL resources and has to go before the library is terminated.
    view_.reset();
    if (initialised_) mirova::gl::WGLUtils::Terminate();
  }
  // Tile sizes at most `tile`; 4 bytes a pixel, rows top first.
  std::vector<uint8_t> Render(int width, int height, int tile, uint32_t format = kRGBA, int mode = 0,
                              bool* ok = nullptr) {
    // The filler shows pixels that no tile wrote: their alpha stays 0x55 where an opaque render
    // leaves 255.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x55);
    view_->SetMaxTileSize(tile, tile);
    const bool rendered = view_->RenderToBuffer(width, height, 4, width * 4, mode, format, kUByte, false,
                                                MakeRenderScales(1.0), pixels.data(), 0);
    if (ok != nullptr) *ok = rendered;
    EXPECT_TRUE(rendered);
    return pixels;
  }
  // Counts pixels, not bytes: the first channel that differs by more than the tolerance settles a
  // pixel. The second buffer must be at least as long as the first, and only whole groups of four
  // bytes are compared.
  static int CountDifferent(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    int different = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
      for (int c = 0; c < 4; ++c)
        if (std::abs(a[i + c] - b[i + c]) > tolerance) {
          ++different;
          break;
        }
    return different;
  }

  FirstPictureModel scene_;
  std::unique_ptr<CRenderBitmapView> view_;
  const CColor clear_{30, 60, 90, 255};
  const CPoint3d eye_{4, -9, 13};
  const CPoint3d target_{5, 5, 0};
  bool initialised_ = false;
};

// The 1024 limit lets 300 by 200 pixels through in one piece, while 64 needs at least 5 columns
// and 4 rows even before the margins are counted. The same scene and camera serve both, so a
// difference comes from the tiling.
TEST_F(RenderBitmapViewGLTest, TilesStitchIntoTheSameImageAsOneRender) {
  constexpr int kStrayPixels = 3;
  for (const bool silhouettes : {false, true}) {
    SCOPED_TRACE(silhouettes ? "silhouettes, margin above 0" : "no edge effects, margin 1");
    CRenderingOptions* options = scene_.model.GetRenderingOptions();
    // Silhouettes reach beyond the edge they belong to, so tiles need a wider margin with them;
    // both margins are tried.
    options->SetDrawSilhouettes(silhouettes);
    options->SetSilhouetteWidth(3);
    const std::vector<uint8_t> whole = Render(300, 200, 1024);
    const std::vector<uint8_t> tiled = Render(300, 200, 64);
    // A line through a pixel centre may fall either way under the tile's
    // own projection: a stray edge pixel, never a seam.
    EXPECT_LE(CountDifferent(whole, tiled, 0), kStrayPixels);
  }
  // The loop leaves silhouettes on, so this last comparison draws them with tiles that share no
  // border at all.
  view_->SetOverlapTiles(false);
  EXPECT_LE(CountDifferent(Render(300, 200, 1024), Render(300, 200, 64), 0), kStrayPixels) << "margin 0";
}

TEST_F(RenderBitmapViewGLTest, TheTiledFirstPictureLandsWhereNumpyPutsIt) {
  scene_.model.GetRenderingOptions()->SetDrawSilhouettes(false);
  // Blue first is the byte order in which the image below takes its pixels; its row length of 800
  // is 200 pixels of 4 bytes.
  std::vector<uint8_t> pixels = Render(200, 150, 64, kBGRA);
  mirova::imageutils::ImageBitmapRep image(200, 150, 4, 800, pixels.data());
  FirstPictureCamera camera;
  camera.width = 200;
  camera.height = 150;
  camera.eye = eye_;
  camera.target = target_;
  vellomar::graphics::firstpicture::CompareWithFirstPicture(image, scene_, camera, clear_);
}

// Both renders use the same tiles, so the bytes can be compared exactly: red and blue change
// places, green and alpha stay where they are.
TEST_F(RenderBitmapViewGLTest, BlueFirstFormatsSwapRedAndBlue) {
  const std::vector<uint8_t> rgba = Render(120, 90, 64, kRGBA);
  const std::vector<uint8_t> bgra = Render(120, 90, 64, kBGRA);
  int coloured = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(rgba[i], bgra[i + 2]);
    ASSERT_EQ(rgba[i + 1], bgra[i + 1]);
    ASSERT_EQ(rgba[i + 2], bgra[i]);
    ASSERT_EQ(rgba[i + 3], 255) << "opaque unless transparent";
    // A grey pixel would pass the swap check in either order. The clear colour already counts as
    // coloured, with red 30 against blue 90.
    coloured += rgba[i] != rgba[i + 2];
  }
  EXPECT_GT(coloured, 100);
}

TEST_F(RenderBitmapViewGLTest, BackgroundModesWhiteAndTransparent) {
  // The top left corner shows only the background in this camera.
  const std::vector<uint8_t> own = Render(120, 90, 64, kRGBA, 0);
  // Rows come top first, so the first four bytes of the buffer are the top left pixel.
  EXPECT_EQ(std::vector<uint8_t>(own.begin(), own.begin() + 4), (std::vector<uint8_t>{30, 60, 90, 255}));
  const std::vector<uint8_t> white = Render(120, 90, 64, kRGBA, 1);
  EXPECT_EQ(std::vector<uint8_t>(white.begin(), white.begin() + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(scene_.model.GetRenderingOptions()->GetBackgroundColor(), clear_) << "the override was restored";
  // Mode 2 leaves the background at alpha 0, which is also how the loop below tells it from the
  // model.
  const std::vector<uint8_t> clear = Render(120, 90, 64, kRGBA, 2);
  EXPECT_EQ(std::vector<uint8_t>(clear.begin(), clear.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Where the model is drawn, colours are those of the opaque render.
  int drawn = 0, mismatched = 0;
  for (size_t i = 0; i < clear.size(); i += 4) {
    if (clear[i + 3] == 0) continue;
    ++drawn;
    mismatched += CountDifferent(std::vector<uint8_t>(clear.begin() + i, clear.begin() + i + 3),
                                 std::vector<uint8_t>(own.begin() + i, own.begin() + i + 3), 3) != 0 &&
                  clear[i + 3] == 255;
  }
  EXPECT_GT(drawn, 100);
  EXPECT_EQ(mismatched, 0);
}

// Fails its first tile; the rest go through.
class FailingFirstTile : public BitmapTileDelegate {
 public:
  using BitmapTileDelegate::BitmapTileDelegate;
  mirova::imageutils::ImageRep* BeginTile(CTileRenderer* renderer, float x, float y, float width, float height,
                                          int column, int row) override {
    // A null image is how a delegate reports a tile it cannot begin. Since later tiles still
    // succeed, the test shows that they do not cover up the early failure.
    if (column == 0 && row == 0) return nullptr;
    return BitmapTileDelegate::BeginTile(renderer, x, y, width, height, column, row);
  }
};

// Rendering in separate steps leaves room to exchange the delegate: PrepareRender sets up the tile
// renderer, and only then can its delegate be replaced. At 120 by 90 with tiles of 64 there are at
// least four tiles, so others follow the failing one.
TEST_F(RenderBitmapViewGLTest, AFailedFirstTileFailsTheRender) {
  std::vector<uint8_t> pixels(120 * 90 * 4);
  view_->SetMaxTileSize(64, 64);
  ASSERT_TRUE(view_->PrepareRender(120, 90, 4, 480, 0, kRGBA, kUByte, false, MakeRenderScales(1.0), pixels.data(),
                                   0, 0));
  FailingFirstTile failing(120, 90, pixels.data(), 4, 480);
  view_->GetTileRenderer()->SetDelegate(&failing);
  EXPECT_FALSE(view_->RenderPrepared());
  // Needed after a failed render too, and called while the local delegate still exists.
  view_->FinishRender();
}

// The tile limit of 1024 alone would allow tiles wider than 512 for this 1000 by 700 image, so the
// smaller of the two limits has to win.
TEST_F(RenderBitmapViewGLTest, MaxContextSizeCapsEveryTile) {
  ViewSettings::SetMaxContextSize(512);
  std::vector<uint8_t> pixels(1000 * 700 * 4);
  view_->SetMaxTileSize(1024, 1024);
  ASSERT_TRUE(view_->PrepareRender(1000, 700, 4, 4000, 0, kRGBA, kUByte, false, MakeRenderScales(1.0),
                                   pixels.data(), 0, 0));
  EXPECT_LE(view_->GetTileRenderer()->GetFullTileWidth(), 512);
  EXPECT_LE(view_->GetTileRenderer()->GetFullTileHeight(), 512);
  EXPECT_TRUE(view_->RenderPrepared());
  view_->FinishRender();
}

TEST_F(RenderBitmapViewGLTest, AZeroSizeRendersOnePixelAndResolutionScalesComeBack) {
  // Room for exactly one pixel: a size of 0 by 0 is raised to 1 by 1, and the alpha of 255 below
  // shows that the pixel was written.
  std::vector<uint8_t> pixel(4, 0x55);
  EXPECT_TRUE(view_->RenderToBufferAtResolution(0, 0, 4, 4, 0, kRGBA, kUByte, false, 72.0, 1.0, 1.0, 1.0,
                                                pixel.data(), 0));
  EXPECT_EQ(pixel[3], 255);

  // Two different values, neither of them 1 or 2, so that a scale that is not put back, or is
  // mixed up with the other, shows.
  view_->SetOutputScale(1.25);
  view_->SetPixelScale(1.5);
  std::vector<uint8_t> pixels(100 * 80 * 4);
  ASSERT_TRUE(view_->PrepareRenderAtResolution(100, 80, 4, 400, 0, kRGBA, kUByte, false, 144.0, 1.0, 1.0, 1.0,
                                               pixels.data(), 0, 0));
  // 144 dots per inch over the base of 72 gives 2 for both scales while the render is prepared;
  // FinishRender brings the view's own values back.
  EXPECT_DOUBLE_EQ(view_->GetPixelScale(), 2.0);
  EXPECT_DOUBLE_EQ(view_->GetOutputScale(), 2.0);
  EXPECT_EQ(view_->GetTileRenderer()->GetColumns(), 1) << "the last render's tiny context is no limit";
  EXPECT_TRUE(view_->RenderPrepared());
  view_->FinishRender();
  EXPECT_DOUBLE_EQ(view_->GetPixelScale(), 1.5);
  EXPECT_DOUBLE_EQ(view_->GetOutputScale(), 1.25);

  ASSERT_TRUE(view_->PrepareRenderAtResolution(100, 80, 4, 400, 0, kRGBA, kUByte, false, 72.0, 1.0, 1.0, 1.0,
                                               pixels.data(), 0, 0));
  EXPECT_DOUBLE_EQ(view_->GetOutputScale(), 1.25) << "unchanged at 72 dots per inch";
  view_->FinishRender();
}

TEST_F(RenderBitmapViewGLTest, AnUnacceptedFormatFails) {
  std::vector<uint8_t> pixels(16 * 16 * 4);
  // Size, row length and pixel type are valid, so the refusal comes from the format. Render cannot
  // be used here because it expects success.
  EXPECT_FALSE(view_->RenderToBuffer(16, 16, 4, 64, 0, 0x1909, kUByte, false, MakeRenderScales(1.0), pixels.data(),
                                     0));
}

// The view's own image file: antialiased at the requested size, and without
// antialias the pixels of a one-tile render of the view.
TEST_F(RenderBitmapViewGLTest, TheViewWritesItsImageFile) {
  CDesignView source;
  const std::string dir = ::testing::TempDir();
  const std::u16string smooth = mirova::utils::mirova_ustring(dir + "/i138_smooth.png");
  const std::u16string plain = mirova::utils::mirova_ustring(dir + "/i138_plain.png");
  std::unique_ptr<mirova::gl::OffScreenGLContext> context = mirova::gl::CreateOffScreenGLContext(160, 120, 24, 8, 8, 24, 0, 0);
  ASSERT_NE(context, nullptr);
  // The view takes over the context. It is a local of the test, so both are gone before TearDown
  // terminates the library.
  source.SetDrawingContext(context.release());
  source.SetModel(&scene_.model);
  source.GetViewDefinition()->SetViewportSize(160, 120);
  source.GetViewDefinition()->SetCameraLookAt(eye_, target_, CUnitVector3d(0, 0, 1));
  ASSERT_TRUE(source.RenderToImageFile(smooth, 160, 120, false, 0, true, true));
  mirova::imageutils::ImageRep read;
  ASSERT_TRUE(read.LoadFromFile(smooth));
  EXPECT_EQ(read.GetWidth(), 160);
  EXPECT_EQ(read.GetHeight(), 120);

  ASSERT_TRUE(source.RenderToImageFile(plain, 160, 120, false, 0, false, false));
  ASSERT_TRUE(read.LoadFromFile(plain));
  view_->SetModel(nullptr);
  // Neither a model nor a camera is set here: this view takes both from the source view, which
  // therefore has to be set up first.
  CRenderBitmapView direct(&source, 24, 8);
  std::vector<uint8_t> pixels(160 * 120 * 4);
  ASSERT_TRUE(direct.RenderToBufferAtResolution(160, 120, 4, 640, 0, kBGRA, kUByte, false, 72.0, 1.0, 1.0, 1.0,
                                                pixels.data(), 0));
  ASSERT_TRUE(read.ConvertToRGBA());
  int different = 0;
  for (int row = 0; row < 120; ++row)
    for (int x = 0; x < 160; ++x) {
      const uint8_t* expected = pixels.data() + row * 640 + x * 4;
      const CColor got = read.GetPixelColor(x, row);
      // Compared without a tolerance, since both pictures come from the same kind of render. Alpha
      // is left out.
      different += got.GetBlue() != expected[0] || got.GetGreen() != expected[1] || got.GetRed() != expected[2];
    }
  EXPECT_EQ(different, 0);
  source.SetModel(nullptr);
  std::remove((dir + "/i138_smooth.png").c_str());
  std::remove((dir + "/i138_plain.png").c_str());
}

}  // namespace

namespace {

// Refuses framebuffers larger than its limit and records every size asked for.
class LimitedContext : public mirova::gl::COffScreenGLContextWin {
 public:
  explicit LimitedContext(int limit) : COffScreenGLContextWin(1024, 1024, 24, 8, 8, 24), limit_(limit) {}
  bool Resize(int32_t width, int32_t height) override {
    // Recorded before the check, so refused sizes are listed as well; the test reads the halvings
    // from this list.
    widths.push_back(width);
    if (width > limit_ || height > limit_) return false;
    return COffScreenGLContextWin::Resize(width, height);
  }
  std::vector<int> widths;

 private:
  int limit_;
};

TEST_F(RenderBitmapViewGLTest, ATileTheContextCannotReachIsHalvedDownTo256) {
  // With a limit of 400, 1206 and 600 are refused and 300 fits. With 200, 300 is refused too, and
  // its half of 150 would fall below 256, so the render fails.
  struct Case {
    int limit;
    std::vector<int> widths;
    bool rendered;
  };
  // 1200 × 600 with a margin of 3: the first tile is 1206 wide; then square
  // tiles of half the larger side, a quarter, and nothing below 256.
  const std::vector<Case> cases = {{2000, {1206}, true},
                                   {700, {1206, 600}, true},
                                   {400, {1206, 600, 300}, true},
                                   {200, {1206, 600, 300}, false}};
  std::vector<uint8_t> pixels(1200 * 600 * 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    // The view takes ownership, but the pointer stays good for reading the widths until the next
    // round hands over another context.
    auto* context = new LimitedContext(c.limit);
    ASSERT_TRUE(context->Initialize(0));
    view_->SetDrawingContext(context);
    // Larger than 1206, so only the context's own limit can force a smaller tile.
    view_->SetMaxTileSize(2048, 2048);
    bool ok = false;
    view_->SetModel(&scene_.model);
    // Called directly because the last case is meant to fail, which Render would report as an
    // error.
    ok = view_->RenderToBuffer(1200, 600, 4, 4800, 0, kRGBA, kUByte, false, MakeRenderScales(1.0), pixels.data(), 0);
    EXPECT_EQ(ok, c.rendered);
    // Each preparation tries the tile, then the halvings; the render's own
    // retries repeat them, so only the first round is compared.
    std::vector<int> first(context->widths.begin(),
                           context->widths.begin() + std::min(context->widths.size(), c.widths.size()));
    // If fewer sizes were asked for than expected, the shortened list differs in length and the
    // comparison fails.
    EXPECT_EQ(first, c.widths);
  }
}

}  // namespace

namespace {

// Both renders use tiles of 64 and differ only in the flip argument, so whole rows can be compared
// byte for byte.
TEST_F(RenderBitmapViewGLTest, FlippedRowsComeBottomFirst) {
  const std::vector<uint8_t> top = Render(96, 72, 64);
  std::vector<uint8_t> flipped(top.size());
  view_->SetMaxTileSize(64, 64);
  ASSERT_TRUE(view_->RenderToBuffer(96, 72, 4, 384, 0, kRGBA, kUByte, true, MakeRenderScales(1.0), flipped.data(),
                                    0));
  int different = 0;
  // Row 0 of the upright image must equal row 71 of the flipped one, row 1 must equal row 70, and
  // so on; a row is 96 pixels of 4 bytes, 384 in all.
  for (int row = 0; row < 72; ++row)
    different += !std::equal(top.begin() + row * 384, top.begin() + (row + 1) * 384,
                             flipped.begin() + (71 - row) * 384);
  EXPECT_EQ(different, 0);
}

TEST_F(RenderBitmapViewGLTest, AModelGoesStraightToAnImageFile) {
  const std::string file = ::testing::TempDir() + "/i138_model.png";
  // A copy, so the camera does not depend on what the view does once its model is taken away.
  CViewDefinition camera = *view_->GetViewDefinition();
  view_->SetModel(nullptr);
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "plain");
    ASSERT_TRUE(RenderModelToImageFile(mirova::utils::mirova_ustring(file), &scene_.model, camera, 130, 70,
                                       MakeRenderScales(1.0), 1, 0, smooth));
    // Read back within the loop, because the second pass writes to the same file name.
    mirova::imageutils::ImageRep read;
    ASSERT_TRUE(read.LoadFromFile(mirova::utils::mirova_ustring(file)));
    EXPECT_EQ(read.GetWidth(), 130);
    EXPECT_EQ(read.GetHeight(), 70);
    const CColor corner = read.GetPixelColor(0, 0);
    EXPECT_EQ(corner.GetRed(), 255) << "background mode 1 is white";
    EXPECT_EQ(corner.GetBlue(), 255);
  }
  // White was only an override for the export; the model's own background has to be back after
  // both renders.
  EXPECT_EQ(scene_.model.GetRenderingOptions()->GetBackgroundColor(), clear_);
  std::remove(file.c_str());
}

}  // namespace
