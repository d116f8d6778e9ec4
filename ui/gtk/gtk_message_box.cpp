// Message boxes and file choosers: GTK's modal dialogs, answered by the test hooks when those are set.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "ui/framework/win_app.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

namespace {

const char* ButtonLabel(int id) {
  switch (id) {
    case mfc::IDOK: return "_OK";
    case mfc::IDCANCEL: return "_Cancel";
    case mfc::IDABORT: return "_Abort";
    case mfc::IDRETRY: return "_Retry";
    case mfc::IDIGNORE: return "_Ignore";
    case mfc::IDYES: return "_Yes";
    case mfc::IDNO: return "_No";
    default: return "";
  }
}

GtkMessageType MessageType(uint32_t type) {
  switch (type & mfc::MB_ICONMASK) {
    case mfc::MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case mfc::MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case mfc::MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case mfc::MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// What the close box answers for a box's buttons.
int CloseAnswer(const int* buttons, int count) {
  for (int i = 0; i < count; ++i)
    if (buttons[i] == mfc::IDCANCEL) return mfc::IDCANCEL;
  if (count == 1) return buttons[0];
  if (buttons[0] == mfc::IDYES) return mfc::IDNO;
  return buttons[0];
}

GtkWindow* OwnerWindow(GtkBackend& backend, mfc::CWnd* owner) {
  if (owner == nullptr) owner = mfc::AfxGetMainWnd();
  GtkWidget* top = owner != nullptr ? backend.GetToplevelWidget(owner->m_hWnd) : nullptr;
  return top != nullptr ? GTK_WINDOW(top) : nullptr;
}

// A queued answer is given once the dialog runs its loop: a response, or a
// close through the window's own close (response 0).
struct HookedAnswer {
  GtkWidget* dialog;
  int response;
  std::string path;  // file choosers: selected before accepting
  bool attached = true;
  int turns = 0;       // of the loop, since the dialog started
  int answeredAt = -1;  // the turn the response was given
};

// A chooser changes its folder in the background: until it has loaded the
// folder it reads no file, and refuses an Accept (an open chooser has nothing
// selected, a save chooser no folder yet). The answer therefore waits, a
// bounded number of turns, until the chooser reads the answer's path.
constexpr int kSelectionTurns = 500;
// A chooser may still refuse the Accept (it never read the path): after these
// turns it is cancelled, so that a test fails instead of waiting for ever.
constexpr int kRefusedTurns = 100;
// The turns are woken this often; the wake-up only paces them.
constexpr guint kTurnMs = 10;

// False while the chooser is still to read the answer's path.
bool ReadyToAnswer(HookedAnswer& answer) {
  if (!GTK_IS_FILE_CHOOSER(answer.dialog) || answer.path.empty()) return true;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(answer.dialog);
  if (answer.turns == 1) {
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gchar* folder = g_path_get_dirname(answer.path.c_str());
      gchar* name = g_path_get_basename(answer.path.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      // Changes the folder when it must; the file is selected once it is in.
      gtk_file_chooser_set_filename(chooser, answer.path.c_str());
    }
  }
  gchar* read = gtk_file_chooser_get_filename(chooser);
  const bool same = read != nullptr && answer.path == read;
  g_free(read);
  return same || answer.turns > kSelectionTurns;
}

gboolean GiveAnswer(gpointer data) {
  auto* answer = static_cast<HookedAnswer*>(data);
  ++answer->turns;
  if (answer->answeredAt < 0) {
    if (!ReadyToAnswer(*answer)) return G_SOURCE_CONTINUE;
    answer->answeredAt = answer->turns;
    if (answer->response == 0) gtk_window_close(GTK_WINDOW(answer->dialog));
    else gtk_dialog_response(GTK_DIALOG(answer->dialog), answer->response);
    // A dialog that took the answer has left its loop; RunDialog ends this.
    return G_SOURCE_CONTINUE;
  }
  if (answer->turns - answer->answeredAt < kRefusedTurns) return G_SOURCE_CONTINUE;
  answer->attached = false;
  gtk_dialog_response(GTK_DIALOG(answer->dialog), GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
}

// Runs the dialog, with the hook's answer when one is given.
int RunDialog(GtkWidget* dialog, const HookedAnswer* hooked) {
  HookedAnswer answer = hooked != nullptr ? *hooked : HookedAnswer{};
  answer.dialog = dialog;
  const guint source = hooked != nullptr ? g_timeout_add(kTurnMs, GiveAnswer, &answer) : 0;
  GtkBackend::HideToolTipsFor(dialog);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  if (source != 0 && answer.attached) g_source_remove(source);
  return response;
}

}  // namespace

int GtkBackend::ShowMessageBox(mfc::CWnd* owner, const utils::mirova_ustring& text,
                               const utils::mirova_ustring& caption, uint32_t type) {
  if (!initialized_) return 0;
  int buttons[3] = {};
  const int count = mfc::MessageBoxButtons(type, buttons);
  GtkWidget* dialog = gtk_message_dialog_new(OwnerWindow(*this, owner), GTK_DIALOG_MODAL, MessageType(type),
                                             GTK_BUTTONS_NONE, "%s", text.ToUtf8().c_str());
  const std::string title = caption.ToUtf8();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  for (int i = 0; i < count; ++i) gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonLabel(buttons[i]), buttons[i]);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), mfc::MessageBoxDefaultButton(type));
  {
    // What the dialog shows, read back from it.
    GtkMessageType shown = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "message-type", &shown, nullptr);
    const char* kinds[] = {"info", "warning", "question", "error", "other"};
    GtkWidget* defaultWidget = gtk_window_get_default_widget(GTK_WINDOW(dialog));
    const int defaultButton =
        defaultWidget != nullptr ? gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), defaultWidget) : 0;
    GtkTestHooks::NoteMessageBox(gtk_window_get_title(GTK_WINDOW(dialog)), kinds[std::min<int>(shown, 4)],
                                 defaultButton);
  }

  std::optional<HookedAnswer> hooked;
  if (const auto answer = GtkTestHooks::TakeMessageBoxAnswer()) hooked = HookedAnswer{dialog, *answer, {}};
  const int response = RunDialog(dialog, hooked ? &*hooked : nullptr);
  gtk_widget_destroy(dialog);
  for (int i = 0; i < count; ++i)
    if (response == buttons[i]) return response;
  return CloseAnswer(buttons, count);
}

