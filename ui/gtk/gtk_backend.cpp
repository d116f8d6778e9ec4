#include "ui/gtk/gtk_backend.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/glx/glx.h"
#include "ui/framework/dialog.h"
#include "ui/framework/message_loop.h"
#include "ui/framework/messages.h"
#include "ui/framework/timer_service.h"
#include "ui/framework/win_app.h"
#include "ui/gtk/gdk_display.h"
#include "ui/gtk/gtk_pane_host.h"
#include "ui/gtk/tool_bar_widget.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

using mfc::CPoint;
using mfc::CRect;
using mfc::MSG;

namespace {

GtkBackend* g_instance = nullptr;

// The client area of a child window that is not a control asks for the
// height its window was given (its size request) and nothing for its
// children's: as on the platform, a window clips what lies below its edge.
// A child left taller for a while (a tray's contents, which follow the tray
// on a timer) would otherwise make its parent, and so the top-level window,
// grow each time a toolbar row takes room. Its width still makes room for
// its children, whose GTK controls are wider than the templates give them,
// except inside a side pane: the pane's column has the width the pane and
// the user give it, and what it holds is laid out for that width and
// clipped at it, or a tray's panels would reach past their tray after the
// column narrowed (a float and dock, a restart, the column's handle). A
// control's client area keeps fitting its GTK widget both ways.
//
// The client area of a top-level window whose window names its smallest
// layout (WM_GETMINMAXINFO) asks for that size alone: the window lays its
// children out in whatever room it gets, so the room they had last is no
// minimum. Asking for it would keep the window from ever getting smaller,
// and every row or column added beside the client area (a menu bar, a
// preview's toolbar, a tray) would widen or heighten the window for good.
struct ClientArea {
  GtkFixed fixed;
  gboolean ownHeightOnly;
  gboolean layoutMinimum;  // a top-level's: its window's smallest layout
  HWND handle;
  mfc::CSize answered;     // that layout as GTK was last told it
};
struct ClientAreaClass {
  GtkFixedClass parentClass;
};
GtkWidgetClass* g_fixedClass = nullptr;

LRESULT SendToWindow(HWND window, uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
// A child that is no control and lies in a side pane: its width is its own.
bool ClipsWidth(const ClientArea* area);

// The window's smallest layout, or false when it names none.
bool LayoutMinimum(const ClientArea* area, mfc::CSize& minimum) {
  if (!area->layoutMinimum) return false;
  mfc::MINMAXINFO info;
  info.ptMinTrackSize = CPoint(-1, -1);
  SendToWindow(area->handle, mfc::WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  if (info.ptMinTrackSize.x < 0 || info.ptMinTrackSize.y < 0) return false;
  minimum = mfc::CSize(info.ptMinTrackSize.x, info.ptMinTrackSize.y);
  return true;
}

// The smallest layout changes with what the window shows (a toolbar shown,
// the scene tabs filled) without GTK asking again, and GTK gives the window
// manager the size hints it last worked out: a layout that changed is asked
// for again, so that the hints follow it.
void RecheckLayoutMinimum(GtkWidget* widget) {
  auto* area = reinterpret_cast<ClientArea*>(widget);
  mfc::CSize minimum;
  if (LayoutMinimum(area, minimum) && minimum != area->answered) gtk_widget_queue_resize(widget);
}

void ClientAreaWidth(GtkWidget* widget, int* minimum, int* natural) {
  auto* area = reinterpret_cast<ClientArea*>(widget);
  mfc::CSize layout;
  if (ClipsWidth(area)) {
    *minimum = *natural = 0;
  } else if (LayoutMinimum(area, layout)) {
    *minimum = *natural = layout.cx;
    area->answered.cx = layout.cx;
  } else {
    g_fixedClass->get_preferred_width(widget, minimum, natural);
  }
}
void ClientAreaHeight(GtkWidget* widget, int* minimum, int* natural) {
  auto* area = reinterpret_cast<ClientArea*>(widget);
  mfc::CSize layout;
  if (area->ownHeightOnly) {
    *minimum = *natural = 0;
  } else if (LayoutMinimum(area, layout)) {
    *minimum = *natural = layout.cy;
    area->answered.cy = layout.cy;
  } else {
    g_fixedClass->get_preferred_height(widget, minimum, natural);
  }
}
constexpr const char* kSizedByOwnerKey = "mirova-sized-by-owner";

// GtkFixed's layout, each child at its place and smallest size, but for the
// children whose owners size them: those keep the size they were given until
// their owners, called next, give them their new one.
void ClientAreaAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  bool ownersSize = false;
  for (GList* item = children; item != nullptr && !ownersSize; item = item->next)
    ownersSize = g_object_get_data(G_OBJECT(item->data), kSizedByOwnerKey) != nullptr;
  if (!ownersSize) {
    g_list_free(children);
    g_fixedClass->size_allocate(widget, allocation);
    return;
  }
  gtk_widget_set_allocation(widget, allocation);
  if (gtk_widget_get_has_window(widget) && gtk_widget_get_realized(widget))
    gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y, allocation->width,
                           allocation->height);
  const int border = static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(widget)));
  for (GList* item = children; item != nullptr; item = item->next) {
    auto* child = GTK_WIDGET(item->data);
    if (!gtk_widget_get_visible(child) || g_object_get_data(G_OBJECT(child), kSizedByOwnerKey) != nullptr) continue;
    int x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(widget), child, "x", &x, "y", &y, nullptr);
    GtkRequisition minimum{0, 0};
    gtk_widget_get_preferred_size(child, &minimum, nullptr);
    GtkAllocation place{x + border, y + border, minimum.width, minimum.height};
    if (!gtk_widget_get_has_window(widget)) {
      place.x += allocation->x;
      place.y += allocation->y;
    }
    gtk_widget_size_allocate(child, &place);
  }
  g_list_free(children);
}

