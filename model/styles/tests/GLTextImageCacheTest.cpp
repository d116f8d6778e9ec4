/*
 * Checks caches that render a text into textures and keep them until the key of text, alignment
 * and font changes. Counting the textures made and deleted by the recording helper tells a fresh
 * rendering from a reused one. A smoothing change drops both textures and key, so the next Update
 * renders again. The last test covers texts wider than the renderer's image limit, where a scale
 * restores the full size.
 */
#include "model/styles/gl_text_image_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/text_renderer.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace {

using mirova::testing::RecordingDrawingHelper;
using mirova::utils::mirova_ustring;

FontDescription Font(int32_t height, const char* face = "DejaVu Sans") {
  FontDescription font;
  font.faceName = face;
  font.height = height;
  return font;
}

// The renderer's cache is reached through a static call and so is shared between tests; it is
// released after each one so that nothing carries over to the next.
class GLTextImageCacheTest : public ::testing::Test {
 protected:
  void TearDown() override { TextRenderer::ReleaseCache(); }
};

TEST_F(GLTextImageCacheTest, UpdateRendersOncePerKey) {
  RecordingDrawingHelper helper;
  CGLTextImageCache cache;
  EXPECT_EQ(cache.GetType(), IGLTextCache::kImage);
  cache.Update(&helper, u"Ab", 0, Font(20));
  ASSERT_EQ(helper.textures.size(), 1u);
  EXPECT_TRUE(cache.GetImage().HasTexture());
  EXPECT_TRUE(cache.IsValid());
  EXPECT_EQ(cache.GetText(), mirova_ustring(u"Ab"));
  EXPECT_EQ(cache.GetKey().height, 20);
  // The rendered text covers some texels fully, and the paper none.
  const auto& texels = helper.textures[0].pixels;
  EXPECT_EQ(*std::max_element(texels.begin(), texels.end()), 255);
  // The last texel belongs to the paper or the padding, and neither has coverage.
  EXPECT_EQ(texels.back(), 0);
  const int32_t width = cache.GetWidth();
  EXPECT_GT(width, 10);
  EXPECT_EQ(width % 4, 0);
  EXPECT_GT(cache.GetHeight(), 15);

  // The key is unchanged, so no texture may be made or deleted.
  cache.Update(&helper, u"Ab", 0, Font(20));
  EXPECT_EQ(helper.textures.size(), 1u);
  EXPECT_TRUE(helper.deleted.empty());

  struct Change {
    const char16_t* text;
    int32_t alignment;
    FontDescription font;
  };
  FontDescription bold = Font(20);
  bold.bold = true;
  // The steps change the height, then the alignment, then the face; the fourth turns bold on and
  // goes back to the first face and height, and the fifth changes only the case of a letter.
  const Change changes[] = {
      {u"Ab", 0, Font(21)}, {u"Ab", 2, Font(21)}, {u"Ab", 2, Font(21, "DejaVu Serif")}, {u"Ab", 2, bold}, {u"AB", 2, bold}};
  for (const Change& change : changes) {
    const size_t before = helper.textures.size();
    cache.Update(&helper, change.text, change.alignment, change.font);
    EXPECT_EQ(helper.textures.size(), before + 1);
    // One texture is alive at a time: with one made and none deleted before the first change,
    // there are two made and one deleted after it.
    EXPECT_EQ(helper.deleted.size(), before);  // the old texture went first
  }

  // An alignment outside 0 to 2 still renders (centred) but is not valid.
  cache.Update(&helper, u"AB", 5, bold);
  EXPECT_TRUE(cache.GetImage().HasTexture());
  EXPECT_FALSE(cache.IsValid());

  // An empty text releases and caches the empty text.
  const size_t made = helper.textures.size();
  cache.Update(&helper, u"", 0, bold);
  EXPECT_EQ(helper.textures.size(), made);
  EXPECT_EQ(helper.deleted.size(), made);
  EXPECT_FALSE(cache.GetImage().HasTexture());
  EXPECT_EQ(cache.GetWidth(), 0);
  EXPECT_EQ(cache.GetHeight(), 0);
  EXPECT_TRUE(cache.GetText().empty());
  // The font stays in the key even when the text is empty, which lets the same empty update be
  // recognised below.
  EXPECT_TRUE(cache.GetKey().bold);
  helper.Clear();
  cache.Draw(&helper);
  EXPECT_TRUE(helper.Named("Vertex").empty());
  cache.Update(&helper, u"", 0, bold);  // the same empty key: nothing
  EXPECT_TRUE(helper.calls.empty());
}

