// Image surfaces for the controls' pixel tests: pixels as 0x00BBGGRR, ink boxes, and the windows a control needs.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "ui/controls/draw/draw_context.h"
#include "ui/framework/wnd.h"

namespace mirova::controls::testing {

// An ARGB surface with its cairo context, filled with one colour.
class PixelSurface {
 public:
  PixelSurface(int width, int height, COLORREF fill = 0xFFFFFF)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cairo_(cairo_create(surface_)) {
    cairo_set_source_rgb(cairo_, GetRValue(fill) / 255.0, GetGValue(fill) / 255.0, GetBValue(fill) / 255.0);
    cairo_paint(cairo_);
  }
  ~PixelSurface() {
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
  }
  PixelSurface(const PixelSurface&) = delete;
  PixelSurface& operator=(const PixelSurface&) = delete;

  cairo_t* Cairo() const { return cairo_; }
  int Width() const { return cairo_image_surface_get_width(surface_); }
  int Height() const { return cairo_image_surface_get_height(surface_); }

  // A device context of the window over the whole surface.
  mfc::CDC Dc(mfc::CWnd* window = nullptr) const {
    mfc::CDC dc(window, mfc::CRect(0, 0, Width(), Height()));
    dc.SetCairoContext(cairo_);
    return dc;
  }

  // Red in the lowest byte; opaque pixels only, as the controls draw them.
  COLORREF At(int x, int y) const {
    cairo_surface_flush(surface_);
    const uint8_t* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t argb;
    std::memcpy(&argb, row + 4 * x, 4);
    return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
  }

  // The smallest rectangle holding every pixel inside `area` that the test
  // accepts; empty when none does.
  mfc::CRect BoxOf(const mfc::CRect& area, const std::function<bool(COLORREF)>& accept) const {
    mfc::CRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, Height()); ++y)
      for (int x = std::max(area.left, 0); x < std::min(area.right, Width()); ++x)
        if (accept(At(x, y))) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box.left == INT32_MAX ? mfc::CRect() : box;
  }
  mfc::CRect InkBox(const mfc::CRect& area, COLORREF background) const {
    return BoxOf(area, [background](COLORREF c) { return c != background; });
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cairo_;
};

// Pango's logical width of a text in a font, as DrawText lays it out.
inline int TextWidth(const utils::mirova_ustring& text, const LogFontW& font) {
  PixelSurface scratch(1, 1);
  DrawContext dc(scratch.Cairo());
  dc.SelectFont(font);
  mfc::CRect rect;
  dc.DrawText(text, &rect, DT_SINGLELINE | DT_CALCRECT);
  return rect.Width();
}

}  // namespace mirova::controls::testing