void ClientAreaClassInit(gpointer klass, gpointer) {
  g_fixedClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
  GTK_WIDGET_CLASS(klass)->get_preferred_width = ClientAreaWidth;
  GTK_WIDGET_CLASS(klass)->get_preferred_height = ClientAreaHeight;
  GTK_WIDGET_CLASS(klass)->size_allocate = ClientAreaAllocate;
}
GtkWidget* NewClientArea() {
  static const GType type = g_type_register_static_simple(GTK_TYPE_FIXED, "MirovaClientArea", sizeof(ClientAreaClass),
                                                           ClientAreaClassInit, sizeof(ClientArea), nullptr,
                                                           GTypeFlags(0));
  return GTK_WIDGET(g_object_new(type, nullptr));
}

LRESULT SendToWindow(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  mfc::CWnd* target = mfc::CWnd::FromHandle(window);
  return target != nullptr ? target->SendMessage(message, wParam, lParam) : 0;
}

}  // namespace

// GTK's signal handlers: each finds its window again by handle, since the
// framework may have destroyed it during an earlier handler.
struct GtkBackendSignals {
  static GtkBackend::Window* Lookup(gpointer data) {
    return g_instance != nullptr ? g_instance->Find(static_cast<HWND>(data)) : nullptr;
  }
  static bool InSidePane(HWND handle) {
    for (const GtkBackend::Window* w = Lookup(handle); w != nullptr && w->toplevel == nullptr; w = Lookup(w->parent))
      if (w->hosted && !w->lent) return true;
    return false;
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    if (GtkBackend::Window* w = Lookup(data)) SendToWindow(w->handle, mfc::WM_CLOSE);
    return TRUE;  // the framework destroys the window, or keeps it
  }
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr) return FALSE;
    // GTK draws what lies under a kept picture again whenever the window
    // around it is redrawn (up to three times for one redraw, as it settles
    // after a model opens), and a GL view's paint is a whole frame.
    if (w->keepsPicture && !w->invalid) return FALSE;
    const unsigned asked = w->invalidations;
    w->invalid = true;
    w->painting = cr;
    SendToWindow(w->handle, mfc::WM_PAINT);
    if ((w = Lookup(data)) != nullptr) {
      w->invalid = w->invalidations != asked;
      w->painting = nullptr;
    }
    return FALSE;
  }
  static void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr) return;
    if (w->vScroll != nullptr) g_instance->PlaceScrollBar(*w, allocation->width, allocation->height);
    if (allocation->width == w->clientWidth && allocation->height == w->clientHeight) return;
    w->clientWidth = allocation->width;
    w->clientHeight = allocation->height;
    if (w->toplevel == nullptr) {
      w->rect.right = w->rect.left + allocation->width;
      w->rect.bottom = w->rect.top + allocation->height;
    }
    uint32_t kind = mfc::SIZE_RESTORED;
    if (w->toplevel != nullptr && gtk_window_is_maximized(GTK_WINDOW(w->toplevel))) kind = mfc::SIZE_MAXIMIZED;
    SendToWindow(w->handle, mfc::WM_SIZE, kind, mfc::MAKELPARAM(allocation->width - w->vScrollWidth, allocation->height));
  }
  static void OnFilledAllocate(GtkWidget*, GdkRectangle* allocation, gpointer filling) {
    GtkWidget* widget = GTK_WIDGET(filling);
    GtkRequisition minimum{0, 0};
    gtk_widget_get_preferred_size(widget, &minimum, nullptr);
    GtkAllocation fill{0, 0, std::max({allocation->width, minimum.width, 1}),
                       std::max({allocation->height, minimum.height, 1})};
    gtk_widget_size_allocate(widget, &fill);
  }
  static gboolean OnButton(GtkWidget*, GdkEvent* event, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    return w != nullptr && g_instance->OnButton(*w, event);
  }
  static gboolean OnMotion(GtkWidget*, GdkEvent* event, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    return w != nullptr && g_instance->OnMotion(*w, event);
  }
  static gboolean OnScroll(GtkWidget*, GdkEvent* event, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    return w != nullptr && g_instance->OnScroll(*w, event);
  }
  static gboolean OnCrossing(GtkWidget*, GdkEvent* event, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    return w != nullptr && g_instance->OnCrossing(*w, event);
  }
  // Only in the window that has the keyboard: a tip or a window not yet
  // activated sets its focus widget without taking the focus.
  static void OnSetFocus(GtkWindow* toplevel, GtkWidget* widget, gpointer) {
    if (g_instance != nullptr && gtk_window_is_active(toplevel)) g_instance->FocusMovedTo(widget);
  }
  // A top-level window activated gives the focus back to the control it
  // had, as after a modal dialog closes over it.
  static gboolean OnWindowFocusIn(GtkWidget* toplevel, GdkEvent*, gpointer) {
    if (g_instance != nullptr) g_instance->FocusMovedTo(gtk_window_get_focus(GTK_WINDOW(toplevel)));
    return FALSE;
  }
  // GTK moving the focus along its own chain (Tab in a widget of its own, a
  // web page tabbing out of its last link, a window shown without a focus):
  // in a dialog of ours the dialog's Tab order decides instead, since GTK's
  // chain would stop on our client areas and keep the focus there.
  static gboolean OnFocusChain(GtkWidget* toplevel, GtkDirectionType direction, gpointer data) {
    if (g_instance == nullptr || (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)) return FALSE;
    HWND from = g_instance->FromFocusWidget(gtk_window_get_focus(GTK_WINDOW(toplevel)));
    mfc::CWnd* window = mfc::CWnd::FromHandle(from != nullptr ? from : static_cast<HWND>(data));
    return mfc::AfxMoveTabFocus(window, direction == GTK_DIR_TAB_BACKWARD) ? TRUE : FALSE;
  }
  static gboolean OnKey(GtkWidget*, GdkEvent* event, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    return w != nullptr && g_instance->OnKey(*w, event);
  }
  // The keyboard went to another window or to a menu's grab: the keys held
  // here are released here, as their releases will go there.
  static gboolean OnKeyboardLeft(GtkWidget*, GdkEvent*, gpointer data) {
    if (g_instance != nullptr) g_instance->ReleaseHeldKeys(static_cast<HWND>(data));
    return FALSE;
  }
  static gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w != nullptr && g_instance->capture_ == w->handle) {
      g_instance->capture_ = nullptr;
      SendToWindow(w->handle, mfc::WM_CAPTURECHANGED, 0, 0);
    }
    return FALSE;
  }
  static gboolean OnTimer(gpointer) {
    if (g_instance != nullptr) {
      g_instance->timerSource_ = 0;
      g_instance->OnTimerDue();
    }
    return G_SOURCE_REMOVE;
  }
  static gboolean OnPosted(gpointer) {
    if (g_instance == nullptr) return G_SOURCE_REMOVE;
    g_instance->DrainPosted();
    if (!g_instance->posted_.empty()) return G_SOURCE_CONTINUE;
    g_instance->postedSource_ = 0;
    return G_SOURCE_REMOVE;
  }
};

