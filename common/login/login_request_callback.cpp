/*
 * Puts the answer to a user-information request into the session and tells observers how it went.
 */
#include "common/login/login_request_callback.h"

#include "common/login/login_notifications.h"
#include "common/utils/notification_center.h"

namespace mirova::login {

LoginRequestCallback::LoginRequestCallback(std::shared_ptr<SessionModel> session)
    : failureNotification(kUserInfoParsingFailedNotification), session_(std::move(session)) {}

void LoginRequestCallback::OnResponse(const mirova_ustring& document) {
  bool success = false;
  const SessionModel::Values values = SessionModel::FromJson(document, success);
  if (!success) {
    CNotificationCenter::GetInstance().Post(failureNotification, nullptr);
    return;
  }
  // Without Clear, keys missing from the new document would keep the previous user's values. The
  // Save below then replaces kSessionCookies with the engine's cookies.
  session_->Clear();
  for (const auto& [key, value] : values) session_->Set(key, value);
  session_->Save();
  CNotificationCenter::GetInstance().Post(kUserInfoUpdatedNotification, nullptr);
}

}  // namespace mirova::login
