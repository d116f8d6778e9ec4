/*
 * Runs sign-in as a modal dialog and sign-out as a heap-allocated one that frees itself. The two
 * entry points take ownership of the success action, stop if no address is configured, and
 * otherwise give the dialog that action and a load-error callback. While initialising, a dialog
 * trusts its page's origin and starts to observe its close notification on the library's own
 * centre; that notification closes it with result 1. A load failure takes the other way: it is
 * shown to the user, the dialog closes, and the host's centre is told.
 */
#include "frontkit/login_dialog.h"

#include <memory>
#include <utility>

#include "common/internet/cookie_jar.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/utils/string_table.h"
#include "common/webengine/web_view_impl.h"
#include "frontkit/application.h"
#include "frontkit/custom_message_box.h"
#include "frontkit/module_state.h"
#include "frontkit/web_view.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/window_backend.h"

using mirova::utils::mirova_ustring;

namespace frontkit {

namespace {

// Registered during static initialisation. LogoutDialog passes the same IDD, so this one template,
// which has no controls of its own, serves both dialogs.
const mirova::mfc::DialogTemplateRegistration kSignInTemplate(
    mirova::mfc::DialogTemplate{LoginDialog::IDD, u"Sign In", u"MS Shell Dlg", 8, {418, 338}, {}});

// The static is built on first use, so the setter works even when called during another file's
// static initialisation.
CookieDeleter& CookieDeleterSlot() {
  static CookieDeleter deleter;
  return deleter;
}

}  // namespace

mirova_ustring IdentityEndpointFor(const mirova_ustring& signInUrl) {
  // The marks are matched anywhere in the address and with case: "stg-login" and "login-stg" both
  // give staging, while "STG-login" or an empty address gives production.
  const bool staging = signInUrl.find(u"stg-") != mirova_ustring::npos ||
                       signInUrl.find(u"-stg") != mirova_ustring::npos;
  return staging ? kStagingIdentityEndpoint : kProductionIdentityEndpoint;
}

// Setting an empty function brings back the cookie jar, because LoginDialog tests the slot before
// using it.
void SetCookieDeleter(CookieDeleter deleter) { CookieDeleterSlot() = std::move(deleter); }

}  // namespace frontkit

namespace {

const char kCloseLogin[] = "CloseLoginDialogNotification";
const char kCloseLogout[] = "CloseLogoutDialogNotification";

// Only the identity page's own origin may run its success action.
void TrustIdentityPage(mirova::webengine::WebView* view, const mirova_ustring& url) {
  // With no view or an empty address the trusted origins stay as they are.
  if (view != nullptr && !url.empty()) view->Impl().GetTrustedOrigins().AddOrigin(url.ToUtf8());
}

// Centres the dialog over the host's main window when the host named one; the
// framework has no screen geometry, so without one the window manager places it.
void CenterOverMainWindow(mirova::mfc::CWnd& dialog) {
  mirova::mfc::IWindowBackend* backend = mirova::mfc::AfxGetWindowBackend();
  const mirova::mfc::HWND owner = common::application::GetMainWindowHandle();
  // Without a backend, an owner or a window of its own the dialog stays where it is.
  if (backend == nullptr || owner == nullptr || dialog.m_hWnd == nullptr) return;
  const mirova::mfc::CRect area = backend->GetWindowRect(owner);
  mirova::mfc::CRect rect;
  dialog.GetWindowRect(&rect);
  // For an owner at left 100 and 1000 wide, a dialog 525 wide gets 100 + 475 / 2 = 337. One wider
  // than its owner gets a negative offset and sticks out on both sides.
  const int x = area.left + (area.Width() - rect.Width()) / 2;
  const int y = area.top + (area.Height() - rect.Height()) / 2;
  dialog.MoveWindow(mirova::mfc::CRect(x, y, x + rect.Width(), y + rect.Height()));
}

CNotificationCenter* CenterOrMain(CNotificationCenter& center) {
  CNotificationCenter* given = &center;
  return given != nullptr ? given : common::application::GetMainNotificationCenter();
}

}  // namespace

// The base is given an empty address, and the real one is set last, after the deletion of the old
// cookies has been requested.
LoginDialog::LoginDialog()
    : CommonWebDialog(IDD, 126, mirova::utils::GetString("Sign In"), u"", u"SignIn", 525, 668, -1, -1, nullptr,
                      mirova::webengine::kWindowStyleNone, false, false) {
  frontkit::ModuleStateSwitch moduleState;
  const mirova_ustring address = mirova::internet::VellomarDatFile::GetUrl(u"IDP_LOGIN");
  const mirova_ustring endpoint = frontkit::IdentityEndpointFor(address);
  // A deleter that was set replaces the cookie jar; the two are not both run. Either one gets the
  // fixed identity endpoint, not the sign-in address itself.
  if (frontkit::CookieDeleterSlot()) {
    frontkit::CookieDeleterSlot()(endpoint);
  } else {
    mirova::internet::CookieJar().DeleteUrlCookies(endpoint);
  }
  SetURL(address);
}

// The centre holds a plain pointer to the dialog, which must be gone before the dialog is.
LoginDialog::~LoginDialog() { CNotificationCenter::GetInstance().RemoveObserver(this); }

