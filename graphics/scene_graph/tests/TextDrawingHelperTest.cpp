// The text drawing helper's forwarding, the preparation of text caches, the
// coverage image of a rasterised text and the polygon-offset record.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "common/utils/text_renderer.h"
#include "graphics/scene_graph/text_drawing_helper.h"
#include "model/styles/gl_text_cache.h"
#include "model/core/tests/TestModel.h"
#include "model/styles/qd_font.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::imageutils::ImageRep;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Records the calls the annotation helper forwards to, besides the base's.
class ForwardingRecorder : public mirova::testing::RecordingDrawingHelper {
 public:
  // Each override turns its arguments into doubles, so that one vector type can hold any call and
  // be compared exactly. A 32-bit value such as the packed colour fits a double without loss.
  void SetDepthFunc(uint32_t f) override { Add("SetDepthFunc", {double(f)}); }
  void SetLineStipple(mirova::gl::LineStipplePattern p) override { Add("SetLineStipple", {double(p.GetBits16())}); }
  // The query answers from the field and records nothing, so a test can change the reply between
  // two calls.
  bool IsFogEnabled() const override { return fog; }
  void SetFogEnabled(bool on) override { Add("SetFogEnabled", {double(on)}); }
  void SetLineWidthScale(double scale) override { Add("SetLineWidthScale", {scale}); }
  void Color(CColor c) override { Add("Color", {double(c.GetPacked())}); }
  void SetPolygonOffsetFillEnabled(bool on) override { Add("SetPolygonOffsetFillEnabled", {double(on)}); }
  void SetPolygonOffset(float factor, float units) override { Add("SetPolygonOffset", {factor, units}); }

  bool fog = true;

 private:
  // Entries go into the same list the base class fills, which keeps one order across the base's
  // calls and the ones added here.
  void Add(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }
};

TEST(TextDrawingHelper, EverySlotForwardsItsArgumentsUnchanged) {
  ForwardingRecorder recorder;
  TextDrawingHelper helper;
  helper.SetDrawingHelper(&recorder);
  struct Case {
    std::function<void(ITextDrawingHelper&)> call;
    std::string name;
    std::vector<double> args;
  };
  // Some slots go to a method of another name: SetFog arrives as SetFogEnabled and SetLineWidth as
  // SetLineWidthScale. The point overload of Vertex must arrive as the same three numbers as the
  // plain one.
  const Case cases[] = {
      {[](ITextDrawingHelper& h) { h.Begin(ITextDrawingHelper::kLineStrip); }, "Begin", {3}},
      {[](ITextDrawingHelper& h) { h.Vertex(1.5, -2, 3); }, "Vertex", {1.5, -2, 3}},
      {[](ITextDrawingHelper& h) { h.Vertex(mirova::geometry::CPoint3d(4, 5, 6)); }, "Vertex", {4, 5, 6}},
      {[](ITextDrawingHelper& h) { h.End(); }, "End", {}},
      {[](ITextDrawingHelper& h) { h.SetDepthFunc(515); }, "SetDepthFunc", {515}},
      {[](ITextDrawingHelper& h) { h.SetLineStipple(0x3333); }, "SetLineStipple", {0x3333}},
      {[](ITextDrawingHelper& h) { h.SetFog(false); }, "SetFogEnabled", {0}},
      {[](ITextDrawingHelper& h) { h.SetLineWidth(2.5f); }, "SetLineWidthScale", {2.5}},
      {[](ITextDrawingHelper& h) { h.SetColor(CColor(1, 2, 3, 4)); }, "Color", {double(CColor(1, 2, 3, 4).GetPacked())}},
  };
  for (const Case& c : cases) {
    // The recorder is emptied before each call, so a count of one proves that the slot forwarded
    // once and made no extra call.
    recorder.Clear();
    c.call(helper);
    ASSERT_EQ(recorder.calls.size(), 1u) << c.name;
    EXPECT_EQ(recorder.calls[0].name, c.name);
    EXPECT_EQ(recorder.calls[0].args, c.args) << c.name;
  }
  EXPECT_TRUE(helper.IsFogOn());
  // The helper must ask the recorder again on each query; a remembered answer would fail the
  // second check.
  recorder.fog = false;
  EXPECT_FALSE(helper.IsFogOn());
}

