/*
 * Hosts a browser view in a modal or modeless dialog. Until OnInitDialog creates the view, the
 * setters keep address, HTML, callbacks and scheme handlers in the dialog; OnInitDialog hands them
 * over, and later calls go straight to the view. Sizes and positions are held in device pixels and
 * converted at the public setters and getters, GetFrame excepted, and at the preferences, where a
 * named dialog keeps its placement. Closing may take two passes through OnClose, because the view
 * has to close before the window does.
 */
#include "frontkit/common_web_dialog.h"

#include <utility>

#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/path_utils.h"
#include "common/webengine/web_view_impl.h"
#include "frontkit/custom_scheme_handler.h"
#include "frontkit/web_view.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/window_placement.h"

using mirova::utils::mirova_ustring;
using mirova::utils::ScaleForDpi;
using mirova::utils::UnscaleForDpi;
namespace mfc = mirova::mfc;
namespace webengine = mirova::webengine;

namespace {

// Enables the dialog's history buttons as the page's history allows.
class LoadStateCallback final : public webengine::LoadingStateCallback {
 public:
  // Only a reference is kept, so the dialog must outlive every state change reported to this
  // object.
  explicit LoadStateCallback(CommonWebDialog& dialog) : dialog_(dialog) {}
  void OnLoadingStateChange(bool, bool canGoBack, bool canGoForward) override {
    dialog_.EnableBackButton(canGoBack);
    dialog_.EnableForwardButton(canGoForward);
  }
  void OnLoadError(const mirova_ustring&, const mirova_ustring&) override {}

 private:
  CommonWebDialog& dialog_;
};

// The low word of WM_ACTIVATE's wParam when the window loses activation.
constexpr uint32_t kActivateInactive = 0;

}  // namespace

// WM_CLOSE has no entry because OnWndMsg takes it before the base class dispatches anything.
MIROVA_BEGIN_MESSAGE_MAP(CommonWebDialog, mfc::CDialog)
  MIROVA_ON_MESSAGE(mfc::WM_MOVE, OnMove)
  MIROVA_ON_MESSAGE(mfc::WM_MOVING, OnMoving)
  MIROVA_ON_MESSAGE(mfc::WM_ACTIVATE, OnActivate)
MIROVA_END_MESSAGE_MAP()

CommonWebDialog::CommonWebDialog(uint32_t templateId, uint32_t /*iconId: the toolkit's window icon stays*/,
                                 const mirova_ustring& title, const mirova_ustring& url, const mirova_ustring& name,
                                 int width, int height, int left, int top, mfc::CWnd* parent,
                                 webengine::WindowStyle windowStyle, bool useCloseHelper, bool sizeIsContentSize)
    : mfc::CDialog(templateId, parent),
      windowStyle(windowStyle),
      title(title),
      url(url),
      templateId(templateId),
      resultCode(mfc::IDCANCEL),
      useCloseHelper(useCloseHelper),
      placementSection(u"WebCommonDialog_" + name),
      named(!name.empty()),
      sizeIsContentSize(sizeIsContentSize),
      focusDebouncer(100, [this] {
        // The view may have closed between the trigger and this call, so the pointer is checked
        // before it is used.
        if (webengine::WebView::IsLiveWebView(webView)) webView->Focus();
      }) {
  // Stored values win over the arguments, which serve only as defaults. Both are unscaled, so they
  // go through the same scaling below: with a factor of 1.5 a stored width of 400 becomes 600
  // device pixels.
  if (named) {
    mirova::prefs::IPreferences& prefs = mirova::prefs::Get();
    left = prefs.GetInt(placementSection, u"Left", left);
    top = prefs.GetInt(placementSection, u"Top", top);
    width = prefs.GetInt(placementSection, u"Width", width);
    height = prefs.GetInt(placementSection, u"Height", height);
  }
  // -1 means "no position" and stays negative whatever the scale.
  this->left = left < 0 ? left : ScaleForDpi(left);
  this->top = top < 0 ? top : ScaleForDpi(top);
  this->width = ScaleForDpi(width);
  this->height = ScaleForDpi(height);
}

