/*
 * Runs the sign-in and sign-out dialogs on a fake web engine, a recording window backend and a
 * temporary folder. The page addresses come from Vellomar.dat, which a test writes before it makes
 * a dialog. Dialogs then end through a notification, a load error or the user. Two notification
 * centres take part: the library's shared one carries the messages that close a dialog, and a
 * host's own centre is told of failures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeWebEngine.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/prefs/preferences.h"
#include "common/utils/notification_center.h"
#include "common/utils/path_utils.h"
#include "common/utils/support_files.h"
#include "common/webengine/web_view_impl.h"
#include "frontkit/login_dialog.h"
#include "frontkit/message_box_3_dlg.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/message_box.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace {

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

// Keeps the names in order of arrival, so a test sees both which notifications came and how often.
class Counter : public mirova::IObserver {
 public:
  void OnNotification(const char* name, void*) override { names.emplace_back(name); }
  std::vector<std::string> names;
};

class LoginDialogTest : public ::testing::Test {
 protected:
  LoginDialogTest() {
    mirova::prefs::SetPaths(mirova_ustring((folder_ / "private.json").string().c_str()),
                            mirova_ustring((folder_ / "shared.json").string().c_str()), mirova_ustring());
    mirova::utils::SetSupportFolder(mirova_ustring(folder_.path().string()));
    // Drops a data file that an earlier test may have left loaded, so the next read looks in this
    // test's folder.
    mirova::internet::DestroyVellomarDatFile();
    // The deleter captures the fixture, so the destructor must replace it. It only notes the
    // address, and no real cookie store is touched.
    frontkit::SetCookieDeleter([this](const mirova_ustring& url) { cleared.push_back(url.ToUtf8()); });
  }
  ~LoginDialogTest() override {
    frontkit::SetCookieDeleter({});
    mirova::internet::DestroyVellomarDatFile();
    mirova::utils::SetSupportFolder({});
    mirova::prefs::Destroy();
  }
  void WriteDatFile(const std::string& text) {
    std::filesystem::create_directories(folder_ / "Support");
    ASSERT_TRUE(mirova::testing::WriteFile(folder_ / "Support" / "Vellomar.dat", text));
    // Forgets what was read before, so the next use picks up the new text; the test that rewrites
    // the file for each case depends on this.
    mirova::internet::DestroyVellomarDatFile();
  }

  // Declared first and therefore destroyed last, so the folder is still there while the other
  // members are torn down.
  mirova::testing::TempDir folder_;
  mfc::RecordingBackend backend;
  mfc::CWinApp app{u"Host"};
  frontkit::testing::FakeWebEngine engine;
  std::vector<std::string> cleared;
};

TEST_F(LoginDialogTest, ASignInClearsTheCookiesOfItsIdentityEndpoint) {
  struct Case {
    const char* address;
    const char16_t* endpoint;
  };
  // The host name decides: "stg" before or after "login" selects staging, while the same letters
  // in the path do not.
  const Case cases[] = {
      {"https://stg-login.example/in", frontkit::kStagingIdentityEndpoint},
      {"https://login-stg.example/in", frontkit::kStagingIdentityEndpoint},
      {"https://login.example/stg/in", frontkit::kProductionIdentityEndpoint},
      {"https://login.example/in", frontkit::kProductionIdentityEndpoint},
  };
  for (const Case& c : cases) {
    WriteDatFile(std::string("IDP_LOGIN=") + c.address + "\n");
    cleared.clear();
    // Constructing the dialog is enough to clear the cookies; it is never shown here.
    LoginDialog dialog;
    EXPECT_EQ(cleared, std::vector<std::string>{mirova_ustring(c.endpoint).ToUtf8()}) << c.address;
  }
}

// Posts the page's success notification as soon as the dialog is up.
class SucceedingLoginDialog : public LoginDialog {
 public:
  bool OnInitDialog() override {
    const bool result = LoginDialog::OnInitDialog();
    CNotificationCenter::GetInstance().Post("CloseLogoutDialogNotification", nullptr);  // not ours
    CNotificationCenter::GetInstance().Post("CloseLoginDialogNotification", nullptr);
    return result;
  }
};

TEST_F(LoginDialogTest, TheSuccessNotificationEndsTheModalLoopWithOne) {
  WriteDatFile("IDP_LOGIN=https://login.example/in\n");
  {
    SucceedingLoginDialog dialog;
    // No press is scripted, and an unscripted dialog ends with IDCANCEL as in the next block, so
    // the 1 must come from the notification.
    EXPECT_EQ(dialog.ShowModal(), 1);
  }
  {
    LoginDialog dialog;
    EXPECT_EQ(dialog.ShowModal(), mfc::IDCANCEL) << "closed by the user";
    EXPECT_EQ(backend.Dialogs().back().caption, u"Sign In");
  }
  // The identity page alone may run the success action.
  LoginDialog dialog;
  ASSERT_TRUE(dialog.ShowNonModal(false));
  auto& trusted = dialog.GetWebView()->Impl().GetTrustedOrigins();
  // Trust goes to the origin and not to the exact address, so another path on the same host
  // passes.
  EXPECT_TRUE(trusted.IsTrusted("https://login.example/other"));
  EXPECT_FALSE(trusted.IsTrusted("https://evil.example/in"));
  // Stays on the library's centre no longer than the dialog lives.
  dialog.CloseDialog();
}

TEST_F(LoginDialogTest, ALoadErrorShowsTheBoxClosesAndTellsTheHost) {
  WriteDatFile("IDP_LOGIN=https://login.example/in\nIDP_LOGOUT=https://login.example/out\n");
  CNotificationCenter hostCenter;
  Counter counter;
  hostCenter.AddObserver("LoginLogoutDialogFailure", &counter);
  {
    LoginDialog dialog;
    ASSERT_TRUE(dialog.ShowNonModal(false));
    // Called directly in place of a failing page. The callback needs the dialog in order to close
    // it and the host's centre in order to report.
    common::application::FailedLoginStateCallback failed(&dialog, &hostCenter);
    failed.OnLoadError(u"https://login.example/in", u"refused");
    // The web view has gone although the dialog object itself lives on to the end of this block.
    EXPECT_FALSE(dialog.IsWebViewCreated());
  }
  ASSERT_FALSE(backend.Dialogs().empty());
  EXPECT_EQ(backend.Dialogs().back().dialogId, mirova::ui::MessageBox3Dlg::IDD);
  EXPECT_EQ(backend.Dialogs().back().caption, u"Connection Error");
  EXPECT_EQ(backend.Dialogs().back().shownTexts.at(mirova::ui::MessageBox3Dlg::kButton3Id), u"Ok");
  EXPECT_EQ(counter.names, std::vector<std::string>{"LoginLogoutDialogFailure"});

  // Without a centre nothing is posted.
  LoginDialog dialog;
  ASSERT_TRUE(dialog.ShowNonModal(false));
  common::application::FailedLoginStateCallback(&dialog, nullptr).OnLoadError(u"", u"");
  EXPECT_EQ(counter.names.size(), 1u);
  // The counter is declared after the centre and so destroyed before it; removing it first leaves
  // the centre no dangling pointer.
  hostCenter.RemoveObserver(&counter);
}

TEST_F(LoginDialogTest, SignOutRunsHiddenAndDeletesItselfWhenDone) {
  WriteDatFile("IDP_LOGOUT=https://login.example/out\n");
  CNotificationCenter hostCenter;
  const size_t before = engine.handlers.size();
  // Nothing is returned to hold on to: the dialog stays alive by itself until its closing
  // notification arrives.
  mirova::application::CreateLogoutDialogAndShowNonModal(nullptr, hostCenter);
  ASSERT_EQ(engine.handlers.size(), before + 1) << "the page loads in a hidden window";
  // Deleting itself twice or too early shows under the sanitizers.
  CNotificationCenter::GetInstance().Post("CloseLogoutDialogNotification", nullptr);
  // The first post has ended the dialog, so this one must find no trace of it on the shared
  // centre.
  CNotificationCenter::GetInstance().Post("CloseLogoutDialogNotification", nullptr);
  EXPECT_TRUE(backend.Dialogs().empty()) << "nothing was shown";

  // A page that does not load still shows the box, though the dialog never showed.
  Counter counter;
  hostCenter.AddObserver("LoginLogoutDialogFailure", &counter);
  mirova::application::CreateLogoutDialogAndShowNonModal(nullptr, hostCenter);
  // Now a browser exists before the failure, so the dialog cannot go at once as it did above,
  // where none had appeared.
  engine.Appear();
  engine.handlers.back()->OnLoadError(*engine.browser, -105, "unresolved", "https://login.example/out");
  engine.runner->Drain();
  ASSERT_EQ(backend.Dialogs().size(), 1u);
  EXPECT_EQ(backend.Dialogs().back().caption, u"Connection Error");
  EXPECT_EQ(counter.names, std::vector<std::string>{"LoginLogoutDialogFailure"});
  hostCenter.RemoveObserver(&counter);

  // Its page's browser was asked to close and the dialog waits for it; the
  // engine's side of the close then ends it: the browser agrees, the window
  // is told to close again, the browser goes, and the dialog deletes itself.
  const mfc::HWND window = engine.parents.back();
  // The box has been answered, yet the window is still there because its browser has not finished
  // closing.
  ASSERT_NE(mfc::CWnd::FromHandle(window), nullptr);
  EXPECT_EQ(engine.browser->closeCalls, std::vector<bool>{false});
  engine.handlers.back()->DoClose(engine.browser);
  mfc::CWnd::FromHandle(window)->SendMessage(mfc::WM_CLOSE, 0, 0);
  engine.handlers.back()->OnBeforeClose(engine.browser);
  engine.runner->Drain();
  // The handle no longer leads to a window object, which is how the test sees that the dialog is
  // gone.
  EXPECT_EQ(mfc::CWnd::FromHandle(window), nullptr);
}

TEST_F(LoginDialogTest, WithoutAnAddressNothingIsMadeOrSent) {
  WriteDatFile("IDP_LOGIN=\nIDP_LOGOUT=\n");
  CNotificationCenter hostCenter;
  EXPECT_EQ(mirova::application::CreateLoginDialogAndDoModal(nullptr, hostCenter), mfc::IDCANCEL);
  mirova::application::CreateLogoutDialogAndShowNonModal(nullptr, hostCenter);
  EXPECT_TRUE(backend.Dialogs().empty());
  EXPECT_TRUE(engine.handlers.empty());
  // This also shows that no sign-in dialog was constructed, since the constructor alone would have
  // cleared cookies.
  EXPECT_TRUE(cleared.empty());
}

}  // namespace
