/*
 * Lays out text with Pango and rasterises it with cairo into black-on-white images. Measuring and
 * drawing share one path, Render: it loads the font, normalises line breaks, asks the layout for
 * its extents, turns those into an image size and, given a sink, draws. Drawing goes through a
 * process-wide surface and pixel block that stay allocated between calls until ReleaseCache; a
 * later draw builds them again. That cache has no lock, so drawing and releasing must not overlap
 * between threads.
 */
#include "common/utils/text_renderer.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace TextRenderer {

namespace {

using mirova::utils::IntRect;
using mirova::utils::mirova_ustring;

// PangoContext and PangoLayout are both GObjects, so one deleter serves both; it gives up one
// reference.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

using ContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using DescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// A text context with the font of a description: em height in pixels, grey
// antialiasing (the images are coverage masks, never subpixel colour).
struct FontContext {
  ContextPtr context;
  DescriptionPtr description;

  // Must succeed before context or description is used. The setters copy what they are given,
  // which is why the options can be destroyed and the temporary UTF-8 name may expire straight
  // away.
  bool Create(const FontDescription& font) {
    context.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    if (!context) return false;
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);

    description.reset(pango_font_description_new());
    pango_font_description_set_family(description.get(), font.faceName.ToUtf8().c_str());
    pango_font_description_set_weight(description.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in device units times PANGO_SCALE, so no DPI setting enters: height 20
    // passes 20480.
    pango_font_description_set_absolute_size(description.get(), static_cast<double>(font.height) * PANGO_SCALE);
    pango_context_set_font_description(context.get(), description.get());

    // A probe that some font can be loaded; the reference is dropped at once because the layout
    // loads its own. Success does not prove that the named face exists, since font matching may
    // substitute another.
    PangoFont* loaded = pango_context_load_font(context.get(), description.get());
    if (loaded == nullptr) return false;
    g_object_unref(loaded);
    return true;
  }
};

// The drawing surface and pixel block kept between calls; they only grow.
struct RasterCache {
  cairo_surface_t* surface = nullptr;
  // Size of the surface, which may exceed that of the image being drawn.
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t bytesPerRow = 0;
  PixelBuffer pixels;

  void DropSurface() {
    if (surface != nullptr) cairo_surface_destroy(surface);
    surface = nullptr;
    width = height = bitsPerPixel = bytesPerRow = 0;
  }

