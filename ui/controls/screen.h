// What the controls ask of the screen: the virtual screen, the monitors, the
// pointer and the focus window. Tests put a FakeScreen in its place.
#pragma once

#include <vector>

#include "ui/framework/window_types.h"

namespace mirova::controls {

class IScreen {
 public:
  virtual ~IScreen() = default;
  // The rectangle that holds every monitor.
  virtual mfc::CRect GetVirtualScreenRect() const = 0;
  virtual int GetMonitorCount() const = 0;
  virtual std::vector<mfc::CRect> GetMonitorRects() const = 0;
  virtual mfc::CPoint GetCursorPos() const = 0;
  virtual mfc::HWND GetFocusWindow() const = 0;
};

// The process-wide screen: the display's own unless one was set. Set
// answers the previous one (null: the display's).
IScreen& GetScreen();
IScreen* SetScreen(IScreen* screen);

// Plain values, for tests and for callers that know better.
class FakeScreen : public IScreen {
 public:
  mfc::CRect GetVirtualScreenRect() const override { return virtualScreen; }
  int GetMonitorCount() const override { return static_cast<int>(monitors.size()); }
  std::vector<mfc::CRect> GetMonitorRects() const override { return monitors; }
  mfc::CPoint GetCursorPos() const override { return cursor; }
  mfc::HWND GetFocusWindow() const override { return focus; }

  mfc::CRect virtualScreen{0, 0, 1920, 1080};
  std::vector<mfc::CRect> monitors{mfc::CRect{0, 0, 1920, 1080}};
  mfc::CPoint cursor;
  mfc::HWND focus = nullptr;
};

}  // namespace mirova::controls
