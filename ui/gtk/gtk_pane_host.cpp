/*
 * Shows a frame window's dockable panes as GTK widgets: docked or tabbed in columns beside the
 * client area, floating in windows of their own, or auto-hidden in revealers over the client area.
 * The pane model decides where a pane stands; its notifications lead to Layout, which moves the
 * pane's box into the matching container. User actions go the other way: signal handlers find the
 * live record and call the model. The layingOut_ counter and the settingPosition_ flag keep
 * signals raised by a layout from being taken for the user's. Column widths go both ways, out
 * through SizeColumns and back through KeepColumnWidths.
 */
#include "ui/gtk/gtk_pane_host.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/framework/frame_wnd.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

using mfc::CDockablePane;
using mfc::CRect;
using mfc::CTabbedPane;
using mfc::HWND;
using mfc::PanePlace;
using mfc::PaneSlide;

namespace {

// A bin that asks for the pane's minimum size, not its content's, and gives
// its child exactly its own allocation: the client area of a pane holds
// windows placed at fixed sizes, which would otherwise keep a column from
// ever getting narrower than what it last laid out.
struct PaneSlot {
  // The parent instance has to come first: GObject uses one address for the slot and for the
  // GtkBin inside it, and AsSlot casts back on that basis.
  GtkBin bin;
  int minWidth;
  int minHeight;
  int naturalWidth;
  int naturalHeight;
};
struct PaneSlotClass {
  GtkBinClass parentClass;
};

// Unchecked, so it may be given only widgets created from SlotType.
PaneSlot* AsSlot(GtkWidget* widget) { return reinterpret_cast<PaneSlot*>(widget); }

// The natural width is raised to the minimum where it is smaller, since GTK expects natural to be
// at least minimum: a minimum of 120 with a natural width of 80 reports 120 and 120.
void SlotWidth(GtkWidget* widget, int* minimum, int* natural) {
  const PaneSlot* slot = AsSlot(widget);
  *minimum = slot->minWidth;
  *natural = std::max(slot->minWidth, slot->naturalWidth);
}
void SlotHeight(GtkWidget* widget, int* minimum, int* natural) {
  const PaneSlot* slot = AsSlot(widget);
  *minimum = slot->minHeight;
  *natural = std::max(slot->minHeight, slot->naturalHeight);
}
// The slot's width does not depend on its height, nor its height on its width, so the given size
// is ignored and both queries answer alike.
void SlotWidthForHeight(GtkWidget* widget, int, int* minimum, int* natural) { SlotWidth(widget, minimum, natural); }
void SlotHeightForWidth(GtkWidget* widget, int, int* minimum, int* natural) { SlotHeight(widget, minimum, natural); }
void SlotAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  // The bin's own allocate handler is replaced, not called, so the slot has to record its
  // allocation itself.
  gtk_widget_set_allocation(widget, allocation);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || !gtk_widget_get_visible(child)) return;
  // The result is dropped on purpose: GTK warns when a widget is allocated before its preferred
  // size was asked for, and the slot's own size queries never ask the child.
  gtk_widget_get_preferred_size(child, nullptr, nullptr);
  // The child gets the slot's rectangle unshifted. That is right because the slot has no GdkWindow
  // of its own (EnsurePane sees to it), so both are measured from the same parent window.
  gtk_widget_size_allocate(child, allocation);
}
void SlotClassInit(gpointer klass, gpointer) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_preferred_width = SlotWidth;
  widget->get_preferred_height = SlotHeight;
  widget->get_preferred_width_for_height = SlotWidthForHeight;
  widget->get_preferred_height_for_width = SlotHeightForWidth;
  widget->size_allocate = SlotAllocate;
}
GType SlotType() {
  // A type name can be registered only once per process, hence the function-local static. No
  // instance initialiser is passed: GObject hands out zero-filled instances, so a new slot asks
  // for 0 by 0 until SetSlotSizes runs.
  static const GType type = g_type_register_static_simple(GTK_TYPE_BIN, "MirovaPaneSlot", sizeof(PaneSlotClass),
                                                           SlotClassInit, sizeof(PaneSlot), nullptr, GTypeFlags(0));
  return type;
}

void SetSlotSizes(GtkWidget* widget, mfc::CSize minimum, mfc::CSize natural) {
  PaneSlot* slot = AsSlot(widget);
  // Layout comes here for each pane it places, mostly with sizes that have not changed; returning
  // early avoids queueing another resize, and with it another round of allocations, for nothing.
  if (slot->minWidth == minimum.cx && slot->minHeight == minimum.cy && slot->naturalWidth == natural.cx &&
      slot->naturalHeight == natural.cy)
    return;
  slot->minWidth = std::max(minimum.cx, 0);
  slot->minHeight = std::max(minimum.cy, 0);
  slot->naturalWidth = std::max(natural.cx, 0);
  slot->naturalHeight = std::max(natural.cy, 0);
  gtk_widget_queue_resize(widget);
}

// Takes a widget out of its container; the caller holds a reference.
void Unparent(GtkWidget* widget) {
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
}

// The frame window's own area for slid-out panes; empty when it names none.
CRect FramePaneArea(HWND handle) {
  // The cast gives null both for an unknown handle and for a window that is not a frame, so either
  // one yields the empty rectangle.
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::CWnd::FromHandle(handle));
  return frame != nullptr ? frame->GetPaneArea() : CRect();
}

GtkWidget* CaptionButton(const char* text, const char* tip) {
  GtkWidget* button = gtk_button_new_with_label(text);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  // A click on a caption button leaves the keyboard focus where it was, so typing goes on in the
  // window that had it.
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_widget_set_tooltip_text(button, tip);
  return button;
}

}  // namespace

// The GtkNotebook standing for one tabbed container of the model. NotebookFor makes it when the
// first pane needs it, and DropUnusedNotebooks destroys it when no pane's box is left in it.
struct GtkPaneHost::Notebook {
  CTabbedPane* tabbed = nullptr;  // compared only until the layout drops the notebooks the model let go
  GtkWidget* widget = nullptr;
};

// The widgets inserted into one frame window, built by EnsureFrame when its first pane is hosted.
// Signal handlers and the idle source carry the record's address, so it lives in a unique_ptr and
// stays put while frames_ grows.
struct GtkPaneHost::Frame {
  HWND handle = nullptr;
  GtkWidget* paned = nullptr;    // the frame's client area (in an overlay) | the columns
  GtkWidget* overlay = nullptr;  // the client area with the auto-hidden panes over it
  GtkWidget* columns = nullptr;  // docked panes and tabbed containers, side by side
  GtkWidget* edge = nullptr;     // one button per auto-hidden pane, at the frame's right edge
  std::vector<std::unique_ptr<Notebook>> notebooks;
  std::vector<GtkWidget*> shownColumns;  // as last laid out
  int shownWidth = 0;                    // the width they were given then
  // Zero means that nothing is waiting. While it is set, OnColumnsAllocate does not hand widths to
  // the panes, because the columns are about to change again.
  int pendingWidth = 0;                  // columns' width to set once the paned is allocated
  guint applySource = 0;                 // idle source that applies it
  int lastPanedWidth = 0;                // the paned's width as last allocated,
  int lastColumnsWidth = 0;              // and the columns' then
  int lastWindowWidth = 0;               // and the top-level window's
  bool resized = false;                  // the paned moved its handle, not us: the panes learn their widths
};