namespace {
bool ClipsWidth(const ClientArea* area) { return area->ownHeightOnly && GtkBackendSignals::InSidePane(area->handle); }
}  // namespace

GtkBackend::GtkBackend() = default;

GtkBackend::~GtkBackend() {
  if (!initialized_) return;
  previewBars_.clear();
  previewFrames_.clear();
  while (!windows_.empty()) {
    HWND handle = windows_.begin()->first;
    if (mfc::CWnd* owner = mfc::CWnd::FromHandle(handle)) owner->DestroyWindow();
    else DestroyWindowHandle(handle);
  }
  mfc::SetPaneHost(previousPanes_);
  panes_.reset();
  if (timerSource_ != 0) g_source_remove(timerSource_);
  if (postedSource_ != 0) g_source_remove(postedSource_);
  mfc::TimerService& timers = mfc::TimerService::Current();
  timers.SetScheduleListener(nullptr);
  timers.SetDeliver(nullptr);
  drops_.clear();
  mfc::AfxSetDragDropBackend(previousDrags_);
  mfc::AfxSetPrintService(previousPrint_);
  mfc::AfxSetDialogBackend(previousDialogs_);
  mfc::AfxSetFileDialogService(previousFiles_);
  mfc::AfxSetMessageBoxService(previousBoxes_);
  mfc::AfxSetWindowBackend(previousBackend_);
  g_instance = nullptr;
}

GtkBackend* GtkBackend::Instance() { return g_instance; }

bool GtkBackend::Initialize() {
  if (initialized_) return true;
  if (g_instance != nullptr) return false;
  if (!OpenGdkDisplay()) return false;
  platform::glx::UseDisplay(gdk_x11_display_get_xdisplay(gdk_display_get_default()));
  g_instance = this;
  initialized_ = true;
  previousBackend_ = mfc::AfxSetWindowBackend(this);
  previousBoxes_ = mfc::AfxSetMessageBoxService(this);
  previousFiles_ = mfc::AfxSetFileDialogService(this);
  previousDialogs_ = mfc::AfxSetDialogBackend(this);
  print_ = std::make_unique<GtkPrintService>();
  previousPrint_ = mfc::AfxSetPrintService(print_.get());
  previousDrags_ = mfc::AfxSetDragDropBackend(this);
  panes_ = std::make_unique<GtkPaneHost>(*this);
  previousPanes_ = mfc::GetPaneHost();
  mfc::SetPaneHost(panes_.get());
  mfc::TimerService& timers = mfc::TimerService::Current();
  timers.SetDeliver([](const MSG& msg) { Deliver(msg); });
  timers.SetScheduleListener([this] { ArmTimer(); });
  ArmTimer();
  return true;
}

