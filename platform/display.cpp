#include "platform/display.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace mirova::platform {

namespace {

constexpr int kBaseDpi = 96;

GdkDisplay* DefaultDisplay() {
  static GdkDisplay* display = [] {
    if (GdkDisplay* existing = gdk_display_get_default()) return existing;
    // GTK would otherwise switch the whole process to the user's locale; the
    // program keeps the classic one and reads user formats where needed.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) return static_cast<GdkDisplay*>(nullptr);
    return gdk_display_get_default();
  }();
  return display;
}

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
  if (!DefaultDisplay()) return false;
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

}  // namespace

bool HasDisplay() { return DefaultDisplay() != nullptr; }

int ScreenDpi() {
  GdkDisplay* display = DefaultDisplay();
  if (!display) return kBaseDpi;
  return DpiOfMonitor(PrimaryMonitor(display));
}

int WindowDpi(void* gdkWindow) {
  GdkDisplay* display = DefaultDisplay();
  if (!display || !gdkWindow) return ScreenDpi();
  return DpiOfMonitor(gdk_display_get_monitor_at_window(display, static_cast<GdkWindow*>(gdkWindow)));
}

void* MonitorAtPoint(int x, int y) {
  GdkDisplay* display = DefaultDisplay();
  if (!display) return nullptr;
  // gdk_display_get_monitor_at_point falls back to the nearest monitor; a
  // point off every screen must give none.
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) return monitor;
  }
  return nullptr;
}

int MonitorCount() {
  GdkDisplay* display = DefaultDisplay();
  return display ? gdk_display_get_n_monitors(display) : 0;
}

void VirtualScreenSize(int& width, int& height) {
  width = height = 0;
  GdkDisplay* display = DefaultDisplay();
  const int n = display ? gdk_display_get_n_monitors(display) : 0;
  if (n == 0) return;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (int i = 0; i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    left = std::min(left, area.x);
    top = std::min(top, area.y);
    right = std::max(right, area.x + area.width);
    bottom = std::max(bottom, area.y + area.height);
  }
  width = right - left;
  height = bottom - top;
}

void PrimaryMonitorSize(int& width, int& height) {
  width = height = 0;
  GdkDisplay* display = DefaultDisplay();
  GdkMonitor* primary = display ? PrimaryMonitor(display) : nullptr;
  if (!primary) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(primary, &area);
  // GDK measures in scaled units; the size is wanted in device pixels.
  const int scale = std::max(gdk_monitor_get_scale_factor(primary), 1);
  width = area.width * scale;
  height = area.height * scale;
}

std::uint32_t WindowBackgroundColor() {
  std::uint32_t colour = 0xFFFFFF;
  ThemeColor("theme_base_color", colour);
  return colour;
}

std::uint32_t WindowTextColor() {
  std::uint32_t colour = 0x000000;
  ThemeColor("theme_text_color", colour);
  return colour;
}

}  // namespace mirova::platform