CommonWebDialog::~CommonWebDialog() {
  // Entries are still here only when no view took them over; until then the dialog owns these raw
  // pointers.
  for (auto& [name, callback] : pendingActionCallbacks) delete callback;
  for (webengine::CustomSchemeHandler* handler : pendingSchemeHandlers) delete handler;
  // A view whose browser never came is never closed by the engine.
  if (webengine::WebView::IsLiveWebView(webView) && !webView->Impl().IsBrowserCreated()) delete webView;
}

intptr_t CommonWebDialog::ShowModal() {
  // Must be set before the dialog runs, since OnClose chooses between EndDialog and DestroyWindow
  // by it.
  modal = true;
  return DoModal();
}

intptr_t CommonWebDialog::DoModal() { return mfc::CDialog::DoModal(); }

// The first call creates the window, even with show false; later calls only show or hide it. False
// is returned only when creation fails, not when the window is hidden.
bool CommonWebDialog::ShowNonModal(bool show) {
  modal = false;
  // There is no desktop window to belong to here: both styles make a top-level window.
  if (m_hWnd == nullptr && !Create(templateId, nullptr)) return false;
  ShowWindow(show ? mfc::SW_SHOW : mfc::SW_HIDE);
  return true;
}

void CommonWebDialog::CloseDialog(int code) {
  // A code has meaning only for a modal run. resultSet tells OnClose that the code was given on
  // purpose; otherwise it reports IDCANCEL.
  if (modal) {
    resultSet = true;
    resultCode = code;
  }
  CloseDialog();
}

void CommonWebDialog::CloseDialog() {
  if (m_hWnd == nullptr) return;
  // Hidden first, so the window disappears at once even if the view takes longer to close. From
  // then on SaveSizeAndPosition also ignores it, as it skips invisible windows.
  ShowWindow(mfc::SW_HIDE);
  SendMessage(mfc::WM_CLOSE, 0, 0);
}

// Goes through WM_CLOSE instead of ending the dialog directly, so the view gets its chance to
// close first.
void CommonWebDialog::OnCancel() { SendMessage(mfc::WM_CLOSE, 0, 0); }

bool CommonWebDialog::OnWndMsg(uint32_t message, mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  if (message != mfc::WM_CLOSE) return mfc::CDialog::OnWndMsg(message, wParam, lParam, result);
  OnClose();
  if (result != nullptr) *result = 0;
  return true;
}

bool CommonWebDialog::IsShown() const { return m_hWnd != nullptr && IsWindowVisible(); }

bool CommonWebDialog::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  // Negative coordinates, the mark for no position, become 0 here: left -1 with width 600 gives a
  // rectangle from 0 to 600.
  mfc::CRect rect(left < 0 ? 0 : left, top < 0 ? 0 : top, 0, 0);
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  // Width and height describe the content in this mode, so the frame is added before the window is
  // placed.
  if (sizeIsContentSize) {
    rect = WindowRectForContent(rect);
    const mfc::CRect minimum = WindowRectForContent(mfc::CRect(0, 0, minWidth, minHeight));
    minWidth = minimum.right;
    minHeight = minimum.bottom;
    const mfc::CRect maximum = WindowRectForContent(mfc::CRect(0, 0, maxWidth, maxHeight));
    maxWidth = maximum.right;
    maxHeight = maximum.bottom;
  }
  mfc::WINDOWPLACEMENT placement;
  placement.rcNormalPosition = rect;
  SetWindowPlacement(&placement);
  ApplyTrackingLimits();

  // Read after the placement is set, so the view is created with the client area of the final
  // window size.
  const mfc::CRect browser = GetBrowserPosition();
  webView = webengine::WebView::Create(m_hWnd, url, browser.left, browser.top, browser.Width(), browser.Height(),
                                       useCloseHelper);
  // The dialog still opens without a view. Whatever is pending stays with the dialog, and the
  // destructor frees it.
  if (webView == nullptr) return true;
  for (auto& [name, callback] : pendingActionCallbacks) webView->RegisterActionCallback(name, callback);
  // The view has the callbacks now; leaving them listed would make the destructor delete them as
  // well.
  pendingActionCallbacks.clear();
  pendingActionCallbacks.shrink_to_fit();
  for (webengine::CustomSchemeHandler* handler : pendingSchemeHandlers) webView->RegisterCustomSchemeHandler(handler);
  pendingSchemeHandlers.clear();
  // Applied after the view was created with url, so stored HTML takes the place of that page.
  if (!pendingHtml.empty()) {
    webView->SetHtml(pendingHtml);
    pendingHtml.clear();
  }
  // The default callback keeps the history buttons current. A callback supplied by the caller
  // replaces it, and then updating those buttons is up to that callback.
  webView->SetLoadingStateCallback(pendingLoadingStateCallback ? pendingLoadingStateCallback.release()
                                                               : new LoadStateCallback(*this));
  webView->SetScrollbarsEnabled(scrollbarsEnabled);
  if (pendingOnCloseCallback) webView->SetOnCloseCallback(pendingOnCloseCallback.release());
  if (pendingDownloadCallback) webView->SetDownloadCallback(pendingDownloadCallback.release());
  if (!title.empty()) {
    // Set before the text, so a title given by the caller is not replaced by the page's; without
    // one the view's default applies.
    webView->SetKeepWindowTitle(true);
    SetWindowText(title);
  }
  return true;
}

