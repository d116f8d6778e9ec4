// The framework's menus as GTK menu bars and popup menus.
#include <gtk/gtk.h>

#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

void GtkBackend::SetMenu(HWND, mfc::CMenu*) {}
void GtkBackend::DrawMenuBar(HWND) {}
uint32_t GtkBackend::TrackPopupMenu(mfc::CMenu&, uint32_t, mfc::CPoint, HWND) { return 0; }

}  // namespace mirova::gtk
