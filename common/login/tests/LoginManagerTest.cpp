/*
 * Drives a login manager with hand-written fakes in place of the sign-in, user-information and
 * online-check services. The fakes and the callbacks append to one shared log, so a test can
 * compare the order of calls across objects, destruction included. Sign-in and sign-out callbacks
 * arrive as posts to the notification center, and a recorder notes what is posted in return. The
 * fixture keeps sessions in its scratch folder: the process-wide manager gets there through an
 * environment variable, the others through a persister handed to them.
 */
#include "common/login/login_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "common/login/login_notifications.h"
#include "common/login/login_request_callback.h"
#include "common/login/sign_in_domains.h"
#include "common/login/tests/SessionTestSupport.h"
#include "common/utils/app_folders.h"

namespace mirova::login {
namespace {

using internet::CookieJar;
using testing::MakeCookie;
using testing::NotificationRecorder;
using testing::SessionTest;

// Every call the services and callbacks get, in order.
using CallLog = std::shared_ptr<std::vector<std::string>>;

// Takes the callback over on sign-in but leaves it with the caller on sign-out. Both kinds of
// ownership are covered: the first callback lives on in `taken`, the second dies once the manager
// is done with it.
class FakeSignInService final : public ISignInService {
 public:
  explicit FakeSignInService(CallLog log) : log_(std::move(log)) {}
  bool StartSignIn(std::unique_ptr<ISignInCallback>& callback) override {
    log_->push_back("StartSignIn");
    taken = std::move(callback);
    return true;
  }
  void StartSignOut(std::unique_ptr<ISignInCallback>&) override { log_->push_back("StartSignOut"); }

  std::unique_ptr<ISignInCallback> taken;

 private:
  CallLog log_;
};

class FakeUserInfoService final : public IUserInfoService {
 public:
  FakeUserInfoService(CallLog log, std::unique_ptr<LoginRequestCallback>* requested)
      : log_(std::move(log)), requested_(requested) {}
  void RequestUserInfo(std::unique_ptr<LoginRequestCallback> callback) override {
    log_->push_back("RequestUserInfo");
    if (requested_ != nullptr) *requested_ = std::move(callback);
  }
  mirova_ustring GetIdentityUrl() override { return identityUrl; }
  void PrepareSignIn(int64_t argument) override { log_->push_back("PrepareSignIn " + std::to_string(argument)); }

  mirova_ustring identityUrl = u"https://id.vellomar-id.example/";

 private:
  CallLog log_;
  std::unique_ptr<LoginRequestCallback>* requested_;
};

class FakeOnlineCheck final : public IOnlineCheck {
 public:
  explicit FakeOnlineCheck(bool online) : online_(online) {}
  bool IsOnline() override { return online_; }

 private:
  bool online_;
};

class RecordingCallback final : public ISignInCallback {
 public:
  explicit RecordingCallback(CallLog log) : log_(std::move(log)) {}
  ~RecordingCallback() override { log_->push_back("callback gone"); }
  void OnResult(int32_t kind, int32_t code) override {
    log_->push_back("OnResult " + std::to_string(kind) + " " + std::to_string(code));
  }

 private:
  CallLog log_;
};

class LoginManagerTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The process-wide manager builds its session path under this variable, so the tests stay off
    // the real configuration folder.
    configHome_ = std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CONFIG_HOME", dir_.path().c_str());
  }
  void TearDown() override {
    // Comes first: shutting down saves the session, which has to land in the scratch folder while
    // the variable still points there.
    ShutdownLoginManager();
    // One test's logger captures the fixture, so it must not outlive it.
    SetSignOutEventLogger({});
    configHome_.reset();
    SessionTest::TearDown();
  }

  // A manager over a session kept in the scratch folder.
  std::unique_ptr<LoginManager> MakeManager() {
    return CreateLoginManagerForSession(MakeSessionModel(Persister()));
  }

  CallLog log_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<mirova::testing::ScopedEnvironment> configHome_;
};

