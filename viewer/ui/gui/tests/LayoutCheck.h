// A panel's controls as the screen shows them: every text fits its control
// (the widget's natural width, which GTK measures with Pango in the panel's
// font, is no wider than the control), every other control has at least the
// width its parts take, and no two shown controls overlap unless their
// template lays them over one another (a group box round its controls).
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"

namespace mirova::viewer::testing {

// The template's entry of a control: by its id, and by its text where the
// template gives one id (0 or 0xFFFF) to several texts.
inline const mfc::DialogControl* TemplateEntry(const mfc::DialogTemplate& layout, mfc::CWnd& control) {
  const auto id = static_cast<uint32_t>(control.GetDlgCtrlID());
  const std::u16string text = control.GetWindowText();
  const mfc::DialogControl* byId = nullptr;
  int sharing = 0;
  for (const mfc::DialogControl& entry : layout.controls) {
    if (entry.id != id) continue;
    ++sharing;
    if (byId == nullptr || entry.text == text) byId = &entry;
  }
  return sharing == 1 || (byId != nullptr && byId->text == text) ? byId : nullptr;
}

// Whether the template puts the two controls over one another.
inline bool PlacedOver(const mfc::DialogTemplate* layout, mfc::CWnd& first, mfc::CWnd& second) {
  if (layout == nullptr) return false;
  const mfc::DialogControl* a = TemplateEntry(*layout, first);
  const mfc::DialogControl* b = TemplateEntry(*layout, second);
  if (a == nullptr || b == nullptr) return false;
  return a->rect.left < b->rect.right && b->rect.left < a->rect.right && a->rect.top < b->rect.bottom &&
         b->rect.top < a->rect.bottom;
}

// One line per text cut and per pair of overlapping controls; none when the
// layout reads cleanly. With the panel's template, controls it lays over one
// another are let be.
inline std::vector<std::string> LayoutProblems(mfc::CWnd& panel, gtk::GtkBackend& backend,
                                               const mfc::DialogTemplate* layout = nullptr) {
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
    // a time picker) at least the least width its parts take. Its cell is
    // its window: a control's area on the screen widens for a widget larger
    // than the window, over whatever lies beside it.
    const bool text = GTK_IS_LABEL(widget) || GTK_IS_CHECK_BUTTON(widget);
    if (text && control->GetWindowText().empty()) continue;
    mfc::CRect window;
    control->GetWindowRect(&window);
    mfc::CSize cell(std::min(window.Width(), place.Width()), std::min(window.Height(), place.Height()));
    // With its template, the cell is no larger than the template makes it
    // (the window follows a widget that asks for more).
    auto* dialog = dynamic_cast<mfc::CDialog*>(&panel);
    if (const mfc::DialogControl* entry = layout != nullptr ? TemplateEntry(*layout, *control) : nullptr;
        entry != nullptr && dialog != nullptr) {
      const mfc::CRect given = mfc::CDialog::MapDialogRect(entry->rect, dialog->GetDialogBaseUnits());
      cell = mfc::CSize(std::min(cell.cx, given.Width()), std::min(cell.cy, given.Height()));
    }
    // A text that wraps takes its lines at the width it has; the others
    // their one line's width. Either wants its lines' height.
    const bool wraps = GTK_IS_LABEL(widget) && gtk_label_get_line_wrap(GTK_LABEL(widget));
    gint least = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &least, &natural);
    const int wanted = wraps ? 0 : text ? natural : least;
    if (wanted > cell.cx)
      problems.push_back(name(control) + " is cut: " + std::to_string(wanted) + " > " + std::to_string(cell.cx));
    gtk_widget_get_preferred_height_for_width(widget, cell.cx, &least, &natural);
    const int tall = text ? natural : least;
    if (tall > cell.cy)
      problems.push_back(name(control) + " is cut below: " + std::to_string(tall) + " > " + std::to_string(cell.cy));
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const mfc::CRect& a = shown[i].place;
      const mfc::CRect& b = shown[j].place;
      if (a.IsRectEmpty() || b.IsRectEmpty() || PlacedOver(layout, *shown[i].control, *shown[j].control)) continue;
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
        problems.push_back(name(shown[i].control) + " overlaps " + name(shown[j].control));
    }
  return problems;
}

}  // namespace mirova::viewer::testing
