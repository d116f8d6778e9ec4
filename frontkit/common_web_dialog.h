// A dialog showing one web page in its whole client area: it remembers its
// placement per name, keeps what callers give it before its window exists
// and hands it to the page's view once that is made, and runs modally or
// modelessly.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/utils/debouncer.h"
#include "common/utils/ustring.h"
#include "common/webengine/web_view_callbacks.h"
#include "ui/framework/dialog.h"

namespace mirova::webengine {

class ActionCallback;
class CustomSchemeHandler;
class WebView;

// 1: a modeless dialog belongs to the desktop; otherwise it has no parent.
enum WindowStyle : int32_t { kWindowStyleNone = 0, kWindowStyleDesktopChild = 1 };

}  // namespace mirova::webengine

class CommonWebDialog : public mirova::mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  // Sizes are in units of 96 DPI; -1 for left or top means no position.
  CommonWebDialog(uint32_t templateId, uint32_t iconId, const mirova::utils::mirova_ustring& title,
                  const mirova::utils::mirova_ustring& url, const mirova::utils::mirova_ustring& name, int width,
                  int height, int left, int top, mirova::mfc::CWnd* parent,
                  mirova::webengine::WindowStyle windowStyle, bool useCloseHelper, bool sizeIsContentSize);
  ~CommonWebDialog() override;

  intptr_t ShowModal();
  virtual bool ShowNonModal(bool show);
  // On a modal dialog, the result it ends with.
  void CloseDialog(int code);
  void CloseDialog();
  bool IsShown() const;
  bool IsWebViewCreated() const { return webView != nullptr; }

  virtual void SetURL(const mirova::utils::mirova_ustring& address);
  // A query or an anchor may follow the path.
  virtual void SetFileURL(const mirova::utils::mirova_ustring& path, const mirova::utils::mirova_ustring& suffix);
  virtual void SetFileURL(const mirova::utils::mirova_ustring& path);
  virtual void SetHtml(const mirova::utils::mirova_ustring& html);
  virtual void ExecuteJavaScript(const mirova::utils::mirova_ustring& code);
  virtual void GetCurrentUrl(mirova::utils::mirova_ustring& out) const;
  virtual void ReloadCurrentUrl();
  void GoBack();
  void GoForward();
  void GoHome();
  bool CanGoBack() const;
  bool CanGoForward() const;
  virtual void EnableBackButton(bool) {}
  virtual void EnableForwardButton(bool) {}

  // Ownership passes to the page's view. Always true.
  bool RegisterActionCallback(const mirova::utils::mirova_ustring& name, mirova::webengine::ActionCallback* callback);
  bool RegisterCustomSchemeHandler(mirova::webengine::CustomSchemeHandler* handler);
  virtual void SetLoadingStateCallback(std::unique_ptr<mirova::webengine::LoadingStateCallback> callback);
  virtual void SetOnCloseCallback(std::unique_ptr<mirova::webengine::OnCloseCallback> callback);
  void SetDownloadCallback(std::unique_ptr<mirova::webengine::DownloadCallback> callback);
  // Reaches the page's view when it is made.
  void EnableScrollbars(bool enabled) { scrollbarsEnabled = enabled; }
  bool EnabledScrollbars() const { return scrollbarsEnabled; }

  virtual void SetSize(int width, int height);
  virtual bool GetSize(int* width, int* height) const;
  virtual void SetContentSize(int width, int height);
  virtual bool GetContentSize(int* width, int* height) const;
  virtual void SetPosition(int x, int y);
  virtual bool GetPosition(int* x, int* y) const;
  void SetMinSize(int width, int height);
  void SetMaxSize(int width, int height);
  void GetMinSize(int* width, int* height) const;
  void GetMaxSize(int* width, int* height) const;
  // In pixels: the window's screen rectangle, or the stored one without a window.
  struct Frame {
    float x = 0, y = 0, width = 0, height = 0;
  };
  virtual Frame GetFrame() const;
  virtual void SetBackgroundColor(mirova::utils::mirova_ustring color) { backgroundColor = std::move(color); }
  virtual mirova::utils::mirova_ustring GetBackgroundColor() const { return backgroundColor; }
  virtual void SaveSizeAndPosition();
  virtual mirova::mfc::CRect GetBrowserPosition() const;

  // The limits the window manager is given, in pixels: the minimum always,
  // each maximum only when it is set and not below its minimum (0: the
  // system's).
  struct TrackingLimits {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  };
  TrackingLimits GetTrackingLimits() const;

  intptr_t DoModal() override;
  bool OnInitDialog() override;
  // Enter does not close the dialog.
  void OnOK() override {}
  // Escape closes as the close box does, through the page's view.
  void OnCancel() override;
  void DoDataExchange(mirova::mfc::CDataExchange*) override {}
  bool PreTranslateMessage(mirova::mfc::MSG* msg) override;

  mirova::webengine::WebView* GetWebView() const { return webView; }
  bool IsFocusPending() const { return focusDebouncer.IsPending(); }

 protected:
  virtual void DialogIsClosing() {}
  virtual void DialogIsClosed() {}
  std::string GetElementNameById(const std::string& id);
  std::string GetElementValueById(const std::string& id);

  void OnClose() override;
  // The close box reaches OnClose rather than the cancel button.
  bool OnWndMsg(uint32_t message, mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam,
                mirova::mfc::LRESULT* result) override;
  void OnSize(uint32_t type, int cx, int cy) override;
  bool OnEraseBkgnd(mirova::mfc::CDC* dc) override;
  mirova::mfc::LRESULT OnMove(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);
  mirova::mfc::LRESULT OnMoving(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);
  mirova::mfc::LRESULT OnActivate(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);

  mirova::webengine::WindowStyle windowStyle;
  mirova::utils::mirova_ustring backgroundColor;
  mirova::webengine::WebView* webView = nullptr;
  mirova::utils::mirova_ustring title;
  mirova::utils::mirova_ustring url;
  mirova::utils::mirova_ustring pendingHtml;
  uint32_t templateId;
  bool modal = false;
  int resultCode;
  bool resultSet = false;
  bool useCloseHelper;
  mirova::utils::mirova_ustring placementSection;
  bool named;
  int width = 0, height = 0, left = 0, top = 0;
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  bool sizeIsContentSize;
  std::unique_ptr<mirova::webengine::OnCloseCallback> pendingOnCloseCallback;
  std::unique_ptr<mirova::webengine::LoadingStateCallback> pendingLoadingStateCallback;
  std::unique_ptr<mirova::webengine::DownloadCallback> pendingDownloadCallback;
  mirova::utils::Debouncer focusDebouncer;
  std::vector<std::pair<mirova::utils::mirova_ustring, mirova::webengine::ActionCallback*>> pendingActionCallbacks;
  std::vector<mirova::webengine::CustomSchemeHandler*> pendingSchemeHandlers;
  bool scrollbarsEnabled = true;

 private:
  void ApplyTrackingLimits();
  mirova::mfc::CRect WindowRectForContent(const mirova::mfc::CRect& content) const;
};