TEST_F(LoginManagerTest, InstanceIsMadeOnceAndSavesWhenShutDown) {
  ShutdownLoginManager();  // nothing to shut down
  EXPECT_FALSE(HasLoginManager());
  EXPECT_EQ(GetLoginManager(), nullptr);

  // Listening starts before the manager is made, because making it posts the notification; the
  // second call below adds no post.
  NotificationRecorder recorder({kUserInfoUpdatedNotification});
  LoginManager* first = GetOrCreateLoginManager();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetOrCreateLoginManager(), first);
  EXPECT_EQ(GetLoginManager(), first);
  EXPECT_EQ(recorder.Count(kUserInfoUpdatedNotification), 1);
  EXPECT_EQ(first->GetUid(), u"");  // no session file yet

  first->GetSession()->Set(kSessionUid, u"u1");
  ShutdownLoginManager();
  EXPECT_FALSE(HasLoginManager());
  // The session went to the versioned roaming folder of the configuration home.
  const mirova_ustring path =
      utils::GetAppDataFolder(u"Vellomar", utils::kProductVersion, true) + u"/login_session.dat";
  EXPECT_NE(path.ToUtf8().find("/Vellomar/Vellomar 2021/Vellomar/login_session.dat"), std::string::npos);
  ObfuscatedFilePersister file(path);
  SessionModel::Values values;
  ASSERT_TRUE(file.Load(values));
  EXPECT_EQ(values[kSessionUid], u"u1");

  // The next instance reads it back; an installed one replaces it.
  EXPECT_EQ(GetOrCreateLoginManager()->GetUid(), u"u1");
  // This manager keeps its session directly in the scratch folder, not in the versioned subfolder,
  // so it finds no file and has no user id.
  SetLoginManager(MakeManager());
  EXPECT_EQ(GetLoginManager()->GetUid(), u"");
}

TEST_F(LoginManagerTest, CallbackNotificationsFillAndEmptyTheSession) {
  std::unique_ptr<LoginManager> manager = MakeManager();
  NotificationRecorder recorder(
      {kUserInfoUpdatedNotification, kUserInfoParsingFailedNotification});

  // Without the user-information service a sign-in callback is only noted.
  mirova_ustring data = u"code=1";
  CNotificationCenter::GetInstance().Post(kLoginCallbackNotification, &data);
  EXPECT_EQ(manager->GetLastCallbackData(), u"code=1");
  EXPECT_TRUE(recorder.posted.empty());

  std::unique_ptr<LoginRequestCallback> requested;
  manager->SetUserInfoService(std::make_unique<FakeUserInfoService>(log_, &requested));
  // With the service in place the same post requests the user document. The fake parks the
  // callback so that the test can play the answers by hand.
  CNotificationCenter::GetInstance().Post(kLoginCallbackNotification, nullptr);
  EXPECT_EQ(manager->GetLastCallbackData(), u"");
  ASSERT_NE(requested, nullptr);
  EXPECT_STREQ(requested->failureNotification, kUserInfoParsingFailedNotification);

  // A value the answer does not name. It must vanish, because the answer replaces the session and
  // is not merged into it.
  manager->GetSession()->Set(u"stale", u"s");
  requested->OnResponse(u"{\"uid\":\"u1\",\"displayname\":\"Ann\",\"email\":\"a@b.example\",\"age\":3}");
  EXPECT_EQ(recorder.posted, std::vector<std::string>{kUserInfoUpdatedNotification});
  EXPECT_EQ(manager->GetUid(), u"u1");
  EXPECT_EQ(manager->GetDisplayName(), u"Ann");
  EXPECT_EQ(manager->GetEmail(), u"a@b.example");
  EXPECT_EQ(manager->GetSessionValue(u"stale"), u"");
  EXPECT_EQ(manager->GetSessionValue(u"age"), u"");
  EXPECT_TRUE(FileText()->find("\"uid\":\"u1\"") != std::string::npos);

  // A second answer through the same callback: text that does not parse posts the failure name and
  // leaves the first answer's user in place.
  requested->OnResponse(u"<html>not json</html>");
  EXPECT_EQ(recorder.Count(kUserInfoParsingFailedNotification), 1);
  EXPECT_EQ(manager->GetUid(), u"u1");

  // Signing out empties the session and writes it with its cookies only.
  mirova_ustring bye = u"bye";
  CNotificationCenter::GetInstance().Post(kLogoutCallbackNotification, &bye);
  EXPECT_EQ(manager->GetUid(), u"");
  EXPECT_EQ(manager->GetLastCallbackData(), u"");
  // The value of "cookies" is itself JSON text, hence the doubled escapes; the cookie store is
  // empty in this test, so the list is `[]`.
  EXPECT_EQ(*FileText(), "{\"cookies\":\"{\\\"cookies\\\":[]}\"}");
  EXPECT_EQ(recorder.Count(kUserInfoUpdatedNotification), 2);

  // A destroyed manager hears nothing more.
  manager.reset();
  CNotificationCenter::GetInstance().Post(kLogoutCallbackNotification, nullptr);
  EXPECT_EQ(recorder.Count(kUserInfoUpdatedNotification), 2);
}

