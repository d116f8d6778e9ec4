/*
 * Builds a row of text panes that the backend places in a frame. Each pane has its own CSS
 * provider, and the setters for border, background and font size store their value and let Restyle
 * rebuild the pane's style sheet. Text, width and alignment go straight to the widgets. Panes
 * exist only after SetPaneCount, so the per-pane setters come after it.
 */
#include "ui/gtk/status_bar_widget.h"

#include <gtk/gtk.h>

#include <string>

#include "ui/gtk/gtk_backend.h"

namespace mirova::gtk {

StatusBarWidget::StatusBarWidget(mfc::HWND frame) {
  box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  // Turns the floating reference into one this object owns, so box_ stays a valid pointer for the
  // destructor even if the frame's widgets are destroyed first.
  g_object_ref_sink(box_);
  gtk_widget_show(box_);
  if (GtkBackend* backend = GtkBackend::Instance()) backend->SetStatusBar(frame, box_);
}

StatusBarWidget::~StatusBarWidget() {
  for (Pane& pane : panes_) g_object_unref(pane.style);
  // Destroying the box also destroys the event boxes and labels in it; the providers hold a
  // separate reference each, released above.
  gtk_widget_destroy(box_);
  g_object_unref(box_);
}

void StatusBarWidget::SetPaneCount(int count) {
  // Changing the count starts afresh: texts, widths, borders, colours and alignment are all lost,
  // even for panes that remain. Only the bar's font size carries over, through Restyle.
  for (Pane& pane : panes_) {
    gtk_widget_destroy(pane.box);
    g_object_unref(pane.style);
  }
  panes_.clear();
  for (int i = 0; i < count; ++i) {
    Pane pane;
    pane.box = gtk_event_box_new();
    pane.label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(pane.label), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(pane.label), PANGO_ELLIPSIZE_END);
    gtk_container_add(GTK_CONTAINER(pane.box), pane.label);
    pane.style = gtk_css_provider_new();
    // A provider added to one widget's context styles that widget alone, so the "*" rule in
    // Restyle does not reach the other panes.
    gtk_style_context_add_provider(gtk_widget_get_style_context(pane.box), GTK_STYLE_PROVIDER(pane.style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The label inherits the font size from the box.
    // Pane 0 takes what the others leave.
    gtk_box_pack_start(GTK_BOX(box_), pane.box, i == 0, TRUE, 0);
    if (i != 0) gtk_widget_set_size_request(pane.box, pane.width, -1);
    gtk_widget_show_all(pane.box);
    panes_.push_back(pane);
    Restyle(panes_.back());
  }
}

GtkWidget* StatusBarWidget::GetPaneWidget(int pane) const {
  return pane >= 0 && pane < GetPaneCount() ? panes_[static_cast<size_t>(pane)].box : nullptr;
}

void StatusBarWidget::SetPaneText(int pane, const utils::mirova_ustring& text) {
  if (pane < 0 || pane >= GetPaneCount()) return;
  Pane& p = panes_[static_cast<size_t>(pane)];
  p.text = text;
  // Set as plain text, not markup, so "<" and "&" appear as they are.
  gtk_label_set_text(GTK_LABEL(p.label), text.ToUtf8().c_str());
}

utils::mirova_ustring StatusBarWidget::GetPaneText(int pane) const {
  return pane >= 0 && pane < GetPaneCount() ? panes_[static_cast<size_t>(pane)].text : utils::mirova_ustring();
}

void StatusBarWidget::SetPaneWidth(int pane, int width) {
  if (pane < 0 || pane >= GetPaneCount()) return;
  Pane& p = panes_[static_cast<size_t>(pane)];
  p.width = width;
  // Pane 0's width is what is left.
  if (pane != 0) gtk_widget_set_size_request(p.box, width, -1);
}

void StatusBarWidget::SetPaneBorder(int pane, bool border) {
  if (pane < 0 || pane >= GetPaneCount()) return;
  panes_[static_cast<size_t>(pane)].border = border;
  Restyle(panes_[static_cast<size_t>(pane)]);
}

void StatusBarWidget::SetPaneBackground(int pane, uint32_t color) {
  if (pane < 0 || pane >= GetPaneCount()) return;
  Pane& p = panes_[static_cast<size_t>(pane)];
  p.hasBackground = true;
  // Drops the top byte, so the stored colour holds three channels only.
  p.background = color & 0xFFFFFFu;
  Restyle(p);
}

void StatusBarWidget::SetPaneRightAligned(int pane, bool right) {
  if (pane < 0 || pane >= GetPaneCount()) return;
  gtk_label_set_xalign(GTK_LABEL(panes_[static_cast<size_t>(pane)].label), right ? 1.0f : 0.0f);
}

void StatusBarWidget::SetMinHeight(int pixels) { gtk_widget_set_size_request(box_, -1, pixels); }

void StatusBarWidget::SetFontSize(int pixels) {
  fontSize_ = pixels;
  for (Pane& pane : panes_) Restyle(pane);
}

void StatusBarWidget::Restyle(Pane& pane) {
  // Loading replaces the provider's earlier contents, so every property has to be written again
  // each time, not just the changed one.
  std::string css = "* {";
  if (pane.hasBackground) {
    // Room for "#", six digits and the terminator: 0x00C08040 becomes "#4080c0".
    char colour[8];
    g_snprintf(colour, sizeof colour, "#%02x%02x%02x", pane.background & 0xFF, (pane.background >> 8) & 0xFF,
               (pane.background >> 16) & 0xFF);
    // A theme's background image would cover the colour.
    css += " background-color: " + std::string(colour) + "; background-image: none;";
  }
  css += pane.border ? " border: 1px solid alpha(currentColor, 0.4);" : " border: none;";
  // Zero or less leaves the size to the theme.
  if (fontSize_ > 0) css += " font-size: " + std::to_string(fontSize_) + "px;";
  css += " }";
  gtk_css_provider_load_from_data(pane.style, css.c_str(), -1, nullptr);
}

}  // namespace mirova::gtk