GtkBackend::Window* GtkBackend::Find(HWND window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkBackend::SetSizedByOwner(GtkWidget* child) {
  g_object_set_data(G_OBJECT(child), kSizedByOwnerKey, GINT_TO_POINTER(1));
}

bool GtkBackend::FillClientArea(HWND window, GtkWidget* widget) {
  Window* w = Find(window);
  if (w == nullptr) return false;
  gtk_fixed_put(GTK_FIXED(w->client), widget, 0, 0);
  SetSizedByOwner(widget);
  // Let go of with the widget.
  g_signal_connect_object(w->client, "size-allocate", G_CALLBACK(GtkBackendSignals::OnFilledAllocate), widget,
                          GConnectFlags(0));
  return true;
}

GtkWidget* GtkBackend::GetClientWidget(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr ? w->client : nullptr;
}

GtkWidget* GtkBackend::GetToplevelWidget(HWND window) const {
  const Window* w = Find(window);
  if (w == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(w->client);
  return GTK_IS_WINDOW(top) ? top : nullptr;
}

HWND GtkBackend::FromClientWidget(GtkWidget* widget) const {
  for (const auto& [handle, w] : windows_)
    if (w->client == widget) return handle;
  return nullptr;
}

unsigned long GtkBackend::GetXWindow(HWND window) {
  Window* w = Find(window);
  if (w == nullptr) return 0;
  gtk_widget_realize(w->client);
  GdkWindow* gdkWindow = gtk_widget_get_window(w->client);
  return gdkWindow != nullptr ? GDK_WINDOW_XID(gdkWindow) : 0;
}

bool GtkBackend::Deliver(const MSG& message) {
  MSG msg = message;
  if (mfc::CWinThread* thread = mfc::AfxGetThread()) {
    if (thread->PreTranslateMessage(&msg)) return false;
  } else if (mfc::CWnd::WalkPreTranslateTree(nullptr, &msg)) {
    return false;
  }
  mfc::DispatchMessage(msg);
  return true;
}

// --- windows -----------------------------------------------------------------

HWND GtkBackend::CreateWindowHandle(const mfc::WindowCreateParams& params) {
  if (!initialized_) return nullptr;
  if (heldOrigins_ != nullptr) heldOrigins_->clear();
  Window* parent = params.parent != nullptr ? Find(params.parent) : nullptr;
  if (params.parent != nullptr && parent == nullptr) return nullptr;
  const bool child = (params.style & mfc::WS_CHILD) != 0 && parent != nullptr;

  auto record = std::make_unique<Window>();
  Window* w = record.get();
  w->owner = params.window;
  w->handle = reinterpret_cast<HWND>(w);
  w->parent = params.parent;
  w->rect = params.rect;
  w->text = params.text;
  w->enabled = (params.style & mfc::WS_DISABLED) == 0;
  w->clientWidth = std::max(params.rect.Width(), 0);
  w->clientHeight = std::max(params.rect.Height(), 0);

  w->client = NewClientArea();
  gtk_widget_set_has_window(w->client, TRUE);
  gtk_widget_set_can_focus(w->client, TRUE);
  gtk_widget_set_app_paintable(w->client, TRUE);
  gtk_widget_add_events(w->client, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                       GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
  gpointer data = w->handle;
  g_signal_connect(w->client, "draw", G_CALLBACK(GtkBackendSignals::OnDraw), data);
  g_signal_connect(w->client, "size-allocate", G_CALLBACK(GtkBackendSignals::OnSizeAllocate), data);
  g_signal_connect(w->client, "button-press-event", G_CALLBACK(GtkBackendSignals::OnButton), data);
  g_signal_connect(w->client, "button-release-event", G_CALLBACK(GtkBackendSignals::OnButton), data);
  g_signal_connect(w->client, "motion-notify-event", G_CALLBACK(GtkBackendSignals::OnMotion), data);
  g_signal_connect(w->client, "scroll-event", G_CALLBACK(GtkBackendSignals::OnScroll), data);
  g_signal_connect(w->client, "leave-notify-event", G_CALLBACK(GtkBackendSignals::OnCrossing), data);
  g_signal_connect(w->client, "enter-notify-event", G_CALLBACK(GtkBackendSignals::OnCrossing), data);
  g_signal_connect(w->client, "grab-broken-event", G_CALLBACK(GtkBackendSignals::OnGrabBroken), data);
  WatchToolTips(*w, w->client);
  MakeDropSite(*w);

  if (child) {
    gtk_widget_set_size_request(w->client, w->clientWidth, w->clientHeight);
    gtk_fixed_put(GTK_FIXED(parent->client), w->client, params.rect.left, params.rect.top);
  } else {
    const bool popup = (params.style & mfc::WS_POPUP) != 0 && (params.style & mfc::WS_CAPTION) == 0;
    w->toplevel = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w->toplevel), params.text.ToUtf8().c_str());
    if (params.rect.Width() > 0 && params.rect.Height() > 0)
      gtk_window_set_default_size(GTK_WINDOW(w->toplevel), params.rect.Width(), params.rect.Height());
    gtk_window_move(GTK_WINDOW(w->toplevel), params.rect.left, params.rect.top);
    if (parent != nullptr) {
      if (GtkWidget* owner = GetToplevelWidget(params.parent))
        gtk_window_set_transient_for(GTK_WINDOW(w->toplevel), GTK_WINDOW(owner));
    }
    w->column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    w->middle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(w->middle), w->client, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(w->column), w->middle, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(w->toplevel), w->column);
    gtk_widget_show(w->column);
    gtk_widget_show(w->middle);
    gtk_widget_add_events(w->toplevel, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    g_signal_connect(w->toplevel, "delete-event", G_CALLBACK(GtkBackendSignals::OnDelete), data);
    g_signal_connect(w->toplevel, "key-press-event", G_CALLBACK(GtkBackendSignals::OnKey), data);
    g_signal_connect(w->toplevel, "key-release-event", G_CALLBACK(GtkBackendSignals::OnKey), data);
    g_signal_connect(w->toplevel, "focus-out-event", G_CALLBACK(GtkBackendSignals::OnKeyboardLeft), data);
    g_signal_connect(w->toplevel, "focus", G_CALLBACK(GtkBackendSignals::OnFocusChain), data);
    WatchControlKeys(w->toplevel);
    FollowFocusOf(w->toplevel);
  }
  gtk_widget_show(w->client);
  if (!w->enabled) gtk_widget_set_sensitive(w->client, FALSE);
  HWND handle = w->handle;
  windows_[handle] = std::move(record);
  MakeControl(*w, params);
  auto* area = reinterpret_cast<ClientArea*>(w->client);
  area->ownHeightOnly = child && w->control == nullptr;
  area->layoutMinimum = w->toplevel != nullptr;
  area->handle = handle;
  return handle;
}

void GtkBackend::DestroyWindowHandle(HWND window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  if (heldOrigins_ != nullptr) heldOrigins_->clear();
  std::unique_ptr<Window> w = std::move(it->second);
  windows_.erase(it);
  if (capture_ == window) {
    capture_ = nullptr;
    gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
  }
  if (focus_ == window) focus_ = nullptr;
  if (pointerWindow_ == window) pointerWindow_ = nullptr;
  if (lastPress_.window == window) lastPress_ = {};
  if (w->toplevel != nullptr) {
    GdkDisplay* display = gtk_widget_get_display(w->toplevel);
    gtk_widget_destroy(w->toplevel);
    // A window closed ahead of long work, as a large model's release is,
    // leaves the screen now rather than when the program next idles.
    gdk_display_flush(display);
  } else {
    gtk_widget_destroy(w->client);
  }
  if (w->radioAnchor != nullptr) g_object_unref(w->radioAnchor);
  if (panes_ != nullptr) panes_->OnWindowDestroyed(window);
}

void GtkBackend::ShowWindow(HWND window, int showCommand) {
  Window* w = Find(window);
  if (w == nullptr) return;
  if (heldOrigins_ != nullptr) heldOrigins_->clear();
  GtkWidget* widget = w->toplevel != nullptr ? w->toplevel : w->client;
  w->visible = showCommand != mfc::SW_HIDE;
  if (w->hosted) {
    gtk_widget_set_visible(widget, w->visible);
    panes_->OnShown(window);
    return;
  }
  if (!w->visible) {
    gtk_widget_hide(widget);
    // As when a window is destroyed: off the screen now, busy or not.
    if (w->toplevel != nullptr) gdk_display_flush(gtk_widget_get_display(widget));
    return;
  }
  if (w->toplevel != nullptr) {
    if (showCommand == mfc::SW_SHOWMAXIMIZED) gtk_window_maximize(GTK_WINDOW(w->toplevel));
    else if (showCommand == mfc::SW_SHOWNORMAL) gtk_window_unmaximize(GTK_WINDOW(w->toplevel));
    gtk_widget_show(widget);
    gtk_window_present(GTK_WINDOW(w->toplevel));
  } else {
    gtk_widget_show(widget);
  }
}

bool GtkBackend::IsWindowVisible(HWND window) const {
  for (const Window* w = Find(window); w != nullptr; w = Find(w->parent)) {
    if (!w->visible) return false;
    if (w->toplevel != nullptr) return true;
  }
  return false;
}

void GtkBackend::EnableWindow(HWND window, bool enable) {
  if (Window* w = Find(window)) {
    w->enabled = enable;
    gtk_widget_set_sensitive(w->client, enable);
  }
}

bool GtkBackend::IsWindowEnabled(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr && w->enabled;
}

void GtkBackend::MoveWindow(HWND window, const CRect& rect) {
  Window* w = Find(window);
  if (w == nullptr) return;
  if (heldOrigins_ != nullptr) heldOrigins_->clear();
  w->rect = rect;
  if (w->closedHeight > 0) {
    // A drop-down list keeps the height of its closed box, as it shows now.
    gint shown = 0;
    if (w->control != nullptr) gtk_widget_get_preferred_height(w->control, &shown, nullptr);
    w->closedHeight = std::max({shown, w->clientHeight, 1});
    w->rect.bottom = w->rect.top + w->closedHeight;
  }
  const int width = std::max(rect.Width(), 1);
  const int height = std::max(rect.Height(), 1);
  if (w->toplevel != nullptr) {
    gtk_window_move(GTK_WINDOW(w->toplevel), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(w->toplevel), width, height);
    return;
  }
  // A side pane gets the size of the place the pane host gives it.
  if (w->hosted) return;
  w->clientWidth = std::max(w->rect.Width(), 0);
  w->clientHeight = std::max(w->rect.Height(), 0);
  gtk_widget_set_size_request(w->client, w->clientWidth, w->clientHeight);
  SizeControl(*w);
  GtkWidget* parent = gtk_widget_get_parent(w->client);
  if (parent == nullptr || !GTK_IS_FIXED(parent)) return;
  gtk_fixed_move(GTK_FIXED(parent), w->client, rect.left, rect.top);
  // Moves made while GTK allocates (a parent's WM_SIZE laying out its
  // children) would only be seen at the next layout: allocate at once.
  if (gtk_widget_get_realized(parent) && gtk_widget_get_visible(w->client)) {
    gtk_widget_get_preferred_size(w->client, nullptr, nullptr);
    GtkAllocation allocation{rect.left, rect.top, w->clientWidth, w->clientHeight};
    gtk_widget_size_allocate(w->client, &allocation);
  }
}

GtkWidget* GtkBackend::TakeChildWidget(HWND window) {
  Window* w = Find(window);
  Window* parent = w != nullptr ? Find(w->parent) : nullptr;
  if (w == nullptr || parent == nullptr || w->toplevel != nullptr || w->hosted ||
      gtk_widget_get_parent(w->client) != parent->client)
    return nullptr;
  g_object_ref(w->client);
  gtk_container_remove(GTK_CONTAINER(parent->client), w->client);
  gtk_widget_set_size_request(w->client, w->clientWidth, w->clientHeight);
  // Placed by its new container: its screen place is its GDK window's.
  w->hosted = true;
  w->lent = true;
  return w->client;
}

void GtkBackend::ReturnChildWidget(HWND window) {
  Window* w = Find(window);
  Window* parent = w != nullptr ? Find(w->parent) : nullptr;
  if (w == nullptr || parent == nullptr || !w->lent) return;
  g_object_ref(w->client);
  if (GtkWidget* holder = gtk_widget_get_parent(w->client)) gtk_container_remove(GTK_CONTAINER(holder), w->client);
  gtk_fixed_put(GTK_FIXED(parent->client), w->client, w->rect.left, w->rect.top);
  gtk_widget_set_size_request(w->client, std::max(w->rect.Width(), 0), std::max(w->rect.Height(), 0));
  w->hosted = false;
  w->lent = false;
  g_object_unref(w->client);
}

CRect GtkBackend::GetWorkArea(CPoint near) const {
  GdkDisplay* display = initialized_ ? gdk_display_get_default() : nullptr;
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_monitor_at_point(display, near.x, near.y) : nullptr;
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

void GtkBackend::RaiseWindow(HWND window) {
  Window* w = Find(window);
  if (w == nullptr || w->toplevel == nullptr) return;
  // A window not yet shown is raised too: X keeps its place in the stack
  // for the moment it is mapped.
  gtk_widget_realize(w->toplevel);
  // Raised, not presented: presenting would take the focus from the main
  // window.
  if (GdkWindow* gdkWindow = gtk_widget_get_window(w->toplevel)) gdk_window_raise(gdkWindow);
}

CRect GtkBackend::GetWindowRect(HWND window) const {
  const Window* w = Find(window);
  if (w == nullptr) return {};
  if (w->toplevel != nullptr) {
    GdkWindow* gdkWindow = gtk_widget_get_window(w->toplevel);
    if (gdkWindow != nullptr && gtk_widget_get_mapped(w->toplevel)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdkWindow, &frame);
      return {frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
    }
    return w->rect;
  }
  const CPoint origin = ClientToScreen(window, {0, 0});
  return {origin.x, origin.y, origin.x + w->clientWidth, origin.y + w->clientHeight};
}

CRect GtkBackend::GetClientRect(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr ? CRect(0, 0, std::max(w->clientWidth - w->vScrollWidth, 0), w->clientHeight) : CRect();
}

mfc::CRect GtkBackend::ScreenRectOf(GtkWidget* widget) {
  GtkWidget* toplevel = widget != nullptr ? gtk_widget_get_toplevel(widget) : nullptr;
  GdkWindow* window = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
  if (window == nullptr || !gtk_widget_get_realized(widget)) return mfc::CRect();
  int originX = 0, originY = 0, x = 0, y = 0;
  gdk_window_get_origin(window, &originX, &originY);
  if (widget != toplevel && !gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) return mfc::CRect();
  GtkAllocation allocation{};
  gtk_widget_get_allocation(widget, &allocation);
  return mfc::CRect(originX + x, originY + y, originX + x + allocation.width, originY + y + allocation.height);
}

CPoint GtkBackend::ClientToScreen(HWND window, CPoint point) const {
  const Window* w = Find(window);
  if (w == nullptr) return point;
  // A child sits in its parent's client area at the place last set. Its GDK
  // window learns that place only at the next layout, so a control made or
  // moved a moment ago would otherwise report its parent's corner. A side
  // pane's client area is placed by the pane host, not in its parent.
  if (w->toplevel == nullptr && !w->hosted && Find(w->parent) != nullptr) return ClientToScreen(w->parent, point + w->rect.TopLeft());
  if (GdkWindow* gdkWindow = gtk_widget_get_window(w->client);
      gdkWindow != nullptr && gtk_widget_get_realized(w->client)) {
    return point + ScreenOrigin(gdkWindow);
  }
  // Not realised yet: the rectangles as set.
  CPoint origin;
  for (const Window* at = w; at != nullptr; at = Find(at->parent)) {
    origin = origin + at->rect.TopLeft();
    if (at->toplevel != nullptr) break;
  }
  return point + origin;
}

CPoint GtkBackend::ScreenOrigin(GdkWindow* window) const {
  if (heldOrigins_ != nullptr) {
    if (auto held = heldOrigins_->find(window); held != heldOrigins_->end()) return held->second;
  }
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  if (heldOrigins_ != nullptr) heldOrigins_->emplace(window, CPoint(x, y));
  return {x, y};
}

CPoint GtkBackend::ScreenToClient(HWND window, CPoint point) const {
  const CPoint origin = ClientToScreen(window, {0, 0});
  return point - origin;
}

void GtkBackend::InvalidateRect(HWND window, const CRect* rect, bool) {
  Window* w = Find(window);
  if (w == nullptr) return;
  w->invalid = true;
  ++w->invalidations;
  GtkWidget* painted = w->paintWidget != nullptr ? w->paintWidget : w->client;
  if (rect != nullptr) gtk_widget_queue_draw_area(painted, rect->left, rect->top, rect->Width(), rect->Height());
  else gtk_widget_queue_draw(painted);
}

void* GtkBackend::GetPaintContext(HWND window) {
  const Window* w = Find(window);
  return w != nullptr ? w->painting : nullptr;
}

void GtkBackend::SetPaintWidget(HWND window, GtkWidget* widget) {
  Window* w = Find(window);
  if (w == nullptr || w->paintWidget == widget) return;
  if (w->paintWidget != nullptr) g_signal_handlers_disconnect_by_func(w->paintWidget, reinterpret_cast<gpointer>(GtkBackendSignals::OnDraw), window);
  w->paintWidget = widget;
  w->keepsPicture = false;
  if (widget != nullptr) g_signal_connect(widget, "draw", G_CALLBACK(GtkBackendSignals::OnDraw), window);
}

void GtkBackend::SetPictureKept(HWND window, bool kept) {
  if (Window* w = Find(window)) w->keepsPicture = kept;
}

void GtkBackend::ValidateRect(HWND window, const CRect*) {
  if (Window* w = Find(window)) w->invalid = false;
}

void GtkBackend::UpdateWindow(HWND window) {
  Window* w = Find(window);
  if (w == nullptr || !w->invalid || !gtk_widget_is_drawable(w->client)) return;
  const unsigned asked = w->invalidations;
  SendToWindow(window, mfc::WM_PAINT);
  if ((w = Find(window)) != nullptr) w->invalid = w->invalidations != asked;
}

HWND GtkBackend::SetCapture(HWND window) {
  Window* w = Find(window);
  HWND previous = capture_;
  if (w == nullptr || previous == window) return previous;
  GdkWindow* gdkWindow = gtk_widget_get_window(w->client);
  if (gdkWindow == nullptr) return previous;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (previous != nullptr) gdk_seat_ungrab(seat);
  capture_ = nullptr;
  if (previous != nullptr) SendToWindow(previous, mfc::WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  if (Find(window) == nullptr) return previous;
  // Pointer events go to the capturing window alone, relative to it.
  gdk_seat_grab(seat, gdkWindow, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr);
  capture_ = window;
  return previous;
}

bool GtkBackend::ReleaseCapture() {
  HWND previous = capture_;
  if (previous == nullptr) return true;
  capture_ = nullptr;
  gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
  SendToWindow(previous, mfc::WM_CAPTURECHANGED, 0, 0);
  return true;
}

HCURSOR GtkBackend::SetCursor(HCURSOR cursor) {
  HCURSOR previous = cursor_;
  cursor_ = cursor;
  HWND shown = capture_ != nullptr ? capture_ : pointerWindow_;
  if (Window* w = Find(shown)) {
    if (GdkWindow* gdkWindow = gtk_widget_get_window(w->client))
      gdk_window_set_cursor(gdkWindow, reinterpret_cast<GdkCursor*>(cursor));
  }
  return previous;
}

bool GtkBackend::SetCursorPos(CPoint screen) {
  if (!initialized_) return false;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return false;
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), screen.x, screen.y);
  return true;
}

HWND GtkBackend::SetFocus(HWND window) {
  HWND previous = focus_;
  Window* w = Find(window);
  if (w == nullptr) return previous;
  // Also when the window has the focus already: GTK may have moved the
  // keyboard to a widget of its own since (a toolbar's, a pane's tab).
  GtkWidget* target = FocusWidget(*w);
  if (previous == window) {
    gtk_widget_grab_focus(target);
    return previous;
  }
  focus_ = window;
  gtk_widget_grab_focus(target);
  if (previous != nullptr) SendToWindow(previous, mfc::WM_KILLFOCUS, reinterpret_cast<WPARAM>(window));
  if (focus_ == window) SendToWindow(window, mfc::WM_SETFOCUS, reinterpret_cast<WPARAM>(previous));
  return previous;
}

GtkWidget* GtkBackend::FocusWidget(const Window& window) {
  if (window.valueWidget != nullptr) return window.valueWidget;
  if (window.control != nullptr && (gtk_widget_get_can_focus(window.control) || GTK_IS_COMBO_BOX(window.control)))
    return window.control;
  return window.client;
}

HWND GtkBackend::FromFocusWidget(GtkWidget* widget) const {
  for (GtkWidget* at = widget; at != nullptr; at = gtk_widget_get_parent(at))
    for (const auto& [handle, w] : windows_)
      if (w->client == at || w->control == at) return handle;
  return nullptr;
}

void GtkBackend::FocusMovedTo(GtkWidget* widget) {
  HWND window = widget != nullptr ? FromFocusWidget(widget) : nullptr;
  // A widget of GTK's own leaves the focus window as it is.
  if (window == nullptr || window == focus_) return;
  HWND previous = focus_;
  focus_ = window;
  if (previous != nullptr) SendToWindow(previous, mfc::WM_KILLFOCUS, reinterpret_cast<WPARAM>(window));
  if (focus_ == window) SendToWindow(window, mfc::WM_SETFOCUS, reinterpret_cast<WPARAM>(previous));
}

void GtkBackend::FollowFocusOf(GtkWidget* toplevel) {
  g_signal_connect_after(toplevel, "set-focus", G_CALLBACK(GtkBackendSignals::OnSetFocus), nullptr);
  g_signal_connect(toplevel, "focus-in-event", G_CALLBACK(GtkBackendSignals::OnWindowFocusIn), nullptr);
}

void GtkBackend::SetWindowText(HWND window, const utils::mirova_ustring& text) {
  Window* w = Find(window);
  if (w == nullptr) return;
  w->text = text;
  if (w->toplevel != nullptr) gtk_window_set_title(GTK_WINDOW(w->toplevel), text.ToUtf8().c_str());
  SetControlText(*w, text);
  if (w->hosted) panes_->OnTextChanged(window);
}

utils::mirova_ustring GtkBackend::GetWindowText(HWND window) const {
  const Window* w = Find(window);
  if (w == nullptr) return {};
  utils::mirova_ustring text;
  return GetControlText(*w, text) ? text : w->text;
}

void GtkBackend::SetWindowPlacement(HWND window, const CRect& normal, bool maximized) {
  Window* w = Find(window);
  if (w == nullptr || w->toplevel == nullptr) return;
  GtkWindow* top = GTK_WINDOW(w->toplevel);
  if (gtk_window_is_maximized(top)) gtk_window_unmaximize(top);
  MoveWindow(window, normal);
  if (maximized) gtk_window_maximize(top);
}

bool GtkBackend::GetWindowPlacement(HWND window, CRect& normal, bool& maximized) const {
  const Window* w = Find(window);
  if (w == nullptr || w->toplevel == nullptr) return false;
  GtkWindow* top = GTK_WINDOW(w->toplevel);
  maximized = gtk_window_is_maximized(top) != FALSE;
  // While maximised the rectangle last set is the normal one.
  if (maximized) {
    normal = w->rect;
    return true;
  }
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(top, &x, &y);
  gtk_window_get_size(top, &width, &height);
  normal = CRect(x, y, x + width, y + height);
  return true;
}

// --- frame bars ----------------------------------------------------------------

void GtkBackend::AddToolbarRow(HWND frame, GtkWidget* row) {
  Window* w = Find(frame);
  if (w == nullptr || w->column == nullptr || row == nullptr) return;
  gtk_box_pack_start(GTK_BOX(w->column), row, FALSE, FALSE, 0);
  // Rows follow the menu bar and the rows before them, above the middle.
  int position = 0;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w->column));
  for (GList* at = children; at != nullptr; at = at->next) {
    if (at->data == w->middle) break;
    if (at->data != row) ++position;
  }
  g_list_free(children);
  gtk_box_reorder_child(GTK_BOX(w->column), row, position);
}

