// The Direct3D 12 side of the main view's surface; the Direct3D 12 device
// reaches it from its IPresentableSurface by dynamic cast and makes its swap
// chain for the window it names.
#pragma once

// Xlib's display connection, declared here so that no X header spreads.
struct _XDisplay;

namespace mirova::dx12 {

// An X11 window with the display connection it lives on.
struct WindowHandle {
  _XDisplay* display = nullptr;
  unsigned long window = 0;  // an X Window id
};

class IDX12PresentableSurface {
 public:
  virtual ~IDX12PresentableSurface() = default;
  virtual WindowHandle GetWindowHandle() const = 0;
};

}  // namespace mirova::dx12
