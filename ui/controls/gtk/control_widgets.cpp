/*
 * Draws controls through GTK drawing areas and copies the GTK theme's colours into the system
 * colours. When GTK draws an area, its handler finds the control's window by handle, wraps the
 * cairo context in a device context and runs the painter, which calls the control's own Paint. The
 * painters of the button, status bar and tip hold a reference to their control, so the control
 * must outlive its widget. Without a backend or client widget no area is made, and the rest of the
 * code checks for that. Theme colours go into the system colours first, and the framework buttons
 * then take theirs from there.
 */
#include "ui/controls/gtk/control_widgets.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <utility>

#include "ui/controls/button_st.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/status_bar_ex.h"
#include "ui/controls/system_cursors.h"
#include "ui/controls/title_tip.h"
#include "ui/framework/mfc_button.h"
#include "ui/gtk/gdk_display.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_cursors.h"

namespace mirova::controls::gtk {

struct PaintAreaSignals {
  static gboolean OnDraw(GtkWidget*, cairo_t* cairo, gpointer data) {
    auto* area = static_cast<PaintArea*>(data);
    mfc::CWnd* window = mfc::CWnd::FromHandle(area->window_);
    if (window == nullptr || !area->paint_) return FALSE;
    GdkRectangle clip{0, 0, 0, 0};
    if (!gdk_cairo_get_clip_rectangle(cairo, &clip)) return FALSE;
    // GDK gives the clip as origin and size, the rectangle takes edges: a clip at 10,20 sized 30
    // by 40 becomes 10,20,40,60.
    mfc::CDC dc(window, mfc::CRect(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height));
    dc.SetCairoContext(cairo);
    area->paint_(&dc);
    return FALSE;
  }
  // A row placed by its box: the hidden window takes the row's size.
  static void OnAreaAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* area = static_cast<PaintArea*>(data);
    mfc::CWnd* window = mfc::CWnd::FromHandle(area->window_);
    if (window == nullptr) return;
    mfc::CRect client;
    window->GetClientRect(&client);
    // Only the size is followed, never the row's position, and an allocation of the same size
    // leaves the window alone.
    if (client.Width() != allocation->width || client.Height() != allocation->height)
      window->MoveWindow(mfc::CRect(0, 0, allocation->width, allocation->height), false);
  }
  static void OnThemeChanged(GObject*, GParamSpec*, gpointer) { FollowThemeColors(); }
  // The backend presents every window it shows, and without a window
  // manager presenting sets the X focus: a tip hands it straight back to
  // its owner, without raising the owner over it.
  static gboolean OnTipFocusIn(GtkWidget* tip, GdkEvent*, gpointer) {
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(tip));
    GdkWindow* ownerWindow = owner != nullptr ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
    // The X call below needs an X window id, so on another GDK backend, or before the owner is
    // realized, the focus stays where it is.
    if (ownerWindow == nullptr || !GDK_IS_X11_WINDOW(ownerWindow)) return FALSE;
    GdkDisplay* display = gdk_window_get_display(ownerWindow);
    // The X server answers with an error when the owner is not viewable. GDK would end the program
    // on it, so the trap swallows it.
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(ownerWindow), RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
    return FALSE;
  }
};

PaintArea::PaintArea(mfc::HWND window, Painter paint) : PaintArea(window, std::move(paint), true) {}

PaintArea::PaintArea(mfc::HWND window, Painter paint, bool overClient)
    : window_(window), paint_(std::move(paint)), overClient_(overClient) {
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  GtkWidget* client = backend != nullptr ? backend->GetClientWidget(window) : nullptr;
  if (client == nullptr) return;
  area_ = gtk_drawing_area_new();
  // Takes over the floating reference, so that area_ stays a valid pointer until the destructor
  // drops it, even if the parent container destroys the widget earlier.
  g_object_ref_sink(area_);
  gtk_widget_set_app_paintable(area_, TRUE);
  g_signal_connect(area_, "draw", G_CALLBACK(PaintAreaSignals::OnDraw), this);
  if (overClient_) {
    // Asks for a single pixel, so that the area does not hold the client area at a larger size;
    // its real size comes from the client area.
    gtk_widget_set_size_request(area_, 1, 1);
    backend->FillClientArea(window, area_);
  } else {
    g_signal_connect(area_, "size-allocate", G_CALLBACK(PaintAreaSignals::OnAreaAllocate), this);
  }
  gtk_widget_show(area_);
  backend->SetPaintWidget(window, area_);
}

PaintArea::~PaintArea() {
  if (area_ == nullptr) return;
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  // The backend must let go of the widget before it is destroyed below.
  if (backend != nullptr) backend->SetPaintWidget(window_, nullptr);
  // The handlers carry `this`; they are cut off first so that no signal raised while the widget is
  // destroyed reaches a half-destroyed object.
  g_signal_handlers_disconnect_by_data(area_, this);
  gtk_widget_destroy(area_);
  g_object_unref(area_);
}

ButtonWidget::ButtonWidget(CButtonST& button)
    : PaintArea(button.m_hWnd, [&button](mfc::CDC* dc) { button.Paint(dc); }) {}

