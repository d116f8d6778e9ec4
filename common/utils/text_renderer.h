// Measures texts and rasterises them with a system font into black-on-white images.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/utils/int_rect.h"
#include "common/utils/ustring.h"

namespace QdFontUtils {

// Receives one rasterised text: black on white, rows top row first, each pixel
// blue, green, red and an unused byte. The pixels live only during the call;
// scale is how much the image was reduced to fit (1 when it was not).
class TextToImageCallback {
 public:
  virtual ~TextToImageCallback() = default;
  virtual void OnImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t bitsPerPixel,
                       int32_t bytesPerRow, double scale) = 0;
};

}  // namespace QdFontUtils

namespace TextRenderer {

struct FontDescription {
  mirova::utils::mirova_ustring faceName;
  bool bold = false;
  bool italic = false;
  // Character height in pixels; 0 or less makes every operation fail.
  int32_t height = 0;
};

// Any other alignment value centres the lines.
enum Alignment : int32_t { kAlignLeft = 0, kAlignRight = 2 };

// No side of a text image is longer; larger texts are reduced uniformly.
inline constexpr int32_t kMaxImageSide = 2048;

// The rectangle the text covers at the font's size; false for an empty text.
bool MeasureText(const mirova::utils::mirova_ustring& text, int32_t alignment, const FontDescription& font,
                 mirova::utils::IntRect& rect);
// Rasterises the text and hands it to the sink once; no call for an empty text.
bool DrawTextToBitmap(const mirova::utils::mirova_ustring& text, int32_t alignment, const FontDescription& font,
                      QdFontUtils::TextToImageCallback& sink);
bool Render(const FontDescription& font, const mirova::utils::mirova_ustring& text, int32_t alignment,
            mirova::utils::IntRect* rect, QdFontUtils::TextToImageCallback* sink);
// Ascent, internal leading and the middle of the letters' cell
// ((descent + ascent - leading) / 2 + leading), in pixels.
bool GetFontMetrics(const FontDescription& font, double metrics[3]);
// Frees the cached drawing surface and pixel buffer (at shut-down).
void ReleaseCache();
inline void Release() { ReleaseCache(); }

// --- the size rules, apart from the drawing ---------------------------------

// A literal backslash-n and CR LF become line breaks; every break is CR LF.
mirova::utils::mirova_ustring NormalizeLineBreaks(const mirova::utils::mirova_ustring& text);

struct ImageGeometry {
  int32_t width = 0;    // image width: a multiple of 4, widened for italics
  int32_t height = 0;
  double factor = 1.0;  // reduction to fit kMaxImageSide
  int32_t unscaledWidth = 0;  // the image width before the reduction
  mirova::utils::IntRect rect;  // what measuring reports
};
ImageGeometry ComputeImageGeometry(int32_t measuredWidth, int32_t measuredHeight, bool italic, int32_t fontHeight,
                                   int32_t alignment);

// The grow-only pixel block the rasterised rows are copied into. A failed
// growth keeps the old block and capacity and is reported, so the caller
// never writes past what it has.
class PixelBuffer {
 public:
  using Allocator = uint8_t* (*)(std::size_t bytes);
  static uint8_t* AllocateBytes(std::size_t bytes);

  explicit PixelBuffer(Allocator allocate = &AllocateBytes) : allocate_(allocate) {}
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  ~PixelBuffer() { Release(); }

  bool Reserve(std::size_t bytes);
  void Release();
  uint8_t* Data() { return data_; }
  std::size_t Capacity() const { return capacity_; }

 private:
  Allocator allocate_;
  uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace TextRenderer
