// The framework's font records to and from Pango's font descriptions.
#pragma once

#include <pango/pango.h>

#include "ui/framework/window_backend.h"

namespace mirova::gtk {

// Sizes in points become pixels at the screen's resolution (96 without one).
mfc::LOGFONT LogFontFromPango(const PangoFontDescription* description);

// The record's face (none: "Sans"), height as an absolute pixel size, weight and slant; the caller frees it.
PangoFontDescription* PangoFromLogFont(const mfc::LOGFONT& font);

}  // namespace mirova::gtk
