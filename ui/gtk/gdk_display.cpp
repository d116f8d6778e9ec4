#include "ui/gtk/gdk_display.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/display.h"
#include "ui/gtk/accessibility_bus.h"

namespace mirova::gtk {

namespace {

constexpr int kBaseDpi = 96;

int DpiOfMonitor(GdkMonitor* monitor) {
  if (GdkScreen* screen = gdk_screen_get_default()) {
    const double resolution = gdk_screen_get_resolution(screen);
    if (resolution > 0) return static_cast<int>(std::lround(resolution));
  }
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return kBaseDpi * std::max(scale, 1);
}

std::uint32_t Pack(const GdkRGBA& colour) {
  auto byte = [](double fraction) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0));
  };
  return byte(colour.red) | byte(colour.green) << 8 | byte(colour.blue) << 16;
}

// Looks a colour of the theme up by its name in a window's style context.
bool ThemeColor(const char* name, std::uint32_t& packed) {
  GtkWidget* window = gtk_offscreen_window_new();
  GdkRGBA colour;
  const bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(window), name, &colour);
  gtk_widget_destroy(window);
  if (found) packed = Pack(colour);
  return found;
}

GdkMonitor* PrimaryMonitor(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
  return primary;
}

class GdkDisplayBackend final : public platform::DisplayBackend {
 public:
  explicit GdkDisplayBackend(GdkDisplay* display) : display_(display) {}

  int ScreenDpi() override { return DpiOfMonitor(PrimaryMonitor(display_)); }

  int WindowDpi(void* window) override {
    return DpiOfMonitor(gdk_display_get_monitor_at_window(display_, static_cast<GdkWindow*>(window)));
  }

  void* MonitorAtPoint(int x, int y) override {
    // gdk_display_get_monitor_at_point falls back to the nearest monitor; a
    // point off every screen must give none.
    for (int i = 0, n = gdk_display_get_n_monitors(display_); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display_, i);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) return monitor;
    }
    return nullptr;
  }

  int MonitorCount() override { return gdk_display_get_n_monitors(display_); }

  void VirtualScreenSize(int& width, int& height) override {
    const int n = gdk_display_get_n_monitors(display_);
    if (n == 0) return;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = 0; i < n; ++i) {
      GdkRectangle area;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display_, i), &area);
      left = std::min(left, area.x);
      top = std::min(top, area.y);
      right = std::max(right, area.x + area.width);
      bottom = std::max(bottom, area.y + area.height);
    }
    width = right - left;
    height = bottom - top;
  }

  void PrimaryMonitorSize(int& width, int& height) override {
    GdkMonitor* primary = PrimaryMonitor(display_);
    if (!primary) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(primary, &area);
    // GDK measures in scaled units; the size is wanted in device pixels.
    const int scale = std::max(gdk_monitor_get_scale_factor(primary), 1);
    width = area.width * scale;
    height = area.height * scale;
  }

  bool WindowBackgroundColor(std::uint32_t& colour) override { return background_.Get("theme_base_color", colour); }
  bool WindowTextColor(std::uint32_t& colour) override { return text_.Get("theme_text_color", colour); }

  void* CursorFromPixbuf(void* pixbuf, int hotspotX, int hotspotY) override {
    return gdk_cursor_new_from_pixbuf(display_, static_cast<GdkPixbuf*>(pixbuf), hotspotX, hotspotY);
  }

  void ForgetThemeColors() {
    background_ = {};
    text_ = {};
  }

 private:
  // A colour of the theme as first asked: the look-up makes a window, and
  // the views ask for their colours a dozen times a frame.
  struct KeptColor {
    bool read = false;
    bool found = false;
    std::uint32_t packed = 0;
    bool Get(const char* name, std::uint32_t& colour) {
      if (!read) {
        found = ThemeColor(name, packed);
        read = true;
      }
      if (found) colour = packed;
      return found;
    }
  };

  GdkDisplay* display_;
  KeptColor background_;
  KeptColor text_;
};

GdkDisplayBackend* g_backend = nullptr;

}  // namespace

bool OpenGdkDisplay() {
  static const bool opened = [] {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
      setenv("GDK_BACKEND", "x11", 1);
      // GTK would otherwise switch the whole process to the user's locale; the
      // program keeps the classic one and reads user formats where needed.
      gtk_disable_setlocale();
      // The bridge looks for its bus while GTK starts. Where it can find none,
      // it is left out, for this process and those it starts on the same
      // machine, which would search in vain too.
      std::optional<AccessibilityBusLookout> lookout;
      if (std::getenv("NO_AT_BRIDGE") == nullptr && !lookout.emplace().Reachable()) setenv("NO_AT_BRIDGE", "1", 1);
      // GLib keeps settings, such as the file chooser's, through dconf, whose
      // writes go through the session bus: without one, each write forks a
      // dbus-launch that is not there and warns, and nothing is kept. They
      // are kept in memory for the session then, unless the user chose.
      if (std::getenv("GSETTINGS_BACKEND") == nullptr && !SessionBusReachable())
        setenv("GSETTINGS_BACKEND", "memory", 1);
      if (!gtk_init_check(nullptr, nullptr)) return false;
      display = gdk_display_get_default();
    }
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    static GdkDisplayBackend backend(display);  // lives as long as the display
    g_backend = &backend;
    platform::SetDisplayBackend(&backend);
    return true;
  }();
  return opened;
}

void ReadThemeColorsAgain() {
  if (g_backend != nullptr) g_backend->ForgetThemeColors();
}

}  // namespace mirova::gtk
