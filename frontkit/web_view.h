// The library's handle on one embedded browser: it owns the engine-neutral
// view, makes the browser inside a dialog's window and offers the page
// operations dialogs need. A web view deletes itself once its browser has
// closed; the process keeps a list of the live ones.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/utils/ustring.h"
#include "common/webengine/web_view_callbacks.h"
#include "ui/framework/window_types.h"

namespace mirova::webengine {

class ActionCallback;
class CustomSchemeHandler;
class CustomSchemeHandlerFactory;
class ITaskRunner;
class WebViewImpl;
namespace internal {
class ClientHandler;
}

// What web views need of the engine they run on: the host program's, or a
// test's.
struct WebViewEngine {
  // The user-interface thread's queue.
  std::shared_ptr<ITaskRunner> uiRunner;
  // Starts making the main browser of `handler` in the parent window at the
  // rectangle; the handler hears of it once it exists. False when refused.
  std::function<bool(mfc::HWND parent, const std::shared_ptr<internal::ClientHandler>& handler, int x, int y,
                     int width, int height)>
      createBrowser;
  // Serves the factory's scheme to every browser of the engine; false when
  // the engine takes no scheme.
  std::function<bool(std::shared_ptr<CustomSchemeHandlerFactory> factory)> registerScheme;
  // Lets the user-interface loop run once, while a page's reply is awaited.
  std::function<void()> runLoopOnce;
  // How long a page's reply is awaited at most.
  std::chrono::milliseconds replyWait{5000};
};

// Replaces the engine of the web views made from now on; one without
// `createBrowser` restores the host program's.
void SetWebViewEngine(WebViewEngine engine);

class WebView final : public OnAfterBrowserCreatedCallback {
 public:
  // Null when the engine refuses to make the browser.
  static WebView* Create(mfc::HWND parent, const utils::mirova_ustring& url, int x, int y, int width, int height,
                         bool useCloseHelper);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  void OnAfterBrowserCreated() override;

  // Before the browser exists the address waits for it.
  void LoadUrl(const utils::mirova_ustring& url);
  void LoadFile(const utils::mirova_ustring& path);
  // Shows the text through one temporary page, replaced by the next call.
  void SetHtml(const utils::mirova_ustring& html);
  void ExecuteJavaScript(const utils::mirova_ustring& code);
  utils::mirova_ustring GetCurrentUrl() const;
  void Reload();
  void GoBack();
  void GoForward();
  // As the last loading state reported them.
  bool CanGoBack() const;
  bool CanGoForward() const;
  void Focus();
  void SetPosition(int x, int y, int width, int height);
  void NotifyMoveOrResizeStarted();
  bool Close();
  // The view takes ownership of each.
  void RegisterActionCallback(const utils::mirova_ustring& name, ActionCallback* callback);
  void SetLoadingStateCallback(LoadingStateCallback* callback);
  void SetOnCloseCallback(OnCloseCallback* callback);
  void SetDownloadCallback(DownloadCallback* callback);
  void SetScrollbarsEnabled(bool enabled);
  void SetKeepWindowTitle(bool keep);
  // The attribute of the page's element; empty without a browser or when
  // no reply came in time.
  std::string GetElementNameById(const std::string& id);
  std::string GetElementValueById(const std::string& id);
  // Takes ownership; the scheme serves every browser of the engine.
  void RegisterCustomSchemeHandler(CustomSchemeHandler* handler);
  static bool IsLiveWebView(const WebView* view);

  WebViewImpl& Impl() { return *impl; }

  // Told after the view's own handling of the browser's creation; not owned.
  OnAfterBrowserCreatedCallback* afterCreatedListener = nullptr;

 private:
  class LoadingStateTracker;
  explicit WebView(const WebViewEngine& engine);
  std::string GetElementAttribute(const std::string& id, const std::string& attribute);

  std::unique_ptr<WebViewImpl> impl;
  WebViewEngine engine;
  bool canGoBack = false;
  bool canGoForward = false;
  // Tasks posted for the view find it gone once it is deleted.
  std::shared_ptr<WebView*> liveness;
};

}  // namespace mirova::webengine