// One hosted pane. The box with caption and slot lasts as long as the record and moves between
// containers; revealer and edgeButton exist only while the pane is auto-hidden, floating only
// while it floats, and they are null otherwise. Handlers are given the record's address, so it
// must not move in memory.
struct GtkPaneHost::Pane {
  CDockablePane* pane = nullptr;
  HWND handle = nullptr;
  HWND frame = nullptr;
  GtkWidget* client = nullptr;  // the pane's client area; the backend's
  GtkWidget* box = nullptr;     // caption over slot; ours, referenced while we move it
  GtkWidget* slot = nullptr;
  GtkWidget* title = nullptr;
  // Null when the pane's style lacks the float flag; hideButton likewise without the auto-hide
  // flag.
  GtkWidget* floatButton = nullptr;
  GtkWidget* hideButton = nullptr;
  GtkWidget* revealer = nullptr;
  GtkWidget* edgeButton = nullptr;
  GtkWidget* floating = nullptr;
  CRect floatingRect;  // as last applied to the floating window
  // Taken from the window once, when the record is made; it serves as the slot's natural height.
  int height = 0;
  guint endSlide = 0;  // idle source that reports the end of a slide
};

// Signal handlers find their pane again by pointer among the live ones.
struct GtkPaneSignals {
  // The handlers are static and reach the host through this pointer. The constructor sets it, so
  // the host made last is the one that gets the signals.
  static GtkPaneHost* host;
  static GtkPaneHost::Pane* Live(gpointer data) {
    if (host == nullptr) return nullptr;
    // Only addresses are compared; data is not dereferenced until it has matched a record, so a
    // signal that arrives after its pane was forgotten finds null.
    for (const auto& p : host->panes_)
      if (p.get() == data) return p.get();
    return nullptr;
  }
  static void OnFloat(GtkButton*, gpointer data) {
    GtkPaneHost::Pane* p = Live(data);
    if (p == nullptr) return;
    CDockablePane* pane = p->pane;
    // The same button works both ways: a floating pane docks at the right, any other floats at the
    // screen position its window has now.
    if (pane->IsFloating()) {
      pane->DockToFrame(mfc::CBRS_ALIGN_RIGHT);
      pane->ShowPane(true, false, true);
      return;
    }
    CRect rect;
    pane->GetWindowRect(&rect);
    pane->FloatPane(rect);
  }
  static void OnAutoHide(GtkButton*, gpointer data) {
    GtkPaneHost::Pane* p = Live(data);
    if (p == nullptr) return;
    CDockablePane* pane = p->pane;
    const bool hide = !pane->IsAutoHideMode();
    // Place treats a pane as auto-hidden only when its place is docked, so a floating pane has to
    // be docked before the mode is switched on.
    if (hide && pane->IsFloating()) pane->DockToFrame(mfc::CBRS_ALIGN_RIGHT);
    pane->SetAutoHideMode(hide);
    if (!hide) pane->ShowPane(true, false, false);
  }
  static void OnClose(GtkButton*, gpointer data) {
    if (GtkPaneHost::Pane* p = Live(data)) p->pane->ShowPane(false, false, false);
  }
  static gboolean OnCaptionPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    GtkPaneHost::Pane* p = Live(data);
    // A double click also sends GDK_2BUTTON_PRESS, which is ignored here so that it starts no
    // second drag or menu.
    if (p == nullptr || event->type != GDK_BUTTON_PRESS) return FALSE;
    const mfc::CPoint point(static_cast<int>(event->x_root), static_cast<int>(event->y_root));
    // When BeginDrag refuses, its false lets the press travel on to other handlers. Root
    // coordinates are used because the drag outlives any one window the caption sits in.
    if (event->button == 1) return host->BeginDrag(*p, point, reinterpret_cast<GdkEvent*>(event));
    if (event->button != 3) return FALSE;
    p->pane->OnShowPaneMenu(point);
    return TRUE;
  }
  static gboolean OnDragMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
    if (host != nullptr) host->DragTo(mfc::CPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root)), false);
    return TRUE;
  }
  static gboolean OnDragRelease(GtkWidget*, GdkEventButton* event, gpointer) {
    // Releasing another button in the middle of a drag changes nothing; only the button that
    // started it drops the pane.
    if (host != nullptr && event->button == 1)
      host->DragTo(mfc::CPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root)), true);
    return TRUE;
  }
  static gboolean OnDragBroken(GtkWidget*, GdkEvent*, gpointer) {
    // Once the grab is lost no release event will come, so the drag is cancelled here and the
    // preview taken down.
    if (host != nullptr) host->EndDrag();
    return FALSE;
  }
  static gboolean OnPreviewDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    // This blue stays in use when the theme does not define the named colour.
    GdkRGBA colour{0.2, 0.45, 0.85, 1.0};
    gtk_style_context_lookup_color(style, "theme_selected_bg_color", &colour);
    // See-through where the screen composites windows, else a pale wash of
    // the colour: a popup without compositing has nothing under it to show.
    if (gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
      cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, 0.35);
    } else {
      // Mixes 30 percent of the colour with 70 percent white: a channel of 0.2 becomes 0.3 * 0.2 +
      // 0.7 = 0.76.
      auto pale = [](double channel) { return 0.3 * channel + 0.7; };
      cairo_set_source_rgb(cr, pale(colour.red), pale(colour.green), pale(colour.blue));
    }
    // SOURCE replaces what is in the window, alpha included; with OVER the translucent fill would
    // be blended onto the old content instead.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, 1.0);
    cairo_set_line_width(cr, 3);
    // A stroke is centred on its path, so a 3 pixel line needs an inset of 1.5 to lie wholly
    // inside the window, covering pixels 0 to 3 at the left and top.
    cairo_rectangle(cr, 1.5, 1.5, width - 3, height - 3);
    cairo_stroke(cr);
    return TRUE;
  }
  // A slid-out pane stands in the frame's pane area, at its right, as wide
  // as it wants to be and no wider than the area.
  static gboolean OnOverlayChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data) {
    if (host == nullptr) return FALSE;
    for (const auto& f : host->frames_) {
      if (f.get() != data) continue;
      const CRect area = FramePaneArea(f->handle);
      // Without a usable area the answer is FALSE, which leaves the placing to the overlay's
      // default, by the revealer's alignment.
      if (area.Width() <= 0 || area.Height() <= 0) return FALSE;
      int minimum = 0, natural = 0, minHeight = 0, naturalHeight = 0;
      gtk_widget_get_preferred_width(child, &minimum, &natural);
      const int width = std::min(std::max(natural, minimum), static_cast<int>(area.Width()));
      gtk_widget_get_preferred_height_for_width(child, width, &minHeight, &naturalHeight);
      // Right-aligned in the area. With an area from x 200 to 1000, a pane wanting 250 gets width
      // 250 at x 750; one wanting 900 is cut to 800 and starts at 200.
      allocation->x = area.right - width;
      allocation->y = area.top;
      allocation->width = width;
      // The minimum height wins over the area's, so a very low area lets the pane reach below it.
      allocation->height = std::max(static_cast<int>(area.Height()), minHeight);
      return TRUE;
    }
    return FALSE;
  }
  static void OnEdgeClicked(GtkButton*, gpointer data) {
    GtkPaneHost::Pane* p = Live(data);
    // Clicks during a slide are dropped: the direction is chosen from the settled state, out or
    // not, which is unknown until the slide ends.
    if (p == nullptr || p->pane->IsSliding()) return;
    p->pane->Slide(p->pane->GetSlide() != PaneSlide::kOut, true);
  }
  static gboolean OnEdgeCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    if (GtkPaneHost::Pane* p = Live(data)) p->pane->OnAutoHideButtonHover(event->type == GDK_ENTER_NOTIFY);
    return FALSE;
  }
  static void OnRevealed(GObject*, GParamSpec*, gpointer data) {
    GtkPaneHost::Pane* p = Live(data);
    // child-revealed also changes when PlaceAutoHidden makes the revealer jump without a
    // transition. The model is not sliding then, and there is no end to report.
    if (p == nullptr || !p->pane->IsSliding()) return;
    ReportSlideEnd(*p);
  }
  // Later, from the loop: the revealer may report inside the model's own call.
  static void ReportSlideEnd(GtkPaneHost::Pane& p) {
    // One report at a time: a second request while one is queued is covered by the first.
    if (p.endSlide != 0) return;
    p.endSlide = g_idle_add(
        [](gpointer data) -> gboolean {
          if (GtkPaneHost::Pane* live = Live(data)) {
            // Cleared before the call, because this source ends by itself: a layout running inside
            // EndSlide must not find the id and try to remove it, and a new slide can then queue
            // its own report.
            live->endSlide = 0;
            live->pane->EndSlide();
          }
          return G_SOURCE_REMOVE;
        },
        &p);
  }
  static gboolean OnFloatingDelete(GtkWidget*, GdkEvent*, gpointer data) {
    if (GtkPaneHost::Pane* p = Live(data)) p->pane->ShowPane(false, false, false);
    // TRUE stops GTK from destroying the window, which the record still points to. The pane is
    // only hidden, and Place destroys the window when the pane stops floating.
    return TRUE;
  }
  static gboolean OnFloatingConfigure(GtkWidget* window, GdkEvent*, gpointer data) {
    GtkPaneHost::Pane* p = Live(data);
    if (p == nullptr || !p->pane->IsFloating()) return FALSE;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    // Storing the rectangle here as well as in the model makes the next PlaceFloating find the two
    // equal, so it does not move or resize the window while the user is doing so.
    p->floatingRect = CRect(x, y, x + width, y + height);
    p->pane->SetFloatingRect(p->floatingRect);
    return FALSE;
  }
  // Keys in a floating pane go where they would in its frame: to the focus window.
  static gboolean OnFloatingKey(GtkWidget* window, GdkEvent* event, gpointer data) {
    GtkPaneHost::Pane* p = Live(data);
    // A pane that was found implies a host, since Live returns null without one.
    return p != nullptr && host->ForwardKey(*p, window, event);
  }
  static void OnSwitchPage(GtkNotebook*, GtkWidget* page, guint, gpointer) {
    // Layout appends, reorders and selects pages itself; without this test those switches would
    // come back to the model as if the user had picked a tab.
    if (host == nullptr || host->layingOut_ > 0) return;
    for (const auto& p : host->panes_)
      if (p->box == page && p->pane->GetParentTabbedPane() != nullptr) p->pane->GetParentTabbedPane()->SetActivePane(p->pane);
  }
  // The handle moved by the user (or held by the frame's size), not by a
  // layout: once the columns have their new widths, their panes keep them.
  static void OnPanedPosition(GObject*, GParamSpec*, gpointer data) {
    if (host == nullptr || host->settingPosition_) return;
    for (const auto& f : host->frames_)
      if (f.get() == data) f->resized = true;
  }
  static void OnColumnsAllocate(GtkWidget*, GdkRectangle*, gpointer data) {
    if (host == nullptr) return;
    // Waits until no width is pending and no idle source is queued: widths read earlier would be
    // those the columns are about to lose, and the panes would keep them as their docked widths.
    for (const auto& f : host->frames_)
      if (f.get() == data && f->resized && f->pendingWidth == 0 && f->applySource == 0) host->KeepColumnWidths(*f);
  }
  // A position set while the paned allocates is only seen at its next
  // allocation: the pending width is applied from the loop.
  static void OnPanedAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    if (host == nullptr) return;
    for (const auto& f : host->frames_) {
      if (f.get() != data) continue;
      // This has to come before the pendingWidth test, since it may set the width that the idle
      // source below is queued for.
      host->GiveWayToView(*f, allocation->width);
      if (f->pendingWidth <= 0 || f->applySource != 0) continue;
      f->applySource = g_idle_add(
          [](gpointer frame) -> gboolean {
            if (host == nullptr) return G_SOURCE_REMOVE;
            for (const auto& at : host->frames_)
              if (at.get() == frame) {
                at->applySource = 0;
                // Tested again because SizeColumns may have run between queueing and now, and it
                // clears pendingWidth once it has set the position.
                if (at->pendingWidth > 0) host->SizeColumns(*at, at->pendingWidth);
              }
            return G_SOURCE_REMOVE;
          },
          f.get());
    }
  }
};
GtkPaneHost* GtkPaneSignals::host = nullptr;

