// The first picture (a wall with a hole and a coloured cube placed twice,
// one of them turned, and a third time mirrored), with a textured face seen
// through the hole and a guide on the wall, drawn off screen by the classic
// renderer and by the Slug renderer on Mesa's llvmpipe, compared: silhouettes,
// face colours at the pixels numpy puts inside the faces, the edges where
// numpy puts them, the texture's colours in both and the guide's dashes.
// Skipped without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/gl/offscreen_gl_context.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/serialization/dib.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/slug/slug_renderer.h"
#include "model/components/construction_line.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_projection.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

constexpr int kPictureWidth = 200;
// The textured face's four blocks (red, green, blue, yellow), row by row.
constexpr uint8_t kBlocks[4][4] = {{230, 40, 40, 255}, {40, 200, 60, 255}, {50, 70, 220, 255}, {240, 220, 30, 255}};
constexpr int kPictureHeight = 150;

class SlugFirstPictureTest : public mirova::gl::testing::OffScreenContextTest {
 protected:
  SlugFirstPictureTest() : OffScreenContextTest(kPictureWidth, kPictureHeight) {}

  void SetUp() override {
    OffScreenContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The drawing axes would cross the faces; they have their own tests.
    scene_.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
    // Under the wall, larger than its hole: only its textured middle shows.
    // The texture is four blocks of 8 x 8 texels, so that filtering changes
    // nothing inside a block.
    // The image keeps its pixels blue first.
    std::vector<uint8_t> bgra(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t* block = kBlocks[(y / 8) * 2 + x / 8];
        const uint8_t pixel[4] = {block[2], block[1], block[0], block[3]};
        std::memcpy(&bgra[(y * 16 + x) * 4], pixel, 4);
      }
    auto* dib = new CDib;
    dib->CreateFromPixels(16, 16, 32, 0, bgra.data());
    ASSERT_EQ(dib->GetImageRep()->GetPixelColor(0, 0), CColor(kBlocks[0][0], kBlocks[0][1], kBlocks[0][2], 255));
    auto* textured = new CMaterial;
    textured->SetName(u"Blocks");
    textured->SetTexture(new CTexture(u"blocks.png", dib, 1.6, 1.6));
    textured->SetType(CMaterial::kTextured);
    scene_.model.GetRenderingOptions()->SetTexture(true);
    scene_.root->GetMaterialManager()->AddMaterial(textured);

    CVertex* v[4] = {new CVertex(CPoint3d(1.5, 1.5, -0.5)), new CVertex(CPoint3d(5.5, 1.5, -0.5)),
                     new CVertex(CPoint3d(5.5, 5.5, -0.5)), new CVertex(CPoint3d(1.5, 5.5, -0.5))};
    texturedFace_ = operationstest::AddFace(scene_.root, {v[0], v[1], v[2], v[3]});
    texturedFace_->SetMaterial(textured);
    // A guide segment lying just above the wall in front of the hole.
    scene_.root->AddEntity(new CConstructionLine(guideStart_, guideEnd_));
    // A third cube, twice the size and mirrored in x: its faces turn the
    // other way round on screen, and its outside must still show the
    // material, lit.
    const mirova::geometry::CTransform mirrored =
        mirova::geometry::CTransform::Translation(mirova::geometry::CVector3d(3.5, 6, 1)) *
        mirova::geometry::CTransform::Scaling(-2, 2, 2);
    scene_.placements.push_back(mirrored);
    scene_.Place(scene_.cube, scene_.root, mirrored);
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

  CFace* texturedFace_ = nullptr;
  const CPoint3d guideStart_{0.5, 0.8, 0.2};
  const CPoint3d guideEnd_{5.5, 0.8, 0.2};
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
  const auto prediction = firstpicture::PredictFirstPicture(scene_, camera);
  ASSERT_TRUE(prediction.has_value());
  const CColor edge = scene_.model.GetRenderingOptions()->GetForegroundColor();
  const auto at = [&](const mirova::imageutils::ImageRep& picture, int x, int y) {
    return picture.GetPixelColor(std::clamp(x, 0, kPictureWidth - 1), std::clamp(kPictureHeight - 1 - y, 0, kPictureHeight - 1));
  };
  // The guide is not in numpy's scene: pixels near it are left out.
  const auto& predicted = prediction->faces;
  const auto& edgeSamples = prediction->edges;
  CPoint3d guideA, guideB;
  ASSERT_TRUE(slug.GetViewDefinition().WorldToScreen(guideStart_, guideA));
  ASSERT_TRUE(slug.GetViewDefinition().WorldToScreen(guideEnd_, guideB));
  const auto nearGuide = [&](int x, int y) {
    const double px = x + 0.5, py = kPictureHeight - 1 - y + 0.5;
    const double dx = guideB.x - guideA.x, dy = guideB.y - guideA.y;
    const double t = std::clamp(((px - guideA.x) * dx + (py - guideA.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - guideA.x - t * dx, py - guideA.y - t * dy) < 4.0;
  };
  const auto close = [](CColor a, CColor b, int tolerance) {
    return std::abs(a.GetRed() - b.GetRed()) <= tolerance && std::abs(a.GetGreen() - b.GetGreen()) <= tolerance &&
           std::abs(a.GetBlue() - b.GetBlue()) <= tolerance;
  };
  // Where the mirrored cube shows, to count its checked pixels.
  double boxLeft = 1e9, boxRight = -1e9, boxTop = 1e9, boxBottom = -1e9;
  for (int i = 0; i < 8; ++i) {
    CPoint3d screen;
    ASSERT_TRUE(slug.GetViewDefinition().WorldToScreen(
        scene_.placements.back().TransformPoint(CPoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1)), screen));
    boxLeft = std::min(boxLeft, screen.x), boxRight = std::max(boxRight, screen.x);
    boxTop = std::min(boxTop, screen.y), boxBottom = std::max(boxBottom, screen.y);
  }
  int faces = 0, mirroredFaces = 0, edges = 0, faceFaults = 0, edgeFaults = 0;
  for (const auto& [place, colour] : predicted) {
    const auto [x, y] = place;
    if (nearGuide(x, y)) continue;
    // Three pixels inside the face: numpy gives every pixel around the same colour.
    bool inside = true;
    for (int dy = -3; dy <= 3 && inside; ++dy)
      for (int dx = -3; dx <= 3 && inside; ++dx) {
        const auto found = predicted.find({x + dx, y + dy});
        inside = found != predicted.end() && close(found->second, colour, 3);
      }
    if (!inside) continue;
    ++faces;
    const double top = kPictureHeight - 1 - y + 0.5;
    mirroredFaces += x + 0.5 > boxLeft && x + 0.5 < boxRight && top > boxTop && top < boxBottom &&
                     colour.GetRed() > colour.GetGreen() + 40;
    const CColor mine = at(*image, x, y);
    const CColor theirs = at(*classic, x, y);
    if (!close(mine, theirs, 4) || !close(mine, colour, 4)) {
      if (faceFaults++ < 5)
        ADD_FAILURE() << "face pixel " << x << "," << y << " is " << std::hex << mine.GetPacked() << ", classic "
                      << theirs.GetPacked() << ", numpy " << colour.GetPacked() << std::dec;
    }
  }
  for (const auto& [x, y] : edgeSamples) {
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
    if (!close(darkest, edge, 24)) {
      if (edgeFaults++ < 5)
        ADD_FAILURE() << "edge pixel " << x << "," << y << " darkest " << std::hex << darkest.GetPacked() << std::dec;
    }
  }
  EXPECT_GT(faces, 1000);
  EXPECT_GT(mirroredFaces, 30);
  EXPECT_GT(edges, 20);
  EXPECT_EQ(faceFaults, 0);
  EXPECT_EQ(edgeFaults, 0);

  // The texture through the hole, where numpy's way of texturing puts it:
  // each pixel's ray meets the face, the face's texture projection gives
  // model lengths, the texture repeats once per 1.6 units, and the texel's
  // block, lit like the wall beside it (one factor for all), is the colour.
  // Pixels near a block's border are skipped.
  std::vector<CPoint3d> hole;
  for (const CPoint3d& corner : {CPoint3d(2, 2, 0), CPoint3d(5, 2, 0), CPoint3d(5, 5, 0), CPoint3d(2, 5, 0)}) {
    CPoint3d screen;
    ASSERT_TRUE(slug.GetViewDefinition().WorldToScreen(corner, screen));
    hole.push_back(screen);
  }
  const auto insideHole = [&](double x, double y) {
    int positive = 0, negative = 0;
    for (size_t i = 0; i < hole.size(); ++i) {
      const CPoint3d& a = hole[i];
      const CPoint3d& b = hole[(i + 1) % hole.size()];
      const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
      positive += cross > 2.0 * std::hypot(b.x - a.x, b.y - a.y);
      negative += cross < -2.0 * std::hypot(b.x - a.x, b.y - a.y);
    }
    return positive == 4 || negative == 4;
  };
  FaceTextureProjection projection;
  texturedFace_->GetTextureProjection(true, projection);
  // Both renderers, each with its own lighting factor.
  struct Texels {
    const char* name;
    const mirova::imageutils::ImageRep* picture;
    int count = 0, faults = 0;
    int blockSeen[4] = {};
    double factorLow = 10.0, factorHigh = 0.0;
  };
  Texels texels[] = {{"slug", image.get()}, {"classic", classic.get()}};
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      if (!insideHole(x + 0.5, y + 0.5)) continue;
      CPoint3d nearPoint, farPoint;
      ASSERT_TRUE(slug.GetViewDefinition().ScreenToModel(CPoint3d(x + 0.5, y + 0.5, 0.0), nearPoint));
      ASSERT_TRUE(slug.GetViewDefinition().ScreenToModel(CPoint3d(x + 0.5, y + 0.5, 1.0), farPoint));
      const double t = (-0.5 - nearPoint.z) / (farPoint.z - nearPoint.z);
      const CPoint3d onFace(nearPoint.x + (farPoint.x - nearPoint.x) * t, nearPoint.y + (farPoint.y - nearPoint.y) * t,
                            -0.5);
      CPoint3d uvw;
      projection.MapPoint(onFace, uvw);
      // Texel column and row in 0 .. 16, blocks of 8; t runs up the model
      // and down the image, so that the image stands upright.
      const double s = (uvw.x / 1.6 - std::floor(uvw.x / 1.6)) * 16.0;
      const double r = (-uvw.y / 1.6 - std::floor(-uvw.y / 1.6)) * 16.0;
      const auto nearBorder = [](double c) { return std::abs(c - 8.0) < 1.5 || c < 1.5 || c > 14.5; };
      if (nearBorder(s) || nearBorder(r)) continue;
      const int block = (r >= 8.0 ? 2 : 0) + (s >= 8.0 ? 1 : 0);
      const uint8_t* expected = kBlocks[block];
      for (Texels& seen : texels) {
        const CColor mine = seen.picture->GetPixelColor(x, y);
        const double factor = double(mine.GetRed() + mine.GetGreen() + mine.GetBlue()) /
                              double(expected[0] + expected[1] + expected[2]);
        seen.factorLow = std::min(seen.factorLow, factor);
        seen.factorHigh = std::max(seen.factorHigh, factor);
        ++seen.count;
        ++seen.blockSeen[block];
        if (std::abs(mine.GetRed() - expected[0] * factor) > 4 || std::abs(mine.GetGreen() - expected[1] * factor) > 4 ||
            std::abs(mine.GetBlue() - expected[2] * factor) > 4) {
          if (seen.faults++ < 5)
            ADD_FAILURE() << seen.name << " textured pixel " << x << "," << y << " is " << std::hex
                          << mine.GetPacked() << std::dec << ", block " << block;
        }
      }
    }
  for (const Texels& seen : texels) {
    SCOPED_TRACE(seen.name);
    EXPECT_GT(seen.count, 100);
    EXPECT_EQ(seen.faults, 0);
    EXPECT_LT(seen.factorHigh - seen.factorLow, 0.03);
    for (int block = 0; block < 4; ++block) EXPECT_GT(seen.blockSeen[block], 0) << "block " << block;
  }

  // The guide's dashes: the pattern 0x0F0F, four pixels drawn and four
  // skipped, from the guide's start on screen, in the guide style's black.
  // Sampled at the middle of each dash and each gap away from the ends.
  const auto row = [&](const mirova::imageutils::ImageRep& picture, int x, int y) {
    return picture.GetPixelColor(std::clamp(x, 0, kPictureWidth - 1), std::clamp(y, 0, kPictureHeight - 1));
  };
  const CPoint3d& start = guideA;
  const CPoint3d& end = guideB;
  const double length = std::hypot(end.x - start.x, end.y - start.y);
  ASSERT_GT(length, 40.0);
  const auto inked = [&](const mirova::imageutils::ImageRep& picture, double s, bool around, int limit = 3 * 100) {
    const double x = start.x + (end.x - start.x) * s / length;
    const double y = start.y + (end.y - start.y) * s / length;
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    int darkest = 1 << 30;
    for (int dy = around ? -1 : 0; dy <= (around ? 1 : 0); ++dy)
      for (int dx = around ? -1 : 0; dx <= (around ? 1 : 0); ++dx) {
        const CColor c = row(picture, px + dx, py + dy);
        darkest = std::min(darkest, c.GetRed() + c.GetGreen() + c.GetBlue());
      }
    return darkest < limit;
  };
  std::string classicDashes, slugDashes;
  for (double s = 0.5; s < length; s += 1.0) {
    classicDashes += inked(*classic, s, true) ? '#' : '.';
    slugDashes += inked(*image, s, true) ? '#' : '.';
  }
  int dashFaults = 0;
  for (double s = 10.0; s + 8.0 < length; s += 8.0) {
    if (!inked(*image, s, true, 3 * 24)) ++dashFaults;
    if (inked(*image, s + 4.0, false)) ++dashFaults;
  }
  EXPECT_EQ(dashFaults, 0) << "classic " << classicDashes << "\nslug    " << slugDashes;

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
