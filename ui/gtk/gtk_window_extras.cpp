// A window's vertical scroll bar, tool tips asked of the framework, and the menu font from GTK's settings.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/tool_tips.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/pango_fonts.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

using mfc::CPoint;

struct GtkExtrasSignals {
  static GtkBackend::Window* Lookup(gpointer data) {
    GtkBackend* backend = GtkBackend::Instance();
    return backend != nullptr ? backend->Find(static_cast<HWND>(data)) : nullptr;
  }
  // The bar's own moves are the program's: GTK only reports what the user asked for.
  static gboolean OnChangeValue(GtkRange*, GtkScrollType scroll, gdouble value, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr) return TRUE;
    uint32_t code = mfc::SB_ENDSCROLL;
    switch (scroll) {
      case GTK_SCROLL_STEP_BACKWARD: case GTK_SCROLL_STEP_UP: case GTK_SCROLL_STEP_LEFT: code = mfc::SB_LINEUP; break;
      case GTK_SCROLL_STEP_FORWARD: case GTK_SCROLL_STEP_DOWN: case GTK_SCROLL_STEP_RIGHT: code = mfc::SB_LINEDOWN; break;
      case GTK_SCROLL_PAGE_BACKWARD: case GTK_SCROLL_PAGE_UP: case GTK_SCROLL_PAGE_LEFT: code = mfc::SB_PAGEUP; break;
      case GTK_SCROLL_PAGE_FORWARD: case GTK_SCROLL_PAGE_DOWN: case GTK_SCROLL_PAGE_RIGHT: code = mfc::SB_PAGEDOWN; break;
      case GTK_SCROLL_START: code = mfc::SB_TOP; break;
      case GTK_SCROLL_END: code = mfc::SB_BOTTOM; break;
      case GTK_SCROLL_JUMP: code = mfc::SB_THUMBTRACK; break;
      default: return TRUE;
    }
    mfc::CWnd* owner = mfc::CWnd::FromHandle(w->handle);
    if (owner == nullptr) return TRUE;
    if (code == mfc::SB_THUMBTRACK) {
      GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(w->vScroll));
      const double last = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
      const int position = static_cast<int>(std::lround(std::clamp(value, gtk_adjustment_get_lower(adjustment), last)));
      w->vScrollTracking = true;
      w->vScrollTrackPos = position;
      owner->ScrollBarAction(code, position);
    } else {
      owner->ScrollBarAction(code);
    }
    return TRUE;
  }
  // The release ends the action: where the thumb was let go, then the end.
  static gboolean OnRelease(GtkWidget*, GdkEventButton*, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr) return FALSE;
    const bool tracked = w->vScrollTracking;
    const int position = w->vScrollTrackPos;
    w->vScrollTracking = false;
    HWND handle = w->handle;
    if (mfc::CWnd* owner = mfc::CWnd::FromHandle(handle); owner != nullptr && tracked)
      owner->ScrollBarAction(mfc::SB_THUMBPOSITION, position);
    if (mfc::CWnd* owner = mfc::CWnd::FromHandle(handle)) owner->ScrollBarAction(mfc::SB_ENDSCROLL);
    return FALSE;
  }
  static gboolean OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer data) {
    if (keyboard || Lookup(data) == nullptr) return FALSE;
    GtkBackend* backend = GtkBackend::Instance();
    std::map<GdkWindow*, CPoint> origins;
    struct HeldOrigins {
      GtkBackend* backend;
      std::map<GdkWindow*, CPoint>* previous;
      ~HeldOrigins() {
        if (backend != nullptr) backend->heldOrigins_ = previous;
      }
    } held{backend, backend != nullptr ? std::exchange(backend->heldOrigins_, &origins) : nullptr};
    utils::mirova_ustring text;
    if (!mfc::AfxQueryToolTip(static_cast<HWND>(data), CPoint(x, y), &text)) return FALSE;
    gtk_tooltip_set_text(tooltip, text.ToUtf8().c_str());
    return TRUE;
  }
};

namespace {

void HideShownToolTips() {
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at != nullptr; at = at->next) {
    GtkWidget* window = GTK_WIDGET(at->data);
    if (gtk_window_get_type_hint(GTK_WINDOW(window)) == GDK_WINDOW_TYPE_HINT_TOOLTIP && gtk_widget_get_visible(window))
      gtk_widget_hide(window);
  }
  g_list_free(tops);
}

void OnModalMapped(GtkWidget*, gpointer) { HideShownToolTips(); }

// The modal windows up now, the last one on top.
std::vector<GtkWidget*>& Modals() {
  static std::vector<GtkWidget*> modals;
  return modals;
}

void OnModalGone(GtkWidget* modal, gpointer) {
  std::vector<GtkWidget*>& modals = Modals();
  modals.erase(std::remove(modals.begin(), modals.end(), modal), modals.end());
  g_signal_handlers_disconnect_by_func(modal, reinterpret_cast<gpointer>(&OnModalGone), nullptr);
}

