// A panel's controls as the screen shows them: every text fits its control
// (the widget's natural width, which GTK measures with Pango in the panel's
// font, is no wider than the control), every other control has at least the
// width its parts take, and no two shown controls overlap.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"

namespace mirova::viewer::testing {

// One line per text cut and per pair of overlapping controls; none when the
// layout reads cleanly.
inline std::vector<std::string> LayoutProblems(mfc::CWnd& panel, gtk::GtkBackend& backend) {
  std::vector<std::string> problems;
  GtkWidget* body = backend.GetClientWidget(panel.m_hWnd);
  struct Shown {
    mfc::CWnd* control;
    mfc::CRect place;
  };
  std::vector<Shown> shown;
  auto name = [](mfc::CWnd* control) {
    return "\"" + control->GetWindowText().ToUtf8() + "\" (" + std::to_string(control->GetDlgCtrlID()) + ")";
  };
  for (mfc::CWnd* control : panel.GetChildren()) {
    if (!control->IsWindowVisible()) continue;
    GtkWidget* client = backend.GetClientWidget(control->m_hWnd);
    if (client == nullptr || body == nullptr) continue;
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(client, body, 0, 0, &x, &y);
    const mfc::CRect place(x, y, x + gtk_widget_get_allocated_width(client), y + gtk_widget_get_allocated_height(client));
    shown.push_back({control, place});
    GtkWidget* widget = backend.GetControlWidget(control->m_hWnd);
    if (widget == nullptr) continue;
    // A text wants its whole natural width; any other control (a spin box,
    // a time picker) at least the least width its parts take.
    const bool text = GTK_IS_LABEL(widget) || GTK_IS_CHECK_BUTTON(widget);
    if (text && control->GetWindowText().empty()) continue;
    gint least = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &least, &natural);
    const int wanted = text ? natural : least;
    if (wanted > place.Width())
      problems.push_back(name(control) + " is cut: " + std::to_string(wanted) + " > " + std::to_string(place.Width()));
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const mfc::CRect& a = shown[i].place;
      const mfc::CRect& b = shown[j].place;
      if (a.IsRectEmpty() || b.IsRectEmpty()) continue;
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
        problems.push_back(name(shown[i].control) + " overlaps " + name(shown[j].control));
    }
  return problems;
}

}  // namespace mirova::viewer::testing