TEST_F(LoginManagerTest, SignInAndOutNeedTheMachineOnline) {
  std::unique_ptr<LoginManager> manager = MakeManager();
  manager->GetSession()->Set(kSessionUid, u"u1");
  // The manager owns the fake. The raw pointer is there to look at `taken` and is valid only until
  // the services are replaced near the end.
  auto* signIn = new FakeSignInService(log_);
  manager->SetSignInServices(std::unique_ptr<ISignInService>(signIn),
                             std::make_unique<FakeUserInfoService>(log_, nullptr));
  SetSignOutEventLogger([this](const mirova_ustring& uid) { log_->push_back("Logged Out " + uid.ToUtf8()); });
  NotificationRecorder recorder({kLoginAnalyticsNotification});

  manager->SetOnlineCheck(std::make_unique<FakeOnlineCheck>(false));
  // Offline, each callback gets code 3 (kOffline) with its own kind, 0 for sign-in and 1 for
  // sign-out, and is then destroyed. The log shows no service call and no sign-out event.
  manager->SignIn(std::make_unique<RecordingCallback>(log_), 7);
  manager->SignOut(std::make_unique<RecordingCallback>(log_));
  EXPECT_EQ(*log_, (std::vector<std::string>{"OnResult 0 3", "callback gone", "OnResult 1 3", "callback gone"}));
  EXPECT_TRUE(recorder.posted.empty());

  log_->clear();
  manager->SetOnlineCheck(std::make_unique<FakeOnlineCheck>(true));
  manager->SignIn(std::make_unique<RecordingCallback>(log_), 7);
  EXPECT_EQ(*log_, (std::vector<std::string>{"PrepareSignIn 7", "StartSignIn"}));
  EXPECT_NE(signIn->taken, nullptr);  // taken over, so still alive
  EXPECT_EQ(recorder.Count(kLoginAnalyticsNotification), 1);

  log_->clear();
  manager->SignOut(std::make_unique<RecordingCallback>(log_));
  // The logger hears the user id before the service is called. The fake leaves the callback
  // behind, so its end is logged last.
  EXPECT_EQ(*log_, (std::vector<std::string>{"Logged Out u1", "StartSignOut", "callback gone"}));

  // Without the services an online request starts nothing and logs nothing.
  manager->SetSignInServices(nullptr, nullptr);  // ends the sign-in it had taken over
  // Cleared only now, because replacing the services destroys the parked callback, which adds an
  // entry of its own.
  log_->clear();
  manager->SignIn(std::make_unique<RecordingCallback>(log_), 1);
  manager->SignOut(std::make_unique<RecordingCallback>(log_));
  EXPECT_EQ(*log_, (std::vector<std::string>{"callback gone", "callback gone"}));
}

