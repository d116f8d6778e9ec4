/*
 * Turns SVG files or text into straight-alpha pixels of an image that already has its size.
 * librsvg parses the source into a handle, Adopt takes that handle over and reads the size, and
 * DrawInto renders it through a temporary cairo surface and converts the result row by row. The
 * Rasterize functions chain these steps, and the one for several images parses once. A failed
 * parse travels as a null document and ends as false.
 */
#include "common/utils/image/svg_icons.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <cstring>
#include <string>

#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {

namespace {

RsvgHandle* AsHandle(void* handle) { return static_cast<RsvgHandle*>(handle); }

// The document's size in pixels: its width and height, or its view box when
// it gives no absolute size.
bool DocumentSize(RsvgHandle* handle, float& width, float& height) {
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
    if (!hasViewBox) return false;
    w = viewBox.width;
    h = viewBox.height;
  }
  // Written as negated comparisons so that NaN is refused too; DrawInto divides by both values.
  if (!(w > 0) || !(h > 0)) return false;
  width = static_cast<float>(w);
  height = static_cast<float>(h);
  return true;
}

}  // namespace

std::unique_ptr<SvgDocument> SvgDocument::Adopt(void* handle, float dpi) {
  RsvgHandle* rsvg = AsHandle(handle);
  if (rsvg == nullptr) return nullptr;
  // The DPI comes before the size query, which uses it to turn physical units into pixels.
  rsvg_handle_set_dpi(rsvg, dpi);
  std::unique_ptr<SvgDocument> document(new SvgDocument);
  // Handing over the handle first lets the destructor unref it when the size check below fails.
  document->handle_ = rsvg;
  if (!DocumentSize(rsvg, document->width_, document->height_)) return nullptr;
  return document;
}

SvgDocument::~SvgDocument() {
  if (handle_ != nullptr) g_object_unref(AsHandle(handle_));
}

std::unique_ptr<SvgDocument> ParseSvgFile(const mirova::utils::mirova_ustring& path, float dpi) {
  if (path.empty()) return nullptr;
  // A plain path, never read as a URI.
  GFile* file = g_file_new_for_path(path.ToUtf8().c_str());
  RsvgHandle* handle = rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(file);
  return SvgDocument::Adopt(handle, dpi);
}

std::unique_ptr<SvgDocument> ParseSvgText(std::string_view text, float dpi) {
  if (text.empty()) return nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), nullptr);
  return SvgDocument::Adopt(handle, dpi);
}

bool SvgDocument::DrawInto(ImageRep& target) const {
  const int32_t width = target.GetWidth();
  const int32_t height = target.GetHeight();
  if (!target.IsRGBA() || width <= 0 || height <= 0 || target.GetPixels() == nullptr) return false;

  float scale = 1.0f, tx = 0.0f, ty = 0.0f;
  const float documentAspect = width_ / height_;
  const float targetAspect = static_cast<float>(width) / static_cast<float>(height);
  if (documentAspect > targetAspect) {
    // Example: a 100 by 50 document in a 64 by 64 target gets scale 0.64, is 32 high and starts at
    // ty = 16.
    scale = static_cast<float>(width) / width_;
    ty = static_cast<float>((height - height_ * scale) * 0.5);
  } else if (documentAspect < targetAspect) {
    scale = static_cast<float>(height) / height_;
    tx = static_cast<float>((width - width_ * scale) * 0.5);
  } else {
    scale = static_cast<float>(width) / width_;
  }

  // A new ARGB32 surface starts fully transparent, so the margins beside the drawing overwrite old
  // target pixels with zeros.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    // Translating before scaling keeps tx and ty in target pixels.
    cairo_translate(cr, tx, ty);
    cairo_scale(cr, scale, scale);
    const RsvgRectangle viewport{0, 0, width_, height_};
    rsvg_handle_render_document(AsHandle(handle_), cr, &viewport, nullptr);
    cairo_destroy(cr);
    // Pending drawing must reach memory before the bytes are read directly.
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied native-endian 32-bit pixels; the image wants
    // blue, green, red, alpha bytes with straight alpha.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < height; ++y) {
      const unsigned char* from = data + static_cast<size_t>(y) * stride;
      uint8_t* to = target.GetRow(y);
      for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
        // Read as a whole word, so the shifts below find alpha on top in either byte order.
        uint32_t pixel;
        std::memcpy(&pixel, from, 4);
        const uint32_t alpha = pixel >> 24;
        uint32_t channels[3] = {pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF};
        for (int k = 0; k < 3; ++k) {
          // Rounded division undoes the premultiply: channel 64 at alpha 128 gives (16320 + 64) /
          // 128 = 128. Alpha 0 has no colour to recover and would divide by zero.
          const uint32_t straight = alpha == 0 ? 0 : (channels[k] * 255 + alpha / 2) / alpha;
          to[k] = static_cast<uint8_t>(straight > 255 ? 255 : straight);
        }
        to[3] = static_cast<uint8_t>(alpha);
      }
    }
  }
  cairo_surface_destroy(surface);
  return target.IsValid();
}

bool RasterizeSvgFile(const mirova::utils::mirova_ustring& path, float dpi, ImageRep& target) {
  const std::unique_ptr<SvgDocument> document = ParseSvgFile(path, dpi);
  return document && document->DrawInto(target);
}

bool RasterizeSvgText(std::string_view text, float dpi, ImageRep& target) {
  const std::unique_ptr<SvgDocument> document = ParseSvgText(text, dpi);
  return document && document->DrawInto(target);
}

bool RasterizeSvgFileToImages(const mirova::utils::mirova_ustring& path, float dpi,
                              const std::vector<ImageRep*>& targets) {
  const std::unique_ptr<SvgDocument> document = ParseSvgFile(path, dpi);
  if (!document) return false;
  for (ImageRep* target : targets) {
    // Stops at the first failure; targets drawn before it keep their new pixels.
    if (target == nullptr || !document->DrawInto(*target)) return false;
  }
  return true;
}

}  // namespace mirova::imageutils
