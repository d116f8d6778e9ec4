/*
 * Carries out the built-in actions without keeping state of its own: one hands its parameter to
 * the desktop's opener, the other two ignore their arguments and post a notification.
 */
#include "common/webengine/builtin_actions.h"

#include "common/utils/notification_center.h"
#include "common/utils/shell_open.h"

namespace mirova::webengine::internal {

using mirova::utils::mirova_ustring;

void OpenExternalUrlCallback::Execute(const mirova_ustring& name, const mirova_ustring& parameter) {
  (void)name;
  // A refused address is dropped like one the desktop cannot open.
  mirova::utils::ShellOpenUrl(parameter);
}

void WebLoginActionCallback::Execute(const mirova_ustring& name, const mirova_ustring& parameter) {
  (void)name, (void)parameter;
  // Posted with a null payload, so observers learn that the page reported, not what it passed.
  CNotificationCenter::GetInstance().Post("CloseLoginDialogNotification", nullptr);
}

void WebLogoutActionCallback::Execute(const mirova_ustring& name, const mirova_ustring& parameter) {
  (void)name, (void)parameter;
  CNotificationCenter::GetInstance().Post("CloseLogoutDialogNotification", nullptr);
}

}  // namespace mirova::webengine::internal
