// The renderer on the OpenGL device (Mesa's llvmpipe under Xvfb): its
// multisampled targets, stages and resources are made and a frame is read
// back. Skipped without a display.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/slug/slug_render_targets.h"
#include "graphics/slug/slug_renderer.h"
#include "graphics/slug/slug_resource_context.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/core/selection_set.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "common/geometry/homogeneous.h"
#include "common/geometry/matrix4x4.h"
#include "model/topology/face.h"
#include "model/components/construction_point.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"
#include "common/utils/text_renderer.h"

namespace vellomar::graphics {
namespace {

class SlugOpenGLTest : public mirova::gl::testing::OffScreenContextTest {
 protected:
  SlugOpenGLTest() : OffScreenContextTest(64, 48) {}
};

TEST_F(SlugOpenGLTest, AnOffscreenFrameIsBuiltAndReadBack) {
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  ASSERT_NE(renderer.GetDevice(), nullptr);
  renderer.InitializeOffscreen(64, 48);
  ASSERT_TRUE(renderer.IsReady());
  renderer.GetViewDefinition().SetViewportSize(64, 48);
  const mirova::utils::CColor blue(0, 0, 255, 255);
  FrameParams params;
  renderer.Render(params, nullptr, &blue, 0);
  renderer.Render(params, nullptr, &blue, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Every render-target texture exists for the frame slot, at the view's size.
  for (SlugRenderTexture* texture : renderer.GetMainTarget()->colorAttachments) {
    ASSERT_NE(texture->GetTexture(0), nullptr);
    EXPECT_EQ(texture->GetTexture(0)->GetDesc().width, 64u);
  }
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 64);
  EXPECT_EQ(image->GetHeight(), 48);
  EXPECT_NE(renderer.GetResources()->GetGlobalSet(0), nullptr);
  // Every library's GLSL compiles and links on the device: each stage with a
  // library has its pipeline and stays on.
  for (SlugRenderStage* stage : renderer.GetStages()) {
    EXPECT_TRUE(stage->IsEnabled()) << stage->GetName().ToUtf8();
    if (!stage->GetDesc().shaderLibraryName.empty()) {
      EXPECT_NE(stage->GetPipeline(), nullptr) << stage->GetName().ToUtf8();
    }
  }
}

// The wall face (10 x 10 at z = 0, facing +z) painted one colour, seen
// straight on from above its middle.
struct SlugPaintedWall : operationstest::Wall {
  explicit SlugPaintedWall(const mirova::utils::CColor& colour) : Wall(false) {
    model.AddRef();
    material = new CMaterial;
    material->SetName(u"Paint");
    material->SetColor(colour);
    root->GetMaterialManager()->AddMaterial(material);
    face->SetMaterial(material);
    model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  }
  CMaterial* material = nullptr;
};

TEST_F(SlugOpenGLTest, AFaceComesOutLitInItsMaterialColourAndTintedWhenSelected) {
  SlugPaintedWall wall(mirova::utils::CColor(220, 30, 20, 255));
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  ASSERT_NE(renderer.GetDevice(), nullptr);
  renderer.InitializeOffscreen(64, 48);
  renderer.SetModel(&wall.model);
  renderer.GetViewDefinition().SetViewportSize(64, 48);
  renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(5, 5, 30), mirova::geometry::CPoint3d(5, 5, 0),
                                                  mirova::geometry::CUnitVector3d(0, 1, 0));
  const mirova::utils::CColor blue(0, 0, 255, 255);
  renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> first = renderer.GetRenderedImage();
  renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> second = renderer.GetRenderedImage();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Lit straight on by the camera light: the colour times scene ambient,
  // light ambient and the full diffuse term, as the classic renderer lights
  // it. The corners lie outside the face.
  bool cameraLight = false;
  mirova::geometry::CPoint3d direction;
  float lightAmbient = 0, lightDiffuse = 0, sceneAmbient = 0;
  ComputeLighting(&wall.model, cameraLight, direction, lightAmbient, lightDiffuse, sceneAmbient);
  ASSERT_TRUE(cameraLight);
  const float light = sceneAmbient + lightAmbient + lightDiffuse;
  const auto lit = [light](int channel) { return std::min(255.0f, channel * light); };
  const mirova::utils::CColor middle = second->GetPixelColor(32, 24);
  EXPECT_NEAR(middle.GetRed(), lit(220), 4);
  EXPECT_NEAR(middle.GetGreen(), lit(30), 4);
  EXPECT_NEAR(middle.GetBlue(), lit(20), 4);
  EXPECT_TRUE(second->GetPixelColor(0, 0) == blue);
  EXPECT_TRUE(second->GetPixelColor(63, 47) == blue);
  // A second frame, replayed or re-recorded, is the same picture.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_TRUE(first->GetPixelColor(x, y) == second->GetPixelColor(x, y)) << x << "," << y;

