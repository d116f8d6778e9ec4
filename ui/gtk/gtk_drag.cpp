// Drag and drop on GTK: a framework drag as a GTK drag with a nested loop, and every window a drop site that feeds the framework's targets.
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/drag_payload.h"
#include "ui/framework/ole_drag.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

using mfc::CLIPFORMAT;
using mfc::CPoint;
using mfc::DROPEFFECT;

namespace {

constexpr const char* kTextTarget = "text/plain;charset=utf-8";
constexpr const char* kUriListTarget = "text/uri-list";
// How long a leave waits for the drop or motion that may follow it.
constexpr guint kLeaveDelayMs = 150;

GdkDragAction ActionsOf(DROPEFFECT effects) {
  int actions = 0;
  if (effects & mfc::DROPEFFECT_COPY) actions |= GDK_ACTION_COPY;
  if (effects & mfc::DROPEFFECT_MOVE) actions |= GDK_ACTION_MOVE;
  if (effects & mfc::DROPEFFECT_LINK) actions |= GDK_ACTION_LINK;
  return static_cast<GdkDragAction>(actions);
}

DROPEFFECT EffectsOf(int actions) {
  DROPEFFECT effects = mfc::DROPEFFECT_NONE;
  if (actions & GDK_ACTION_COPY) effects |= mfc::DROPEFFECT_COPY;
  if (actions & GDK_ACTION_MOVE) effects |= mfc::DROPEFFECT_MOVE;
  if (actions & GDK_ACTION_LINK) effects |= mfc::DROPEFFECT_LINK;
  return effects;
}

// The one effect GTK shows for an answer (move before copy before link).
GdkDragAction ActionOf(DROPEFFECT effect) {
  if (effect & mfc::DROPEFFECT_MOVE) return GDK_ACTION_MOVE;
  if (effect & mfc::DROPEFFECT_COPY) return GDK_ACTION_COPY;
  if (effect & mfc::DROPEFFECT_LINK) return GDK_ACTION_LINK;
  return static_cast<GdkDragAction>(0);
}

uint32_t KeyState(GtkWidget* widget) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr, &mask);
  uint32_t state = 0;
  if (mask & GDK_BUTTON1_MASK) state |= mfc::MK_LBUTTON;
  if (mask & GDK_BUTTON2_MASK) state |= mfc::MK_MBUTTON;
  if (mask & GDK_BUTTON3_MASK) state |= mfc::MK_RBUTTON;
  if (mask & GDK_SHIFT_MASK) state |= mfc::MK_SHIFT;
  if (mask & GDK_CONTROL_MASK) state |= mfc::MK_CONTROL;
  if (mask & GDK_MOD1_MASK) state |= mfc::MK_ALT;
  return state;
}

}  // namespace

// The drag this process runs, while its nested loop lasts.
struct GtkBackend::DragSource {
  mfc::COleDataSource* source = nullptr;
  bool done = false;
  bool dropped = false;  // one of our windows took the drop and set the effect
  DROPEFFECT effect = mfc::DROPEFFECT_NONE;
};

// One drag over this process's windows: the payload as it arrives and the
// framework's side of the targets.
struct GtkBackend::DropSite {
  GdkDragContext* context = nullptr;  // a reference
  std::map<CLIPFORMAT, std::vector<uint8_t>> formats;
  std::vector<utils::mirova_ustring> files;
  int pending = 0;
  bool ready = false;
  bool dropPending = false;
  std::unique_ptr<mfc::DragTracker> tracker;
  HWND window = nullptr;
  GtkWidget* widget = nullptr;
  CPoint point;
  guint time = 0;
  uint64_t lastMotion = 0;
  uint64_t lastLeave = 0;
  ~DropSite() {
    if (context != nullptr) g_object_unref(context);
  }
};

struct GtkDragSignals {
  static GtkBackend* Backend() { return GtkBackend::Instance(); }

