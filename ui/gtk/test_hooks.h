// Answers that tests give the backend's modal windows, acted out through the real widgets; off unless queued.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mirova::gtk {

class GtkTestHooks {
 public:
  // The next message box, once shown, is answered with the button of this
  // id (IDOK, IDCANCEL, IDYES, IDNO) as a click would.
  static void QueueMessageBoxAnswer(int id);
  // The next file chooser, once shown, selects the path and is accepted; an
  // empty path cancels it.
  static void QueueFileDialogAnswer(const std::string& path);
  // The next popup menu, once shown, activates the item with this command
  // id; 0 dismisses it.
  static void QueuePopupAnswer(uint32_t id);
  static void Clear();

  // What the last message box and file chooser showed as their titles, and
  // the message box's kind of message ("error", "question", "warning",
  // "info", or "other" without an icon) and default button.
  static const std::string& LastMessageBoxTitle();
  static const std::string& LastMessageBoxKind();
  static int LastMessageBoxDefault();
  static const std::string& LastFileDialogTitle();

  // For the backend: the queued answer, taken off the queue.
  static std::optional<int> TakeMessageBoxAnswer();
  static std::optional<std::string> TakeFileDialogAnswer();
  static std::optional<uint32_t> TakePopupAnswer();
  static void NoteMessageBox(const std::string& title, const std::string& kind, int defaultButton);
  static void NoteFileDialogTitle(const std::string& title);
};

}  // namespace mirova::gtk
