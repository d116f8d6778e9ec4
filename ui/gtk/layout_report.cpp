/*
 * Describes the user interface on the screen as JSON and writes it to a file when asked. A
 * repeating timer looks for the path with ".request" added; when that exists, LayoutReport builds
 * the text, which reaches the path by way of a ".part" file. LayoutReport first walks the visible
 * top-levels to gather window handles and menu items, then writes an object for each from the
 * framework's and GTK's state. The gathered pointers are borrowed, so all of this belongs on GTK's
 * thread in one go. Rectangles are left, top, right, bottom, with null for a widget that is not
 * drawn.
 */
#include "ui/gtk/layout_report.h"

#include <gtk/gtk.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/framework/dockable_pane.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_pane_host.h"

namespace mirova::gtk {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// An asker waits up to about this long before the request is noticed.
constexpr guint kRequestPollMs = 50;

// Adds the widget's offset in its top-level to that window's origin on the screen. Origin (100,
// 50), offset (10, 20) and size 200 × 30 give [110, 70, 310, 100].
void Rect(Writer& out, GtkWidget* widget) {
  GtkWidget* top = widget != nullptr ? gtk_widget_get_toplevel(widget) : nullptr;
  GdkWindow* topWindow = top != nullptr ? gtk_widget_get_window(top) : nullptr;
  int x = 0, y = 0, ox = 0, oy = 0;
  // A null widget leaves topWindow null, so this first test also keeps null from the GTK calls
  // after it.
  if (topWindow == nullptr || !gtk_widget_is_drawable(widget) ||
      !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) {
    out.Null();
    return;
  }
  gdk_window_get_origin(topWindow, &ox, &oy);
  out.StartArray();
  out.Int(ox + x);
  out.Int(oy + y);
  out.Int(ox + x + gtk_widget_get_allocated_width(widget));
  out.Int(oy + y + gtk_widget_get_allocated_height(widget));
  out.EndArray();
}

// Writes the framework's numbers as they stand, with no visibility test, so this overload never
// gives null.
void Rect(Writer& out, const mfc::CRect& rect) {
  out.StartArray();
  for (int value : {rect.left, rect.top, rect.right, rect.bottom}) out.Int(value);
  out.EndArray();
}

// The length is passed along so that the text does not end at an embedded zero character.
void Text(Writer& out, const utils::mirova_ustring& text) {
  const std::string utf8 = text.ToUtf8();
  out.String(utf8.c_str(), static_cast<rapidjson::SizeType>(utf8.size()));
}

// A handle serves here only as a number by which a window's "parent" can be matched to another's
// "handle"; null gives 0.
uint64_t Id(const void* handle) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)); }

// By the enumerations' order.
constexpr const char* kPlaceNames[] = {"none", "docked", "tabbed", "floating"};
// PaneMembers indexes both tables with the enumeration's value, so a new enumerator needs its name
// at the same position.
constexpr const char* kSlideNames[] = {"in", "sliding", "out"};

// The text a menu item shows: its first label's, without the mnemonic mark.
std::string LabelOf(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (!GTK_IS_CONTAINER(widget)) return {};
  std::string text;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  // Depth first, until some label has text; an empty label is passed over. The list is ours to
  // free, the widgets in it are not.
  for (GList* at = children; at != nullptr && text.empty(); at = at->next) text = LabelOf(GTK_WIDGET(at->data));
  g_list_free(children);
  return text;
}

// Both lists are in the order of the walk, a widget before those inside it.
struct Found {
  std::vector<mfc::HWND> windows;
  std::vector<GtkWidget*> menuItems;
};