void GtkBackend::SetLeftBar(HWND frame, GtkWidget* bar) {
  Window* w = Find(frame);
  if (w == nullptr || w->middle == nullptr || bar == nullptr) return;
  gtk_box_pack_start(GTK_BOX(w->middle), bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(w->middle), bar, 0);
}

void GtkBackend::SetStatusBar(HWND frame, GtkWidget* bar) {
  Window* w = Find(frame);
  if (w == nullptr || w->column == nullptr || bar == nullptr) return;
  gtk_box_pack_end(GTK_BOX(w->column), bar, FALSE, FALSE, 0);
}

// --- loop, posted messages, timers -----------------------------------------------

bool GtkBackend::Iterate(bool block) { return gtk_main_iteration_do(block ? TRUE : FALSE) == FALSE; }

bool GtkBackend::PostMessage(const MSG& msg) {
  if (!initialized_) return false;
  posted_.push_back(msg);
  if (postedSource_ == 0) postedSource_ = g_idle_add(GtkBackendSignals::OnPosted, nullptr);
  return true;
}

void GtkBackend::PostQuitMessage(int exitCode) {
  MSG msg;
  msg.message = mfc::WM_QUIT;
  msg.wParam = static_cast<WPARAM>(exitCode);
  PostMessage(msg);
}

