/*
 * Opens a display connection, lets glXChooseFBConfig filter the default screen by one attribute
 * list, and returns how many configurations passed.
 */
#include "common/gl/glx/tests/GlxChoice.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace mirova::gl::testing {

int CountGlxChosenConfigs(bool slowOnly) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return -1;
  // The depth size is a minimum, so 1 drops formats without depth; None must end the list.
  const int attributes[] = {GLX_RENDER_TYPE,   GLX_RGBA_BIT,
                            GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                            GLX_DOUBLEBUFFER,  True,
                            GLX_DEPTH_SIZE,    1,
                            GLX_CONFIG_CAVEAT, slowOnly ? GLX_SLOW_CONFIG : static_cast<int>(GLX_DONT_CARE),
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
  if (configs != nullptr) XFree(configs);
  XCloseDisplay(display);
  return count;
}

}  // namespace mirova::gl::testing