GtkPaneHost::GtkPaneHost(GtkBackend& backend) : backend_(backend) { GtkPaneSignals::host = this; }

GtkPaneHost::~GtkPaneHost() {
  // The drag ends while the grab widget, the preview and the pane's record still exist. It leaves
  // dragging_ null, so the ForgetPane calls below do not enter EndDrag again after the widgets are
  // gone.
  EndDrag();
  if (preview_ != nullptr) gtk_widget_destroy(preview_);
  if (dragGrab_ != nullptr) gtk_widget_destroy(dragGrab_);
  while (!panes_.empty()) ForgetPane(*panes_.back(), true);
  // Cleared last, so that handlers fired by the teardown above can still look up records; another
  // host that has taken the pointer over keeps it.
  if (GtkPaneSignals::host == this) GtkPaneSignals::host = nullptr;
}

GtkPaneHost::Pane* GtkPaneHost::FindPane(const CDockablePane* pane) const {
  // Null matches no record, which DragTo and EndDrag rely on when no drag is going.
  for (const auto& p : panes_)
    if (p->pane == pane) return p.get();
  return nullptr;
}

GtkPaneHost::Pane* GtkPaneHost::FindPaneByWindow(HWND window) const {
  for (const auto& p : panes_)
    if (p->handle == window) return p.get();
  return nullptr;
}

GtkPaneHost::Frame* GtkPaneHost::FindFrame(HWND frame) const {
  for (const auto& f : frames_)
    if (f->handle == frame) return f.get();
  return nullptr;
}