// Measures the frame as the live window's size minus its client area and adds it to the right and
// bottom edges; the origin stays. If the window is 416 by 339 and its client area 400 by 300,
// content of 800 by 600 gives 816 by 639. Without a window there is nothing to measure and the
// rectangle comes back unchanged.
mfc::CRect CommonWebDialog::WindowRectForContent(const mfc::CRect& content) const {
  if (m_hWnd == nullptr) return content;
  mfc::CRect window;
  mfc::CRect client;
  GetWindowRect(&window);
  GetClientRect(&client);
  return {content.left, content.top, content.right + window.Width() - client.Width(),
          content.bottom + window.Height() - client.Height()};
}

// A maximum of 0 means unlimited. Each axis is judged alone, and a maximum below the minimum is
// left out: minimum 300 with maximum 200 yields 300 and 0.
CommonWebDialog::TrackingLimits CommonWebDialog::GetTrackingLimits() const {
  TrackingLimits limits{minWidth, minHeight, 0, 0};
  if (maxWidth > 0 && maxWidth >= minWidth) limits.maxWidth = maxWidth;
  if (maxHeight > 0 && maxHeight >= minHeight) limits.maxHeight = maxHeight;
  return limits;
}

void CommonWebDialog::OnClose() {
  // The page's view closes first; the engine sends the close again once
  // its browser has gone.
  if (webView != nullptr && webengine::WebView::IsLiveWebView(webView) && !webView->Close()) return;
  // Reached only when there is no live view or its Close returned true.
  if (modal) {
    EndDialog(resultSet ? resultCode : mfc::IDCANCEL);
  } else {
    DestroyWindow();
  }
  // Runs while webView still holds its value; DialogIsClosed runs after it has been cleared.
  DialogIsClosing();
  // A view whose browser exists is left to the engine; only one that never got a browser is
  // deleted here. Clearing the pointer makes later setter calls store their values again.
  if (webengine::WebView::IsLiveWebView(webView) && !webView->Impl().IsBrowserCreated()) delete webView;
  webView = nullptr;
  DialogIsClosed();
}

void CommonWebDialog::OnSize(uint32_t type, int cx, int cy) {
  mfc::CDialog::OnSize(type, cx, cy);
  // Size changes before the view exists, such as those caused by the placement in OnInitDialog,
  // are neither passed on nor saved.
  if (webView == nullptr) return;
  const mfc::CRect browser = GetBrowserPosition();
  webView->SetPosition(browser.left, browser.top, browser.Width(), browser.Height());
  SaveSizeAndPosition();
  webView->NotifyMoveOrResizeStarted();
}

mfc::LRESULT CommonWebDialog::OnMove(mfc::WPARAM, mfc::LPARAM) {
  SaveSizeAndPosition();
  if (webView != nullptr) webView->NotifyMoveOrResizeStarted();
  return 0;
}

// Only informs the view while the window is being dragged; saving is left to OnMove.
mfc::LRESULT CommonWebDialog::OnMoving(mfc::WPARAM, mfc::LPARAM) {
  if (webView != nullptr) webView->NotifyMoveOrResizeStarted();
  return 0;
}

