// The shared cursors of the desktop (arrow, hand) as the controls ask for them.
#pragma once

#include <functional>

#include "ui/framework/window_types.h"

namespace mirova::controls {

enum class SystemCursor { kArrow, kHand };

// Null until a source is installed (the GTK widgets install the theme's;
// tests install their own). The handles are shared, never freed by callers.
mfc::HCURSOR GetSystemCursor(SystemCursor kind);
void SetSystemCursorSource(std::function<mfc::HCURSOR(SystemCursor)> source);

}  // namespace mirova::controls
