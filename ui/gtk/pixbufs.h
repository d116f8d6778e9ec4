// Pictures as GDK pixbufs, for the backend's sources.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "ui/gtk/rgba_image.h"

namespace mirova::gtk {

// A new pixbuf (the caller's reference) holding a copy of the picture; the picture must be valid.
GdkPixbuf* PixbufFromRgba(const RgbaImage& image);

}  // namespace mirova::gtk
