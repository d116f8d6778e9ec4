// Mouse cursors on the GTK backend: the theme's cursors by name and cursors made from pictures.
#pragma once

#include "ui/framework/window_types.h"
#include "ui/gtk/rgba_image.h"

namespace mirova::gtk {

// The handles are GDK cursors that live as long as the program (as the
// system's shared cursors do); null when the display or theme has none.
class GtkCursors {
 public:
  // A cursor of the theme by its CSS name ("default", "pointer", "crosshair",
  // "move", "wait", "not-allowed", "ns-resize", …).
  static mfc::HCURSOR LoadSystemCursor(const char* name);
  // A cursor from a picture with its hotspot in the picture's pixels.
  static mfc::HCURSOR CreateImageCursor(const RgbaImage& image, int hotspotX, int hotspotY);
  // The display's default cursor size in pixels (32 without a display).
  static int DefaultCursorSize();
};

}  // namespace mirova::gtk
