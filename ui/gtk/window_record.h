// The backend's record of one framework window and its widgets; only the backend's sources see it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

#include "ui/framework/control_state.h"
#include "ui/framework/menu.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"

namespace mirova::gtk {

struct GtkBackend::Window {
  mfc::CWnd* owner = nullptr;
  HWND handle = nullptr;
  HWND parent = nullptr;
  GtkWidget* toplevel = nullptr;  // the GtkWindow of a top-level or popup window
  GtkWidget* column = nullptr;    // top-level: menu bar, toolbar rows, the middle row, status bar
  GtkWidget* middle = nullptr;    // top-level: the left bar and the client area
  GtkWidget* client = nullptr;    // a GtkFixed with an X window: input, paint, children
  GtkWidget* paintWidget = nullptr;  // what redraws the client area when a host covers it
  GtkWidget* menuBar = nullptr;
  mfc::CMenu* menu = nullptr;
  mfc::CRect rect;  // as last set: parent-client coordinates, or the screen's for a top-level
  int clientWidth = 0;
  int clientHeight = 0;
  bool visible = false;
  bool enabled = true;
  bool hosted = false;  // a side pane's client area, placed and sized by the pane host
  bool lent = false;    // hosted too: taken for a container of another's (TakeChildWidget)
  bool invalid = false;
  unsigned invalidations = 0;  // counted, so that one asked for while it paints is not lost
  // The window system keeps what was last painted (a GL view's own X window
  // covers the paint widget): only an invalidation asks for another paint.
  bool keepsPicture = false;
  cairo_t* painting = nullptr;  // while its draw handler runs
  bool trackLeave = false;
  utils::mirova_ustring text;
  // A control window: its class, style and GTK widget (placed in the client
  // area at its size), the widget that holds its value (an entry, text view
  // or tree view inside `control`), and the model of its lists.
  std::string className;
  uint32_t style = 0;
  GtkWidget* control = nullptr;
  GtkWidget* valueWidget = nullptr;
  GtkWidget* radioAnchor = nullptr;  // a hidden radio of the group, active while none of the group is checked
  // A drop-down list: the height of its closed box, which is the window's
  // whatever height it is given (that one is the dropped list's); 0 for others.
  int closedHeight = 0;
  std::optional<mfc::LOGFONT> font;  // as last set with WM_SETFONT
  int blockSignals = 0;               // changes made through messages notify nobody
  bool changedByUser = false;          // rich text: the user's edit awaits its EN_CHANGE
  // The vertical scroll bar: a GtkScrollbar over the client area's right
  // strip, its adjustment set from the framework's state.
  GtkWidget* vScroll = nullptr;
  int vScrollWidth = 0;   // while shown; the client area is narrower by it
  bool vScrollTracking = false;
  int vScrollTrackPos = 0;
  mfc::ControlState state;
};

}  // namespace mirova::gtk