  // Selected, the face goes through the highlight table; what lies around it
  // keeps the clear colour.
  wall.model.GetSelectionSet()->Add(wall.face);
  renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> selected = renderer.GetRenderedImage();
  ASSERT_NE(selected, nullptr);
  const mirova::utils::CColor highlight = wall.model.GetRenderingOptions()->GetHighlightColor();
  const std::array<float, 3> expected = SmartHighlightColor(
      {lit(220) / 255.0f, lit(30) / 255.0f, lit(20) / 255.0f},
      {highlight.GetRedF(), highlight.GetGreenF(), highlight.GetBlueF()});
  const mirova::utils::CColor tinted = selected->GetPixelColor(32, 24);
  // The table holds 32 steps a side.
  EXPECT_NEAR(tinted.GetRed(), expected[0] * 255, 10);
  EXPECT_NEAR(tinted.GetGreen(), expected[1] * 255, 10);
  EXPECT_NEAR(tinted.GetBlue(), expected[2] * 255, 10);
  EXPECT_FALSE(tinted == middle);
  EXPECT_TRUE(selected->GetPixelColor(0, 0) == blue);
  EXPECT_TRUE(selected->GetPixelColor(63, 47) == blue);
}

TEST_F(SlugOpenGLTest, RenderModeZeroDrawsNoFacesAndModelTransparencyDrawsThemInTheTransparentStage) {
  struct Case {
    int32_t renderMode;
    bool modelTransparency;
    bool faceShows;
  };
  const Case cases[] = {{0, false, false}, {2, true, true}, {2, false, true}};
  const mirova::utils::CColor blue(0, 0, 255, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "RenderMode " << c.renderMode << " ModelTransparency " << c.modelTransparency);
    SlugPaintedWall wall(mirova::utils::CColor(220, 30, 20, 255));
    wall.model.GetRenderingOptions()->SetRenderMode(c.renderMode);
    wall.model.GetRenderingOptions()->SetModelTransparency(c.modelTransparency);
    SlugDeviceRequest request;
    request.deviceType = RenderDeviceType::kOpenGL;
    SlugRenderer renderer(request);
    renderer.CreateDeviceResources();
    renderer.InitializeOffscreen(64, 48);
    renderer.SetModel(&wall.model);
    renderer.GetViewDefinition().SetViewportSize(64, 48);
    renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(5, 5, 30),
                                                  mirova::geometry::CPoint3d(5, 5, 0),
                                                  mirova::geometry::CUnitVector3d(0, 1, 0));
    renderer.Render(FrameParams{}, nullptr, &blue, 0);
    std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
    ASSERT_NE(image, nullptr);
    const mirova::utils::CColor middle = image->GetPixelColor(32, 24);
    // Under "ModelTransparency" the transparent stage draws the face.
    EXPECT_EQ(middle == blue, !c.faceShows);
    if (c.faceShows) {
      EXPECT_GT(middle.GetRed(), 90);
    }
  }
}

