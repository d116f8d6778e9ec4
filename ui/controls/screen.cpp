/*
 * Answers questions about the monitors, the pointer and the focus window through one process-wide
 * object. Callers go through GetScreen, which picks the screen set last by SetScreen or else a
 * built-in one that asks GDK, the system information and the window backend at each call. Nothing
 * is cached, so an answer holds only for the moment it is given.
 */
#include "ui/controls/screen.h"

#include <gdk/gdk.h>

#include <algorithm>

#include "common/utils/system_info.h"
#include "ui/framework/window_backend.h"

namespace mirova::controls {

namespace {

// The display GDK was opened on; without one (no GTK start) the answers
// come from the system information alone.
class DisplayScreen : public IScreen {
 public:
  // The union of the monitors, so that one left of or above the primary
  // one counts; the system's size from the origin without GDK.
  mfc::CRect GetVirtualScreenRect() const override {
    if (gdk_display_get_default() != nullptr) {
      // Example: monitors {-1920, 0, 0, 1080} and {0, 0, 1920, 1080} give {-1920, 0, 1920, 1080}.
      const std::vector<mfc::CRect> monitors = GetMonitorRects();
      if (!monitors.empty()) {
        mfc::CRect all = monitors.front();
        for (const mfc::CRect& m : monitors) {
          all.left = std::min(all.left, m.left);
          all.top = std::min(all.top, m.top);
          all.right = std::max(all.right, m.right);
          all.bottom = std::max(all.bottom, m.bottom);
        }
        return all;
      }
    }
    // Also reached when GDK has a display but reports no monitors.
    int width = 0, height = 0;
    utils::GetVirtualScreenSize(width, height);
    return {0, 0, width, height};
  }
  int GetMonitorCount() const override { return utils::GetMonitorCount(); }
  std::vector<mfc::CRect> GetMonitorRects() const override {
    std::vector<mfc::CRect> rects;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
      int width = 0, height = 0;
      utils::GetVirtualScreenSize(width, height);
      return {mfc::CRect{0, 0, width, height}};
    }
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkRectangle area{};
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
      // GDK gives a position and a size, CRect wants edges: x 1920 with width 1280 ends at right
      // 3200.
      rects.push_back({area.x, area.y, area.x + area.width, area.y + area.height});
    }
    return rects;
  }
  mfc::CPoint GetCursorPos() const override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    // Each step above passes a null on, so one test covers a missing display, seat or pointer.
    if (pointer == nullptr) return {};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return {x, y};
  }
  mfc::HWND GetFocusWindow() const override {
    const mfc::IWindowBackend* backend = mfc::AfxGetWindowBackend();
    return backend != nullptr ? backend->GetFocus() : nullptr;
  }
};

IScreen* g_screen = nullptr;

}  // namespace

IScreen& GetScreen() {
  static DisplayScreen display;
  return g_screen != nullptr ? *g_screen : display;
}

// The caller keeps ownership and must keep the screen alive while it is set. Passing the answer
// back later restores the earlier state, null included.
IScreen* SetScreen(IScreen* screen) {
  IScreen* previous = g_screen;
  g_screen = screen;
  return previous;
}

}  // namespace mirova::controls