// The first widget of the type under `widget` that is not in another
// window's client area: a window's own toolbar, a top-level's menu bar.
GtkWidget* FindOwn(GtkBackend& backend, GtkWidget* widget, GType type, bool start = true) {
  if (widget == nullptr || G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  // `start` is true only for the outermost call, which lets the search begin at a window's own
  // client widget; further down, a client widget ends the branch. The type is tested before this,
  // so a match that is itself a client widget is still returned.
  if ((!start && backend.FromClientWidget(widget) != nullptr) || !GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* at = children; at != nullptr && found == nullptr; at = at->next)
    found = FindOwn(backend, GTK_WIDGET(at->data), type, false);
  g_list_free(children);
  return found;
}

// The toolbar's rectangle and its buttons on the screen, not those put
// behind its overflow arrow.
void Toolbar(Writer& out, GtkWidget* toolbar) {
  out.StartObject();
  out.Key("rect");
  Rect(out, toolbar);
  out.Key("items");
  out.StartArray();
  for (int k = 0; k < gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar)); ++k) {
    GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), k));
    // Separators and undrawn items leave no entry, so an index in "items" is not the item's
    // position in the toolbar.
    if (!GTK_IS_SEPARATOR_TOOL_ITEM(item) && gtk_widget_is_drawable(item)) Rect(out, item);
  }
  out.EndArray();
  out.EndObject();
}

// Windows are taken whether drawn or not, menu items only when drawn. A submenu is no container
// child of its item; an open one is met through its own top-level.
void Collect(GtkBackend& backend, GtkWidget* widget, Found& found) {
  if (mfc::HWND handle = backend.FromClientWidget(widget)) found.windows.push_back(handle);
  if (GTK_IS_MENU_ITEM(widget) && gtk_widget_is_drawable(widget)) found.menuItems.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* at = children; at != nullptr; at = at->next) Collect(backend, GTK_WIDGET(at->data), found);
  g_list_free(children);
}

// Writes keys only; the caller must have opened the object and closes it afterwards. The first
// part, up to "tabs", is the framework's view of the pane, the rest is what GTK has for it, so the
// two can be compared.
void PaneMembers(Writer& out, GtkBackend& backend, const mfc::CDockablePane& pane) {
  GtkPaneHost& host = backend.Panes();
  out.Key("place");
  out.String(kPlaceNames[static_cast<int>(pane.GetPlace())]);
  out.Key("alignment");
  out.Uint(pane.GetAlignment());
  out.Key("autoHide");
  out.Bool(pane.IsAutoHideMode());
  out.Key("slide");
  out.String(kSlideNames[static_cast<int>(pane.GetSlide())]);
  out.Key("dockedWidth");
  out.Int(pane.GetDockedWidth());
  out.Key("minWidth");
  out.Int(pane.GetMinSize().cx);
  out.Key("floatingRect");
  Rect(out, pane.GetFloatingRect());
  out.Key("tabs");
  if (const mfc::CTabbedPane* tabbed = pane.GetParentTabbedPane()) {
    out.StartObject();
    out.Key("members");
    out.StartArray();
    for (const mfc::CDockablePane* member : tabbed->GetPanes()) Text(out, member->GetWindowText());
    out.EndArray();
    out.Key("active");
    if (tabbed->GetActivePane() != nullptr) Text(out, tabbed->GetActivePane()->GetWindowText());
    else out.Null();
    out.EndObject();
  } else {
    out.Null();
  }
  GtkWidget* box = host.GetPaneBox(&pane);
  out.Key("box");
  Rect(out, box);
  // The caption heads the box.
  GList* boxed = box != nullptr ? gtk_container_get_children(GTK_CONTAINER(box)) : nullptr;
  out.Key("caption");
  Rect(out, boxed != nullptr ? GTK_WIDGET(boxed->data) : nullptr);
  g_list_free(boxed);
  GtkWidget* notebook = host.GetNotebook(&pane);
  out.Key("column");
  // The whole column the pane stands in: the notebook when it shares one, else its own box.
  Rect(out, notebook != nullptr ? notebook : box);
  out.Key("notebook");
  if (notebook != nullptr) {
    out.StartObject();
    out.Key("pages");
    out.StartArray();
    for (int k = 0; k < gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)); ++k) {
      const char* label = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook),
                                                          gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), k));
      // A tab without label text still gets an entry, so that "pages", "tabs" and "current" count
      // alike.
      out.String(label != nullptr ? label : "");
    }
    out.EndArray();
    out.Key("tabs");
    out.StartArray();
    for (int k = 0; k < gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)); ++k)
      Rect(out, gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook), gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), k)));
    out.EndArray();
    out.Key("current");
    // GTK gives -1 for a notebook without pages.
    out.Int(gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)));
    out.EndObject();
  } else {
    out.Null();
  }
  out.Key("floatingWindow");
  Rect(out, host.GetFloatingWindow(&pane));
  out.Key("revealer");
  Rect(out, host.GetRevealer(&pane));
  out.Key("edgeButton");
  Rect(out, host.GetEdgeButton(&pane));
  out.Key("floatButton");
  Rect(out, host.GetFloatButton(&pane));
  out.Key("autoHideButton");
  Rect(out, host.GetAutoHideButton(&pane));
}

