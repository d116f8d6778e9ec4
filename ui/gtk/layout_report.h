// Where the program's windows and side panes are on the screen, as JSON, for
// tests that drive the real program from outside and check its layout.
#pragma once

#include <string>

namespace mirova::gtk {

class GtkBackend;

// Every framework window in a shown top-level window (handle, parent,
// control id, text, shown with its parents and by itself, its client area's
// rectangle on the screen and the window rectangle the framework has), each
// side pane's place as the framework holds it (place, side, auto-hide and
// slide, tab container, docked width, floating rectangle) and as the pane
// host shows it (its box and caption, its column, notebook, floating window,
// slide-out revealer and edge button, caption buttons), each window's
// toolbar with the buttons it shows, each top-level's window and menu bar,
// each frame's client area and tray columns, the dock preview while a
// dragged pane shows it, the items of the menu bars and open menus, and the
// message boxes up with their titles and texts.
// Rectangles are [left, top, right, bottom], null when the widget is not on
// the screen.
std::string LayoutReport(GtkBackend& backend);

// From now on, whenever a file `path` + ".request" exists, the GLib loop
// writes the report to `path` (whole, through a temporary file beside it)
// and removes the request.
void WriteLayoutReportOnRequest(const std::string& path);

}  // namespace mirova::gtk
