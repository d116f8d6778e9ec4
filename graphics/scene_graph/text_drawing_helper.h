// What the model's annotations draw through, over the view's current drawing
// helper; beside it the rendering of a text into a one-byte coverage image
// (the names on section-plane symbols) and the polygon-offset record the view
// saves and re-applies.
#pragma once

#include <cstdint>

#include "common/utils/text_renderer.h"
#include "model/core/text_drawing_helper.h"

namespace mirova::gl {
class IDrawingHelper;
}
namespace mirova::imageutils {
class ImageRep;
}

namespace vellomar::graphics {

// Every slot passes its arguments on unchanged; the drawing helper must be set
// before the first call.
class TextDrawingHelper : public ITextDrawingHelper {
 public:
  explicit TextDrawingHelper(mirova::gl::IDrawingHelper* helper = nullptr) : drawingHelper_(helper) {}

  void SetDrawingHelper(mirova::gl::IDrawingHelper* helper) { drawingHelper_ = helper; }
  mirova::gl::IDrawingHelper* GetDrawingHelper() const { return drawingHelper_; }

  void Begin(int32_t mode) override;
  void End() override;
  void Vertex(double x, double y, double z) override;
  void Vertex(const mirova::geometry::CPoint3d& point) override;
  void SetDepthFunc(int32_t function) override;
  void SetLineStipple(uint16_t pattern) override;
  bool IsFogOn() override;
  void SetFog(bool on) override;
  // The factor every following line width is multiplied by.
  void SetLineWidth(float pixels) override;
  void SetColor(mirova::utils::CColor color) override;
  // A cache of another kind than the font's is deleted, an empty slot gets a
  // new cache of the font's kind; then its smoothing is set.
  void PrepareTextCache(IGLTextCache*& cache, CQdFont* font, bool smooth) override;
  // The font draws, through the view's text drawing helper.
  void DrawText(IModelView* view, CQdFont* font, const mirova::geometry::CPoint3d& point,
                const mirova::utils::mirova_ustring& text, int32_t anchorCode, int32_t alignment,
                const mirova::utils::CColor* color, bool drawFrame, bool drawText, bool faceViewer,
                const mirova::geometry::CPlane3d* plane, bool readable, IGLTextCache* cache) override;

 private:
  mirova::gl::IDrawingHelper* drawingHelper_ = nullptr;
};

// Keeps the rasterised text in an image: grey for 8 bits a pixel, RGB for 24,
// RGBA for 32. Other depths, and rows too short for their pixels, are not
// taken.
class TextToImageRepCallback : public QdFontUtils::TextToImageCallback {
 public:
  explicit TextToImageRepCallback(mirova::imageutils::ImageRep* target) : target_(target) {}
  void OnImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t bitsPerPixel, int32_t rowStride,
               double scale) override;

 private:
  mirova::imageutils::ImageRep* target_;
};

// Ink coverage of a black-on-white text image, one byte a pixel (255 full
// ink); 8-bit grey, 24-bit and 32-bit images, rows of any stride. False for an
// image that is not valid, or an unsupported depth.
bool ConvertTextImageToAlpha(const mirova::imageutils::ImageRep& source, mirova::imageutils::ImageRep& target);

// The text in the default face at the size (pixels), as a grey coverage
// image; false for a null target or when nothing was drawn (an empty text).
bool RenderTextToAlphaImage(const mirova::utils::mirova_ustring& text, int32_t size, bool bold, bool italic,
                            mirova::imageutils::ImageRep* target);

struct PolygonOffsetState {
  uint8_t enabled = 0;
  float factor = 0.0f;
  float units = 0.0f;

  void Clear() { Set(false, 0.0f, 0.0f); }
  void Set(bool on, float offsetFactor, float offsetUnits) {
    enabled = on ? 1 : 0;
    factor = offsetFactor;
    units = offsetUnits;
  }
  // The fill switch first, then the offset.
  void Apply(mirova::gl::IDrawingHelper& helper) const;
};

}  // namespace vellomar::graphics