  // --- source ---
  static void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info, guint, gpointer) {
    GtkBackend* backend = Backend();
    if (backend == nullptr || backend->dragSource_ == nullptr) return;
    const auto& formats = backend->dragSource_->source->Formats();
    auto it = formats.find(static_cast<CLIPFORMAT>(info));
    if (it == formats.end()) return;
    GdkAtom target = gtk_selection_data_get_target(selection);
    if (it->first == mfc::CF_UNICODETEXT) {
      const std::string utf8 = mfc::UnicodeTextBytesToUtf8(it->second);
      gtk_selection_data_set(selection, target, 8, reinterpret_cast<const guchar*>(utf8.data()), static_cast<gint>(utf8.size()));
    } else {
      gtk_selection_data_set(selection, target, 8, it->second.data(), static_cast<gint>(it->second.size()));
    }
  }
  static void OnDragEnd(GtkWidget*, GdkDragContext* context, gpointer) {
    GtkBackend* backend = Backend();
    if (backend == nullptr || backend->dragSource_ == nullptr) return;
    GtkBackend::DragSource& drag = *backend->dragSource_;
    // A drop elsewhere answers with the action it took.
    if (!drag.dropped && gdk_drag_context_get_dest_window(context) != nullptr)
      drag.effect = EffectsOf(gdk_drag_context_get_selected_action(context));
    drag.done = true;
    g_main_context_wakeup(nullptr);
  }
  static gboolean OnDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
    GtkBackend* backend = Backend();
    if (backend != nullptr && backend->dragSource_ != nullptr) {
      if (!backend->dragSource_->dropped) backend->dragSource_->effect = mfc::DROPEFFECT_NONE;
      backend->dragSource_->done = true;
    }
    return TRUE;  // no animation back to the source
  }

  // --- drop sites ---
  static GtkBackend::DropSite* Site(GdkDragContext* context, bool make) {
    GtkBackend* backend = Backend();
    if (backend == nullptr) return nullptr;
    auto it = backend->drops_.find(context);
    if (it != backend->drops_.end()) return it->second.get();
    if (!make) return nullptr;
    auto site = std::make_shared<GtkBackend::DropSite>();
    site->context = GDK_DRAG_CONTEXT(g_object_ref(context));
    return (backend->drops_[context] = std::move(site)).get();
  }
  static void Forget(GdkDragContext* context) {
    if (GtkBackend* backend = Backend()) backend->drops_.erase(context);
  }
  // Asks the source for what a framework window can take: our own formats
  // (only from a source in this process, whose names are ours), text, and files.
  static void Request(GtkBackend::DropSite& site, GtkWidget* widget, GdkDragContext* context, guint time) {
    const bool ours = gtk_drag_get_source_widget(context) != nullptr;
    std::vector<GdkAtom> wanted;
    for (GList* at = gdk_drag_context_list_targets(context); at != nullptr; at = at->next) {
      GdkAtom atom = GDK_POINTER_TO_ATOM(at->data);
      gchar* name = gdk_atom_name(atom);
      const std::string text = name != nullptr ? name : "";
      g_free(name);
      if (text == kTextTarget || text == kUriListTarget || (ours && !text.empty())) wanted.push_back(atom);
    }
    site.pending = static_cast<int>(wanted.size());
    site.ready = wanted.empty();
    for (GdkAtom atom : wanted) gtk_drag_get_data(widget, context, atom, time);
  }
  static void Ready(GtkBackend::DropSite& site, GdkDragContext* context) {
    site.ready = true;
    site.tracker = std::make_unique<mfc::DragTracker>(mfc::COleDataObject(site.formats),
                                                      EffectsOf(gdk_drag_context_get_actions(context)));
  }
  // The effect the window under the pointer gives: its drop target's, else a copy for files it accepts.
  static DROPEFFECT Over(GtkBackend::DropSite& site) {
    DROPEFFECT effect = site.tracker->Move(site.window, site.point, KeyState(site.widget));
    if (effect == mfc::DROPEFFECT_NONE && !site.files.empty() && FileWindow(site.window, nullptr) != nullptr)
      effect = mfc::DROPEFFECT_COPY;
    return effect;
  }
  // The window or nearest parent that accepts files, with the point in its coordinates.
  static mfc::CWnd* FileWindow(HWND window, CPoint* point) {
    for (mfc::CWnd* at = mfc::CWnd::FromHandle(window); at != nullptr; at = at->GetParent()) {
      if (mfc::AcceptsDroppedFiles(at->m_hWnd)) return at;
      if (point != nullptr) {
        at->ClientToScreen(point);
        if (mfc::CWnd* parent = at->GetParent()) parent->ScreenToClient(point);
      }
    }
    return nullptr;
  }
  static void FinishDrop(GtkBackend::DropSite& site, GdkDragContext* context) {
    GtkBackend* backend = Backend();
    Over(site);
    DROPEFFECT effect = site.tracker->Drop();
    if (effect == mfc::DROPEFFECT_NONE && !site.files.empty()) {
      CPoint point = site.point;
      if (mfc::CWnd* accepting = FileWindow(site.window, &point)) {
        mfc::DropFiles drop{site.files, point};
        accepting->SendMessage(mfc::WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
        effect = mfc::DROPEFFECT_COPY;
      }
    }
    if (backend != nullptr && backend->dragSource_ != nullptr && gtk_drag_get_source_widget(context) != nullptr) {
      backend->dragSource_->dropped = true;
      backend->dragSource_->effect = effect;
    }
    gtk_drag_finish(context, effect != mfc::DROPEFFECT_NONE, FALSE, site.time);
    Forget(context);
  }

  // The drag is over one of our windows: where, and its payload asked for once.
  static GtkBackend::DropSite* At(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    GtkBackend* backend = Backend();
    if (backend == nullptr || backend->Find(static_cast<HWND>(data)) == nullptr) return nullptr;
    GtkBackend::DropSite* site = Site(context, true);
    site->window = static_cast<HWND>(data);
    site->widget = widget;
    site->point = CPoint(x, y);
    site->time = time;
    site->lastMotion = ++backend->dragSerial_;
    if (!site->ready && site->pending == 0) {
      Request(*site, widget, context, time);
      if (site->ready) Ready(*site, context);
    }
    return site;
  }
  static gboolean OnMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    GtkBackend::DropSite* site = At(widget, context, x, y, time, data);
    if (site == nullptr) return FALSE;
    const DROPEFFECT effect = site->ready ? Over(*site) : mfc::DROPEFFECT_NONE;
    gdk_drag_status(context, ActionOf(effect), time);
    return TRUE;
  }
  static void OnDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                             guint, gpointer) {
    GtkBackend::DropSite* site = Site(context, false);
    if (site == nullptr || site->ready) return;
    gchar* name = gdk_atom_name(gtk_selection_data_get_target(selection));
    const std::string target = name != nullptr ? name : "";
    g_free(name);
    const gint length = gtk_selection_data_get_length(selection);
    const guchar* bytes = gtk_selection_data_get_data(selection);
    if (length >= 0 && bytes != nullptr) {
      const std::string_view view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
      if (target == kTextTarget) {
        site->formats[mfc::CF_UNICODETEXT] = mfc::Utf8ToUnicodeTextBytes(view);
      } else if (target == kUriListTarget) {
        for (const std::string& path : mfc::LocalPathsFromUriList(view)) site->files.emplace_back(path);
      } else if (!target.empty()) {
        site->formats[mfc::RegisterClipboardFormat(utils::mirova_ustring(target))].assign(bytes, bytes + length);
      }
    }
    if (--site->pending > 0) return;
    Ready(*site, context);
    if (site->dropPending) {
      FinishDrop(*site, context);
      return;
    }
    gdk_drag_status(context, ActionOf(Over(*site)), site->time);
  }
  static void OnLeave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
    GtkBackend::DropSite* site = Site(context, false);
    GtkBackend* backend = Backend();
    // A leave comes before each drop, and from a window the pointer left for
    // another of ours: only a leave of the window the drag is over, with no
    // motion or drop after it for a moment, leaves the target.
    if (site == nullptr || backend == nullptr || site->window != static_cast<HWND>(data)) return;
    site->lastLeave = ++backend->dragSerial_;
    g_timeout_add(kLeaveDelayMs, &GtkDragSignals::AfterLeave, g_object_ref(context));
  }
  static gboolean AfterLeave(gpointer data) {
    auto* context = static_cast<GdkDragContext*>(data);
    GtkBackend::DropSite* site = Site(context, false);
    if (site != nullptr && !site->dropPending && site->lastMotion < site->lastLeave) {
      if (site->tracker != nullptr) site->tracker->Cancel();
      Forget(context);
    }
    g_object_unref(context);
    return G_SOURCE_REMOVE;
  }
  static gboolean OnDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    GtkBackend::DropSite* site = At(widget, context, x, y, time, data);
    if (site == nullptr) return FALSE;
    site->dropPending = true;
    if (site->ready) FinishDrop(*site, context);
    return TRUE;
  }
};