mfc::LRESULT CommonWebDialog::OnActivate(mfc::WPARAM wParam, mfc::LPARAM) {
  // The low word holds the activation state, the high word is nonzero for a minimized window. A
  // wParam of 0x00010001 means activated but minimized, so it cancels the focus.
  const uint32_t state = static_cast<uint32_t>(wParam & 0xFFFF);
  const bool minimized = ((wParam >> 16) & 0xFFFF) != 0;
  if (state != kActivateInactive && !minimized) {
    focusDebouncer.Trigger();
  } else {
    // Drops a focus request still waiting, which would otherwise pull the focus into a window that
    // has just lost it.
    focusDebouncer.Cancel();
  }
  return 0;
}

bool CommonWebDialog::OnEraseBkgnd(mfc::CDC* dc) {
  // The view covers the whole client area, so erasing beneath it would only cause flicker.
  if (webView != nullptr) return false;
  return mfc::CDialog::OnEraseBkgnd(dc);
}

bool CommonWebDialog::PreTranslateMessage(mfc::MSG* msg) { return mfc::CDialog::PreTranslateMessage(msg); }

void CommonWebDialog::SaveSizeAndPosition() {
  // An unnamed dialog has no section of its own to save to, and a hidden window's placement is not
  // one the user has chosen.
  if (!named || m_hWnd == nullptr || !IsWindowVisible()) return;
  mfc::WINDOWPLACEMENT placement;
  if (!GetWindowPlacement(&placement)) return;
  // The normal rectangle is the restored one, so a maximized or minimized window does not
  // overwrite the size to return to.
  const mfc::CRect& normal = placement.rcNormalPosition;
  left = normal.left;
  top = normal.top;
  width = normal.Width();
  height = normal.Height();
  mirova::prefs::IPreferences& prefs = mirova::prefs::Get();
  // Stored without the DPI factor, which the constructor applies again: at 1.5, 600 device pixels
  // are saved as 400 and stay right on a screen with another scale.
  prefs.SetInt(placementSection, u"Left", UnscaleForDpi(left));
  prefs.SetInt(placementSection, u"Top", UnscaleForDpi(top));
  prefs.SetInt(placementSection, u"Width", UnscaleForDpi(width));
  prefs.SetInt(placementSection, u"Height", UnscaleForDpi(height));
}

// The browser fills the client area; without a window the rectangle is empty.
mfc::CRect CommonWebDialog::GetBrowserPosition() const {
  mfc::CRect client;
  if (m_hWnd != nullptr) GetClientRect(&client);
  return client;
}

// Once the view exists url is left alone, so GoHome keeps returning to the last address set before
// that.
void CommonWebDialog::SetURL(const mirova_ustring& address) {
  if (webView != nullptr) {
    webView->LoadUrl(address);
  } else {
    url = address;
  }
}

void CommonWebDialog::SetFileURL(const mirova_ustring& path, const mirova_ustring& suffix) {
  mirova_ustring target = mirova::utils::NormalizePath(path);
  // Appended after normalizing, so that a query or fragment is not treated as part of the path.
  if (!suffix.empty()) target += suffix;
  if (webView == nullptr) {
    url = u"file://" + target;
    return;
  }
  // Loads only when the page shown is a different one, so repeated calls with the same file do not
  // reload it.
  if (mirova::utils::NormalizePath(webView->GetCurrentUrl()) != target) webView->LoadFile(target);
}

void CommonWebDialog::SetFileURL(const mirova_ustring& path) { SetFileURL(path, mirova_ustring()); }

void CommonWebDialog::SetHtml(const mirova_ustring& html) {
  if (webView != nullptr) {
    webView->SetHtml(html);
  } else {
    // Empty HTML counts as none: OnInitDialog then leaves the page at url in place.
    pendingHtml = html;
  }
}

void CommonWebDialog::ExecuteJavaScript(const mirova_ustring& code) {
  // Code passed before the view exists is dropped, not queued.
  if (webView != nullptr) webView->ExecuteJavaScript(code);
}