// Gives the record for a frame, rebuilding the frame's middle row around its client area the first
// time. Null when the window is unknown, has no middle row, or its client area no longer sits
// directly in that row.
GtkPaneHost::Frame* GtkPaneHost::EnsureFrame(HWND handle) {
  if (Frame* frame = FindFrame(handle)) return frame;
  GtkBackend::Window* w = backend_.Find(handle);
  if (w == nullptr || w->middle == nullptr || gtk_widget_get_parent(w->client) != w->middle) return nullptr;
  auto frame = std::make_unique<Frame>();
  frame->handle = handle;
  // The client area moves into an overlay on the left of a paned; it keeps
  // its place among the middle row's bars.
  int position = 0;
  gtk_container_child_get(GTK_CONTAINER(w->middle), w->client, "position", &position, nullptr);
  // Removing the client area drops the row's reference, which may be the last one; ours keeps the
  // widget alive until the overlay has taken its own.
  g_object_ref(w->client);
  gtk_container_remove(GTK_CONTAINER(w->middle), w->client);
  frame->overlay = gtk_overlay_new();
  g_signal_connect(frame->overlay, "get-child-position", G_CALLBACK(GtkPaneSignals::OnOverlayChildPosition),
                   frame.get());
  gtk_container_add(GTK_CONTAINER(frame->overlay), w->client);
  g_object_unref(w->client);
  frame->paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_paned_set_wide_handle(GTK_PANED(frame->paned), TRUE);
  g_signal_connect_after(frame->paned, "size-allocate", G_CALLBACK(GtkPaneSignals::OnPanedAllocate), frame.get());
  g_signal_connect(frame->paned, "notify::position", G_CALLBACK(GtkPaneSignals::OnPanedPosition), frame.get());
  frame->columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  g_signal_connect_after(frame->columns, "size-allocate", G_CALLBACK(GtkPaneSignals::OnColumnsAllocate), frame.get());
  // The client area keeps its own smallest layout: the columns cannot take
  // the room of its bars and view.
  gtk_paned_pack1(GTK_PANED(frame->paned), frame->overlay, TRUE, FALSE);
  // Without resize, a change of the paned's width goes to the client area; GiveWayToView corrects
  // that when the window gets narrower. Without shrink, the handle cannot push the columns below
  // their minimum.
  gtk_paned_pack2(GTK_PANED(frame->paned), frame->columns, FALSE, FALSE);
  gtk_box_pack_start(GTK_BOX(w->middle), frame->paned, TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(w->middle), frame->paned, position);
  frame->edge = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_box_pack_start(GTK_BOX(w->middle), frame->edge, FALSE, FALSE, 0);
  // With the client area at position 1 between two bars, the paned goes back to 1, the edge strip
  // to 2, and the right-hand bar ends up at 3.
  gtk_box_reorder_child(GTK_BOX(w->middle), frame->edge, position + 1);
  // The columns and the edge strip stay hidden here; Layout shows them once they hold something to
  // show.
  gtk_widget_show(frame->overlay);
  gtk_widget_show(frame->paned);
  frames_.push_back(std::move(frame));
  PlaceEdge(*frames_.back());
  return frames_.back().get();
}

// Gives the record for a pane, building its box on first use. Null while the pane cannot be
// hosted: no window yet, a top-level window, no parent, or a parent EnsureFrame refuses. A refusal
// leaves no record behind, so a later change tries again.
GtkPaneHost::Pane* GtkPaneHost::EnsurePane(CDockablePane* pane) {
  if (Pane* p = FindPane(pane)) return p->client != nullptr ? p : nullptr;
  HWND handle = pane->GetSafeHwnd();
  GtkBackend::Window* w = handle != nullptr ? backend_.Find(handle) : nullptr;
  if (w == nullptr || w->toplevel != nullptr || w->parent == nullptr) return nullptr;
  Frame* frame = EnsureFrame(w->parent);
  if (frame == nullptr) return nullptr;

  auto record = std::make_unique<Pane>();
  Pane* p = record.get();
  p->pane = pane;
  p->handle = handle;
  p->frame = frame->handle;
  p->client = w->client;
  // A pane with no docked width yet takes its window's, and at least 1; a width already set in the
  // model is kept.
  if (pane->GetDockedWidth() <= 0) pane->SetDockedWidth(std::max(w->rect.Width(), 1));
  p->height = std::max(w->rect.Height(), 1);
  p->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Turns the new widget's floating reference into ours. The box then survives each Unparent on
  // its way between containers, until ForgetPane gives the reference back.
  g_object_ref_sink(p->box);

  // A GtkBox has no window to receive button presses, so an event box around the caption catches
  // them.
  GtkWidget* captionEvents = gtk_event_box_new();
  GtkWidget* caption = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(captionEvents), caption);
  p->title = gtk_label_new(pane->GetWindowText().ToUtf8().c_str());
  gtk_label_set_xalign(GTK_LABEL(p->title), 0.0f);
  // Lets a column get narrower than the title's full text.
  gtk_label_set_ellipsize(GTK_LABEL(p->title), PANGO_ELLIPSIZE_END);
  gtk_widget_set_margin_start(p->title, 4);
  gtk_box_pack_start(GTK_BOX(caption), p->title, TRUE, TRUE, 0);
  const uint32_t style = pane->GetPaneStyle();
  if ((style & mfc::AFX_CBRS_FLOAT) != 0) {
    p->floatButton = CaptionButton("\u25A1", "Float");
    g_signal_connect(p->floatButton, "clicked", G_CALLBACK(GtkPaneSignals::OnFloat), p);
    gtk_box_pack_start(GTK_BOX(caption), p->floatButton, FALSE, FALSE, 0);
  }
  if ((style & mfc::AFX_CBRS_AUTOHIDE) != 0) {
    p->hideButton = CaptionButton("\u21E5", "Auto Hide");
    g_signal_connect(p->hideButton, "clicked", G_CALLBACK(GtkPaneSignals::OnAutoHide), p);
    gtk_box_pack_start(GTK_BOX(caption), p->hideButton, FALSE, FALSE, 0);
  }
  if ((style & mfc::AFX_CBRS_CLOSE) != 0) {
    GtkWidget* close = CaptionButton("\u00D7", "Close");
    g_signal_connect(close, "clicked", G_CALLBACK(GtkPaneSignals::OnClose), p);
    gtk_box_pack_start(GTK_BOX(caption), close, FALSE, FALSE, 0);
  }
  g_signal_connect(captionEvents, "button-press-event", G_CALLBACK(GtkPaneSignals::OnCaptionPress), p);
  gtk_box_pack_start(GTK_BOX(p->box), captionEvents, FALSE, FALSE, 0);
  gtk_widget_show_all(captionEvents);

  p->slot = GTK_WIDGET(g_object_new(SlotType(), nullptr));
  gtk_widget_set_has_window(p->slot, FALSE);
  gtk_box_pack_start(GTK_BOX(p->box), p->slot, TRUE, TRUE, 0);
  gtk_widget_show(p->slot);

  // The client area leaves the frame's for the slot; its size is the slot's from now on.
  g_object_ref(p->client);
  Unparent(p->client);
  // Drops the fixed size request left from the frame's client area; it would be the child's
  // minimum and so work against the slot's smaller allocations.
  gtk_widget_set_size_request(p->client, -1, -1);
  gtk_container_add(GTK_CONTAINER(p->slot), p->client);
  g_object_unref(p->client);
  gtk_widget_set_visible(p->client, w->visible);
  // Marks the client area as standing in a slot; ForgetPane clears the mark when it puts the
  // widget back into its parent window.
  w->hosted = true;
  panes_.push_back(std::move(record));
  return p;
}

// The main way in from the model: the first change of a pane builds its record, and each change
// lays out the whole frame, because one pane's move affects the columns, tabs and edge buttons of
// the others.
void GtkPaneHost::OnPaneChanged(CDockablePane* pane) {
  Pane* p = EnsurePane(pane);
  if (p == nullptr) return;
  if (Frame* frame = FindFrame(p->frame)) Layout(*frame);
}

void GtkPaneHost::OnPaneAreaChanged(mfc::CWnd* frame) {
  Frame* f = frame != nullptr ? FindFrame(frame->GetSafeHwnd()) : nullptr;
  if (f == nullptr) return;
  PlaceEdge(*f);
  // A resize makes the overlay ask for its children's positions again, so that a pane already slid
  // out follows the new area.
  gtk_widget_queue_resize(f->overlay);
}

void GtkPaneHost::PlaceEdge(Frame& frame) {
  // The buttons of auto-hidden panes start beside the area the panes slide into.
  const int top = std::max(static_cast<int>(FramePaneArea(frame.handle).top), 0);
  if (gtk_widget_get_margin_top(frame.edge) != top) gtk_widget_set_margin_top(frame.edge, top);
}