TEST(TextDrawingHelper, PrepareTextCacheKeepsACacheOfTheFontsKindAndReplacesAnother) {
  mirova::testing::RecordingDrawingHelper recorder;
  TextDrawingHelper helper(&recorder);
  CQdFont font;
  font.SetTextCacheType(IGLTextCache::kOutline);

  // The slot starts out null, and the first call has to fill it with a cache of the font's kind.
  IGLTextCache* slot = nullptr;
  helper.PrepareTextCache(slot, &font, true);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetType(), IGLTextCache::kOutline);
  IGLTextCache* kept = slot;
  helper.PrepareTextCache(slot, &font, false);
  // With the kind unchanged the pointer itself must stay the same, not merely the type.
  EXPECT_EQ(slot, kept);

  // Changing the font's kind alone makes the cache in the slot the wrong one, so the next call has
  // to put an image cache there.
  font.SetTextCacheType(IGLTextCache::kImage);
  helper.PrepareTextCache(slot, &font, true);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetType(), IGLTextCache::kImage);
  helper.PrepareTextCache(slot, nullptr, true);  // no font: the slot stays
  EXPECT_EQ(slot->GetType(), IGLTextCache::kImage);
  // The slot is a plain pointer, and the test still owns whatever cache it holds at the end.
  delete slot;
}

// A view that draws through the recorder.
class RecordingView : public testentities::TestView {
 public:
  explicit RecordingView(mirova::gl::IDrawingHelper* helper) : helper_(helper) {}
  mirova::gl::IDrawingHelper* GetDrawingHelper() override { return helper_; }

 private:
  // Not owned: the recorder has to outlive the view. The test below declares it first, so it is
  // destroyed last.
  mirova::gl::IDrawingHelper* helper_;
};

TEST(TextDrawingHelper, DrawTextHandsTheTextAndCacheToTheFont) {
  mirova::testing::RecordingDrawingHelper recorder;
  TextDrawingHelper helper(&recorder);
  RecordingView view(&recorder);
  CQdFont font;
  // The test keeps ownership of the cache and lends DrawText a raw pointer, which lets it read the
  // cache's text afterwards.
  std::unique_ptr<IGLTextCache> cache = CreateTextCache(IGLTextCache::kImage);
  helper.DrawText(&view, &font, mirova::geometry::CPoint3d(1, 2, 3), mirova_ustring(u"Label"), CQdFont::kCentre,
                  TextRenderer::kAlignLeft, nullptr, false, true, false, nullptr, false, cache.get());
  // The font brought the cache up to date for the text.
  EXPECT_EQ(cache->GetText().ToUtf8(), "Label");
  // Without a font nothing may be drawn or stored, so the cache must still hold the text of the
  // first call and not the new one.
  helper.DrawText(&view, nullptr, mirova::geometry::CPoint3d(), mirova_ustring(u"Other"), 0, 0, nullptr, false, true,
                  false, nullptr, false, cache.get());
  EXPECT_EQ(cache->GetText().ToUtf8(), "Label");
}

