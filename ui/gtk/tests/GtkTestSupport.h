// One GTK start for the whole test program, real X input through XTest, and
// waits bounded by the number of loop iterations.
#pragma once

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"

namespace mirova::gtk::testing {

// The backend of the process, started once; null without an X display.
inline GtkBackend* Backend() {
  static GtkBackend* backend = [] {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return static_cast<GtkBackend*>(nullptr);
    auto* started = new GtkBackend();  // lives as long as the process
    if (!started->Initialize()) {
      delete started;
      return static_cast<GtkBackend*>(nullptr);
    }
    // A second press of a held key reaches the clients only while the key repeats.
    XAutoRepeatOn(gdk_x11_get_default_xdisplay());
    return started;
  }();
  return backend;
}

inline Display* XDisplay() { return gdk_x11_get_default_xdisplay(); }

// Runs the loop until `done` holds or `maxIterations` iterations have passed.
// A wake-up source keeps a blocked iteration from waiting for ever; it only
// ends iterations, it never decides the outcome.
inline bool PumpUntil(const std::function<bool()>& done, int maxIterations = 2000) {
  const guint wake = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  for (int i = 0; i < maxIterations && !done(); ++i) gtk_main_iteration_do(TRUE);
  g_source_remove(wake);
  return done();
}

// Handles what is pending now, after a round trip to the server.
inline void Settle() {
  XSync(XDisplay(), False);
  for (int i = 0; i < 200 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

inline void MovePointer(int x, int y) {
  XTestFakeMotionEvent(XDisplay(), -1, x, y, CurrentTime);
  XSync(XDisplay(), False);
}
inline void Button(unsigned button, bool down) {
  XTestFakeButtonEvent(XDisplay(), button, down ? True : False, CurrentTime);
  XSync(XDisplay(), False);
}
inline void Key(KeySym keysym, bool down) {
  XTestFakeKeyEvent(XDisplay(), XKeysymToKeycode(XDisplay(), keysym), down ? True : False, CurrentTime);
  XSync(XDisplay(), False);
}

// The screen point of a point in a widget's allocation.
inline mfc::CPoint OnScreen(GtkWidget* widget, int x, int y) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int tx = 0, ty = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(widget, top, x, y, &tx, &ty);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  return {ox + tx, oy + ty};
}

inline void Click(mfc::CPoint at) {
  MovePointer(at.x, at.y);
  Settle();
  Button(1, true);
  Settle();
  Button(1, false);
  Settle();
}

// Waits until a child window is on the screen at its own size: a widget is
// drawable before its first allocation, which places it at (-1, -1), 1 by 1.
inline bool ShownAtItsSize(mfc::CWnd& window) {
  GtkWidget* widget = Backend()->GetClientWidget(window.m_hWnd);
  if (widget == nullptr) return false;
  mfc::CRect client;
  window.GetClientRect(&client);
  return PumpUntil([&] {
    return gtk_widget_is_drawable(widget) && gtk_widget_get_allocated_width(widget) == client.Width() &&
           gtk_widget_get_allocated_height(widget) == client.Height();
  });
}

// How many pixels of a window's client area on the screen differ from what
// `paint` draws on an image surface of the same size (-1 when the screen
// cannot be read). A non-empty `part` compares only that part, to leave out
// child windows drawn over the client area.
inline int DifferingFromPaint(mfc::CWnd& window, const std::function<void(mfc::CDC*)>& paint,
                              mfc::CRect part = mfc::CRect()) {
  GtkWidget* widget = Backend()->GetClientWidget(window.m_hWnd);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  const bool own = gtk_widget_get_has_window(widget) != FALSE;
  GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), own ? 0 : allocation.x,
                                                own ? 0 : allocation.y, allocation.width, allocation.height);
  if (shown == nullptr) return -1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, allocation.width, allocation.height);
  cairo_t* cr = cairo_create(surface);
  mfc::CDC dc(&window, mfc::CRect(0, 0, allocation.width, allocation.height));
  dc.SetCairoContext(cr);
  paint(&dc);
  cairo_surface_flush(surface);
  const int channels = gdk_pixbuf_get_n_channels(shown);
  if (part.IsRectEmpty()) part = mfc::CRect(0, 0, allocation.width, allocation.height);
  part = mfc::CRect(std::max(part.left, 0), std::max(part.top, 0), std::min(part.right, allocation.width),
                    std::min(part.bottom, allocation.height));
  int differing = 0;
  for (int y = part.top; y < part.bottom; ++y)
    for (int x = part.left; x < part.right; ++x) {
      const guchar* p = gdk_pixbuf_get_pixels(shown) + y * gdk_pixbuf_get_rowstride(shown) + x * channels;
      const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
      const uint32_t core = reinterpret_cast<const uint32_t*>(row)[x];
      if (p[0] != ((core >> 16) & 0xFF) || p[1] != ((core >> 8) & 0xFF) || p[2] != (core & 0xFF)) ++differing;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(shown);
  return differing;
}

// The first widget below `root` of the type, depth first; null when none.
inline GtkWidget* FindOfType(GtkWidget* root, GType type) {
  if (root == nullptr) return nullptr;
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* at = children; at != nullptr && found == nullptr; at = at->next)
    found = FindOfType(GTK_WIDGET(at->data), type);
  g_list_free(children);
  return found;
}

// Shows a top-level window and waits until it is on the screen with the keyboard focus.
inline bool ShowAndFocus(mfc::CWnd& window) {
  window.ShowWindow(mfc::SW_SHOW);
  GtkWidget* top = Backend()->GetToplevelWidget(window.m_hWnd);
  if (!PumpUntil([&] { return gtk_widget_get_mapped(top) && gtk_widget_is_drawable(top); })) return false;
  Settle();
  gtk_window_present(GTK_WINDOW(top));
  window.SetFocus();
  return PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(top)) != FALSE; });
}

class GtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Backend() == nullptr) GTEST_SKIP() << "needs an X display";
  }
};

}  // namespace mirova::gtk::testing