CRect GtkPaneHost::DockRect(const Pane& p) const {
  const Frame* frame = FindFrame(p.frame);
  if (frame == nullptr) return CRect();
  const CRect paned = GtkBackend::ScreenRectOf(frame->paned);
  // The column it would stand in: as wide as it was docked last.
  const int docked = std::max(p.pane->GetDockedWidth(), static_cast<int>(p.pane->GetMinSize().cx));
  // Never more than half the paned. In a paned spanning x 0 to 1000, a docked width of 300 gives
  // the strip from 700 to 1000, and one of 700 is cut to 500.
  const int width = std::min(docked, static_cast<int>(paned.Width()) / 2);
  if (width <= 0 || paned.Height() <= 0) return CRect();
  return CRect(paned.right - width, paned.top, paned.right, paned.bottom);
}

// Starts dragging a pane by its caption, provided its style lets it float and it is not
// auto-hidden. The caller's press event counts as handled only if this returns true.
bool GtkPaneHost::BeginDrag(Pane& p, mfc::CPoint point, GdkEvent* event) {
  CDockablePane* pane = p.pane;
  if ((pane->GetPaneStyle() & mfc::AFX_CBRS_FLOAT) == 0 || pane->IsAutoHideMode()) return false;
  EndDrag();
  if (dragGrab_ == nullptr) {
    // Every pointer event of the drag comes here, whichever window the
    // caption moves into as the pane floats.
    dragGrab_ = gtk_invisible_new();
    gtk_widget_add_events(dragGrab_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(dragGrab_, "motion-notify-event", G_CALLBACK(GtkPaneSignals::OnDragMotion), nullptr);
    g_signal_connect(dragGrab_, "button-release-event", G_CALLBACK(GtkPaneSignals::OnDragRelease), nullptr);
    g_signal_connect(dragGrab_, "grab-broken-event", G_CALLBACK(GtkPaneSignals::OnDragBroken), nullptr);
    gtk_widget_show(dragGrab_);
  }
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(dragGrab_));
  // The grab comes before the model hears of the drag: when it is refused, nothing has begun and
  // there is nothing to undo.
  if (gdk_seat_grab(seat, gtk_widget_get_window(dragGrab_), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, event,
                    nullptr, nullptr) != GDK_GRAB_SUCCESS)
    return false;
  dragging_ = pane;
  pane->BeginCaptionDrag(point, GtkBackend::ScreenRectOf(p.box));
  return true;
}

void GtkPaneHost::DragTo(mfc::CPoint point, bool release) {
  // The pane may have been forgotten during the drag, or there may be no drag at all; EndDrag then
  // just releases the grab and hides the preview.
  Pane* p = FindPane(dragging_);
  if (p == nullptr || p->client == nullptr) {
    EndDrag();
    return;
  }
  const CRect dock = DockRect(*p);
  if (release) {
    CDockablePane* pane = p->pane;
    dragging_ = nullptr;  // the dock lays out with no drag going
    // With dragging_ already null this releases the grab and hides the preview but does not call
    // CancelCaptionDrag, which leaves the drag for EndCaptionDrag below to finish.
    EndDrag();
    pane->EndCaptionDrag(point, dock);
    return;
  }
  p->pane->CaptionDragTo(point, dock);
  // The model decides whether the pointer is over a docking place; an empty rectangle from it
  // hides the preview.
  ShowPreview(p->pane->GetDockPreview());
  // The pane being moved stays in sight over the preview.
  if (p->floating != nullptr && preview_ != nullptr && gtk_widget_get_visible(preview_))
    if (GdkWindow* window = gtk_widget_get_window(p->floating)) gdk_window_raise(window);
}

// May be called at any time, also with no drag going. A drag still recorded in dragging_ is
// cancelled in the model, so a drop has to clear that field first.
void GtkPaneHost::EndDrag() {
  if (dragGrab_ != nullptr)
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(dragGrab_)));
  if (Pane* p = FindPane(dragging_)) p->pane->CancelCaptionDrag();
  dragging_ = nullptr;
  ShowPreview(CRect());
}

void GtkPaneHost::ShowPreview(const CRect& rect) {
  if (rect.Width() <= 0 || rect.Height() <= 0) {
    if (preview_ != nullptr) gtk_widget_hide(preview_);
    return;
  }
  if (preview_ == nullptr) {
    preview_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_widget_set_app_paintable(preview_, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(preview_);
    // The visual has to be chosen before the window is realised, so it is set at creation. Only a
    // visual with alpha on a compositing screen lets the translucent fill of OnPreviewDraw show
    // what lies below.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual != nullptr && gdk_screen_is_composited(screen))
      gtk_widget_set_visual(preview_, visual);
    g_signal_connect(preview_, "draw", G_CALLBACK(GtkPaneSignals::OnPreviewDraw), nullptr);
  }
  gtk_window_move(GTK_WINDOW(preview_), rect.left, rect.top);
  gtk_window_resize(GTK_WINDOW(preview_), rect.Width(), rect.Height());
  gtk_widget_set_size_request(preview_, rect.Width(), rect.Height());
  gtk_widget_show(preview_);
}

std::vector<CDockablePane*> GtkPaneHost::GetPanes() const {
  std::vector<CDockablePane*> panes;
  for (const auto& p : panes_)
    if (p->client != nullptr) panes.push_back(p->pane);
  return panes;
}

GtkWidget* GtkPaneHost::GetDockPreview() const {
  return preview_ != nullptr && gtk_widget_get_visible(preview_) ? preview_ : nullptr;
}

void GtkPaneHost::OnShown(HWND window) {
  Pane* p = FindPaneByWindow(window);
  // A layout already under way sets visibilities itself; starting another from inside it would
  // repeat the work.
  if (p == nullptr || layingOut_ > 0) return;
  if (Frame* frame = FindFrame(p->frame)) Layout(*frame);
}

// Brings all the frame's widgets in line with the model. The order matters: Place first moves
// boxes to their new containers, then notebooks left empty are dropped, then tabs and columns are
// ordered, and the widths are set last, from sizes the earlier steps have settled.
void GtkPaneHost::Layout(Frame& frame) {
  // A counter and not a flag, so that an inner layout does not lift the guard of the one around
  // it.
  ++layingOut_;
  for (const auto& p : panes_)
    if (p->frame == frame.handle && p->client != nullptr) Place(frame, *p);
  DropUnusedNotebooks(frame);

  // Tabs in the container's order, the active one in front.
  for (const auto& nb : frame.notebooks) {
    bool anyShown = false;
    int index = 0;
    for (CDockablePane* member : nb->tabbed->GetPanes()) {
      Pane* p = FindPane(member);
      // The model may list members that have no record yet or whose box stands elsewhere; they are
      // passed over without using up a tab index.
      if (p == nullptr || gtk_widget_get_parent(p->box) != nb->widget) continue;
      gtk_notebook_reorder_child(GTK_NOTEBOOK(nb->widget), p->box, index++);
      anyShown = anyShown || gtk_widget_get_visible(p->box);
    }
    if (Pane* active = FindPane(nb->tabbed->GetActivePane())) {
      // Asked for after the reordering, which changes page numbers.
      const int page = gtk_notebook_page_num(GTK_NOTEBOOK(nb->widget), active->box);
      if (page >= 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(nb->widget), page);
    }
    const mfc::CSize minimum = nb->tabbed->GetMinSize();
    // Only the width gets a minimum, so that the tabbed container's limit holds for its column; -1
    // leaves GTK's own.
    gtk_widget_set_size_request(nb->widget, minimum.cx > 0 ? minimum.cx : -1, -1);
    gtk_widget_set_visible(nb->widget, anyShown);
  }

  // Columns in the order their panes were first placed; a new set of shown
  // columns gets their natural widths.
  std::vector<GtkWidget*> items;
  std::vector<GtkWidget*> shown;
  int natural = 0;
  for (const auto& p : panes_) {
    if (p->frame != frame.handle || p->client == nullptr) continue;
    GtkWidget* item = gtk_widget_get_parent(p->box);
    // A column is either a box standing directly in the row or the notebook around it. Boxes in a
    // revealer or a floating window have a parent that is not in the row, and are skipped.
    if (item == frame.columns) item = p->box;
    else if (item == nullptr || gtk_widget_get_parent(item) != frame.columns) continue;
    // A notebook comes up once for each of its panes and counts once: with A docked, B and C
    // tabbed together and D docked, the columns are A, the notebook and D, at positions 0, 1 and
    // 2.
    if (std::find(items.begin(), items.end(), item) != items.end()) continue;
    gtk_box_reorder_child(GTK_BOX(frame.columns), item, static_cast<int>(items.size()));
    items.push_back(item);
    if (!gtk_widget_get_visible(item)) continue;
    shown.push_back(item);
    natural += WantedWidth(item);
  }
  gtk_widget_set_visible(frame.columns, !shown.empty());
  // With the same columns shown and the same total width the handle stays where it is, so a layout
  // caused by something else, such as a pane's new title, does not move it.
  if (shown != frame.shownColumns || natural != frame.shownWidth) {
    frame.shownColumns = shown;
    frame.shownWidth = natural;
    if (!shown.empty()) SizeColumns(frame, natural);
  }
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(frame.edge));
  gtk_widget_set_visible(frame.edge, buttons != nullptr);
  // The list is ours to free, the widgets in it are not.
  g_list_free(buttons);
  --layingOut_;
}

