// Takes the identity provider's user-information document into the session.
#pragma once

#include <memory>

#include "common/login/session_model.h"

namespace mirova::login {

class LoginRequestCallback {
 public:
  explicit LoginRequestCallback(std::shared_ptr<SessionModel> session);
  virtual ~LoginRequestCallback() = default;

  // A JSON object replaces the session's values (saved before and after)
  // and "UserInfoUpdated" is posted; anything else posts
  // "UserInfoParsingFailedNotification" and changes nothing.
  virtual void OnResponse(const mirova_ustring& document);

  // Always "UserInfoParsingFailedNotification".
  const char* const failureNotification;

 private:
  std::shared_ptr<SessionModel> session_;
};

}  // namespace mirova::login
