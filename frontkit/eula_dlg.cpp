/*
 * Shows a licence page in a modal dialog and reports whether the user accepted it. The dialog's
 * constructor turns the path into a file URL, and OnInitDialog makes the page view, hooks it up
 * and starts the load. The initialNavigation flag lets that load through; once the view reports
 * that it has started, later navigations are handed outside and cancelled. The check box decides
 * whether Continue is enabled.
 */
#include "frontkit/eula_dlg.h"

#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "common/utils/shell_open.h"
#include "frontkit/eula_prompt.h"
#include "frontkit/module_state.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"

namespace frontkit {

std::unique_ptr<IEulaBrowser> MakeWebKitEulaBrowser();

namespace {

// The function-local static is built on first use, so a factory can be set even during static
// initialisation elsewhere.
EulaBrowserFactory& BrowserFactory() {
  static EulaBrowserFactory factory;
  return factory;
}

}  // namespace

void SetEulaBrowserFactory(EulaBrowserFactory factory) { BrowserFactory() = std::move(factory); }

}  // namespace frontkit

namespace mirova::ui {

namespace {

using mfc::ControlKind;

const mfc::DialogTemplateRegistration kEulaTemplate(mfc::DialogTemplate{
    CEulaDlg::IDD,
    u"Vellomar License Agreement",
    u"MS Shell Dlg",
    8,
    {433, 330},
    {
        {CEulaDlg::kBrowserId, ControlKind::kCustom, u"", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {7, 7, 426, 301},
         "VellomarEulaBrowser"},
        {CEulaDlg::kAgreeId, ControlKind::kCheckBox, u"I agree to the Vellomar License Agreement",
         mfc::WS_VISIBLE | mfc::WS_TABSTOP, {8, 304, 307, 321}},
        {mfc::IDOK, ControlKind::kDefPushButton, u"Continue", mfc::WS_VISIBLE | mfc::WS_TABSTOP | mfc::WS_DISABLED,
         {310, 307, 367, 321}},
        {mfc::IDCANCEL, ControlKind::kPushButton, u"Exit", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {369, 307, 426, 321}},
    }});

// "file://" and the absolute path, escaped as a URI needs; empty when the
// path cannot be one.
utils::mirova_ustring PageUrl(const char* pagePath) {
  if (pagePath == nullptr || *pagePath == '\0') return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(pagePath), error);
  if (error) return {};
  // GLib accepts only an absolute path here and escapes it, a space becoming %20. It returns null
  // on failure and otherwise a string the caller must release with g_free, which is done once the
  // result has been built from it.
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (uri == nullptr) return {};
  utils::mirova_ustring url(uri);
  g_free(uri);
  return url;
}

}  // namespace

MIROVA_BEGIN_MESSAGE_MAP(CEulaDlg, mfc::CDialog)
  MIROVA_ON_BN_CLICKED(CEulaDlg::kAgreeId, OnAgreementClicked)
MIROVA_END_MESSAGE_MAP()

CEulaDlg::CEulaDlg(const char* pagePath, mfc::CWnd* parent) : mfc::CDialog(IDD, parent), pageUrl(PageUrl(pagePath)) {}

CEulaDlg::~CEulaDlg() = default;

bool CEulaDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  const frontkit::EulaBrowserFactory& factory = frontkit::BrowserFactory();
  // An empty factory, the state before one is set, selects the WebKit view.
  browser_ = factory ? factory() : frontkit::MakeWebKitEulaBrowser();
  mfc::CWnd* placeholder = GetDlgItem(kBrowserId);
  if (browser_ != nullptr && placeholder != nullptr) {
    // Both hooks go in before Attach and Navigate, so that the first navigation is already asked
    // about and its start clears the flag.
    browser_->beforeNavigate = [this](const utils::mirova_ustring& url) { return OnBeforeNavigate(url); };
    browser_->loadStarted = [this] { initialNavigation = false; };
    if (browser_->Attach(*placeholder)) browser_->Navigate(pageUrl);
  }
  // The keys start at the agreement box, the one step the user must take;
  // the page is a Shift+Tab away.
  if (mfc::CWnd* agree = GetDlgItem(kAgreeId)) {
    agree->SetFocus();
    // False tells the framework that focus was set here; true would let it move focus to the first
    // tab stop, the page.
    return false;
  }
  return true;
}

bool CEulaDlg::OnBeforeNavigate(const utils::mirova_ustring& url) {
  if (initialNavigation) return false;
  // The page is outside content: only web and mail addresses leave it.
  utils::ShellOpenUrl(url);
  return true;
}

void CEulaDlg::OnAgreementClicked() {
  mfc::CWnd* agree = GetDlgItem(kAgreeId);
  mfc::CWnd* proceed = GetDlgItem(mfc::IDOK);
  if (agree == nullptr || proceed == nullptr) return;
  // Reads the box's present state, so unticking it disables Continue again.
  proceed->EnableWindow(agree->SendMessage(mfc::BM_GETCHECK, 0, 0) == static_cast<mfc::LRESULT>(mfc::BST_CHECKED));
}

}  // namespace mirova::ui

namespace mirova::application {

bool PromptToAcceptEulaOnFirstLaunch(const char* pagePath) {
  frontkit::ModuleStateSwitch moduleState;
  frontkit::EnsureDialogBackend();
  ui::CEulaDlg dialog(pagePath);
  // Any other result, such as Exit's IDCANCEL, counts as not accepted.
  return dialog.DoModal() == mfc::IDOK;
}

}  // namespace mirova::application
