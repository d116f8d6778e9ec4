// Where an OpenGL view draws on the GTK backend: a native drawing area whose X window parents the view's GLX window.
#pragma once

#include <memory>

#include "platform/glx/glx.h"
#include "ui/framework/window_types.h"

typedef struct _GtkWidget GtkWidget;

namespace mirova::gtk {

// Fills the client area of a framework window with a GtkDrawingArea that
// is app-paintable, not double-buffered and has an X window of its own; the
// device context's window, once its pixel format is set, is that window's
// child and follows every size allocation. The child selects no input, so
// pointer and key events reach the framework window through the area. The X
// server keeps the child's picture: its showing, its Expose events and its
// resizes become redraw requests of the framework window, and GTK's own
// redraws of the area, as the window around it settles, paint nothing. GtkGLArea
// would not do: it renders into a framebuffer object of a core-profile
// context, while the views read the front buffer and use fixed-function state.
class GLViewHost {
 public:
  // `window` is a framework window of the GTK backend.
  explicit GLViewHost(mfc::HWND window);
  ~GLViewHost();
  GLViewHost(const GLViewHost&) = delete;
  GLViewHost& operator=(const GLViewHost&) = delete;

  // The device context for the view's pixel format and context (made on the
  // first call, the drawing area realised for it); null when the area has
  // no X window.
  platform::glx::GlxDeviceContext* GetDeviceContext();
  // After the pixel format is set: the child window is sized to the area,
  // watched for Expose, mapped and its first paint asked for. False before
  // the pixel format is set.
  bool ShowChild();

  GtkWidget* GetDrawingArea() const { return area_; }
  // The X window of the drawing area, and the GLX child window (0 until the pixel format is set).
  unsigned long GetAreaXWindow() const;
  unsigned long GetChildXWindow() const;

 private:
  friend struct GLViewHostSignals;
  void FollowSize(int width, int height);

  mfc::HWND window_;
  GtkWidget* area_ = nullptr;
  std::unique_ptr<platform::glx::GlxDeviceContext> deviceContext_;
  bool watching_ = false;
  int width_ = 1;
  int height_ = 1;
};

}  // namespace mirova::gtk