bool LoginDialog::OnInitDialog() {
  frontkit::ModuleStateSwitch moduleState;
  const bool result = CommonWebDialog::OnInitDialog();
  // Comes after the base's initialisation and does nothing if that left no view.
  TrustIdentityPage(webView, url);
  // Observing starts only here, so a notification posted before the dialog is initialised cannot
  // close it.
  RegisterCloseObserver();
  CenterOverMainWindow(*this);
  return result;
}

void LoginDialog::OnNotification(const char* name, void*) {
  frontkit::ModuleStateSwitch moduleState;
  // The null check comes first because a string_view must not be built from null. The 1 is the
  // result that stands for a successful sign-in.
  if (name != nullptr && std::string_view(name) == kCloseLogin) CloseDialog(1);
}

void LoginDialog::RegisterCloseObserver() { CNotificationCenter::GetInstance().AddObserver(kCloseLogin, this); }
void LoginDialog::UnregisterCloseObserver() { CNotificationCenter::GetInstance().RemoveObserver(this); }

// Unlike LoginDialog, this one leaves the cookies alone.
LogoutDialog::LogoutDialog()
    : CommonWebDialog(LoginDialog::IDD, 126, mirova::utils::GetString("Sign Out"), u"", u"SignOut", 525, 668, -1, -1,
                      nullptr, mirova::webengine::kWindowStyleNone, false, false) {
  frontkit::ModuleStateSwitch moduleState;
  SetURL(mirova::internet::VellomarDatFile::GetUrl(u"IDP_LOGOUT"));
}

LogoutDialog::~LogoutDialog() {
  // Dropped first, so that a close reported while this destructor runs cannot delete the dialog a
  // second time.
  onClosed = nullptr;
  CNotificationCenter::GetInstance().RemoveObserver(this);
}

bool LogoutDialog::OnInitDialog() {
  frontkit::ModuleStateSwitch moduleState;
  const bool result = CommonWebDialog::OnInitDialog();
  TrustIdentityPage(webView, url);
  RegisterCloseObserver();
  CenterOverMainWindow(*this);
  return result;
}

void LogoutDialog::OnNotification(const char* name, void*) {
  frontkit::ModuleStateSwitch moduleState;
  if (name != nullptr && std::string_view(name) == kCloseLogout) CloseDialog(1);
}

void LogoutDialog::RegisterCloseObserver() { CNotificationCenter::GetInstance().AddObserver(kCloseLogout, this); }
void LogoutDialog::UnregisterCloseObserver() { CNotificationCenter::GetInstance().RemoveObserver(this); }

void LogoutDialog::DialogIsClosed() {
  // onClosed may delete this dialog: nothing of it is touched afterwards.
  if (onClosed) {
    // A local copy, because the call may delete the dialog and the onClosed member with it, and a
    // function object must not be destroyed while it runs.
    const std::function<void()> closed = onClosed;
    closed();
  }
}

namespace common::application {

void FailedLoginStateCallback::OnLoadError(const mirova_ustring&, const mirova_ustring&) {
  mirova::ui::CustomMessageBox(mirova::utils::GetString("Connection Error"),
                               mirova::utils::GetString("Unable to connect. Please check your internet connection."),
                               mirova::utils::GetString("Ok"));
  // Copied out before the close: closing the sign-out dialog can delete it, and this callback may
  // go with it. Past that point only the local is used, so the host hears of the failure after the
  // dialog was told to close.
  CNotificationCenter* target = center;
  dialog->CloseDialog();
  if (target != nullptr) target->Post("LoginLogoutDialogFailure", nullptr);
}

}  // namespace common::application

namespace mirova::application {

intptr_t CreateLoginDialogAndDoModal(mirova::webengine::ActionCallback* onSuccess, CNotificationCenter& center) {
  frontkit::ModuleStateSwitch moduleState;
  // Owned from the first moment, so the early return below frees the action.
  std::unique_ptr<mirova::webengine::ActionCallback> owned(onSuccess);
  // Checked before the dialog is constructed, since the constructor already deletes cookies.
  if (mirova::internet::VellomarDatFile::GetUrl(u"IDP_LOGIN").empty()) return mirova::mfc::IDCANCEL;
  LoginDialog dialog;
  if (owned) dialog.RegisterActionCallback(u"LoginSuccess", owned.release());
  dialog.SetLoadingStateCallback(
      std::make_unique<common::application::FailedLoginStateCallback>(&dialog, CenterOrMain(center)));
  return dialog.ShowModal();
}

void CreateLogoutDialogAndShowNonModal(mirova::webengine::ActionCallback* onSuccess, CNotificationCenter& center) {
  frontkit::ModuleStateSwitch moduleState;
  std::unique_ptr<mirova::webengine::ActionCallback> owned(onSuccess);
  if (mirova::internet::VellomarDatFile::GetUrl(u"IDP_LOGOUT").empty()) return;
  // On the heap, because this function returns while the dialog is still at work; onClosed deletes
  // it when it has closed.
  auto* dialog = new LogoutDialog();
  dialog->onClosed = [dialog] { delete dialog; };
  if (owned) dialog->RegisterActionCallback(u"LogoutSuccess", owned.release());
  dialog->SetLoadingStateCallback(
      std::make_unique<common::application::FailedLoginStateCallback>(dialog, CenterOrMain(center)));
  // A dialog that could not be shown is deleted here instead of through onClosed.
  if (!dialog->ShowNonModal(false)) delete dialog;
}

}  // namespace mirova::application