gboolean HideTipWindow(gpointer data) {
  auto* window = static_cast<GtkWidget*>(data);
  gtk_widget_hide(window);
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

// GTK shows tips from the pointer's place whatever grab holds the input, so
// the button that opened a modal window (the toolbar's Print, say) gets its
// tip while the window is up, where no move of the user's can take it down.
// A tip shown while a modal window is up is taken down unless it is that
// window's own; the hiding waits for the showing to end.
gboolean OnWidgetMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (Modals().empty() || count == 0) return TRUE;
  auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(object) || gtk_window_get_type_hint(GTK_WINDOW(object)) != GDK_WINDOW_TYPE_HINT_TOOLTIP) return TRUE;
  GtkWindow* over = gtk_window_get_transient_for(GTK_WINDOW(object));
  if (over != nullptr && GTK_WIDGET(over) == Modals().back()) return TRUE;
  g_idle_add_full(G_PRIORITY_HIGH, HideTipWindow, g_object_ref(object), nullptr);
  return TRUE;
}

}  // namespace

void GtkBackend::HideToolTipsFor(GtkWidget* modal) {
  HideShownToolTips();
  if (modal == nullptr) return;
  g_signal_connect(modal, "map", G_CALLBACK(OnModalMapped), nullptr);
  static const gulong hook =
      g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, OnWidgetMap, nullptr, nullptr);
  (void)hook;
  Modals().push_back(modal);
  g_signal_connect(modal, "unmap", G_CALLBACK(OnModalGone), nullptr);
  g_signal_connect(modal, "destroy", G_CALLBACK(OnModalGone), nullptr);
}

void GtkBackend::WatchToolTips(Window& w, GtkWidget* widget) {
  gtk_widget_set_has_tooltip(widget, TRUE);
  g_signal_connect(widget, "query-tooltip", G_CALLBACK(GtkExtrasSignals::OnQueryTooltip), w.handle);
}

GtkWidget* GtkBackend::GetScrollBarWidget(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr && w->vScrollWidth > 0 ? w->vScroll : nullptr;
}

void GtkBackend::SetScrollBar(HWND window, const mfc::ScrollBarState& state) {
  Window* w = Find(window);
  // A control scrolls itself: a drop-down list's WS_VSCROLL is its list's.
  if (w == nullptr || w->control != nullptr) return;
  if (w->vScroll == nullptr) {
    if (!state.visible) return;
    w->vScroll = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, gtk_adjustment_new(0, 0, 1, 1, 1, 1));
    g_signal_connect(w->vScroll, "change-value", G_CALLBACK(GtkExtrasSignals::OnChangeValue), window);
    g_signal_connect(w->vScroll, "button-release-event", G_CALLBACK(GtkExtrasSignals::OnRelease), window);
    gtk_fixed_put(GTK_FIXED(w->client), w->vScroll, 0, 0);
    SetSizedByOwner(w->vScroll);
  }
  // Positions run min … max − page + 1, as GTK's lower … upper − page size.
  const double page = std::max<double>(state.page, 1);
  GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(w->vScroll));
  gtk_adjustment_configure(adjustment, state.pos, state.min, static_cast<double>(state.max) + 1, 1, page, page);
  if (state.visible) {
    gtk_widget_show(w->vScroll);
    int natural = 0;
    gtk_widget_get_preferred_width(w->vScroll, nullptr, &natural);
    w->vScrollWidth = std::max(natural, 1);
    gtk_widget_set_sensitive(w->vScroll, state.max - state.min + 1 > static_cast<int>(page));
  } else {
    gtk_widget_hide(w->vScroll);
    w->vScrollWidth = 0;
  }
  // Else the client area's next layout places it.
  if (gtk_widget_get_realized(w->client)) PlaceScrollBar(*w, w->clientWidth, w->clientHeight);
}

void GtkBackend::PlaceScrollBar(Window& w, int width, int height) {
  if (w.vScroll == nullptr || w.vScrollWidth == 0) return;
  int minimum = 0;
  gtk_widget_get_preferred_height(w.vScroll, &minimum, nullptr);
  GtkAllocation allocation{std::max(width - w.vScrollWidth, 0), 0, w.vScrollWidth, std::max(height, minimum)};
  gtk_widget_size_allocate(w.vScroll, &allocation);
}

bool GtkBackend::GetMenuFont(mfc::LOGFONT* font) {
  if (font == nullptr || !initialized_) return false;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  PangoFontDescription* description = pango_font_description_from_string(name != nullptr ? name : "Sans 10");
  g_free(name);
  *font = LogFontFromPango(description);
  pango_font_description_free(description);
  return true;
}

}  // namespace mirova::gtk