  bool EnsureSurface(int32_t w, int32_t h) {
    // Both sides must fit. Otherwise the replacement has exactly the requested size: 400x100
    // followed by a request for 200x300 leaves 200x300.
    if (surface != nullptr && width >= w && height >= h) return true;
    DropSurface();
    cairo_surface_t* created = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // cairo reports failure through an error surface rather than null, and that object still has
    // to be destroyed.
    if (cairo_surface_status(created) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(created);
      return false;
    }
    surface = created;
    width = w;
    height = h;
    bitsPerPixel = 32;
    bytesPerRow = cairo_image_surface_get_stride(created);
    return true;
  }
};

RasterCache& Cache() {
  // The object is never deleted, so it remains usable while other statics are being destroyed.
  static RasterCache* cache = new RasterCache();
  return *cache;
}

std::string ValidUtf8(const mirova_ustring& text) {
  // Unpaired surrogates survive as three-byte forms, which the layout refuses.
  const std::string utf8 = text.ToUtf8();
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

PangoAlignment ToPangoAlignment(int32_t alignment) {
  if (alignment == kAlignLeft) return PANGO_ALIGN_LEFT;
  if (alignment == kAlignRight) return PANGO_ALIGN_RIGHT;
  return PANGO_ALIGN_CENTER;
}

// Left edge of the text block inside an image of `imageWidth` unscaled pixels.
int32_t BlockOffset(int32_t alignment, int32_t imageWidth, int32_t textWidth) {
  // For an image 104 wide and a text 101 wide, right alignment gives 3 and centring gives 1.
  if (alignment == kAlignLeft) return 0;
  if (alignment == kAlignRight) return imageWidth - textWidth;
  return (imageWidth - textWidth) / 2;
}

// Expects logical in unreduced pixels and a geometry with positive sides.
bool Rasterise(PangoLayout* layout, const PangoRectangle& logical, const ImageGeometry& geometry,
               int32_t alignment, QdFontUtils::TextToImageCallback& sink) {
  RasterCache& cache = Cache();
  if (!cache.EnsureSurface(geometry.width, geometry.height)) return false;
  // Rows keep the stride of the cached surface. With a surface 400 pixels wide, a 200-pixel image
  // still has 1600 bytes per row, of which the first 800 belong to it.
  const std::size_t bytes = static_cast<std::size_t>(cache.bytesPerRow) * static_cast<std::size_t>(geometry.height);
  if (!cache.pixels.Reserve(bytes)) return false;

  {
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(cache.surface));
    // Clears what an earlier text left in the image area. This comes before the scaling because
    // the rectangle is in final image pixels.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_rectangle(cr.get(), 0, 0, geometry.width, geometry.height);
    cairo_fill(cr.get());

    cairo_scale(cr.get(), geometry.factor, geometry.factor);
    // The layout must be told of the changed scale, or it would keep metrics computed for the old
    // transformation.
    pango_cairo_update_layout(cr.get(), layout);
    // Lines are placed in the unreduced image width, so that right and
    // centred text stays whole when the image is reduced.
    const int32_t left = BlockOffset(alignment, geometry.unscaledWidth, logical.width);
    // Subtracting the origin of the logical rectangle puts its top left corner, not the layout
    // origin, at (left, 0).
    cairo_move_to(cr.get(), left - logical.x, -logical.y);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    pango_cairo_show_layout(cr.get(), layout);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
  }
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(cache.surface);
  std::memcpy(cache.pixels.Data(), cairo_image_surface_get_data(cache.surface), bytes);

  // The sink must not draw another text or release the cache from inside this call, as both touch
  // the pixels it is reading. A factor of 0.5 is passed on as a scale of 2.
  sink.OnImage(geometry.width, geometry.height, cache.pixels.Data(), cache.bitsPerPixel, cache.bytesPerRow,
               1.0 / geometry.factor);
  return true;
}

}  // namespace

// Works in two passes: the first reduces both two-unit forms to a line feed, the second puts a
// carriage return before every line feed. Going through the single form keeps an existing CR LF
// from becoming CR CR LF. A lone carriage return passes unchanged.
mirova_ustring NormalizeLineBreaks(const mirova_ustring& text) {
  mirova_ustring lineFeeds;
  lineFeeds.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool hasNext = i + 1 < text.size();
    if (hasNext && ((unit == u'\\' && text[i + 1] == u'n') || (unit == u'\r' && text[i + 1] == u'\n'))) {
      lineFeeds.push_back(u'\n');
      ++i;
    } else {
      lineFeeds.push_back(unit);
    }
  }
  mirova_ustring result;
  result.reserve(lineFeeds.size() * 2);
  for (char16_t unit : lineFeeds) {
    if (unit == u'\n') result.push_back(u'\r');
    result.push_back(unit);
  }
  return result;
}

ImageGeometry ComputeImageGeometry(int32_t measuredWidth, int32_t measuredHeight, bool italic, int32_t fontHeight,
                                   int32_t alignment) {
  ImageGeometry geometry;
  geometry.rect = IntRect(0, 0, measuredWidth, measuredHeight);
  // Nothing to draw stays nothing, whatever the italic allowance would add.
  if (measuredWidth <= 0 || measuredHeight <= 0) return geometry;

  // Rounds up to a multiple of 4: 101 becomes 104.
  int64_t width = (static_cast<int64_t>(measuredWidth) + 3) & ~int64_t{3};
  if (italic) {
    // Slanted glyphs reach beyond the measured advance.
    width = (width + std::abs(static_cast<int64_t>(fontHeight)) / 2 + 3) & ~int64_t{3};
    if (alignment == kAlignRight) geometry.rect.left = static_cast<int32_t>(measuredWidth - width);
  }
  int64_t height = measuredHeight;
  geometry.unscaledWidth = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
  if (width > kMaxImageSide || height > kMaxImageSide) {
    // The side that exceeds the limit by the larger ratio sets the factor, so the other one fits
    // too: 4096x1000 gets factor 0.5 and becomes 2048x500.
    if (static_cast<double>(width) / kMaxImageSide > static_cast<double>(height) / kMaxImageSide) {
      geometry.factor = static_cast<double>(kMaxImageSide) / static_cast<double>(width);
      height = static_cast<int64_t>(static_cast<double>(height) * geometry.factor);
      width = kMaxImageSide;
    } else {
      geometry.factor = static_cast<double>(kMaxImageSide) / static_cast<double>(height);
      width = static_cast<int64_t>(static_cast<double>(width) * geometry.factor);
      height = kMaxImageSide;
    }
  }
  geometry.width = static_cast<int32_t>(width);
  geometry.height = static_cast<int32_t>(height);
  return geometry;
}

