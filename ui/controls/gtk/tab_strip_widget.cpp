/*
 * Shows a row of tabs as a GTK notebook with empty pages, filling a window's client area. SetTabs
 * brings the notebook in line with the caller's list, and a press or tooltip query on a tab label
 * goes back to the caller's callbacks with the tab's index. That index is stored on the label's
 * event box when the tab is made. Without a backend or client widget there is no notebook: SetTabs
 * then does nothing and both measurements are 0.
 */
#include "ui/controls/gtk/tab_strip_widget.h"

#include <gtk/gtk.h>

#include <utility>

#include "ui/gtk/gtk_backend.h"

namespace mirova::controls::gtk {

namespace {

constexpr const char* kIndexKey = "mirova-tab-index";
constexpr const char* kHighlightClass = "highlighted";

const char* kStripCss =
    "notebook header { border: none; }"
    "notebook tab.highlighted label { font-weight: bold; }";

}  // namespace

struct TabStripSignals {
  // A press on a tab label: the click, whether or not the tab is current.
  static gboolean OnTabPress(GtkWidget* box, GdkEventButton* event, gpointer data) {
    auto* strip = static_cast<TabStripWidget*>(data);
    // GTK sends a double click as two plain presses plus a separate double-press event, so leaving
    // that event out counts each press once.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), kIndexKey));
    if (strip->clicked_) strip->clicked_(index);
    // Keeps the press from the notebook, which would otherwise switch the page itself; after a
    // click the page changes when SetTabs selects it.
    return TRUE;
  }
  static gboolean OnQueryTooltip(GtkWidget* box, gint, gint, gboolean, GtkTooltip* tooltip, gpointer data) {
    auto* strip = static_cast<TabStripWidget*>(data);
    if (!strip->tooltip_) return FALSE;
    const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), kIndexKey));
    const utils::mirova_ustring text = strip->tooltip_(index);
    // An empty text means no tooltip at all rather than an empty box.
    if (text.empty()) return FALSE;
    gtk_tooltip_set_text(tooltip, text.ToUtf8().c_str());
    return TRUE;
  }
};

TabStripWidget::TabStripWidget(mfc::HWND window, Clicked clicked, TooltipText tooltip)
    : clicked_(std::move(clicked)), tooltip_(std::move(tooltip)) {
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  GtkWidget* client = backend != nullptr ? backend->GetClientWidget(window) : nullptr;
  if (client == nullptr) return;
  notebook_ = gtk_notebook_new();
  // Own reference, so that the pointer stays valid until the destructor even if the client area
  // goes first.
  g_object_ref_sink(notebook_);
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook_), TRUE);
  gtk_notebook_set_show_border(GTK_NOTEBOOK(notebook_), FALSE);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStripCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(notebook_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // A client area not yet given its height (the frame lays the strip out
  // after making it) still gives the notebook its smallest size, which GTK
  // requires; the client area clips what does not fit.
  backend->FillClientArea(window, notebook_);
  gtk_widget_show(notebook_);
}

TabStripWidget::~TabStripWidget() {
  if (notebook_ == nullptr) return;
  // The label boxes are destroyed with the notebook, and with them the handlers that carry `this`.
  gtk_widget_destroy(notebook_);
  g_object_unref(notebook_);
}

// Tabs are added and removed only at the end, so the index stored on each remaining box stays
// right. Going from five tabs to three drops the last two; going back to five makes new ones with
// indexes 3 and 4.
void TabStripWidget::SetTabs(const std::vector<Tab>& tabs, int selected) {
  if (notebook_ == nullptr) return;
  GtkNotebook* notebook = GTK_NOTEBOOK(notebook_);
  ++updating_;
  while (gtk_notebook_get_n_pages(notebook) > static_cast<int>(tabs.size())) gtk_notebook_remove_page(notebook, -1);
  for (int i = gtk_notebook_get_n_pages(notebook); i < static_cast<int>(tabs.size()); ++i) {
    // The pages are empty: the strip is only its tabs.
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // A label has no window of its own to receive presses, so an event box does it; its window is
    // invisible so that the tab's background shows through.
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(""));
    g_object_set_data(G_OBJECT(box), kIndexKey, GINT_TO_POINTER(i));
    gtk_widget_set_has_tooltip(box, TRUE);
    g_signal_connect(box, "button-press-event", G_CALLBACK(TabStripSignals::OnTabPress), this);
    g_signal_connect(box, "query-tooltip", G_CALLBACK(TabStripSignals::OnQueryTooltip), this);
    gtk_widget_show_all(box);
    // GTK shows no tab for a hidden page and will not switch to it, so even an empty page must be
    // shown.
    gtk_widget_show(page);
    gtk_notebook_append_page(notebook, page, box);
  }
  // Goes over kept tabs as well as new ones, since a kept tab may now stand for another entry.
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
    GtkWidget* page = gtk_notebook_get_nth_page(notebook, i);
    GtkWidget* box = gtk_notebook_get_tab_label(notebook, page);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(box));
    gtk_label_set_text(GTK_LABEL(label), tabs[static_cast<size_t>(i)].text.ToUtf8().c_str());
    // The tab's own node is the label box's parent.
    GtkWidget* tab = gtk_widget_get_parent(box);
    GtkStyleContext* style = gtk_widget_get_style_context(tab != nullptr ? tab : box);
    if (tabs[static_cast<size_t>(i)].highlighted) gtk_style_context_add_class(style, kHighlightClass);
    else gtk_style_context_remove_class(style, kHighlightClass);
  }
  // An index outside the list, such as -1, leaves the current page to the notebook.
  if (selected >= 0 && selected < static_cast<int>(tabs.size())) gtk_notebook_set_current_page(notebook, selected);
  --updating_;
}

int TabStripWidget::GetPreferredHeight() const {
  if (notebook_ == nullptr) return 0;
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(notebook_, &minimum, &natural);
  return natural;
}

// The minimum, not the natural width: the notebook is scrollable, so it can be narrower than all
// its tabs together.
int TabStripWidget::GetMinimumWidth() const {
  if (notebook_ == nullptr) return 0;
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(notebook_, &minimum, &natural);
  return minimum;
}

}  // namespace mirova::controls::gtk
