/*
 * Turns a box's style bits into its buttons and hands the box itself to one process-wide service.
 * AfxMessageBox supplies owner and caption, then goes through MessageBox.
 */
#include "ui/framework/message_box.h"

#include "ui/framework/win_app.h"

namespace mirova::mfc {

namespace {
IMessageBoxService* g_messageBoxService = nullptr;
}  // namespace

// Ownership is not taken, so the service must outlive its registration; the returned pointer lets
// a caller restore the previous one.
IMessageBoxService* AfxSetMessageBoxService(IMessageBoxService* service) {
  IMessageBoxService* previous = g_messageBoxService;
  g_messageBoxService = service;
  return previous;
}

IMessageBoxService* AfxGetMessageBoxService() { return g_messageBoxService; }

// Fills only as many entries as it returns; an unlisted type gets the single OK button.
int MessageBoxButtons(uint32_t type, int buttons[3]) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons[0] = IDOK; buttons[1] = IDCANCEL; return 2;
    case MB_ABORTRETRYIGNORE: buttons[0] = IDABORT; buttons[1] = IDRETRY; buttons[2] = IDIGNORE; return 3;
    case MB_YESNOCANCEL: buttons[0] = IDYES; buttons[1] = IDNO; buttons[2] = IDCANCEL; return 3;
    case MB_YESNO: buttons[0] = IDYES; buttons[1] = IDNO; return 2;
    case MB_RETRYCANCEL: buttons[0] = IDRETRY; buttons[1] = IDCANCEL; return 2;
    default: buttons[0] = IDOK; return 1;
  }
}

int MessageBoxDefaultButton(uint32_t type) {
  int buttons[3] = {};
  const int count = MessageBoxButtons(type, buttons);
  // MB_YESNO | MB_DEFBUTTON2 is 0x104, giving index 1, IDNO. MB_DEFBUTTON3 would give 2, past the
  // two buttons, so the first, IDYES, is used.
  const int index = static_cast<int>((type & MB_DEFMASK) >> 8);
  return buttons[index < count ? index : 0];
}

int AfxMessageBox(const utils::mirova_ustring& text, uint32_t type, uint32_t) {
  CWinApp* app = AfxGetApp();
  return MessageBox(AfxGetMainWnd(), text, app != nullptr ? app->m_pszAppName : utils::mirova_ustring(), type);
}

int MessageBox(CWnd* owner, const utils::mirova_ustring& text, const utils::mirova_ustring& caption, uint32_t type) {
  return g_messageBoxService != nullptr ? g_messageBoxService->ShowMessageBox(owner, text, caption, type) : 0;
}

}  // namespace mirova::mfc
