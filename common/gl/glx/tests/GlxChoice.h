// GLX's own choice of framebuffer configurations, through a display
// connection of the test's own: the counterpart of the WGL utilities' listing.
#pragma once

namespace mirova::gl::testing {

// The configurations glXChooseFBConfig gives for windowed, double-buffered
// RGBA formats with a depth buffer; only the slow ones when asked. -1
// without a display.
int CountGlxChosenConfigs(bool slowOnly);

}  // namespace mirova::gl::testing
