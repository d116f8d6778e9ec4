// The device context of a paint under way: the window's client area on the
// backend's context of that paint (none outside a paint or headless).
#pragma once

#include "ui/framework/wnd.h"

namespace mirova::mfc {

CDC GetPaintDC(CWnd* window);

}  // namespace mirova::mfc
