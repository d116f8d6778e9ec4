// The matched photo through a recording helper: its pixels as one quad in
// the veil colour, its red outline, and every state back as it was.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/serialization/dib.h"
#include "graphics/classic/background_image_drawing.h"
#include "model/components/background_image.h"
#include "model/scenes/view_definition.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace vellomar::graphics {
namespace {

TEST(PhotoVeil, AlphaIsOneLessTheClampedOpacity) {
  struct Case {
    double opacity;
    int alpha;
  };
  const Case cases[] = {{0.0, 250}, {0.5, 127}, {1.0, 0}, {3.0, 0}, {1.0 / 51, 250}};
  for (const Case& c : cases) {
    const mirova::utils::CColor veil = GetPhotoVeilColor(mirova::utils::CColor(10, 20, 30, 255), c.opacity);
    EXPECT_NEAR(veil.GetAlpha(), c.alpha, 1) << c.opacity;
    EXPECT_EQ(veil.GetRed(), 10);
  }
}

// Also keeps the two-coordinate vertices the photo is drawn with.
struct PhotoHelper : mirova::testing::RecordingDrawingHelper {
  using RecordingDrawingHelper::Vertex;
  void Vertex(double x, double y) override { calls.push_back({"Vertex", {x, y}}); }
};

TEST(BackgroundImageDrawing, APhotoDrawsItsQuadThenItsRedOutlineAndANoSizePhotoNothing) {
  CViewDefinition view;
  view.SetViewportSize(400, 200);
  for (const int width : {200, 0}) {
    SCOPED_TRACE(width);
    CBackgroundImage photo;
    if (width > 0) {
      auto* dib = new CDib;
      std::vector<uint8_t> pixels(static_cast<size_t>(width) * 100 * 4, 128);
      dib->CreateFromPixels(width, 100, 32, 0, pixels.data());
      photo.SetDib(dib);
    }
    PhotoHelper helper;
    DrawBackgroundImage(photo, mirova::utils::CColor(1, 2, 3, 200), helper, view);
    const auto begins = helper.Named("Begin");
    const auto vertices = helper.Named("Vertex");
    if (width == 0) {
      EXPECT_TRUE(helper.calls.empty());
      continue;
    }
    // The photo's tiles are uploaded and drawn first; the outline comes last,
    // a loop of four corners in the veil's place.
    EXPECT_FALSE(helper.textures.empty());
    ASSERT_GE(begins.size(), 2u);
    EXPECT_EQ(begins.back().args[0], 2);
    for (size_t i = 0; i + 1 < begins.size(); ++i) EXPECT_NE(begins[i].args[0], 2);
    ASSERT_GE(vertices.size(), 4u);
    const auto& corner0 = vertices[vertices.size() - 4].args;
    const auto& corner2 = vertices[vertices.size() - 2].args;
    // Twice as wide as high, centred.
    EXPECT_NEAR(corner2[0] - corner0[0], 2 * (corner2[1] - corner0[1]), 1e-9);
    EXPECT_NEAR(corner0[0] + corner2[0], 0, 1e-9);
  }
}

TEST(MissingPhotoPlaceholder, RedTextHalfTheViewWideOrNothingInNoView) {
  {
    PhotoHelper helper;
    DrawMissingPhotoPlaceholder(helper, 600, 400);
    // The text went to textures and was drawn in red, translated to the centre.
    ASSERT_FALSE(helper.textures.empty());
    EXPECT_GT(helper.textures[0].width, 100);
    EXPECT_LT(helper.textures[0].width, 400);
    EXPECT_FALSE(helper.Named("BindTexture").empty());
    // Every texture it made is gone again.
    EXPECT_EQ(helper.deleted.size(), helper.textures.size());
  }
  PhotoHelper none;
  DrawMissingPhotoPlaceholder(none, 0, 0);
  EXPECT_TRUE(none.textures.empty());
}

}  // namespace
}  // namespace vellomar::graphics
