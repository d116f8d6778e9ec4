/*
 * Forwards annotation drawing to the current drawing helper and turns text into one-byte ink
 * coverage. The forwarding calls use the helper pointer without a check, so it must be set first;
 * text itself is drawn by the font. For coverage, the text renderer hands its bitmap to the
 * callback, which copies it into a local image that is then converted into the caller's. A bitmap
 * the callback refuses leaves that local image unfilled, which is how failure reaches the caller.
 */
#include "graphics/scene_graph/text_drawing_helper.h"

#include <vector>

#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_rep.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/qd_font.h"

namespace vellomar::graphics {

using mirova::imageutils::ImageRep;

void TextDrawingHelper::Begin(int32_t mode) { drawingHelper_->Begin(static_cast<uint32_t>(mode)); }

void TextDrawingHelper::End() { drawingHelper_->End(); }

void TextDrawingHelper::Vertex(double x, double y, double z) { drawingHelper_->Vertex(x, y, z); }

void TextDrawingHelper::Vertex(const mirova::geometry::CPoint3d& point) { drawingHelper_->Vertex(point); }

void TextDrawingHelper::SetDepthFunc(int32_t function) {
  drawingHelper_->SetDepthFunc(static_cast<uint32_t>(function));
}

void TextDrawingHelper::SetLineStipple(uint16_t pattern) {
  drawingHelper_->SetLineStipple(mirova::gl::LineStipplePattern(pattern));
}

bool TextDrawingHelper::IsFogOn() { return drawingHelper_->IsFogEnabled(); }

void TextDrawingHelper::SetFog(bool on) { drawingHelper_->SetFogEnabled(on); }

void TextDrawingHelper::SetLineWidth(float pixels) { drawingHelper_->SetLineWidthScale(pixels); }

void TextDrawingHelper::SetColor(mirova::utils::CColor color) { drawingHelper_->Color(color); }

// The caller's slot is overwritten with whatever the font returns, since the cache passed in may
// have been replaced. A null font leaves the slot as it was.
void TextDrawingHelper::PrepareTextCache(IGLTextCache*& cache, CQdFont* font, bool smooth) {
  if (font == nullptr) return;
  cache = font->EnsureTextCache(cache);
  if (cache != nullptr) cache->SetSmoothing(smooth, drawingHelper_);
}

void TextDrawingHelper::DrawText(IModelView* view, CQdFont* font, const mirova::geometry::CPoint3d& point,
                                 const mirova::utils::mirova_ustring& text, int32_t anchorCode, int32_t alignment,
                                 const mirova::utils::CColor* color, bool drawFrame, bool drawText, bool faceViewer,
                                 const mirova::geometry::CPlane3d* plane, bool readable, IGLTextCache* cache) {
  if (font == nullptr) return;
  font->DrawScreenText(view, point, text, anchorCode, alignment, color, drawFrame, drawText, faceViewer, plane,
                       readable, cache);
}

void TextToImageRepCallback::OnImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t bitsPerPixel,
                                     int32_t rowStride, double /*scale*/) {
  if (target_ == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  int32_t pixelType = ImageRep::kRGBA;
  if (bitsPerPixel == 8)
    pixelType = ImageRep::kGrey;
  else if (bitsPerPixel == 24)
    pixelType = ImageRep::kRGB;
  else if (bitsPerPixel != 32)
    return;  // the image would be read with more bytes a pixel than it has
  // Bytes left over after each row's pixels: 5 pixels at 24 bits with a stride of 16 give 16 - 15
  // = 1. The 64-bit arithmetic keeps a large width from overflowing before the range check.
  const int64_t rowPadding = int64_t{rowStride} - int64_t{width} * (bitsPerPixel / 8);
  // A negative stride is refused here too, so rows must run forward in memory.
  if (rowPadding < 0 || rowPadding > INT32_MAX) return;
  target_->CreateFromPixels(width, height, pixelType, static_cast<int32_t>(rowPadding), pixels);
}

bool ConvertTextImageToAlpha(const ImageRep& source, ImageRep& target) {
  if (!source.IsValid()) return false;
  const int32_t step = source.GetBytesPerPixel();
  if (step != 1 && step != 3 && step != 4) return false;
  const int32_t width = source.GetWidth();
  const int32_t height = source.GetHeight();
  // Coverage is gathered in its own buffer, so the source is read to the end before the target is
  // written.
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height));
  uint8_t* out = coverage.data();
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = source.GetRow(row);
    for (int32_t column = 0; column < width; ++column, in += step) {
      // Stored blue, green, red; a grey pixel is its own brightness.
      const int brightness = step == 1 ? in[0] : (59 * in[1] + 30 * in[2] + 11 * in[0]) / 100;
      *out++ = static_cast<uint8_t>(255 - brightness);
    }
  }
  target.CreateFromPixels(width, height, ImageRep::kGrey, 0, coverage.data());
  return target.IsValid();
}

bool RenderTextToAlphaImage(const mirova::utils::mirova_ustring& text, int32_t size, bool bold, bool italic,
                            ImageRep* target) {
  if (target == nullptr) return false;
  TextRenderer::FontDescription font;
  font.bold = bold;
  font.italic = italic;
  font.height = size;
  mirova::utils::IntRect rect;
  TextRenderer::MeasureText(text, TextRenderer::kAlignLeft, font, rect);
  ImageRep drawn;
  TextToImageRepCallback callback(&drawn);
  // The callback must have run by the time this returns, because the local image is examined next.
  TextRenderer::DrawTextToBitmap(text, TextRenderer::kAlignLeft, font, callback);
  // Nothing drawn leaves the caller's image alone and reports it.
  if (!drawn.IsValid()) return false;
  return ConvertTextImageToAlpha(drawn, *target);
}

// Factor and units are sent even when the switch is off, so a cleared record also resets the
// helper's offset to zero.
void PolygonOffsetState::Apply(mirova::gl::IDrawingHelper& helper) const {
  helper.SetPolygonOffsetFillEnabled(enabled != 0);
  helper.SetPolygonOffset(factor, units);
}

}  // namespace vellomar::graphics
