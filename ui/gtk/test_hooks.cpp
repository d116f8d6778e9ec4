#include "ui/gtk/test_hooks.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <deque>
#include <string>

#include "ui/framework/dialog.h"
#include "ui/framework/dockable_pane.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_pane_host.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

namespace {

struct HookState {
  std::deque<int> boxes;
  std::deque<std::string> files;
  std::deque<uint32_t> popups;
  std::deque<GtkTestHooks::DialogAnswer> dialogs;
  std::deque<std::string> prints;
  std::deque<GtkTestHooks::PageSetupAnswer> pageSetups;
  std::string boxTitle;
  std::string boxKind;
  int boxDefault = 0;
  std::string fileTitle;
};

HookState& Hooks() {
  static HookState state;
  return state;
}

template <class T>
std::optional<T> TakeFront(std::deque<T>& queue) {
  if (queue.empty()) return std::nullopt;
  T front = queue.front();
  queue.pop_front();
  return front;
}

}  // namespace

void GtkTestHooks::QueueMessageBoxAnswer(int id) { Hooks().boxes.push_back(id); }
void GtkTestHooks::QueueFileDialogAnswer(const std::string& path) { Hooks().files.push_back(path); }
void GtkTestHooks::QueuePopupAnswer(uint32_t id) { Hooks().popups.push_back(id); }
void GtkTestHooks::QueueDialogAnswer(DialogAnswer answer) { Hooks().dialogs.push_back(std::move(answer)); }
void GtkTestHooks::QueuePrintDialogAnswer(const std::string& file) { Hooks().prints.push_back(file); }
std::optional<std::string> GtkTestHooks::TakePrintDialogAnswer() { return TakeFront(Hooks().prints); }
void GtkTestHooks::QueuePageSetupAnswer(const PageSetupAnswer& answer) { Hooks().pageSetups.push_back(answer); }
std::optional<GtkTestHooks::PageSetupAnswer> GtkTestHooks::TakePageSetupAnswer() {
  return TakeFront(Hooks().pageSetups);
}

std::optional<GtkTestHooks::DialogAnswer> GtkTestHooks::TakeDialogAnswer(uint32_t dialogId) {
  auto& queue = Hooks().dialogs;
  for (auto it = queue.begin(); it != queue.end(); ++it)
    if (it->dialogId == dialogId) {
      DialogAnswer answer = std::move(*it);
      queue.erase(it);
      return answer;
    }
  return std::nullopt;
}

void GtkTestHooks::ActOut(mfc::CDialog& dialog, const DialogAnswer& answer) {
  GtkBackend* backend = GtkBackend::Instance();
  if (backend == nullptr) return;
  auto widgetOf = [&](uint32_t id) -> GtkWidget* {
    mfc::CWnd* control = dialog.GetDlgItem(id);
    return control != nullptr ? backend->GetControlWidget(control->m_hWnd) : nullptr;
  };
  for (const ControlAction& action : answer.actions) {
    GtkWidget* widget = widgetOf(action.id);
    if (widget == nullptr) continue;
    if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    switch (action.kind) {
      case ControlAction::kText:
        if (GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), action.text.c_str());
        else if (GTK_IS_TEXT_VIEW(widget))
          gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), action.text.c_str(), -1);
        break;
      case ControlAction::kCheck:
        if (GTK_IS_TOGGLE_BUTTON(widget)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), action.value != 0);
        break;
      case ControlAction::kSelect:
        if (GTK_IS_COMBO_BOX(widget)) {
          gtk_combo_box_set_active(GTK_COMBO_BOX(widget), action.value);
        } else if (GTK_IS_TREE_VIEW(widget)) {
          GtkTreePath* path = gtk_tree_path_new_from_indices(action.value, -1);
          gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(widget)), path);
          gtk_tree_path_free(path);
        }
        break;
    }
  }
  if (GtkWidget* button = widgetOf(answer.press); button != nullptr && GTK_IS_BUTTON(button))
    gtk_button_clicked(GTK_BUTTON(button));
}

void GtkTestHooks::Clear() { Hooks() = HookState(); }
const std::string& GtkTestHooks::LastMessageBoxTitle() { return Hooks().boxTitle; }
const std::string& GtkTestHooks::LastMessageBoxKind() { return Hooks().boxKind; }
int GtkTestHooks::LastMessageBoxDefault() { return Hooks().boxDefault; }
const std::string& GtkTestHooks::LastFileDialogTitle() { return Hooks().fileTitle; }
std::optional<int> GtkTestHooks::TakeMessageBoxAnswer() { return TakeFront(Hooks().boxes); }
std::optional<std::string> GtkTestHooks::TakeFileDialogAnswer() { return TakeFront(Hooks().files); }
std::optional<uint32_t> GtkTestHooks::TakePopupAnswer() { return TakeFront(Hooks().popups); }
void GtkTestHooks::NoteMessageBox(const std::string& title, const std::string& kind, int defaultButton) {
  Hooks().boxTitle = title;
  Hooks().boxKind = kind;
  Hooks().boxDefault = defaultButton;
}
void GtkTestHooks::NoteFileDialogTitle(const std::string& title) { Hooks().fileTitle = title; }