void CommonWebDialog::GetCurrentUrl(mirova_ustring& out) const {
  // Empty without a view, even if an address is already stored in url.
  out = webView != nullptr ? webView->GetCurrentUrl() : mirova_ustring();
}

void CommonWebDialog::ReloadCurrentUrl() {
  if (webView != nullptr) webView->Reload();
}

// Without a view there is no history to move in.
void CommonWebDialog::GoBack() {
  if (webView != nullptr) webView->GoBack();
}
void CommonWebDialog::GoForward() {
  if (webView != nullptr) webView->GoForward();
}
void CommonWebDialog::GoHome() {
  // Home is the stored start address, not the first entry of the history.
  if (webView != nullptr) webView->LoadUrl(url);
}
bool CommonWebDialog::CanGoBack() const { return webView != nullptr && webView->CanGoBack(); }
bool CommonWebDialog::CanGoForward() const { return webView != nullptr && webView->CanGoForward(); }

std::string CommonWebDialog::GetElementNameById(const std::string& id) {
  // An empty result can therefore also mean that there is no view yet.
  return webView != nullptr ? webView->GetElementNameById(id) : std::string();
}
std::string CommonWebDialog::GetElementValueById(const std::string& id) {
  return webView != nullptr ? webView->GetElementValueById(id) : std::string();
}

// Before the view exists the dialog takes ownership of the callback and keeps it in order of
// registration; null is ignored. The result is true in every case, so it does not show whether
// anything was registered.
bool CommonWebDialog::RegisterActionCallback(const mirova_ustring& name, webengine::ActionCallback* callback) {
  if (webView != nullptr) {
    webView->RegisterActionCallback(name, callback);
  } else if (callback != nullptr) {
    pendingActionCallbacks.emplace_back(name, callback);
  }
  return true;
}

// Ownership and result follow RegisterActionCallback: handlers wait in the dialog until
// OnInitDialog passes them on.
bool CommonWebDialog::RegisterCustomSchemeHandler(webengine::CustomSchemeHandler* handler) {
  if (webView != nullptr) {
    webView->RegisterCustomSchemeHandler(handler);
  } else if (handler != nullptr) {
    pendingSchemeHandlers.push_back(handler);
  }
  return true;
}

void CommonWebDialog::SetLoadingStateCallback(std::unique_ptr<webengine::LoadingStateCallback> callback) {
  if (webView != nullptr) {
    webView->SetLoadingStateCallback(callback.release());
  } else {
    // A second call before the view exists destroys the earlier callback; passing null brings back
    // the default LoadStateCallback.
    pendingLoadingStateCallback = std::move(callback);
  }
}

void CommonWebDialog::SetOnCloseCallback(std::unique_ptr<webengine::OnCloseCallback> callback) {
  if (webView != nullptr) {
    webView->SetOnCloseCallback(callback.release());
  } else {
    pendingOnCloseCallback = std::move(callback);
  }
}

void CommonWebDialog::SetDownloadCallback(std::unique_ptr<webengine::DownloadCallback> callback) {
  if (webView != nullptr) {
    webView->SetDownloadCallback(callback.release());
  } else {
    pendingDownloadCallback = std::move(callback);
  }
}