int GtkPaneHost::WantedWidth(GtkWidget* column) const {
  // The column's own natural width: its panes' docked widths (the slots ask
  // for them) with what the caption or the notebook adds around them, so
  // that the pane gets just its docked width again.
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(column, &minimum, &natural);
  return std::max(minimum, natural);
}

void GtkPaneHost::GiveWayToView(Frame& frame, int panedWidth) {
  // The paned gives a change of its width to the client area; a narrower
  // window takes it from the columns first, down to their smallest. Room the
  // paned loses inside a window of the same width (the edge buttons of a
  // pinned pane appearing) is the view's to give, as before.
  const int columns = gtk_widget_get_visible(frame.columns) ? gtk_widget_get_allocated_width(frame.columns) : 0;
  const int windowWidth = gtk_widget_get_allocated_width(gtk_widget_get_toplevel(frame.paned));
  // Both widths have to fall for the columns to give way. If paned and window both go from 1000 to
  // 900, shrink is 100; if edge buttons take 30 from the paned alone, the window's part is 0 and
  // so is shrink. On the first allocation the old widths are 0 and the result is not positive.
  const int shrink = std::min(frame.lastPanedWidth - panedWidth, frame.lastWindowWidth - windowWidth);
  if (shrink > 0 && columns > 0 && frame.lastColumnsWidth > 0 && frame.pendingWidth <= 0) {
    int minimum = 0;
    gtk_widget_get_preferred_width(frame.columns, &minimum, nullptr);
    // Columns of 300 with a minimum of 150 go to 200 after a shrink of 100, and stop at 150 after
    // one of 200.
    const int wanted = std::max(minimum, frame.lastColumnsWidth - shrink);
    // If the paned has already brought the columns to this width or below, there is nothing to
    // apply.
    if (wanted < columns) frame.pendingWidth = wanted;
  }
  frame.lastPanedWidth = panedWidth;
  frame.lastWindowWidth = windowWidth;
  // A width still to be applied is recorded as the columns' width, because their allocation shows
  // the old one until the idle source has run.
  frame.lastColumnsWidth = frame.pendingWidth > 0 ? frame.pendingWidth : columns;
}

void GtkPaneHost::SizeColumns(Frame& frame, int width) {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(frame.paned, &allocation);
  // GTK reports a width of 1 for a widget not yet allocated, from which no position can be worked
  // out. OnPanedAllocate picks the pending width up later.
  if (allocation.width <= 1) {
    frame.pendingWidth = width;  // the paned's first allocation sets it
    return;
  }
  frame.pendingWidth = 0;
  int handle = 0;
  gtk_widget_style_get(frame.paned, "handle-size", &handle, nullptr);
  settingPosition_ = true;
  // The position is the width of the left child, so the columns get what is left: in a paned of
  // 1000 with a handle of 5, a width of 300 puts the handle at 695. A width larger than the paned
  // gives 0.
  gtk_paned_set_position(GTK_PANED(frame.paned), std::max(allocation.width - handle - width, 0));
  settingPosition_ = false;
}

// Hands the widths the columns have now to the model, after the user has moved the handle. The
// next layout then asks for those same widths and does not undo the move.
void GtkPaneHost::KeepColumnWidths(Frame& frame) {
  frame.resized = false;
  // A pane's width is its box's: a tab's column is its notebook's page, and
  // all the container's tabs share the width of the one shown.
  for (GtkWidget* item : frame.shownColumns) {
    GtkWidget* page = item;
    if (GTK_IS_NOTEBOOK(item)) {
      const int current = gtk_notebook_get_current_page(GTK_NOTEBOOK(item));
      page = current >= 0 ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(item), current) : nullptr;
    }
    const int width = page != nullptr ? gtk_widget_get_allocated_width(page) : 0;
    // A page that was never allocated tells nothing about its pane, so the docked width stays as
    // it was.
    if (width <= 1) continue;
    for (const auto& p : panes_)
      if (p->frame == frame.handle && (p->box == item || gtk_widget_get_parent(p->box) == item))
        p->pane->SetDockedWidth(width);
  }
}

// Puts one pane's box where the model says it stands, then removes the widgets of the place it has
// left. Only Layout calls it, with layingOut_ raised.
void GtkPaneHost::Place(Frame& frame, Pane& p) {
  CDockablePane* pane = p.pane;
  const GtkBackend::Window* w = backend_.Find(p.handle);
  const bool shown = w != nullptr && w->visible;
  const PanePlace place = pane->GetPlace();
  const bool autoHidden = place == PanePlace::kDocked && pane->IsAutoHideMode();

  GtkWidget* target = nullptr;
  if (autoHidden) {
    PlaceAutoHidden(frame, p);
    target = p.revealer;
  } else if (place == PanePlace::kDocked) {
    target = frame.columns;
  } else if (place == PanePlace::kTabbed && pane->GetParentTabbedPane() != nullptr) {
    target = NotebookFor(frame, pane->GetParentTabbedPane()).widget;
  } else if (place == PanePlace::kFloating) {
    PlaceFloating(frame, p);
    target = p.floating;
  }
  GtkWidget* parent = gtk_widget_get_parent(p.box);
  // A box already in the right container is not touched. If no target was found the box is left
  // without a parent, kept alive by the record's reference.
  if (parent != target) {
    Unparent(p.box);
    if (target == frame.columns) {
      gtk_box_pack_start(GTK_BOX(frame.columns), p.box, TRUE, TRUE, 0);
    } else if (target != nullptr && GTK_IS_NOTEBOOK(target)) {
      gtk_notebook_append_page(GTK_NOTEBOOK(target), p.box, nullptr);
    } else if (target != nullptr) {
      gtk_container_add(GTK_CONTAINER(target), p.box);
    }
  }
  // Runs after the box has moved out: destroying a container destroys its children too, and the
  // box with the pane's client area must outlive the revealer.
  if (!autoHidden) {
    // A report still queued would tell the model about the end of a slide whose revealer is gone.
    if (p.endSlide != 0) g_source_remove(p.endSlide);
    p.endSlide = 0;
    if (p.revealer != nullptr) gtk_widget_destroy(p.revealer);
    if (p.edgeButton != nullptr) gtk_widget_destroy(p.edgeButton);
    p.revealer = p.edgeButton = nullptr;
  }
  if (place != PanePlace::kFloating && p.floating != nullptr) {
    gtk_widget_destroy(p.floating);
    p.floating = nullptr;
  }
  if (p.floatButton != nullptr)
    gtk_widget_set_tooltip_text(p.floatButton, place == PanePlace::kFloating ? "Dock" : "Float");

  const mfc::CSize minimum = pane->GetMinSize();
  // The slot's natural width is the docked width, which is how WantedWidth gets it back from the
  // column. Both natural sizes are at least the pane's minimum.
  SetSlotSizes(p.slot, minimum,
               mfc::CSize(std::max(pane->GetDockedWidth(), minimum.cx), std::max(p.height, minimum.cy)));
  // While slid in the box stays, so that sliding shows it; the model hides
  // the client area once a slide in ends.
  gtk_widget_set_visible(p.box, autoHidden || shown);
  if (p.floating != nullptr) gtk_widget_set_visible(p.floating, shown);
  UpdateTexts(p);
}

