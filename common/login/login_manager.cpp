/*
 * Joins the sign-in session, the replaceable services and the notification centre behind one
 * object, and keeps the process-wide instance of it. Impl holds the state: a sign-in notification
 * makes the user-information service ask for the details, which LoginRequestCallback writes into
 * the shared session, while a sign-out notification clears that session. SignIn and SignOut only
 * start the work; the session changes when those notifications arrive. The slot near the end
 * decides when the instance is destroyed, which matters because the session is saved when its last
 * owner lets go.
 */
#include "common/login/login_manager.h"

#include <ctime>
#include <string_view>
#include <utility>

#include "common/internet/cookie_jar.h"
#include "common/internet/cookie_store.h"
#include "common/internet/online_check.h"
#include "common/internet/url_parts.h"
#include "common/login/login_notifications.h"
#include "common/login/login_request_callback.h"
#include "common/login/obfuscated_file_persister.h"
#include "common/login/sign_in_domains.h"
#include "common/utils/app_folders.h"
#include "common/utils/notification_center.h"
#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"

namespace mirova::login {

namespace {

// A session cookie this close to its expiry counts as expiring soon.
constexpr int64_t kExpiresSoonSeconds = 259200;

// A static inside the function exists from the first call on, so a logger can be installed before
// any manager is made.
SignOutEventLogger& SignOutLogger() {
  static SignOutEventLogger logger;
  return logger;
}

// The payload of a callback notification is the callback's text.
mirova_ustring PayloadText(void* payload) {
  // The cast is unchecked: whoever posts a callback notification must pass a mirova_ustring or
  // null, and null reads as empty text.
  return payload != nullptr ? *static_cast<const mirova_ustring*>(payload) : mirova_ustring();
}

bool Contains(const mirova_ustring& text, const char16_t* part) { return text.find(part) != mirova_ustring::npos; }

}  // namespace

class LoginManager::Impl final : public IObserver {
 public:
  explicit Impl(std::shared_ptr<SessionModel> sessionModel) : session(std::move(sessionModel)) {
    // The centre is given this object's address, so the destructor has to remove it under the same
    // two names.
    CNotificationCenter::GetInstance().AddObserver(kLoginCallbackNotification, this);
    CNotificationCenter::GetInstance().AddObserver(kLogoutCallbackNotification, this);
  }

  ~Impl() override {
    // Unregistering comes first, so that no notification reaches the object while its members are
    // released; OnNotification uses the session without a null check.
    CNotificationCenter::GetInstance().RemoveObserver(kLoginCallbackNotification, this);
    CNotificationCenter::GetInstance().RemoveObserver(kLogoutCallbackNotification, this);
    onlineCheck.reset();
    userInfoService.reset();
    // The last owner's release saves the session with the current cookies.
    session.reset();
    signInService.reset();
  }

  void OnNotification(const char* name, void* payload) override {
    const std::string_view event = name != nullptr ? name : "";
    if (event == kLoginCallbackNotification) {
      // The text is kept even when no service is set. The callback made below shares ownership of
      // the session, so an answer that arrives after the manager is gone still has a live model to
      // write to.
      lastCallbackData = PayloadText(payload);
      // Without the service there is nobody to ask for the user's details.
      if (userInfoService) userInfoService->RequestUserInfo(std::make_unique<LoginRequestCallback>(session));
    } else if (event == kLogoutCallbackNotification) {
      lastCallbackData = PayloadText(payload);
      // Clear also saves. Both happen before the post, so an observer that asks for the user id
      // then finds none.
      session->Clear();
      lastCallbackData.clear();
      CNotificationCenter::GetInstance().Post(kUserInfoUpdatedNotification, nullptr);
    }
  }

  bool IsOnline() {
    // An installed check takes precedence over the process-wide one.
    if (onlineCheck) return onlineCheck->IsOnline();
    return internet::OnlineCheck::Instance()->IsOnline();
  }