// Asked for by a file, not a signal: the web engine takes the user signals
// for its own threads.
gboolean OnReportTimer(gpointer data) {
  // This is the string WriteLayoutReportOnRequest keeps, read anew at each tick, so a changed path
  // counts from the next one.
  const auto* path = static_cast<const std::string*>(data);
  const std::string request = *path + ".request";
  GtkBackend* backend = GtkBackend::Instance();
  // Every return continues the source; G_SOURCE_REMOVE would end reporting for the rest of the
  // run.
  if (backend == nullptr || !g_file_test(request.c_str(), G_FILE_TEST_EXISTS)) return G_SOURCE_CONTINUE;
  const std::string report = LayoutReport(*backend);
  const std::string temporary = *path + ".part";
  if (FILE* file = std::fopen(temporary.c_str(), "w")) {
    const bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
    // fclose comes first in the test so that the file is closed even after a short write, and
    // because flushing may fail only there. The rename then puts a complete report in place at
    // once; on failure the earlier report stays.
    if (std::fclose(file) == 0 && written) std::rename(temporary.c_str(), path->c_str());
  }
  // Removed last, so the request's vanishing means the attempt is over. It goes after a failed
  // write too, else the timer would try again at every tick.
  std::remove(request.c_str());
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string LayoutReport(GtkBackend& backend) {
  Found found;
  GList* toplevels = gtk_window_list_toplevels();
  // A hidden top-level is skipped with everything in it.
  for (GList* at = toplevels; at != nullptr; at = at->next)
    if (gtk_widget_get_visible(GTK_WIDGET(at->data))) Collect(backend, GTK_WIDGET(at->data), found);
  g_list_free(toplevels);

  rapidjson::StringBuffer buffer;
  Writer out(buffer);
  out.StartObject();
  out.Key("windows");
  out.StartArray();
  for (mfc::HWND handle : found.windows) {
    mfc::CWnd* window = mfc::CWnd::FromHandle(handle);
    // A handle with no framework object gets no entry.
    if (window == nullptr) continue;
    out.StartObject();
    out.Key("handle");
    out.Uint64(Id(handle));
    out.Key("parent");
    mfc::CWnd* parent = window->GetParent();
    out.Uint64(Id(parent != nullptr ? parent->GetSafeHwnd() : nullptr));
    out.Key("id");
    out.Uint(window->GetDlgCtrlID());
    out.Key("text");
    Text(out, window->GetWindowText());
    out.Key("visible");
    out.Bool(window->IsWindowVisible());
    out.Key("ownVisible");  // shown itself, whether its parents are or not
    out.Bool((window->GetStyle() & mfc::WS_VISIBLE) != 0);
    // Where the keys go: GTK's focus widget of the window's top-level lies in
    // this window (not in a child of it); its type tells a page view from a
    // control of ours.
    GtkWidget* toplevel = backend.GetToplevelWidget(handle);
    // This is the focus widget GTK remembers for each top-level, active or not, so windows of
    // different top-levels can both report "keyboard" as true.
    GtkWidget* focus = toplevel != nullptr ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
    out.Key("keyboard");
    out.Bool(focus != nullptr && backend.FromFocusWidget(focus) == handle);
    if (focus != nullptr && backend.FromFocusWidget(focus) == handle) {
      out.Key("keyboardWidget");
      out.String(G_OBJECT_TYPE_NAME(focus));
    }
    out.Key("rect");
    Rect(out, backend.GetClientWidget(handle));
    // Where the framework has it, also while it is not on the screen (a tab
    // behind another, a pane slid in).
    mfc::CRect placed;
    window->GetWindowRect(&placed);
    out.Key("windowRect");
    Rect(out, placed);
    // Only windows that are not children carry these keys; a reader must expect them, like
    // "toolbar", "dockPaned" and "pane", to be absent.
    if ((window->GetStyle() & mfc::WS_CHILD) == 0) {
      GtkWidget* top = backend.GetToplevelWidget(handle);
      out.Key("toplevel");
      Rect(out, top);
      out.Key("menuBar");
      Rect(out, top != nullptr ? FindOwn(backend, top, GTK_TYPE_MENU_BAR) : nullptr);
    }
    // The search stops at child windows' client areas, so a toolbar inside one is reported with
    // that child.
    if (GtkWidget* toolbar = FindOwn(backend, backend.GetClientWidget(handle), GTK_TYPE_TOOLBAR)) {
      out.Key("toolbar");
      Toolbar(out, toolbar);
    }
    if (GtkWidget* paned = backend.Panes().GetDockPaned(handle)) {
      out.Key("dockPaned");
      Rect(out, paned);
    }
    if (const auto* pane = dynamic_cast<const mfc::CDockablePane*>(window)) {
      out.Key("pane");
      out.StartObject();
      PaneMembers(out, backend, *pane);
      out.EndObject();
    }
    out.EndObject();
  }
  out.EndArray();
  // The menu bars' and open menus' items, for a pointer to choose them.
  out.Key("menuItems");
  out.StartArray();
  for (GtkWidget* item : found.menuItems) {
    out.StartObject();
    out.Key("label");
    out.String(LabelOf(item).c_str());
    out.Key("rect");
    Rect(out, item);
    out.EndObject();
  }
  out.EndArray();
  out.Key("dockPreview");
  Rect(out, backend.Panes().GetDockPreview());
  // The message boxes up, with what they say.
  out.Key("messageBoxes");
  out.StartArray();
  // The first list was freed after the walk, so the top-levels are listed afresh.
  toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at != nullptr; at = at->next) {
    GtkWidget* box = GTK_WIDGET(at->data);
    if (!GTK_IS_MESSAGE_DIALOG(box) || !gtk_widget_get_visible(box)) continue;
    gchar* text = nullptr;
    // g_object_get hands back a copy, freed below once the writer has put it in the buffer; the
    // title belongs to the window and is not freed.
    g_object_get(box, "text", &text, nullptr);
    const char* title = gtk_window_get_title(GTK_WINDOW(box));
    out.StartObject();
    out.Key("title");
    out.String(title != nullptr ? title : "");
    out.Key("text");
    out.String(text != nullptr ? text : "");
    out.Key("rect");
    Rect(out, box);
    out.EndObject();
    g_free(text);
  }
  g_list_free(toplevels);
  out.EndArray();
  out.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The first call starts the timer; later ones only change the path, so there is never a second
// timer. It fires from the GLib main loop, so a request waits while that loop is not running.
void WriteLayoutReportOnRequest(const std::string& path) {
  // The path lives as long as the process: a request may come at any time.
  static std::string* kept = nullptr;
  if (kept != nullptr) {
    *kept = path;
    return;
  }
  kept = new std::string(path);
  g_timeout_add(kRequestPollMs, OnReportTimer, kept);
}

}  // namespace mirova::gtk