TEST(PolygonOffsetState, ApplySetsTheFillSwitchThenTheOffset) {
  ForwardingRecorder recorder;
  PolygonOffsetState state;
  state.Set(true, -2.5f, -1.0f);
  state.Apply(recorder);
  // The count is asserted first because the lines below index the calls, and their positions are
  // what proves the order.
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].name, "SetPolygonOffsetFillEnabled");
  EXPECT_EQ(recorder.calls[0].args, std::vector<double>{1});
  EXPECT_EQ(recorder.calls[1].name, "SetPolygonOffset");
  // Both values are exact in float, so widening them to double leaves them equal to these
  // literals.
  EXPECT_EQ(recorder.calls[1].args, (std::vector<double>{-2.5, -1.0}));
  state.Clear();
  EXPECT_EQ(state.enabled, 0);
  EXPECT_EQ(state.factor, 0.0f);
  EXPECT_EQ(state.units, 0.0f);
}

// The coverage of synthetic bitmaps handed over as the text renderer hands
// them: white, black and mid grey pixels, rows padded.
TEST(RenderTextToAlphaImage, CoverageOfBitmapsOfEachDepth) {
  const uint8_t shades[3] = {255, 0, 128};
  // Coverage is 255 minus the shade: white paper gives 0, black ink 255, and mid grey 255 - 128 =
  // 127.
  const uint8_t expected[3] = {0, 255, 127};
  struct Case {
    int32_t bitsPerPixel;
    int32_t padding;
  };
  // The padding varies the stride apart from the width. Three pixels of 24 bits take 9 bytes,
  // giving strides of 12 and 9, and the second is not a multiple of four.
  const Case cases[] = {{32, 0}, {24, 3}, {24, 0}, {8, 1}, {8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitsPerPixel);
    const int32_t width = 3;
    const int32_t height = 2;
    const int32_t bytes = c.bitsPerPixel / 8;
    const int32_t stride = width * bytes + c.padding;
    // Exactly the rows, so that a read past a row's pixels shows under ASan.
    std::vector<uint8_t> pixels(static_cast<size_t>(stride * height), 0xEE);
    // All bytes of a pixel get the same shade, so the order of the channels cannot affect the
    // result. Padding keeps 0xEE, which would read as a coverage of 17 and match none of the
    // expected values.
    for (int32_t row = 0; row < height; ++row)
      for (int32_t column = 0; column < width; ++column)
        for (int32_t k = 0; k < bytes; ++k) pixels[row * stride + column * bytes + k] = shades[column];

    ImageRep drawn;
    TextToImageRepCallback callback(&drawn);
    callback.OnImage(width, height, pixels.data(), c.bitsPerPixel, stride, 1.0);
    // Each step is asserted, since the next one reads the image it produced; the size is checked
    // before any row is read.
    ASSERT_TRUE(drawn.IsValid());
    ImageRep coverage;
    ASSERT_TRUE(ConvertTextImageToAlpha(drawn, coverage));
    ASSERT_EQ(coverage.GetPixelType(), ImageRep::kGrey);
    ASSERT_EQ(coverage.GetWidth(), width);
    ASSERT_EQ(coverage.GetHeight(), height);
    for (int32_t row = 0; row < height; ++row)
      for (int32_t column = 0; column < width; ++column)
        EXPECT_EQ(coverage.GetRow(row)[column], expected[column]) << row << "," << column;
  }
}

TEST(RenderTextToAlphaImage, BitmapsThatCannotBeReadAreNotTaken) {
  // The buffer is larger than any of the cases needs, so a refusal can only come from the stated
  // depth and stride.
  std::vector<uint8_t> pixels(64, 0);
  struct Case {
    int32_t bitsPerPixel;
    int32_t stride;
  };
  // 16 bits would be read as four bytes a pixel; a stride below the row's pixels.
  const Case cases[] = {{16, 8}, {32, 8}, {24, 4}};
  // For four pixels, 16 bits fit exactly in the stride of 8, so there only the depth is at fault.
  // The other two need 16 and 12 bytes a row and are given 8 and 4.
  for (const Case& c : cases) {
    ImageRep target;
    TextToImageRepCallback callback(&target);
    callback.OnImage(4, 2, pixels.data(), c.bitsPerPixel, c.stride, 1.0);
    EXPECT_FALSE(target.IsValid()) << c.bitsPerPixel;
  }
  ImageRep empty;
  ImageRep coverage;
  EXPECT_FALSE(ConvertTextImageToAlpha(empty, coverage));
}