  std::unique_ptr<ISignInService> signInService;
  std::shared_ptr<SessionModel> session;
  std::unique_ptr<IUserInfoService> userInfoService;
  mirova_ustring lastCallbackData;
  // No operation sets it yet; GetLoginErrorMessage reads it.
  mirova_ustring lastError;
  std::unique_ptr<IOnlineCheck> onlineCheck;
  Clock clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
};

LoginManager::LoginManager(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoginManager::~LoginManager() = default;

// The caller becomes a co-owner: while it holds the pointer, destroying the manager does not
// destroy the session, and the save in the session's destructor waits until the pointer is
// released.
std::shared_ptr<SessionModel> LoginManager::GetSession() const { return impl_->session; }
bool LoginManager::HasSignedInUser() { return impl_->session->HasSignedInUser(); }
mirova_ustring LoginManager::GetSessionValue(const mirova_ustring& key) const { return impl_->session->Get(key); }
mirova_ustring LoginManager::GetUid() const { return GetSessionValue(kSessionUid); }
mirova_ustring LoginManager::GetKzvId() const { return GetSessionValue(kSessionKzvId); }
mirova_ustring LoginManager::GetUserName() const { return GetSessionValue(kSessionUserName); }
mirova_ustring LoginManager::GetDisplayName() const { return GetSessionValue(kSessionDisplayName); }
mirova_ustring LoginManager::GetEmail() const { return GetSessionValue(kSessionEmail); }
mirova_ustring LoginManager::GetLastCallbackData() const { return impl_->lastCallbackData; }
mirova_ustring LoginManager::GetLoginErrorMessage() const { return LoginErrorMessage(impl_->lastError); }

void LoginManager::SignIn(std::unique_ptr<ISignInCallback> callback, int64_t argument) {
  if (!impl_->IsOnline()) {
    if (callback) callback->OnResult(ISignInCallback::kSignIn, ISignInCallback::kOffline);
    return;
  }
  if (!impl_->userInfoService || !impl_->signInService) return;
  // The service gets the argument before the sign-in starts; the analytics notification is posted
  // only when StartSignIn reports success.
  impl_->userInfoService->PrepareSignIn(argument);
  if (impl_->signInService->StartSignIn(callback)) {
    CNotificationCenter::GetInstance().Post(kLoginAnalyticsNotification, nullptr);
  }
}

void LoginManager::SignOut(std::unique_ptr<ISignInCallback> callback) {
  if (!impl_->IsOnline()) {
    if (callback) callback->OnResult(ISignInCallback::kSignOut, ISignInCallback::kOffline);
    return;
  }
  if (!impl_->signInService) return;
  // The id is read before the sign-out starts, because the sign-out notification clears the
  // session. An empty logger is skipped, since calling an empty std::function throws.
  if (SignOutLogger()) SignOutLogger()(impl_->session->Get(kSessionUid));
  impl_->signInService->StartSignOut(callback);
}

mirova_ustring LoginManager::GetSessionCookie(bool* expiresSoon) {
  if (!HasSignedInUser() || !impl_->userInfoService) return {};
  // The cookie's name depends on the identity host, which UrlParts gives in lower case: "stg-" in
  // it selects SSID, "dev-" selects DSID and wins when both occur, and any other host, an empty
  // one included, selects SID.
  const mirova_ustring host = internet::UrlParts(impl_->userInfoService->GetIdentityUrl()).host;
  const char16_t* name = Contains(host, u"stg-") ? u"SSID" : u"SID";
  if (Contains(host, u"dev-")) name = u"DSID";
  internet::Cookie cookie;
  if (!internet::CookieJar().GetCookie(name, kProductCookieDomain, &cookie)) return {};
  mirova_ustring value = cookie.value_;
  // SessionModel puts quotes round the values of these cookies, so they are taken off again here.
  value.Replace(u"\"", u"");
  // With 259199 seconds left the cookie expires soon, with 259200 it does not; a past expiry gives
  // a negative difference and counts as soon. A cookie without an expiry gives false. The early
  // returns above leave the flag untouched, so the caller should initialise it.
  if (expiresSoon != nullptr) {
    // In 64 bits: a cookie of the far future must not wrap round to "soon".
    *expiresSoon = cookie.has_expires_ && cookie.expires_ - impl_->clock() < kExpiresSoonSeconds;
  }
  return value;
}

// The previous service is destroyed. Null is allowed and leaves SignIn and SignOut without effect
// while online.
void LoginManager::SetSignInService(std::unique_ptr<ISignInService> service) {
  impl_->signInService = std::move(service);
}

void LoginManager::SetUserInfoService(std::unique_ptr<IUserInfoService> service) {
  impl_->userInfoService = std::move(service);
}

void LoginManager::SetOnlineCheck(std::unique_ptr<IOnlineCheck> check) { impl_->onlineCheck = std::move(check); }

void LoginManager::SetSignInServices(std::unique_ptr<ISignInService> signIn,
                                     std::unique_ptr<IUserInfoService> userInfo) {
  SetSignInService(std::move(signIn));
  SetUserInfoService(std::move(userInfo));
}

void LoginManager::SetClock(Clock clock) {
  // An empty function is ignored, so that the clock can be called without a check.
  if (clock) impl_->clock = std::move(clock);
}

mirova_ustring LoginErrorMessage(const mirova_ustring& code) {
  if (code == "BadAuthentication") return utils::GetString("Sign-in error. Please verify username and password.");
  if (code == "NoInternetConnection") {
    return utils::GetString("Unable to connect. Please check your internet connection.");
  }
  // "UserInfoParsingFailedNotification" and anything else.
  return utils::GetString("Sign-in error. Could not obtain user information from the identity provider.");
}

void SetSignOutEventLogger(SignOutEventLogger logger) { SignOutLogger() = std::move(logger); }

// --- The process-wide instance ----------------------------------------------

namespace {

// Made after the notification centre and the cookie store, so that it is
// destroyed before them at process exit: the instance's destruction saves
// through the one and unregisters from the other.
struct LoginManagerSlot {
  LoginManagerSlot() {
    CNotificationCenter::GetInstance();
    // Only its place: asking for the store would start a web engine whose
    // start waits.
    internet::PrepareCookieStore();
  }
  ~LoginManagerSlot() { instance.reset(); }
  std::unique_ptr<LoginManager> instance;
};

// The slot is built by the first call, even one that only asks whether there is a manager, so the
// cookie store's place is prepared then.
LoginManagerSlot& Slot() {
  static LoginManagerSlot slot;
  return slot;
}

}  // namespace

std::unique_ptr<LoginManager> CreateLoginManager() {
  const mirova_ustring folder = utils::GetAppDataFolder(u"Vellomar", utils::kProductVersion, true);
  const mirova_ustring path = utils::JoinPath(folder, u"login_session.dat");
  std::shared_ptr<SessionModel> session = MakeSessionModel(MakeObfuscatedFilePersister(path));
  return std::make_unique<LoginManager>(std::make_unique<LoginManager::Impl>(std::move(session)));
}

LoginManager* GetOrCreateLoginManager() {
  LoginManagerSlot& slot = Slot();
  if (!slot.instance) {
    slot.instance = CreateLoginManager();
    // Posted once the slot is filled, so an observer that asks for the manager gets this one and
    // does not create a second.
    CNotificationCenter::GetInstance().Post(kUserInfoUpdatedNotification, nullptr);
  }
  return slot.instance.get();
}

LoginManager* GetLoginManager() { return Slot().instance.get(); }

bool HasLoginManager() { return Slot().instance != nullptr; }

void SetLoginManager(std::unique_ptr<LoginManager> manager) {
  // The old instance is gone before the slot holds the new one.
  std::unique_ptr<LoginManager> old = std::move(Slot().instance);
  // Destroying the old manager can save its session. The slot is already empty by then, so
  // GetLoginManager gives null meanwhile.
  old.reset();
  Slot().instance = std::move(manager);
}

void ShutdownLoginManager() {
  // Taken out of the slot before it is destroyed, so that code running during the save finds no
  // half-destroyed manager. A second call finds an empty slot and does nothing.
  std::unique_ptr<LoginManager> instance = std::move(Slot().instance);
  instance.reset();
}

// The session must not be null: Impl and the getters use it unchecked.
std::unique_ptr<LoginManager> CreateLoginManagerForSession(std::shared_ptr<SessionModel> session) {
  return std::make_unique<LoginManager>(std::make_unique<LoginManager::Impl>(std::move(session)));
}

std::unique_ptr<SessionModel::Persister> MakeObfuscatedFilePersister(const mirova_ustring& path) {
  return std::make_unique<ObfuscatedFilePersister>(path);
}

std::unique_ptr<SessionModel> MakeSessionModel(std::unique_ptr<SessionModel::Persister> persister) {
  auto model = std::make_unique<SessionModel>(std::move(persister));
  // The result is not looked at: when loading fails, the model just starts without values and
  // nobody is signed in.
  model->Load();
  return model;
}

}  // namespace mirova::login
