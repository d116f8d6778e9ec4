// The process-wide owner of the sign-in session: loads it at creation, answers
// its values, follows the sign-in and sign-out callback notifications, and
// saves it (with the engine's sign-in cookies) when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/login/session_model.h"
#include "common/login/sign_in_services.h"

namespace mirova::login {

class LoginManager {
 public:
  class Impl;
  // Seconds since 1970.
  using Clock = std::function<int64_t()>;

  explicit LoginManager(std::unique_ptr<Impl> impl);
  ~LoginManager();
  LoginManager(const LoginManager&) = delete;
  LoginManager& operator=(const LoginManager&) = delete;

  std::shared_ptr<SessionModel> GetSession() const;
  bool HasSignedInUser();
  mirova_ustring GetSessionValue(const mirova_ustring& key) const;
  mirova_ustring GetUid() const;
  mirova_ustring GetKzvId() const;
  mirova_ustring GetUserName() const;
  mirova_ustring GetDisplayName() const;
  mirova_ustring GetEmail() const;
  // The text of the last sign-in or sign-out callback notification.
  mirova_ustring GetLastCallbackData() const;
  mirova_ustring GetLoginErrorMessage() const;

  // Offline, the callback hears kOffline and no service is called. Online,
  // both services are needed: without them nothing is started.
  void SignIn(std::unique_ptr<ISignInCallback> callback, int64_t argument);
  // Online, logs the sign-out event with the user id and starts the
  // sign-out; needs the sign-in service.
  void SignOut(std::unique_ptr<ISignInCallback> callback);
  // The session cookie's value without its quotes; empty without a signed-in
  // user, without the user-information service or without the cookie.
  // `expiresSoon`, when given and the cookie is found, tells whether it
  // expires (or has expired) within three days.
  mirova_ustring GetSessionCookie(bool* expiresSoon = nullptr);

  void SetSignInService(std::unique_ptr<ISignInService> service);
  void SetUserInfoService(std::unique_ptr<IUserInfoService> service);
  void SetOnlineCheck(std::unique_ptr<IOnlineCheck> check);
  void SetSignInServices(std::unique_ptr<ISignInService> signIn, std::unique_ptr<IUserInfoService> userInfo);
  // time() by default.
  void SetClock(Clock clock);

 private:
  std::unique_ptr<Impl> impl_;
};

// The text GetLoginErrorMessage gives for an error code.
mirova_ustring LoginErrorMessage(const mirova_ustring& code);

// Logs the sign-out event: the analytics layer above installs it; without it
// sign-outs are not logged. Gets the signed-in user's id.
using SignOutEventLogger = std::function<void(const mirova_ustring& uid)>;
void SetSignOutEventLogger(SignOutEventLogger logger);

// The session file in the versioned roaming application-data folder.
std::unique_ptr<LoginManager> CreateLoginManager();
// Creates and installs the instance on first use, then posts "UserInfoUpdated".
LoginManager* GetOrCreateLoginManager();
LoginManager* GetLoginManager();
bool HasLoginManager();
// A previous instance is destroyed.
void SetLoginManager(std::unique_ptr<LoginManager> manager);
// Destroys the instance, which saves the session: before the web engine
// shuts down, since saving reads its cookies.
void ShutdownLoginManager();
// Around an existing session, without services.
std::unique_ptr<LoginManager> CreateLoginManagerForSession(std::shared_ptr<SessionModel> session);
std::unique_ptr<SessionModel::Persister> MakeObfuscatedFilePersister(const mirova_ustring& path);
// The model is loaded at once.
std::unique_ptr<SessionModel> MakeSessionModel(std::unique_ptr<SessionModel::Persister> persister);

}  // namespace mirova::login