void GtkBackend::MakeDropSite(Window& w) {
  gtk_drag_dest_set(w.client, static_cast<GtkDestDefaults>(0), nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  gpointer data = w.handle;
  g_signal_connect(w.client, "drag-motion", G_CALLBACK(GtkDragSignals::OnMotion), data);
  g_signal_connect(w.client, "drag-leave", G_CALLBACK(GtkDragSignals::OnLeave), data);
  g_signal_connect(w.client, "drag-drop", G_CALLBACK(GtkDragSignals::OnDrop), data);
  g_signal_connect(w.client, "drag-data-received", G_CALLBACK(GtkDragSignals::OnDataReceived), data);
}

DROPEFFECT GtkBackend::RunDrag(mfc::COleDataSource& source, DROPEFFECT allowed) {
  if (dragSource_ != nullptr) return mfc::DROPEFFECT_NONE;  // one drag at a time
  Window* w = Find(capture_ != nullptr ? capture_ : pointerWindow_);
  if (w == nullptr || !gtk_widget_get_realized(w->client)) return mfc::DROPEFFECT_NONE;
  // The drag's signals come to the top-level window: the window under the
  // pointer may go during the drag (a tray panel dragged into another tray
  // is made again there), and its signals would go with it.
  GtkWidget* widget = gtk_widget_get_toplevel(w->client);
  if (!GTK_IS_WINDOW(widget) || !gtk_widget_get_realized(widget)) widget = w->client;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  // The drag takes the pointer.
  ReleaseCapture();

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  for (const auto& [format, bytes] : source.Formats()) {
    if (format == mfc::CF_UNICODETEXT) {
      gtk_target_list_add(targets, gdk_atom_intern_static_string(kTextTarget), 0, format);
    } else if (const utils::mirova_ustring name = mfc::GetClipboardFormatName(format); !name.empty()) {
      gtk_target_list_add(targets, gdk_atom_intern(name.ToUtf8().c_str(), FALSE), GTK_TARGET_SAME_APP, format);
    }
  }
  DragSource drag;
  drag.source = &source;
  dragSource_ = &drag;
  const gulong handlers[] = {
      g_signal_connect(widget, "drag-data-get", G_CALLBACK(GtkDragSignals::OnDataGet), nullptr),
      g_signal_connect(widget, "drag-end", G_CALLBACK(GtkDragSignals::OnDragEnd), nullptr),
      g_signal_connect(widget, "drag-failed", G_CALLBACK(GtkDragSignals::OnDragFailed), nullptr),
  };
  int x = 0, y = 0;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  gdk_window_get_device_position(gtk_widget_get_window(widget), pointer, &x, &y, nullptr);
  GdkDragContext* context = gtk_drag_begin_with_coordinates(widget, targets, ActionsOf(allowed), 1, nullptr, x, y);
  gtk_target_list_unref(targets);
  if (context != nullptr) {
    g_object_ref(context);
    while (!drag.done) gtk_main_iteration_do(TRUE);
    g_object_unref(context);
  }
  if (widget != nullptr) {
    for (gulong handler : handlers) g_signal_handler_disconnect(widget, handler);
    g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  }
  dragSource_ = nullptr;
  return drag.effect & allowed;
}

}  // namespace mirova::gtk