namespace {

std::string JsonRect(const mfc::CRect& rect) {
  return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom) + "]";
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// A widget shown on the screen: mapped, and not put aside by its container
// (a toolbar's buttons behind its overflow arrow).
bool OnScreen(GtkWidget* widget) {
  for (GtkWidget* at = widget; at != nullptr; at = gtk_widget_get_parent(at))
    if (!gtk_widget_get_mapped(at) || !gtk_widget_get_child_visible(at)) return false;
  return true;
}

void FindToolbars(GtkWidget* widget, std::vector<GtkWidget*>& found) {
  if (GTK_IS_TOOLBAR(widget)) {
    found.push_back(widget);
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* at = children; at != nullptr; at = at->next) FindToolbars(GTK_WIDGET(at->data), found);
  g_list_free(children);
}

}  // namespace

void GtkBackend::WriteLayoutReport(const std::string& path) const {
  std::string json = "{\"windows\":[";
  bool first = true;
  for (const auto& [handle, w] : windows_) {
    GtkWidget* widget = w->toplevel != nullptr ? w->toplevel : (w->control != nullptr ? w->control : w->client);
    if (widget == nullptr || !OnScreen(widget)) continue;
    mfc::CWnd* owner = mfc::CWnd::FromHandle(handle);
    json += first ? "" : ",";
    first = false;
    json += "{\"handle\":" + std::to_string(reinterpret_cast<uintptr_t>(handle)) +
            ",\"parent\":" + std::to_string(reinterpret_cast<uintptr_t>(w->parent)) +
            ",\"id\":" + std::to_string(owner != nullptr ? static_cast<long>(owner->GetDlgCtrlID()) : -1L) +
            ",\"class\":" + JsonText(w->className) + ",\"text\":" + JsonText(w->text.ToUtf8()) +
            ",\"toplevel\":" + (w->toplevel != nullptr ? "true" : "false") +
            ",\"rect\":" + JsonRect(ScreenRectOf(widget));
    if (w->toplevel != nullptr && w->client != nullptr) json += ",\"client\":" + JsonRect(ScreenRectOf(w->client));
    if (w->toplevel != nullptr && w->menuBar != nullptr && OnScreen(w->menuBar))
      json += ",\"menubar\":" + JsonRect(ScreenRectOf(w->menuBar));
    // The toolbars in the window's own client area: each shown button.
    std::vector<GtkWidget*> toolbars;
    if (w->toplevel == nullptr && w->client != nullptr) FindToolbars(w->client, toolbars);
    if (!toolbars.empty()) {
      json += ",\"toolbar\":{\"rect\":" + JsonRect(ScreenRectOf(toolbars.front())) + ",\"items\":[";
      GtkToolbar* toolbar = GTK_TOOLBAR(toolbars.front());
      const int count = gtk_toolbar_get_n_items(toolbar);
      bool firstItem = true;
      for (int i = 0; i < count; ++i) {
        GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(toolbar, i));
        if (GTK_IS_SEPARATOR_TOOL_ITEM(item) || !OnScreen(item)) continue;
        json += (firstItem ? "" : ",") + JsonRect(ScreenRectOf(item));
        firstItem = false;
      }
      json += "],\"count\":" + std::to_string(count) + "}";
    }
    json += "}";
  }
  json += "],\"panes\":[";
  first = true;
  for (mfc::CDockablePane* pane : panes_->GetPanes()) {
    GtkWidget* box = panes_->GetPaneBox(pane);
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* caption = children != nullptr ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    GtkWidget* revealer = panes_->GetRevealer(pane);
    const char* place = "none";
    switch (pane->GetPlace()) {
      case mfc::PanePlace::kDocked: place = pane->IsAutoHideMode() ? "autohide" : "docked"; break;
      case mfc::PanePlace::kTabbed: place = "tabbed"; break;
      case mfc::PanePlace::kFloating: place = "floating"; break;
      default: break;
    }
    json += first ? "" : ",";
    first = false;
    json += "{\"name\":" + JsonText(pane->GetWindowText().ToUtf8()) + ",\"place\":\"" + place +
            "\",\"shown\":" + (OnScreen(box) ? "true" : "false") +
            ",\"slidout\":" + (revealer != nullptr && gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)) ? "true" : "false") +
            ",\"box\":" + JsonRect(ScreenRectOf(box)) +
            ",\"caption\":" + JsonRect(caption != nullptr ? ScreenRectOf(caption) : mfc::CRect());
    if (GtkWidget* edge = panes_->GetEdgeButton(pane)) json += ",\"edge\":" + JsonRect(ScreenRectOf(edge));
    if (GtkWidget* button = panes_->GetAutoHideButton(pane)) json += ",\"pin\":" + JsonRect(ScreenRectOf(button));
    if (GtkWidget* button = panes_->GetFloatButton(pane)) json += ",\"float\":" + JsonRect(ScreenRectOf(button));
    json += "}";
  }
  json += "]";
  if (GtkWidget* preview = panes_->GetDockPreview()) json += ",\"preview\":" + JsonRect(ScreenRectOf(preview));
  json += "}\n";
  // Whole or not at all: the reader may look while it is written.
  const std::string partial = path + ".part";
  if (FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fwrite(json.data(), 1, json.size(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str());
  }
}

}  // namespace mirova::gtk