// A half-transparent material goes to the blending stage: the face mixes its
// lit colour with the clear colour behind it.
TEST_F(SlugOpenGLTest, AHalfTransparentFaceBlendsWithWhatLiesBehindIt) {
  SlugPaintedWall wall(mirova::utils::CColor(220, 30, 20, 255));
  wall.material->SetUseTransparency(true);
  wall.material->SetTransparency(0.5);
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  renderer.InitializeOffscreen(64, 48);
  renderer.SetModel(&wall.model);
  renderer.GetViewDefinition().SetViewportSize(64, 48);
  renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(5, 5, 30), mirova::geometry::CPoint3d(5, 5, 0),
                                                mirova::geometry::CUnitVector3d(0, 1, 0));
  const mirova::utils::CColor blue(0, 0, 255, 255);
  renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
  ASSERT_NE(image, nullptr);
  bool cameraLight = false;
  mirova::geometry::CPoint3d direction;
  float lightAmbient = 0, lightDiffuse = 0, sceneAmbient = 0;
  ComputeLighting(&wall.model, cameraLight, direction, lightAmbient, lightDiffuse, sceneAmbient);
  const float light = sceneAmbient + lightAmbient + lightDiffuse;
  const float alpha = 0.5f;  // one minus the transparency
  const auto mixed = [&](int channel, int behind) {
    return std::min(255.0f, channel * light) * alpha + behind * (1.0f - alpha);
  };
  const mirova::utils::CColor middle = image->GetPixelColor(32, 24);
  EXPECT_NEAR(middle.GetRed(), mixed(220, 0), 4);
  EXPECT_NEAR(middle.GetGreen(), mixed(30, 0), 4);
  EXPECT_NEAR(middle.GetBlue(), mixed(20, 255), 4);
}

// A material's new colour reaches the next frame: its record is made again,
// its style rewritten and the statically recorded stages recorded again.
TEST_F(SlugOpenGLTest, AChangedMaterialColourAppearsInTheNextFrame) {
  SlugPaintedWall wall(mirova::utils::CColor(220, 30, 20, 255));
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  renderer.InitializeOffscreen(64, 48);
  renderer.SetModel(&wall.model);
  renderer.GetViewDefinition().SetViewportSize(64, 48);
  renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(5, 5, 30), mirova::geometry::CPoint3d(5, 5, 0),
                                                mirova::geometry::CUnitVector3d(0, 1, 0));
  const mirova::utils::CColor blue(0, 0, 255, 255);
  for (int i = 0; i < 2; ++i) renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> before = renderer.GetRenderedImage();
  ASSERT_NE(before, nullptr);
  EXPECT_GT(before->GetPixelColor(32, 24).GetRed(), 200);
  wall.material->SetColor(mirova::utils::CColor(20, 30, 180, 255));
  renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> after = renderer.GetRenderedImage();
  ASSERT_NE(after, nullptr);
  const mirova::utils::CColor middle = after->GetPixelColor(32, 24);
  EXPECT_LT(middle.GetRed(), 60);
  EXPECT_GT(middle.GetBlue(), 150);
}

int DarkestAround(const mirova::imageutils::ImageRep& image, const CViewDefinition& view,
                  const mirova::geometry::CPoint3d& point);

// A construction point over the white wall comes out as a small black plus.
TEST_F(SlugOpenGLTest, AConstructionPointIsABlackPlusOverTheFace) {
  SlugPaintedWall wall(mirova::utils::CColor(220, 220, 220, 255));
  wall.root->AddEntity(new CConstructionPoint(mirova::geometry::CPoint3d(5, 5, 1)));
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  renderer.InitializeOffscreen(64, 48);
  renderer.SetModel(&wall.model);
  renderer.GetViewDefinition().SetViewportSize(64, 48);
  renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(5, 5, 30), mirova::geometry::CPoint3d(5, 5, 0),
                                                mirova::geometry::CUnitVector3d(0, 1, 0));
  const mirova::utils::CColor blue(0, 0, 255, 255);
  renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
  ASSERT_NE(image, nullptr);
  const CViewDefinition& view = renderer.GetViewDefinition();
  EXPECT_LT(DarkestAround(*image, view, mirova::geometry::CPoint3d(5, 5, 1)), 60);
  // The plus's corners are transparent and keep the face; further out too.
  EXPECT_GT(DarkestAround(*image, view, mirova::geometry::CPoint3d(7, 7, 0)), 3 * 200);
}