void GtkBackend::DrainPosted() {
  // One message per dispatch, so that input and timers keep their turn.
  if (posted_.empty()) return;
  const MSG msg = posted_.front();
  posted_.pop_front();
  if (msg.message == mfc::WM_QUIT) {
    quitPending_ = true;
    exitCode_ = static_cast<int>(msg.wParam);
    return;
  }
  Deliver(msg);
}

int GtkBackend::RunMessageLoop() {
  long idleCount = 0;
  bool idle = true;
  while (!quitPending_) {
    mfc::CWinThread* thread = mfc::AfxGetThread();
    while (idle && !quitPending_ && !gtk_events_pending()) {
      if (idleCount == 0) RunIdleUpdaters();
      idle = thread != nullptr && thread->OnIdle(idleCount++);
      thread = mfc::AfxGetThread();
    }
    if (quitPending_) break;
    gtk_main_iteration_do(TRUE);
    idle = true;
    idleCount = 0;
  }
  quitPending_ = false;
  return exitCode_;
}

void GtkBackend::AddIdleUpdater(const void* key, std::function<void()> update) {
  RemoveIdleUpdater(key);
  idleUpdaters_.emplace_back(key, std::move(update));
}

void GtkBackend::RemoveIdleUpdater(const void* key) {
  std::erase_if(idleUpdaters_, [key](const auto& entry) { return entry.first == key; });
}