// Sets the outer size. Before the window exists, a dialog measured by its content ignores the
// call, because width and height then mean the content; SetContentSize is the counterpart.
void CommonWebDialog::SetSize(int newWidth, int newHeight) {
  newWidth = ScaleForDpi(newWidth);
  newHeight = ScaleForDpi(newHeight);
  if (m_hWnd != nullptr) {
    SetWindowPos(nullptr, 0, 0, newWidth, newHeight, mfc::SWP_NOMOVE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
  } else if (!sizeIsContentSize) {
    width = newWidth;
    height = newHeight;
  }
}

// Without a window the outputs stay untouched and the result is false; either pointer may be null.
bool CommonWebDialog::GetSize(int* outWidth, int* outHeight) const {
  if (m_hWnd == nullptr) return false;
  mfc::CRect rect;
  GetWindowRect(&rect);
  if (outWidth != nullptr) *outWidth = UnscaleForDpi(rect.Width());
  if (outHeight != nullptr) *outHeight = UnscaleForDpi(rect.Height());
  return true;
}

void CommonWebDialog::SetContentSize(int newWidth, int newHeight) {
  newWidth = ScaleForDpi(newWidth);
  newHeight = ScaleForDpi(newHeight);
  if (m_hWnd != nullptr) {
    // The frame can be measured on the live window, so the outer size is computed from the wanted
    // content size.
    const mfc::CRect window = WindowRectForContent(mfc::CRect(0, 0, newWidth, newHeight));
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height(),
                 mfc::SWP_NOMOVE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
  } else if (sizeIsContentSize) {
    width = newWidth;
    height = newHeight;
  }
}

bool CommonWebDialog::GetContentSize(int* outWidth, int* outHeight) const {
  if (m_hWnd == nullptr) return false;
  mfc::CRect rect;
  GetClientRect(&rect);
  if (outWidth != nullptr) *outWidth = UnscaleForDpi(rect.Width());
  if (outHeight != nullptr) *outHeight = UnscaleForDpi(rect.Height());
  return true;
}

void CommonWebDialog::SetPosition(int x, int y) {
  x = ScaleForDpi(x);
  y = ScaleForDpi(y);
  if (m_hWnd != nullptr) {
    // SWP_NOSIZE makes the two zero sizes irrelevant.
    SetWindowPos(nullptr, x, y, 0, 0, mfc::SWP_NOSIZE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
  } else {
    // Kept until OnInitDialog places the window.
    left = x;
    top = y;
  }
}

bool CommonWebDialog::GetPosition(int* x, int* y) const {
  if (m_hWnd == nullptr) return false;
  mfc::CRect rect;
  GetWindowRect(&rect);
  if (x != nullptr) *x = UnscaleForDpi(rect.left);
  if (y != nullptr) *y = UnscaleForDpi(rect.top);
  return true;
}

// Returns device pixels, unlike GetSize and GetPosition. Before the window exists these are the
// stored values, so left and top may be negative and the size may be that of the content.
CommonWebDialog::Frame CommonWebDialog::GetFrame() const {
  if (m_hWnd == nullptr) {
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height)};
  }
  mfc::CRect rect;
  GetWindowRect(&rect);
  return {static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.Width()),
          static_cast<float>(rect.Height())};
}

void CommonWebDialog::SetMinSize(int newWidth, int newHeight) {
  minWidth = ScaleForDpi(newWidth);
  minHeight = ScaleForDpi(newHeight);
  ApplyTrackingLimits();
}

// A maximum below the minimum is stored but has no effect until the minimum drops: 500 is ignored
// while the minimum is 600 and applies once that is lowered to 400. The two setters can thus be
// called in either order.
void CommonWebDialog::SetMaxSize(int newWidth, int newHeight) {
  maxWidth = ScaleForDpi(newWidth);
  maxHeight = ScaleForDpi(newHeight);
  ApplyTrackingLimits();
}

void CommonWebDialog::GetMinSize(int* outWidth, int* outHeight) const {
  if (outWidth != nullptr) *outWidth = UnscaleForDpi(minWidth);
  if (outHeight != nullptr) *outHeight = UnscaleForDpi(minHeight);
}

// Reports the stored maximum even while GetTrackingLimits leaves it out.
void CommonWebDialog::GetMaxSize(int* outWidth, int* outHeight) const {
  if (outWidth != nullptr) *outWidth = UnscaleForDpi(maxWidth);
  if (outHeight != nullptr) *outHeight = UnscaleForDpi(maxHeight);
}

namespace frontkit {
// The toolkit's side, in web_dialog_limits.cpp: nothing without a GTK window.
void ApplyWindowSizeLimits(mfc::HWND window, int minWidth, int minHeight, int maxWidth, int maxHeight);
}  // namespace frontkit

// Limits set before the window exists are not lost: OnInitDialog calls this again once there is
// one. All four values are passed each time, since a change to one minimum can switch a maximum on
// or off.
void CommonWebDialog::ApplyTrackingLimits() {
  if (m_hWnd == nullptr) return;
  const TrackingLimits limits = GetTrackingLimits();
  frontkit::ApplyWindowSizeLimits(m_hWnd, limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
}