// The darkest pixel of the 3 x 3 around where a model point lands.
int DarkestAround(const mirova::imageutils::ImageRep& image, const CViewDefinition& view,
                  const mirova::geometry::CPoint3d& point) {
  mirova::geometry::CMatrix4x4 viewMatrix, viewProjection;
  view.GetViewMatrix(viewMatrix);
  view.GetProjection().Multiply(viewProjection, viewMatrix);
  mirova::geometry::CHomogeneous4d p{point.x, point.y, point.z, 1.0};
  viewProjection.TransformInPlace(p);
  const int x = static_cast<int>((p.x / p.w * 0.5 + 0.5) * image.GetWidth());
  const int y = static_cast<int>((0.5 - p.y / p.w * 0.5) * image.GetHeight());
  int darkest = 255 * 3;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const mirova::utils::CColor c = image.GetPixelColor(x + dx, y + dy);
      darkest = std::min(darkest, c.GetRed() + c.GetGreen() + c.GetBlue());
    }
  return darkest;
}

// The wall's outline is drawn in black over the face by the lines stage,
// which "EdgeDisplayMode" 0 turns off; the design axes along the wall's
// lower and left sides come out in their accent colours.
TEST_F(SlugOpenGLTest, EdgesAreDrawnInBlackUnlessEdgeDisplayModeIsZeroAndAxesInTheirAccents) {
  const mirova::utils::CColor blue(0, 0, 255, 255);
  for (const int32_t edgeMode : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "EdgeDisplayMode " << edgeMode);
    SlugPaintedWall wall(mirova::utils::CColor(220, 220, 220, 255));
    wall.model.GetRenderingOptions()->SetEdgeDisplayMode(edgeMode);
    SlugDeviceRequest request;
    request.deviceType = RenderDeviceType::kOpenGL;
    SlugRenderer renderer(request);
    renderer.CreateDeviceResources();
    renderer.InitializeOffscreen(64, 48);
    renderer.SetModel(&wall.model);
    renderer.GetViewDefinition().SetViewportSize(64, 48);
    renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(5, 5, 30),
                                                  mirova::geometry::CPoint3d(5, 5, 0),
                                                  mirova::geometry::CUnitVector3d(0, 1, 0));
    renderer.Render(FrameParams{}, nullptr, &blue, 0);
    std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
    ASSERT_NE(image, nullptr);
    const CViewDefinition& view = renderer.GetViewDefinition();
    // The right side's middle: no axis runs there.
    const int edge = DarkestAround(*image, view, mirova::geometry::CPoint3d(10, 5, 0));
    // A one-pixel line on the face's border shares its pixels with the white
    // face and the blue clear colour; without it nothing is darker than the blue.
    if (edgeMode != 0) {
      EXPECT_LT(edge, 200);
    } else {
      EXPECT_GE(edge, 255 - 4);
    }
  }

  SlugPaintedWall wall(mirova::utils::CColor(220, 220, 220, 255));
  wall.model.GetRenderingOptions()->SetDisplayDesignAxes(true);
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  renderer.InitializeOffscreen(64, 48);
  renderer.SetModel(&wall.model);
  renderer.GetViewDefinition().SetViewportSize(64, 48);
  renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(5, 5, 30), mirova::geometry::CPoint3d(5, 5, 0),
                                                mirova::geometry::CUnitVector3d(0, 1, 0));
  renderer.Render(FrameParams{}, nullptr, &blue, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
  ASSERT_NE(image, nullptr);
  // Left of the wall only the dashed red half-axis along -x is drawn over the blue.
  bool redSeen = false;
  for (int x = 0; x < 15 && !redSeen; ++x)
    for (int y = 0; y < 48; ++y) {
      const mirova::utils::CColor c = image->GetPixelColor(x, y);
      if (c.GetRed() > 50 && c.GetGreen() < 30) redSeen = true;
    }
  EXPECT_TRUE(redSeen) << "the red axis reaches the left border";
}

