// A top-level's placement in the framework's form: GTK's maximised and
// iconified states as show commands.
#include <gtk/gtk.h>

#include "ui/framework/messages.h"
#include "ui/gtk/gtk_backend.h"

namespace mirova::gtk {

// Fails, leaving placement untouched, when the overload that reads the rectangle and the maximised
// flag fails.
bool GtkBackend::GetWindowPlacement(HWND window, mfc::WINDOWPLACEMENT& placement) const {
  mfc::CRect normal;
  bool maximized = false;
  if (!GetWindowPlacement(window, normal, maximized)) return false;
  GtkWidget* top = GetToplevelWidget(window);
  GdkWindow* native = top != nullptr ? gtk_widget_get_window(top) : nullptr;
  // A top-level not yet realised has no GdkWindow and counts as having no state bits.
  const int state = native != nullptr ? gdk_window_get_state(native) : 0;
  placement = mfc::WINDOWPLACEMENT{};
  placement.rcNormalPosition = normal;
  // The order decides: a hidden window reports SW_HIDE whatever its state, and one both maximised
  // and iconified reports SW_SHOWMINIMIZED.
  if (top == nullptr || !gtk_widget_get_visible(top)) placement.showCmd = mfc::SW_HIDE;
  else if ((state & GDK_WINDOW_STATE_ICONIFIED) != 0) placement.showCmd = mfc::SW_SHOWMINIMIZED;
  else if (maximized) placement.showCmd = mfc::SW_SHOWMAXIMIZED;
  else placement.showCmd = mfc::SW_SHOWNORMAL;
  return true;
}

bool GtkBackend::SetWindowPlacement(HWND window, const mfc::WINDOWPLACEMENT& placement) {
  GtkWidget* top = GetToplevelWidget(window);
  if (top == nullptr) return false;
  const int show = static_cast<int>(placement.showCmd);
  // The rectangle goes in before any show command, and the maximised flag is set for
  // SW_SHOWMAXIMIZED alone.
  SetWindowPlacement(window, placement.rcNormalPosition, show == mfc::SW_SHOWMAXIMIZED);
  switch (show) {
    case mfc::SW_HIDE:
      break;
    case mfc::SW_SHOWMINIMIZED:
    case mfc::SW_MINIMIZE:
    case mfc::SW_SHOWMINNOACTIVE:
      // The three minimising commands are treated alike: shown, then iconified.
      ShowWindow(window, mfc::SW_SHOW);
      gtk_window_iconify(GTK_WINDOW(top));
      break;
    case mfc::SW_SHOWMAXIMIZED:
      ShowWindow(window, mfc::SW_SHOWMAXIMIZED);
      break;
    default:
      // Any command not listed above shows the window as normal.
      ShowWindow(window, mfc::SW_SHOWNORMAL);
      break;
  }
  return true;
}

}  // namespace mirova::gtk