TEST_F(GLTextImageCacheTest, SmoothingChangeReleasesAndTheNextUpdateRendersLinear) {
  RecordingDrawingHelper helper;
  CGLTiledTextImageCache cache;
  cache.Update(&helper, u"x", 0, Font(12));
  ASSERT_EQ(helper.textures.size(), 1u);
  EXPECT_FALSE(helper.textures[0].linear);

  cache.SetSmoothing(false, &helper);
  EXPECT_TRUE(cache.GetImage().HasTexture());
  EXPECT_TRUE(helper.deleted.empty());

  // The key has to be cleared along with the textures. If it stayed, the next Update with the same
  // text and font would count as unchanged and leave the cache without a texture.
  cache.SetSmoothing(true, &helper);
  EXPECT_FALSE(cache.GetImage().HasTexture());
  EXPECT_EQ(helper.deleted.size(), 1u);
  EXPECT_TRUE(cache.GetText().empty());  // the key went with the textures
  cache.Update(&helper, u"x", 0, Font(12));
  ASSERT_EQ(helper.textures.size(), 2u);
  EXPECT_TRUE(helper.textures[1].linear);
}

TEST_F(GLTextImageCacheTest, ShrunkTextIsDrawnAtItsFullSize) {
  // The renderer hands a 2100-pixel-wide text over 2048 pixels wide with
  // the scale that gives its width back.
  std::vector<uint8_t> white(2048 * 4 * 4, 255);
  // The callback is fed directly, so no real rendering is needed: 2048 × scale is 2100, and the
  // height of 4 becomes about 4.1, which is still reported as 4.
  const double scale = 2100.0 / 2048.0;
  CGLTextImageCache single;
  CGLTiledTextImageCache tiled;
  for (CGLTextImageCacheBase* cache : {static_cast<CGLTextImageCacheBase*>(&single),
                                       static_cast<CGLTextImageCacheBase*>(&tiled)}) {
    RecordingDrawingHelper helper;
    MyTextToImageCallback callback(cache->GetImage(), &helper);
    callback.OnImage(2048, 4, white.data(), 32, 2048 * 4, scale);
    EXPECT_EQ(cache->GetWidth(), 2100);
    EXPECT_EQ(cache->GetHeight(), 4);
    cache->Draw(&helper);
    double right = 0.0;
    // Takes the largest x over all vertices, because the tiled cache spreads the width over
    // several quads.
    for (const auto& vertex : helper.Named("Vertex")) right = std::max(right, vertex.args[0]);
    EXPECT_NEAR(right, 2100.0, 1e-9);
    // The helper ends with this round while the caches live on, so their textures are given back
    // to the helper that made them.
    cache->Release(&helper);
  }

  // A real text that long: both caches measure it alike, beyond the limit.
  std::u16string longText(160, u'W');
  RecordingDrawingHelper helper;
  single.Update(&helper, mirova_ustring(longText), 0, Font(20));
  tiled.Update(&helper, mirova_ustring(longText), 0, Font(20));
  EXPECT_GT(single.GetWidth(), TextRenderer::kMaxImageSide);
  EXPECT_NEAR(single.GetWidth(), tiled.GetWidth(), 1);
  // The image itself stops at the limit, so the larger width measured above comes from the scale.
  EXPECT_EQ(single.GetImage().GetWidth(), TextRenderer::kMaxImageSide);
  single.Release(&helper);
  tiled.Release(&helper);
}

}  // namespace
