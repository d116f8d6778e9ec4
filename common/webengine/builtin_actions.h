// The actions every web view offers: opening a web or mail address on the
// desktop, and the sign-in and sign-out pages telling their dialogs to close.
#pragma once

#include "common/webengine/action_callback.h"

namespace mirova::webengine::internal {

// Opens only "http", "https" and "mailto" addresses: the address comes
// from a page.
class OpenExternalUrlCallback : public ActionCallback {
 public:
  void Execute(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& parameter) override;
};

// Posts "CloseLoginDialogNotification".
class WebLoginActionCallback : public ActionCallback {
 public:
  void Execute(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& parameter) override;
};

// Posts "CloseLogoutDialogNotification".
class WebLogoutActionCallback : public ActionCallback {
 public:
  void Execute(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& parameter) override;
};

}  // namespace mirova::webengine::internal
