#include "ui/gtk/test_hooks.h"

#include <deque>

namespace mirova::gtk {

namespace {

struct HookState {
  std::deque<int> boxes;
  std::deque<std::string> files;
  std::deque<uint32_t> popups;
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

}  // namespace mirova::gtk
