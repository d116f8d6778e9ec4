/*
 * Turns theme names and RGBA pictures into GDK cursors, passed to the framework as opaque HCURSOR
 * handles.
 */
#include "ui/gtk/gtk_cursors.h"

#include "ui/gtk/pixbufs.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace mirova::gtk {

mfc::HCURSOR GtkCursors::LoadSystemCursor(const char* name) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || name == nullptr) return nullptr;
  // The handle carries the reference GDK returns, and nothing here releases it.
  return reinterpret_cast<mfc::HCURSOR>(gdk_cursor_new_from_name(display, name));
}

mfc::HCURSOR GtkCursors::CreateImageCursor(const RgbaImage& image, int hotspotX, int hotspotY) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !image.IsValid()) return nullptr;
  GdkPixbuf* pixbuf = PixbufFromRgba(image);
  // GDK needs the hotspot inside the picture, so an x of 40 at width 32 becomes 31.
  GdkCursor* cursor = gdk_cursor_new_from_pixbuf(display, pixbuf, std::clamp(hotspotX, 0, image.width - 1),
                                                 std::clamp(hotspotY, 0, image.height - 1));
  g_object_unref(pixbuf);
  return reinterpret_cast<mfc::HCURSOR>(cursor);
}

int GtkCursors::DefaultCursorSize() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? static_cast<int>(gdk_display_get_default_cursor_size(display)) : 32;
}

// The caller owns the returned reference and must pass a valid image.
GdkPixbuf* PixbufFromRgba(const RgbaImage& image) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
  // Source rows are packed (at width 10, row 2 starts at offset 80), but the pixbuf sets its own
  // stride, so each row is copied separately.
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4,
                static_cast<size_t>(image.width) * 4, rows + static_cast<ptrdiff_t>(y) * stride);
  return pixbuf;
}

}  // namespace mirova::gtk
