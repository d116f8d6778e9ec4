/*
 * Routes message boxes through one replaceable process-wide service. Until one is registered,
 * ShowAppMessageBox shows nothing and answers 0.
 */
#include "viewer/app/message_box_ui.h"

#include <utility>

#include "ui/framework/message_box.h"
#include "ui/framework/win_app.h"

namespace {

vellomar::MessageBoxUI* g_messageBoxService = nullptr;

}  // namespace

int MessageBoxUI::Show(const mirova::utils::mirova_ustring& message, uint32_t buttons, uint32_t icon,
                       const mirova::utils::mirova_ustring& caption) {
  mirova::mfc::CWinApp* app = mirova::mfc::AfxGetApp();
  // Without an application there is no name to swap, so the caption is dropped.
  if (app == nullptr) return mirova::mfc::AfxMessageBox(message, buttons | icon);
  // The framework titles its box with the application's name, so the caption stands in for it
  // while the box is open.
  mirova::utils::mirova_ustring name = std::exchange(app->m_pszAppName, caption);
  const int answer = mirova::mfc::AfxMessageBox(message, buttons | icon);
  app->m_pszAppName = std::move(name);
  return answer;
}

void SetMessageBoxUI() {
  static MessageBoxUI instance;
  g_messageBoxService = &instance;
}

// The pointer is not owned: a service must outlive its registration, and the returned one can be
// put back later.
vellomar::MessageBoxUI* SetMessageBoxService(vellomar::MessageBoxUI* service) {
  return std::exchange(g_messageBoxService, service);
}

int ShowAppMessageBox(const mirova::utils::mirova_ustring& message, uint32_t buttons, uint32_t icon,
                      const mirova::utils::mirova_ustring& caption) {
  return g_messageBoxService != nullptr ? g_messageBoxService->Show(message, buttons, icon, caption) : 0;
}
