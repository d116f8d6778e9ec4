// The services a login manager needs for sign-in and sign-out requests. The
// viewer installs none of them; a host that signs users in provides them.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"

namespace mirova::login {

class LoginRequestCallback;

// Hears how a sign-in or sign-out request ended.
class ISignInCallback {
 public:
  static constexpr int32_t kSignIn = 0;
  static constexpr int32_t kSignOut = 1;
  // The code when the machine is offline.
  static constexpr int32_t kOffline = 3;

  virtual ~ISignInCallback() = default;
  virtual void OnResult(int32_t kind, int32_t code) = 0;
};

class ISignInService {
 public:
  virtual ~ISignInService() = default;
  // The service may take the callback over (move it out); true when
  // sign-in was started.
  virtual bool StartSignIn(std::unique_ptr<ISignInCallback>& callback) = 0;
  virtual void StartSignOut(std::unique_ptr<ISignInCallback>& callback) = 0;
};

class IUserInfoService {
 public:
  virtual ~IUserInfoService() = default;
  // Fetches the user-information document and hands it to the callback.
  virtual void RequestUserInfo(std::unique_ptr<LoginRequestCallback> callback) = 0;
  // The identity provider's address.
  virtual utils::mirova_ustring GetIdentityUrl() = 0;
  // Gets the argument given to SignIn, unchanged.
  virtual void PrepareSignIn(int64_t argument) = 0;
};

// Stands in for the process-wide online check when installed.
class IOnlineCheck {
 public:
  virtual ~IOnlineCheck() = default;
  virtual bool IsOnline() = 0;
};

}  // namespace mirova::login