int GtkBackend::RunFileDialog(mfc::CFileDialog& dialog) {
  if (!initialized_) return mfc::IDCANCEL;
  const bool open = dialog.IsOpenDialog();
  const std::string title = !dialog.m_title.empty() ? dialog.m_title.ToUtf8() : std::string(open ? "Open" : "Save As");
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title.c_str(), OwnerWindow(*this, dialog.GetOwner()),
      open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
      open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(files, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(files, (dialog.GetFlags() & mfc::OFN_OVERWRITEPROMPT) != 0);
  std::vector<GtkFileFilter*> filters;
  for (const mfc::FileFilter& filter : dialog.GetFilters()) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.name.ToUtf8().c_str());
    for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(gtkFilter, pattern.ToUtf8().c_str());
    gtk_file_chooser_add_filter(files, gtkFilter);
    filters.push_back(gtkFilter);
  }
  const int index = dialog.m_filterIndex;
  if (index >= 1 && static_cast<size_t>(index) <= filters.size())
    gtk_file_chooser_set_filter(files, filters[static_cast<size_t>(index - 1)]);
  if (!dialog.m_initialDir.empty()) gtk_file_chooser_set_current_folder(files, dialog.m_initialDir.ToUtf8().c_str());
  if (!dialog.GetInitialFileName().empty()) {
    std::string name = dialog.GetInitialFileName().ToUtf8();
    // A bare name belongs in the initial folder, not in the working one.
    if (open && !g_path_is_absolute(name.c_str()) && !dialog.m_initialDir.empty()) {
      gchar* full = g_build_filename(dialog.m_initialDir.ToUtf8().c_str(), name.c_str(), nullptr);
      name = full;
      g_free(full);
    }
    if (open || g_path_is_absolute(name.c_str())) gtk_file_chooser_set_filename(files, name.c_str());
    else gtk_file_chooser_set_current_name(files, name.c_str());
  }
  GtkTestHooks::NoteFileDialogTitle(title);

  std::optional<HookedAnswer> hooked;
  if (auto path = GtkTestHooks::TakeFileDialogAnswer())
    hooked = HookedAnswer{chooser, path->empty() ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT, *path};
  const int response = RunDialog(chooser, hooked ? &*hooked : nullptr);
  int result = mfc::IDCANCEL;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(files)) {
      dialog.SetPathName(utils::mirova_ustring(path));
      g_free(path);
      result = mfc::IDOK;
    }
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(files);
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i] == chosen) dialog.m_filterIndex = static_cast<int>(i + 1);
  }
  gtk_widget_destroy(chooser);
  return result;
}

}  // namespace mirova::gtk
