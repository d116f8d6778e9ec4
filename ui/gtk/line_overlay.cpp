/*
 * Shows a solid bar at screen coordinates in a pop-up window of its own. The first Show with an
 * initialized backend creates the window; later calls only resize, move and raise it. Hide keeps
 * it for reuse, and the destructor destroys it.
 */
#include "ui/gtk/line_overlay.h"

#include <gtk/gtk.h>

#include "ui/gtk/gtk_backend.h"

namespace mirova::gtk {

struct LineOverlaySignals {
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    const uint32_t c = static_cast<LineOverlay*>(data)->color_;
    // Red is the lowest byte, so 0x000000FF paints pure red.
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    return TRUE;
  }
};

LineOverlay::LineOverlay(uint32_t color, int thickness) : color_(color & 0xFFFFFF), thickness_(thickness) {}

LineOverlay::~LineOverlay() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void LineOverlay::Show(int left, int right, int y) {
  if (right <= left || thickness_ <= 0) {
    Hide();
    return;
  }
  if (window_ == nullptr) {
    GtkBackend* backend = GtkBackend::Instance();
    // Nothing is stored here, so a later Show tries again once the backend is up.
    if (backend == nullptr || !backend->IsInitialized()) return;
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DND);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
    gtk_widget_set_app_paintable(window_, TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(LineOverlaySignals::OnDraw), this);
  }
  gtk_window_resize(GTK_WINDOW(window_), right - left, thickness_);
  gtk_widget_set_size_request(window_, right - left, thickness_);
  // Halving rounds down: thickness 3 at y = 100 covers rows 99 to 101.
  gtk_window_move(GTK_WINDOW(window_), left, y - thickness_ / 2);
  gtk_widget_show(window_);
  // The GdkWindow exists only once showing has realized the widget, so raising comes last.
  gdk_window_raise(gtk_widget_get_window(window_));
  shown_ = true;
}

void LineOverlay::Hide() {
  if (window_ != nullptr) gtk_widget_hide(window_);
  shown_ = false;
}

}  // namespace mirova::gtk