void GtkPaneHost::PlaceAutoHidden(Frame& frame, Pane& p) {
  if (p.revealer == nullptr) {
    p.revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(p.revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
    gtk_widget_set_halign(p.revealer, GTK_ALIGN_END);
    gtk_widget_set_valign(p.revealer, GTK_ALIGN_FILL);
    g_signal_connect(p.revealer, "notify::child-revealed", G_CALLBACK(GtkPaneSignals::OnRevealed), &p);
    gtk_overlay_add_overlay(GTK_OVERLAY(frame.overlay), p.revealer);
    gtk_widget_show(p.revealer);
    p.edgeButton = gtk_button_new();
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_angle(GTK_LABEL(label), 270);
    gtk_container_add(GTK_CONTAINER(p.edgeButton), label);
    gtk_widget_show(label);
    g_signal_connect(p.edgeButton, "clicked", G_CALLBACK(GtkPaneSignals::OnEdgeClicked), &p);
    g_signal_connect(p.edgeButton, "enter-notify-event", G_CALLBACK(GtkPaneSignals::OnEdgeCrossing), &p);
    g_signal_connect(p.edgeButton, "leave-notify-event", G_CALLBACK(GtkPaneSignals::OnEdgeCrossing), &p);
    gtk_box_pack_start(GTK_BOX(frame.edge), p.edgeButton, FALSE, FALSE, 0);
    gtk_widget_show(p.edgeButton);
  }
  // Mid-slide the revealer is on its way; otherwise it shows where the pane is.
  const PaneSlide slide = p.pane->GetSlide();
  // Setting the revealer now would cut the running transition short; OnPaneSlide has charge of it
  // until the slide ends.
  if (slide == PaneSlide::kSliding) return;
  const gboolean out = slide == PaneSlide::kOut;
  if (gtk_revealer_get_reveal_child(GTK_REVEALER(p.revealer)) != out) {
    const guint duration = gtk_revealer_get_transition_duration(GTK_REVEALER(p.revealer));
    // With a duration of 0 the pane jumps to its state without animation, as for a pane just made
    // auto-hidden. The old duration is put back afterwards.
    gtk_revealer_set_transition_duration(GTK_REVEALER(p.revealer), 0);
    gtk_revealer_set_reveal_child(GTK_REVEALER(p.revealer), out);
    gtk_revealer_set_transition_duration(GTK_REVEALER(p.revealer), duration);
  }
}

void GtkPaneHost::PlaceFloating(Frame& frame, Pane& p) {
  const CRect rect = p.pane->GetFloatingRect();
  if (p.floating == nullptr) {
    p.floating = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(p.floating), GDK_WINDOW_TYPE_HINT_UTILITY);
    // Ties the floating window to the frame's top-level one, so that window managers keep it above
    // and treat the two as a group.
    if (GtkWidget* owner = backend_.GetToplevelWidget(frame.handle))
      gtk_window_set_transient_for(GTK_WINDOW(p.floating), GTK_WINDOW(owner));
    g_signal_connect(p.floating, "delete-event", G_CALLBACK(GtkPaneSignals::OnFloatingDelete), &p);
    g_signal_connect(p.floating, "configure-event", G_CALLBACK(GtkPaneSignals::OnFloatingConfigure), &p);
    gtk_widget_add_events(p.floating, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    g_signal_connect(p.floating, "key-press-event", G_CALLBACK(GtkPaneSignals::OnFloatingKey), &p);
    g_signal_connect(p.floating, "key-release-event", G_CALLBACK(GtkPaneSignals::OnFloatingKey), &p);
    backend_.FollowFocusOf(p.floating);
    // Empty, so that the first usable rectangle from the model always differs and is applied
    // below.
    p.floatingRect = CRect();
  }
  // Applied only when the model's rectangle differs from the last one known, which includes those
  // OnFloatingConfigure stored, so a window the user has just moved is left alone. An empty
  // rectangle leaves size and place to GTK.
  if (rect != p.floatingRect && rect.Width() > 0 && rect.Height() > 0) {
    p.floatingRect = rect;
    gtk_window_move(GTK_WINDOW(p.floating), rect.left, rect.top);
    gtk_window_set_default_size(GTK_WINDOW(p.floating), rect.Width(), rect.Height());
    gtk_window_resize(GTK_WINDOW(p.floating), rect.Width(), rect.Height());
  }
}

GtkPaneHost::Notebook& GtkPaneHost::NotebookFor(Frame& frame, CTabbedPane* tabbed) {
  for (const auto& nb : frame.notebooks)
    if (nb->tabbed == tabbed) return *nb;
  auto nb = std::make_unique<Notebook>();
  nb->tabbed = tabbed;
  nb->widget = gtk_notebook_new();
  gtk_notebook_set_tab_pos(GTK_NOTEBOOK(nb->widget), GTK_POS_BOTTOM);
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(nb->widget), TRUE);
  g_signal_connect(nb->widget, "switch-page", G_CALLBACK(GtkPaneSignals::OnSwitchPage), nullptr);
  gtk_box_pack_start(GTK_BOX(frame.columns), nb->widget, TRUE, TRUE, 0);
  gtk_widget_show(nb->widget);
  frame.notebooks.push_back(std::move(nb));
  return *frame.notebooks.back();
}

// A notebook stays only if some pane both names its container in the model and has its box inside
// it. The tabbed pointer is just compared here, so it does no harm if that container no longer
// exists.
void GtkPaneHost::DropUnusedNotebooks(Frame& frame) {
  auto& notebooks = frame.notebooks;
  for (auto it = notebooks.begin(); it != notebooks.end();) {
    Notebook& nb = **it;
    bool used = false;
    for (const auto& p : panes_)
      if (p->frame == frame.handle && p->client != nullptr && p->pane->GetParentTabbedPane() == nb.tabbed &&
          gtk_widget_get_parent(p->box) == nb.widget)
        used = true;
    if (used) {
      ++it;
      continue;
    }
    // Our boxes are not the notebook's to destroy.
    for (const auto& p : panes_)
      if (gtk_widget_get_parent(p->box) == nb.widget) Unparent(p->box);
    gtk_widget_destroy(nb.widget);
    it = notebooks.erase(it);
  }
}

