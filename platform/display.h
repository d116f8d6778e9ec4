// Screens, monitors and the theme's window colours, as the window system
// reports them.
//
// The platform layer does not talk to a window system itself: the toolkit
// layer installs a DisplayBackend once it has opened its display. Until then,
// and in programs and tests that never open one, every query answers with its
// stated default and never fails.
#pragma once

#include <cstdint>

namespace mirova::platform {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual int ScreenDpi() = 0;
  virtual int WindowDpi(void* window) = 0;
  virtual void* MonitorAtPoint(int x, int y) = 0;
  virtual int MonitorCount() = 0;
  virtual void VirtualScreenSize(int& width, int& height) = 0;
  virtual void PrimaryMonitorSize(int& width, int& height) = 0;
  // Colours packed with red in the lowest byte; false leaves the default.
  virtual bool WindowBackgroundColor(std::uint32_t& colour) = 0;
  virtual bool WindowTextColor(std::uint32_t& colour) = 0;
  // A cursor of the window system from straight-alpha RGBA pixels (a
  // GdkPixbuf*), or null.
  virtual void* CursorFromPixbuf(void* pixbuf, int hotspotX, int hotspotY) = 0;
};

// Installs the backend the queries below ask (null removes it); answers the
// one it replaces. The caller keeps ownership.
DisplayBackend* SetDisplayBackend(DisplayBackend* backend);

// True while a backend with an open display is installed.
bool HasDisplay();

// Logical DPI of the screen: 96 times the scale of the primary monitor, or
// the font resolution the desktop sets (Xft.dpi) when it sets one; 96 without a display.
int ScreenDpi();

// The same for the monitor that shows the given window (a GdkWindow*);
// ScreenDpi for a null window.
int WindowDpi(void* gdkWindow);

// The monitor (a GdkMonitor*) whose area holds the point, or null when no
// monitor holds it or there is no display.
void* MonitorAtPoint(int x, int y);

// Number of monitors; 0 without a display.
int MonitorCount();

// Width and height of the rectangle that spans all monitors; 0 and 0 without a display.
void VirtualScreenSize(int& width, int& height);

// Width and height in device pixels of the primary monitor (the first one
// when none is marked primary); 0 and 0 without a display.
void PrimaryMonitorSize(int& width, int& height);

// The theme's colours of window content and of its text, packed with red in
// the lowest byte, then green and blue (the highest byte 0). White and black
// without a display.
std::uint32_t WindowBackgroundColor();
std::uint32_t WindowTextColor();

// A cursor (a GdkCursor*, owned by the caller) from a GdkPixbuf*; null
// without a display.
void* CursorFromPixbuf(void* pixbuf, int hotspotX, int hotspotY);

}  // namespace mirova::platform