void GtkBackend::RunIdleUpdaters() {
  for (const auto& [handle, w] : windows_)
    if (w->toplevel != nullptr && w->client != nullptr) RecheckLayoutMinimum(w->client);
  // An updater may remove itself or others while they run.
  const auto updaters = idleUpdaters_;
  for (const auto& [key, update] : updaters) {
    const bool present = std::any_of(idleUpdaters_.begin(), idleUpdaters_.end(),
                                     [key = key](const auto& entry) { return entry.first == key; });
    if (present) update();
  }
}

void GtkBackend::ArmTimer() {
  if (timerSource_ != 0) {
    g_source_remove(timerSource_);
    timerSource_ = 0;
  }
  mfc::TimerService& timers = mfc::TimerService::Current();
  const auto due = timers.NextDue();
  if (!due) return;
  const auto wait = *due - timers.Clock().Now();
  // Round up: a timeout that wakes early fires nothing and waits again.
  const auto ms = wait.count() <= 0 ? 0 : (wait.count() + 999999) / 1000000;
  timerSource_ = g_timeout_add(static_cast<guint>(std::min<int64_t>(ms, G_MAXINT)), GtkBackendSignals::OnTimer, nullptr);
}

void GtkBackend::OnTimerDue() {
  mfc::TimerService::Current().RunDue();
  ArmTimer();
}

}  // namespace mirova::gtk