// The title stands in up to four places: the caption, the notebook tab, the floating window and
// the edge button. Each is set only if the pane has it now, which is why Place calls this after
// moving the box.
void GtkPaneHost::UpdateTexts(Pane& p) {
  const std::string text = p.pane->GetWindowText().ToUtf8();
  gtk_label_set_text(GTK_LABEL(p.title), text.c_str());
  if (GtkWidget* parent = gtk_widget_get_parent(p.box); parent != nullptr && GTK_IS_NOTEBOOK(parent))
    gtk_notebook_set_tab_label_text(GTK_NOTEBOOK(parent), p.box, text.c_str());
  if (p.floating != nullptr) gtk_window_set_title(GTK_WINDOW(p.floating), text.c_str());
  if (p.edgeButton != nullptr) gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(p.edgeButton))), text.c_str());
}

bool GtkPaneHost::ForwardKey(Pane& p, GtkWidget* window, GdkEvent* event) {
  // A GTK control with the focus handles its keys itself.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // A focus widget the backend knows as one of its client areas belongs to the framework's
  // windows, so its keys go to the frame; with no focus widget at all they go there too.
  if (focus != nullptr && backend_.FromClientWidget(focus) == nullptr) return false;
  GtkBackend::Window* frame = backend_.Find(p.frame);
  return frame != nullptr && backend_.OnKey(*frame, event);
}

void GtkPaneHost::OnTextChanged(HWND window) {
  if (Pane* p = FindPaneByWindow(window); p != nullptr && p->client != nullptr) UpdateTexts(*p);
}

// Starts a slide for the model. False means there is no revealer to animate; true promises that
// EndSlide will be called later from the loop, whether or not anything has to move.
bool GtkPaneHost::OnPaneSlide(CDockablePane* pane, bool out, int steps) {
  Pane* p = FindPane(pane);
  if (p == nullptr || p->client == nullptr) return false;
  Frame* frame = FindFrame(p->frame);
  if (frame == nullptr) return false;
  // Laid out first because the pane may have become auto-hidden just now, and its revealer is made
  // by the layout.
  Layout(*frame);
  if (p->revealer == nullptr) return false;
  GtkRevealer* revealer = GTK_REVEALER(p->revealer);
  gtk_revealer_set_transition_duration(revealer, static_cast<guint>(steps) * CDockablePane::kSlideStepMs);
  // Both have to match: reveal-child is the goal and child-revealed the state reached. A revealer
  // still on its way has one without the other and will report by itself.
  if (gtk_revealer_get_child_revealed(revealer) == static_cast<gboolean>(out) &&
      gtk_revealer_get_reveal_child(revealer) == static_cast<gboolean>(out)) {
    GtkPaneSignals::ReportSlideEnd(*p);  // already there: nothing moves, nothing will report
  } else {
    gtk_revealer_set_reveal_child(revealer, out);
  }
  return true;
}

// Takes a pane's widgets apart and erases its record, after which p is gone. With giveBackClient
// the client area returns to its parent window; without it the window, and the client area with
// it, has already been destroyed.
void GtkPaneHost::ForgetPane(Pane& p, bool giveBackClient) {
  // Has to come while the record is still listed, since EndDrag finds the pane there in order to
  // cancel the drag in the model.
  if (p.pane == dragging_) EndDrag();
  if (p.endSlide != 0) g_source_remove(p.endSlide);
  if (giveBackClient && p.client != nullptr) {
    // The window outlives its pane: back into its parent's client area, as made.
    GtkBackend::Window* w = backend_.Find(p.handle);
    GtkBackend::Window* parent = w != nullptr ? backend_.Find(w->parent) : nullptr;
    g_object_ref(p.client);
    Unparent(p.client);
    if (parent != nullptr && w != nullptr) {
      // The window's own rectangle, in its parent's coordinates, gives back the position and size
      // it had before the slot took over.
      gtk_fixed_put(GTK_FIXED(parent->client), p.client, w->rect.left, w->rect.top);
      gtk_widget_set_size_request(p.client, std::max(w->rect.Width(), 0), std::max(w->rect.Height(), 0));
      w->hosted = false;
      g_object_unref(p.client);
    } else {
      // Nowhere to go: the backend destroys it with its window; drop our hold then.
      g_signal_connect(p.client, "destroy", G_CALLBACK(g_object_unref), nullptr);
    }
  }
  if (p.floating != nullptr) {
    // The box leaves first, so that the window's destruction does not reach it; it is destroyed
    // further down, once.
    Unparent(p.box);
    gtk_widget_destroy(p.floating);
  }
  if (p.revealer != nullptr) {
    Unparent(p.box);
    gtk_widget_destroy(p.revealer);
  }
  if (p.edgeButton != nullptr) gtk_widget_destroy(p.edgeButton);
  Unparent(p.box);
  gtk_widget_destroy(p.box);
  // Gives back the reference taken by g_object_ref_sink in EnsurePane; destroying the widget alone
  // would not release it.
  g_object_unref(p.box);
  // Copied because the erase frees p, and the remaining panes still have to be laid out.
  const HWND frameHandle = p.frame;
  std::erase_if(panes_, [&p](const auto& owned) { return owned.get() == &p; });
  if (Frame* frame = FindFrame(frameHandle)) Layout(*frame);
}

void GtkPaneHost::OnPaneDestroyed(CDockablePane* pane) {
  if (Pane* p = FindPane(pane)) ForgetPane(*p, true);
}

void GtkPaneHost::OnWindowDestroyed(HWND window) {
  if (Pane* p = FindPaneByWindow(window)) {
    // Set to null so that no layout or text update touches the dead widget while the record is
    // being removed.
    p->client = nullptr;  // destroyed with the window, out of our slot
    ForgetPane(*p, false);
    return;
  }
  auto it = std::find_if(frames_.begin(), frames_.end(), [window](const auto& f) { return f->handle == window; });
  if (it == frames_.end()) return;
  // The idle source carries the address of this record, so it goes before the record does.
  if ((*it)->applySource != 0) g_source_remove((*it)->applySource);
  frames_.erase(it);  // its widgets went with its top-level window
}

GtkWidget* GtkPaneHost::GetPaneBox(const CDockablePane* pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->box : nullptr;
}

GtkWidget* GtkPaneHost::GetNotebook(const CDockablePane* pane) const {
  const Pane* p = FindPane(pane);
  GtkWidget* parent = p != nullptr ? gtk_widget_get_parent(p->box) : nullptr;
  // Null also for a pane that has a record but is not tabbed at the moment, since its box then has
  // another kind of parent or none.
  return parent != nullptr && GTK_IS_NOTEBOOK(parent) ? parent : nullptr;
}

GtkWidget* GtkPaneHost::GetFloatingWindow(const CDockablePane* pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->floating : nullptr;
}

GtkWidget* GtkPaneHost::GetRevealer(const CDockablePane* pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->revealer : nullptr;
}

GtkWidget* GtkPaneHost::GetEdgeButton(const CDockablePane* pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->edgeButton : nullptr;
}

GtkWidget* GtkPaneHost::GetFloatButton(const CDockablePane* pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->floatButton : nullptr;
}

GtkWidget* GtkPaneHost::GetAutoHideButton(const CDockablePane* pane) const {
  const Pane* p = FindPane(pane);
  return p != nullptr ? p->hideButton : nullptr;
}

GtkWidget* GtkPaneHost::GetDockPaned(HWND frame) const {
  const Frame* f = FindFrame(frame);
  return f != nullptr ? f->paned : nullptr;
}

}  // namespace mirova::gtk
