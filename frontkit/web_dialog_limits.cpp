// The web dialog's size limits as the window manager's geometry hints.
#include <gtk/gtk.h>

#include "ui/framework/window_types.h"
#include "ui/gtk/gtk_backend.h"

namespace frontkit {

void ApplyWindowSizeLimits(mirova::mfc::HWND window, int minWidth, int minHeight, int maxWidth, int maxHeight) {
  mirova::gtk::GtkBackend* backend = mirova::gtk::GtkBackend::Instance();
  GtkWidget* toplevel = backend != nullptr ? backend->GetToplevelWidget(window) : nullptr;
  if (toplevel == nullptr || !GTK_IS_WINDOW(toplevel)) return;
  GdkGeometry geometry{};
  geometry.min_width = minWidth;
  geometry.min_height = minHeight;
  // An unset maximum is the system's: as large as a screen can be.
  geometry.max_width = maxWidth > 0 ? maxWidth : G_MAXSHORT;
  geometry.max_height = maxHeight > 0 ? maxHeight : G_MAXSHORT;
  gtk_window_set_geometry_hints(GTK_WINDOW(toplevel), nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

}  // namespace frontkit