// Returns null instead of throwing, which Reserve relies on. Any other allocator must also return
// memory from new[], because the block is freed with delete[].
uint8_t* PixelBuffer::AllocateBytes(std::size_t bytes) { return new (std::nothrow) uint8_t[bytes]; }

bool PixelBuffer::Reserve(std::size_t bytes) {
  if (bytes <= capacity_) return true;
  uint8_t* grown = allocate_(bytes);
  if (grown == nullptr) return false;
  // The old contents are not carried over; callers fill the block anew after reserving.
  delete[] data_;
  data_ = grown;
  capacity_ = bytes;
  return true;
}

void PixelBuffer::Release() {
  delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
}

// A null rect or sink skips that output. The rectangle is written even when an empty text makes
// the result false, but not when the font fails.
bool Render(const FontDescription& font, const mirova_ustring& text, int32_t alignment, IntRect* rect,
            QdFontUtils::TextToImageCallback* sink) {
  if (font.height <= 0) return false;
  FontContext fontContext;
  if (!fontContext.Create(font)) return false;

  const mirova_ustring normalized = NormalizeLineBreaks(text);
  PangoRectangle logical{0, 0, 0, 0};
  LayoutPtr layout(pango_layout_new(fontContext.context.get()));
  // An empty layout would still report the height of one line, so it is not measured and the
  // extents stay zero.
  if (!normalized.empty()) {
    const std::string utf8 = ValidUtf8(normalized);
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    pango_layout_set_alignment(layout.get(), ToPangoAlignment(alignment));
    // Takes the logical rectangle, not the ink, so spaces and line height count. No layout width
    // is set, so lines break only where the text does.
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  }

  const ImageGeometry geometry =
      ComputeImageGeometry(logical.width, logical.height, font.italic, font.height, alignment);
  if (rect != nullptr) *rect = geometry.rect;
  if (geometry.width == 0 || geometry.height == 0) return false;
  if (sink == nullptr) return true;
  return Rasterise(layout.get(), logical, geometry, alignment, *sink);
}

bool MeasureText(const mirova_ustring& text, int32_t alignment, const FontDescription& font, IntRect& rect) {
  // Leaves an empty rectangle when the font cannot be used.
  rect = IntRect();
  return Render(font, text, alignment, &rect, nullptr);
}

bool DrawTextToBitmap(const mirova_ustring& text, int32_t alignment, const FontDescription& font,
                      QdFontUtils::TextToImageCallback& sink) {
  return Render(font, text, alignment, nullptr, &sink);
}

bool GetFontMetrics(const FontDescription& font, double metrics[3]) {
  if (font.height <= 0) return false;
  FontContext fontContext;
  if (!fontContext.Create(font)) return false;
  PangoFontMetrics* fontMetrics =
      pango_context_get_metrics(fontContext.context.get(), fontContext.description.get(), nullptr);
  if (fontMetrics == nullptr) return true;
  const double ascent = static_cast<double>(pango_font_metrics_get_ascent(fontMetrics)) / PANGO_SCALE;
  const double descent = static_cast<double>(pango_font_metrics_get_descent(fontMetrics)) / PANGO_SCALE;
  pango_font_metrics_unref(fontMetrics);
  // The leading inside the cell: what the cell has beyond the em height.
  const double leading = std::max(0.0, ascent + descent - font.height);
  // With ascent 15, descent 5 and height 16, the leading is 4 and the middle is (20 - 4) / 2 + 4 =
  // 12.
  metrics[0] = ascent;
  metrics[1] = leading;
  metrics[2] = (descent + ascent - leading) * 0.5 + leading;
  return true;
}

void ReleaseCache() {
  RasterCache& cache = Cache();
  cache.DropSurface();
  cache.pixels.Release();
}

}  // namespace TextRenderer
