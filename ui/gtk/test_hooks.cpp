/*
 * Holds scripted answers for modal windows in one process-wide state. Tests queue answers before a
 * window opens; the Take methods remove them, and ActOut plays a dialog's answer through its
 * widgets. The Note methods record what was shown, for tests to read back through the Last
 * getters. Each kind of window has its own queue, so an answer waits until its kind is asked for.
 */
#include "ui/gtk/test_hooks.h"

#include <gtk/gtk.h>

#include <deque>
#include <string>

#include "ui/framework/dialog.h"
#include "ui/gtk/gtk_backend.h"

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

// Built on first use and shared by all the static methods, so answers left by one test reach the
// next unless Clear runs.
HookState& Hooks() {
  static HookState state;
  return state;
}

template <class T>
std::optional<T> TakeFront(std::deque<T>& queue) {
  // No value means nothing was queued. A queued 0 or empty string is still an answer, and callers
  // must test the optional rather than its content.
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

// Searches by id instead of taking the front, so nested dialogs can be answered in any order. With
// answers for 10, 20 and 10 queued, asking for 20 removes the middle one and leaves both 10s in
// their order.
std::optional<GtkTestHooks::DialogAnswer> GtkTestHooks::TakeDialogAnswer(uint32_t dialogId) {
  auto& queue = Hooks().dialogs;
  for (auto it = queue.begin(); it != queue.end(); ++it)
    if (it->dialogId == dialogId) {
      // Moved out first, because erase destroys the element and invalidates the iterator.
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
  // Actions run in the order listed, and each control is looked up just before its turn. An action
  // whose control or widget is not found is skipped without stopping the rest.
  for (const ControlAction& action : answer.actions) {
    GtkWidget* widget = widgetOf(action.id);
    if (widget == nullptr) continue;
    // Multi-line edits and lists may sit inside a scrolled window; the type checks below need the
    // inner widget.
    if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    switch (action.kind) {
      case ControlAction::kText:
        if (GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), action.text.c_str());
        else if (GTK_IS_TEXT_VIEW(widget))
          gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), action.text.c_str(), -1);
        break;
      case ControlAction::kCheck:
        // GTK signals a toggle only when the state changes, so setting a box to the state it
        // already has runs no handler.
        if (GTK_IS_TOGGLE_BUTTON(widget)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), action.value != 0);
        break;
      case ControlAction::kSelect:
        if (GTK_IS_COMBO_BOX(widget)) {
          gtk_combo_box_set_active(GTK_COMBO_BOX(widget), action.value);
        } else if (GTK_IS_TREE_VIEW(widget)) {
          // The value is a top-level row counted from 0; the -1 ends the argument list and is not
          // a row.
          GtkTreePath* path = gtk_tree_path_new_from_indices(action.value, -1);
          gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(widget)), path);
          gtk_tree_path_free(path);
        }
        break;
    }
  }
  // The press comes last because its handler may close the dialog and take the other controls with
  // it.
  if (GtkWidget* button = widgetOf(answer.press); button != nullptr && GTK_IS_BUTTON(button))
    gtk_button_clicked(GTK_BUTTON(button));
}

// Assigns over the same object, dropping unused answers and notes alike. References returned
// earlier by the Last getters stay bound and now read empty.
void GtkTestHooks::Clear() { Hooks() = HookState(); }
const std::string& GtkTestHooks::LastMessageBoxTitle() { return Hooks().boxTitle; }
const std::string& GtkTestHooks::LastMessageBoxKind() { return Hooks().boxKind; }
int GtkTestHooks::LastMessageBoxDefault() { return Hooks().boxDefault; }
const std::string& GtkTestHooks::LastFileDialogTitle() { return Hooks().fileTitle; }
std::optional<int> GtkTestHooks::TakeMessageBoxAnswer() { return TakeFront(Hooks().boxes); }
std::optional<std::string> GtkTestHooks::TakeFileDialogAnswer() { return TakeFront(Hooks().files); }
std::optional<uint32_t> GtkTestHooks::TakePopupAnswer() { return TakeFront(Hooks().popups); }
void GtkTestHooks::NoteMessageBox(const std::string& title, const std::string& kind, int defaultButton) {
  // Only the latest box is kept; each call overwrites the one before.
  Hooks().boxTitle = title;
  Hooks().boxKind = kind;
  Hooks().boxDefault = defaultButton;
}
void GtkTestHooks::NoteFileDialogTitle(const std::string& title) { Hooks().fileTitle = title; }

}  // namespace mirova::gtk