StatusBarWidget::StatusBarWidget(CStatusBarEx& bar, mfc::HWND frame, int height)
    : PaintArea(bar.m_hWnd, [&bar](mfc::CDC* dc) { bar.Paint(dc); }, false) {
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  if (GetWidget() == nullptr || backend == nullptr) return;
  // The width is left to the row (-1); only the height is asked for.
  gtk_widget_set_size_request(GetWidget(), -1, height);
  backend->SetStatusBar(frame, GetWidget());
}

TitleTipWidget::TitleTipWidget(CTitleTip& tip) : PaintArea(tip.m_hWnd, [&tip](mfc::CDC* dc) { tip.Paint(dc); }) {
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  GtkWidget* toplevel = backend != nullptr ? backend->GetToplevelWidget(tip.m_hWnd) : nullptr;
  if (toplevel == nullptr) return;
  gtk_window_set_accept_focus(GTK_WINDOW(toplevel), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(toplevel), FALSE);
  gtk_window_set_decorated(GTK_WINDOW(toplevel), FALSE);
  // Connected without `this`, since the handler works from the tip's widget alone. The destructor
  // disconnects only the area's handlers, so this one stays as long as the toplevel does.
  g_signal_connect(toplevel, "focus-in-event", G_CALLBACK(PaintAreaSignals::OnTipFocusIn), nullptr);
}

void UseThemeCursors() {
  // Every kind but the hand gets the default arrow.
  SetSystemCursorSource([](SystemCursor kind) {
    return ::mirova::gtk::GtkCursors::LoadSystemCursor(kind == SystemCursor::kHand ? "pointer" : "default");
  });
}

namespace {

void ReadThemeColors() {
  // The button is never shown; it only provides a style context in which the theme's named colours
  // can be looked up.
  GtkWidget* probe = gtk_button_new();
  GtkStyleContext* style = gtk_widget_get_style_context(probe);
  auto take = [style](const char* name, int index) {
    GdkRGBA rgba;
    // A name the theme does not define leaves that system colour as it was.
    if (!gtk_style_context_lookup_color(style, name, &rgba)) return;
    // Rounds to the nearest byte after clamping: 0.5 gives 128 and 1.0 gives 255. COLORREF keeps
    // red in the low byte, so red 1.0, green 0.5, blue 0 becomes 0x0080FF.
    auto byte = [](double f) { return static_cast<COLORREF>(std::clamp(f, 0.0, 1.0) * 255.0 + 0.5); };
    SetSysColor(index, byte(rgba.red) | byte(rgba.green) << 8 | byte(rgba.blue) << 16);
  };
  take("theme_bg_color", COLOR_BTNFACE);
  take("theme_bg_color", COLOR_3DLIGHT);
  take("theme_fg_color", COLOR_BTNTEXT);
  take("theme_fg_color", COLOR_WINDOWTEXT);
  take("theme_base_color", COLOR_WINDOW);
  take("theme_selected_bg_color", COLOR_HIGHLIGHT);
  take("theme_selected_fg_color", COLOR_HIGHLIGHTTEXT);
  take("insensitive_fg_color", COLOR_GRAYTEXT);
  take("borders", COLOR_BTNSHADOW);
  take("theme_tooltip_bg_color", COLOR_INFOBK);
  take("theme_tooltip_fg_color", COLOR_INFOTEXT);
  g_object_ref_sink(probe);
  gtk_widget_destroy(probe);
  g_object_unref(probe);
}

// The framework's own buttons draw with the same colours; the theme names no
// face for a button under the pointer, so that one is the face lightened.
void FollowWithFrameworkButtons() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Moves one channel two fifths of the way to white and puts it back in its place: 200 becomes
  // 200 + 55 * 2 / 5 = 222, and 255 stays 255.
  auto lighten = [face](int shift) {
    const uint32_t channel = (face >> shift) & 0xFF;
    return static_cast<COLORREF>(channel + (255 - channel) * 2 / 5) << shift;
  };
  mfc::ButtonColors colors;
  colors.face = face;
  colors.hover = lighten(0) | lighten(8) | lighten(16);
  colors.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  colors.light = GetSysColor(COLOR_3DLIGHT);
  colors.shadow = GetSysColor(COLOR_BTNSHADOW);
  colors.darkShadow = GetSysColor(COLOR_3DDKSHADOW);
  colors.text = GetSysColor(COLOR_BTNTEXT);
  mfc::SetButtonColors(colors);
}

}  // namespace

void FollowThemeColors() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;  // no display: the classic scheme stays
  ::mirova::gtk::ReadThemeColorsAgain();
  ReadThemeColors();
  FollowWithFrameworkButtons();
  // The theme handler calls this function again, so without the flag each theme change would
  // connect further handlers and repeat the work more often every time.
  static bool watching = false;
  if (!watching) {
    watching = true;
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(PaintAreaSignals::OnThemeChanged), nullptr);
  }
}

}  // namespace mirova::controls::gtk
