// Answers that tests give the backend's modal windows, acted out through the real widgets; off unless queued.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirova::mfc {
class CDialog;
}

namespace mirova::gtk {

class GtkTestHooks {
 public:
  // The next message box, once shown, is answered with the button of this
  // id (IDOK, IDCANCEL, IDYES, IDNO) as a click would.
  static void QueueMessageBoxAnswer(int id);
  // The next file chooser, once shown, selects the path and is accepted; an
  // empty path cancels it, and so does a path the chooser never selects.
  static void QueueFileDialogAnswer(const std::string& path);
  // The next popup menu, once shown, activates the item with this command
  // id; 0 dismisses it.
  static void QueuePopupAnswer(uint32_t id);
  // When dialog `dialogId` next shows: the actions on its controls through
  // their widgets (text typed into an edit, a check box or radio button set,
  // a combo or list item chosen), then a click on the button `press`.
  struct ControlAction {
    enum Kind { kText, kCheck, kSelect } kind = kText;
    uint32_t id = 0;
    std::string text;  // UTF-8
    int value = 0;
  };
  struct DialogAnswer {
    uint32_t dialogId = 0;
    std::vector<ControlAction> actions;
    uint32_t press = 0;
  };
  static void QueueDialogAnswer(DialogAnswer answer);
  // The next print dialog starts with this path as the file printer's file
  // (as an earlier job's settings would), chooses the file printer in its
  // printer list and presses Print; an empty path presses Cancel, and so does
  // a dialog that never lists the file printer.
  static void QueuePrintDialogAnswer(const std::string& file);
  // The next page set-up dialog, once shown, is set to this paper (a GTK
  // paper name such as "iso_a4") and orientation and accepted; an empty
  // name cancels it.
  struct PageSetupAnswer {
    std::string paper;
    bool landscape = false;
  };
  static void QueuePageSetupAnswer(const PageSetupAnswer& answer);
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
  static std::optional<std::string> TakePrintDialogAnswer();
  static std::optional<PageSetupAnswer> TakePageSetupAnswer();
  static std::optional<DialogAnswer> TakeDialogAnswer(uint32_t dialogId);
  static void ActOut(mfc::CDialog& dialog, const DialogAnswer& answer);
  static void NoteMessageBox(const std::string& title, const std::string& kind, int defaultButton);
  static void NoteFileDialogTitle(const std::string& title);
};

}  // namespace mirova::gtk