// The text renderer's own picture of a text, as DrawTextToBitmap hands it over.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  // Row by row from the first, so pixel (row, column) is at row * width + column.
  std::vector<int> brightness;  // per pixel
};
class BitmapSink : public QdFontUtils::TextToImageCallback {
 public:
  // Flattens the picture to one brightness per pixel. It appends to the list, so a sink is good
  // for one picture only.
  void OnImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t bitsPerPixel, int32_t rowBytes,
               double /*scale*/) override {
    bitmap.width = width;
    bitmap.height = height;
    const int32_t step = bitsPerPixel / 8;
    for (int32_t row = 0; row < height; ++row)
      for (int32_t column = 0; column < width; ++column) {
        const uint8_t* p = pixels + row * rowBytes + column * step;
        // The weights add up to 100, so an even shade keeps its value: white gives 25500 / 100 =
        // 255. A one-byte pixel is taken as it is, because p[1] and p[2] would belong to its
        // neighbours.
        bitmap.brightness.push_back(step == 1 ? p[0] : (59 * p[1] + 30 * p[2] + 11 * p[0]) / 100);
      }
  }
  Bitmap bitmap;
};

// Total coverage over the image, used to compare how heavy two drawings of the same text are.
long Ink(const ImageRep& image) {
  long sum = 0;
  for (int32_t row = 0; row < image.GetHeight(); ++row)
    for (int32_t column = 0; column < image.GetWidth(); ++column) sum += image.GetRow(row)[column];
  return sum;
}

TEST(RenderTextToAlphaImage, ABoldTextInTheDefaultFace) {
  const mirova_ustring text(u"AB");
  // The description repeats the arguments of the RenderTextToAlphaImage call below, the height of
  // 72 and bold, so both drawings should agree pixel for pixel.
  TextRenderer::FontDescription font;
  font.bold = true;
  font.height = 72;
  BitmapSink sink;
  ASSERT_TRUE(TextRenderer::DrawTextToBitmap(text, TextRenderer::kAlignLeft, font, sink));

  ImageRep bold;
  ASSERT_TRUE(RenderTextToAlphaImage(text, 72, true, false, &bold));
  ASSERT_EQ(bold.GetPixelType(), ImageRep::kGrey);
  ASSERT_EQ(bold.GetWidth(), sink.bitmap.width);
  ASSERT_EQ(bold.GetHeight(), sink.bitmap.height);
  long inked = 0;
  for (int32_t row = 0; row < bold.GetHeight(); ++row)
    for (int32_t column = 0; column < bold.GetWidth(); ++column) {
      const int coverage = bold.GetRow(row)[column];
      // The index uses the coverage image's width for the sink's list, which holds only because
      // the widths were asserted equal above.
      EXPECT_EQ(coverage, 255 - sink.bitmap.brightness[row * bold.GetWidth() + column]);
      inked += coverage > 0;
    }
  // Two blank pictures would also agree, so some ink is required as well.
  EXPECT_GT(inked, 100);

  ImageRep regular;
  ASSERT_TRUE(RenderTextToAlphaImage(text, 72, false, false, &regular));
  // The same text must weigh more in bold, which shows that the bold argument reaches the
  // renderer.
  EXPECT_GT(Ink(bold), Ink(regular));

  // Nothing to draw: false, and the image handed in is left as it was.
  EXPECT_FALSE(RenderTextToAlphaImage(mirova_ustring(), 72, true, false, &regular));
  EXPECT_TRUE(regular.IsValid());
  // A null target is refused with false, even though the text itself could be drawn.
  EXPECT_FALSE(RenderTextToAlphaImage(text, 72, true, false, nullptr));
}

}  // namespace
}  // namespace vellomar::graphics
