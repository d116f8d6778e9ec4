// The identity service's sign-in page in a modal web dialog, and its
// sign-out page loaded in a hidden one. The page's success actions post the
// close notifications on the library's centre; a page that cannot load
// shows the connection error and tells the host.
#pragma once

#include <cstdint>
#include <functional>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "common/webengine/web_view_callbacks.h"
#include "frontkit/common_web_dialog.h"
#include "frontkit/frontkit_export.h"

namespace mirova::webengine {
class ActionCallback;
}

namespace frontkit {

// Identity endpoints whose cookies a new sign-in clears. Placeholders under
// the reserved ".example" domain until the product has servers.
inline constexpr const char16_t* kStagingIdentityEndpoint = u"https://stg-identity.vellomar.example";
inline constexpr const char16_t* kProductionIdentityEndpoint = u"https://identity.vellomar.example";

// The staging endpoint for an address holding "stg-" or "-stg", else the production one.
mirova::utils::mirova_ustring IdentityEndpointFor(const mirova::utils::mirova_ustring& signInUrl);

// Deletes the engine's cookies of one address; the cookie jar's by default.
using CookieDeleter = std::function<void(const mirova::utils::mirova_ustring& url)>;
void SetCookieDeleter(CookieDeleter deleter);

}  // namespace frontkit

class LoginDialog : public CommonWebDialog, public mirova::IObserver {
 public:
  static constexpr uint32_t IDD = 1003;
  LoginDialog();
  ~LoginDialog() override;

  bool OnInitDialog() override;
  void OnNotification(const char* name, void* payload) override;

  virtual void RegisterCloseObserver();
  virtual void UnregisterCloseObserver();
  virtual uint32_t GetDialogTemplateId() const { return IDD; }
};

class LogoutDialog : public CommonWebDialog, public mirova::IObserver {
 public:
  LogoutDialog();
  ~LogoutDialog() override;

  bool OnInitDialog() override;
  void OnNotification(const char* name, void* payload) override;

  virtual void RegisterCloseObserver();
  virtual void UnregisterCloseObserver();
  virtual uint32_t GetDialogTemplateId() const { return LoginDialog::IDD; }

  std::function<void()> onClosed;

 protected:
  void DialogIsClosed() override;
};

namespace common::application {

// Tells the user and the host that the identity page did not load, and closes the dialog.
class FailedLoginStateCallback : public mirova::webengine::LoadingStateCallback {
 public:
  FailedLoginStateCallback(CommonWebDialog* dialog, CNotificationCenter* center) : dialog(dialog), center(center) {}
  void OnLoadingStateChange(bool, bool, bool) override {}
  void OnLoadError(const mirova::utils::mirova_ustring& failedUrl,
                   const mirova::utils::mirova_ustring& errorText) override;

  CommonWebDialog* dialog;
  CNotificationCenter* center;
};

}  // namespace common::application

namespace mirova::application {

// 1 after a successful sign-in, 2 when the user closed the dialog or the page
// failed to load; 2 at once, with nothing shown or sent, when no sign-in
// address is configured. Takes ownership of onSuccess.
FRONTKIT_API intptr_t CreateLoginDialogAndDoModal(mirova::webengine::ActionCallback* onSuccess,
                                                  CNotificationCenter& center);
// Loads the sign-out page in a hidden dialog that deletes itself when done;
// returns at once. Nothing happens without a configured address.
FRONTKIT_API void CreateLogoutDialogAndShowNonModal(mirova::webengine::ActionCallback* onSuccess,
                                                    CNotificationCenter& center);

}  // namespace mirova::application