TEST_F(LoginManagerTest, SessionCookieIsNamedAfterTheIdentityHost) {
  std::unique_ptr<LoginManager> manager = MakeManager();
  const int64_t now = 1800000000;
  manager->SetClock([now] { return now; });
  const CookieJar jar;
  for (const char16_t* name : {u"SID", u"SSID", u"DSID"}) {
    // The stored values carry quotes, as in `"SID-value"`, while the manager is expected to hand
    // out the bare `SID-value`.
    auto cookie = MakeCookie(name, (mirova_ustring(u"\"") + name + u"-value\"").c_str(), kProductCookieDomain);
    ASSERT_TRUE(jar.SetCookie(cookie));
  }
  // Not signed in, or no user-information service: nothing.
  EXPECT_EQ(manager->GetSessionCookie(), u"");
  manager->GetSession()->Set(kSessionUid, u"u1");
  EXPECT_EQ(manager->GetSessionCookie(), u"");

  auto* userInfo = new FakeUserInfoService(log_, nullptr);
  manager->SetUserInfoService(std::unique_ptr<IUserInfoService>(userInfo));
  struct NameCase {
    const char16_t* url;
    const char16_t* value;
  };
  // The first label of the host picks the cookie: `id` gives SID, `stg-id` SSID and `dev-id` DSID.
  // With both prefixes, as in `stg-dev-id`, dev wins.
  const NameCase names[] = {
      {u"https://id.vellomar-id.example/", u"SID-value"},
      {u"https://stg-id.vellomar-id.example/", u"SSID-value"},
      {u"https://dev-id.vellomar-id.example/", u"DSID-value"},
      {u"https://stg-dev-id.vellomar-id.example/", u"DSID-value"},
  };
  for (const NameCase& c : names) {
    userInfo->identityUrl = c.url;
    EXPECT_EQ(manager->GetSessionCookie(), c.value) << mirova_ustring(c.url).ToUtf8();
  }

  userInfo->identityUrl = u"https://id.vellomar-id.example/";
  struct ExpiryCase {
    bool persistent;
    int64_t expires;
    bool soon;
  };
  // The limit is three days, 3 * 86400 = 259200 seconds, and exactly that much left is no longer
  // soon. The far dates guard against narrowing to 32 bits: 4102444800 - 1800000000 = 2302444800
  // would turn negative as a signed number, and 4294967296 + 10 would shrink to 10, so both would
  // look soon. A cookie without an expiry is not soon, although its expires_ is 0.
  const ExpiryCase expiries[] = {
      {true, now + 259199, true},
      {true, now + 259200, false},
      {true, now - 10, true},        // already expired
      {true, 4102444800, false},     // 2100: far beyond 32 bits of seconds from now
      {true, now + 4294967296 + 10, false},
      {false, 0, false},
  };
  for (const ExpiryCase& c : expiries) {
    auto cookie = MakeCookie(u"SID", u"v", kProductCookieDomain, c.persistent);
    cookie.expires_ = c.expires;
    ASSERT_TRUE(jar.SetCookie(cookie));
    // Starts as the opposite of the expected answer, so a flag that is not written fails the
    // check.
    bool soon = !c.soon;
    EXPECT_EQ(manager->GetSessionCookie(&soon), u"v");
    EXPECT_EQ(soon, c.soon) << c.expires - now;
  }

  // Without the cookie the flag stays as it was.
  ASSERT_TRUE(jar.DeleteCookie(u"SID", kProductCookieDomain));
  bool untouched = true;
  EXPECT_EQ(manager->GetSessionCookie(&untouched), u"");
  EXPECT_TRUE(untouched);
}

TEST(LoginErrorMessageTest, EachCodeHasItsText) {
  struct Case {
    const char16_t* code;
    const char* text;
  };
  // Matching is case-sensitive, and an empty or unknown code falls back to the user-information
  // text.
  const Case cases[] = {
      {u"BadAuthentication", "Sign-in error. Please verify username and password."},
      {u"UserInfoParsingFailedNotification",
       "Sign-in error. Could not obtain user information from the identity provider."},
      {u"NoInternetConnection", "Unable to connect. Please check your internet connection."},
      {u"", "Sign-in error. Could not obtain user information from the identity provider."},
      {u"badauthentication", "Sign-in error. Could not obtain user information from the identity provider."},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginErrorMessage(c.code), c.text) << mirova_ustring(c.code).ToUtf8();
  // No operation sets the manager's error: it gives the last text.
  std::unique_ptr<LoginManager> manager = CreateLoginManagerForSession(std::make_shared<SessionModel>(nullptr));
  // cases[3] is the empty code, so this expects the fallback text.
  EXPECT_EQ(manager->GetLoginErrorMessage(), cases[3].text);
}

}  // namespace
}  // namespace mirova::login