// The text rasterised as the text stage asks for it: its coverage, 0 to 255,
// rows top first.
struct CoverageSink : QdFontUtils::TextToImageCallback {
  void OnImage(int32_t w, int32_t h, const uint8_t* pixels, int32_t bitsPerPixel, int32_t bytesPerRow,
               double /*scale*/) override {
    width = w;
    height = h;
    coverage.assign(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Black on white: the lightness says how little ink there is.
        const uint8_t* p = pixels + static_cast<size_t>(y) * bytesPerRow + static_cast<size_t>(x) * (bitsPerPixel / 8);
        coverage[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(255 - (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100);
      }
  }
  int32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

class SlugLabelTest : public mirova::gl::testing::OffScreenContextTest {
 protected:
  SlugLabelTest() : OffScreenContextTest(160, 100) {}
};

// A screen text a quarter across and half down the view: its image hangs
// from that point, upright, in black blended over the clear colour by its
// coverage, texel for pixel; nothing else changes.
TEST_F(SlugLabelTest, AScreenTextShowsItsImageUprightBelowAndRightOfItsPlace) {
  SlugPaintedWall wall(mirova::utils::CColor(220, 220, 220, 255));
  auto* text = new CText(u"Fg", 0.25, 0.5);
  wall.root->AddEntity(text);
  CQdFont* font = text->GetFont();
  ASSERT_NE(font, nullptr);
  CoverageSink expected;
  const auto pixelHeight = static_cast<int32_t>(font->GetPointSize() * 96.0 / 72.0 + 0.5);
  ASSERT_TRUE(TextRenderer::DrawTextToBitmap(u"Fg", TextRenderer::kAlignLeft, font->GetDescription(pixelHeight), expected));
  ASSERT_GT(expected.width, 4);
  ASSERT_GT(expected.height, 4);

  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  ASSERT_NE(renderer.GetDevice(), nullptr);
  renderer.InitializeOffscreen(160, 100);
  renderer.SetModel(&wall.model);
  renderer.GetViewDefinition().SetViewportSize(160, 100);
  // Looking away from the wall: only the clear colour lies behind the text.
  renderer.GetViewDefinition().SetCameraLookAt(mirova::geometry::CPoint3d(100, 100, 30),
                                                mirova::geometry::CPoint3d(100, 100, 0),
                                                mirova::geometry::CUnitVector3d(0, 1, 0));
  const mirova::utils::CColor clear(200, 180, 160, 255);
  renderer.Render(FrameParams{}, nullptr, &clear, 0);
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
  ASSERT_NE(image, nullptr);
  const int left = 40, top = 50;
  int faults = 0, inked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      const bool onLabel = x >= left && x < left + expected.width && y >= top && y < top + expected.height;
      const double ink =
          onLabel ? expected.coverage[static_cast<size_t>(y - top) * expected.width + (x - left)] / 255.0 : 0.0;
      inked += ink > 0.5;
      const mirova::utils::CColor c = image->GetPixelColor(x, y);
      if (std::abs(c.GetRed() - clear.GetRed() * (1 - ink)) > 4 ||
          std::abs(c.GetGreen() - clear.GetGreen() * (1 - ink)) > 4 ||
          std::abs(c.GetBlue() - clear.GetBlue() * (1 - ink)) > 4) {
        if (faults++ < 5)
          ADD_FAILURE() << x << "," << y << " is " << std::hex << c.GetPacked() << std::dec << ", ink " << ink;
      }
    }
  EXPECT_GT(inked, 20);
  EXPECT_EQ(faults, 0);
}

}  // namespace
}  // namespace vellomar::graphics
