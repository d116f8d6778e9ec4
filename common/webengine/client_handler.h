// The engine client of one web view: keeps the browsers created with it
// (the main browser and its popups), the close flags its owner reads, the
// browser side of the action bridge, and the page-attribute reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"
#include "common/webengine/process_channel.h"

namespace mirova::webengine {

class ActionRouter;
class ActionRunner;
class DownloadCallback;
class IBrowserHost;
class ITaskRunner;
class LoadingStateCallback;
class OnAfterBrowserCreatedCallback;

namespace internal {

class ClientApp;

// Engine callbacks arrive on the user-interface thread, the thread of
// `uiRunner`; the action forwarders may be called from any thread. The
// engine holds shared ownership for each of its browsers, so the handler
// can outlive its web view, which detaches before letting go.
class ClientHandler : public std::enable_shared_from_this<ClientHandler> {
 public:
  // An element id and an attribute name.
  using DomQuery = std::pair<mirova::utils::mirova_ustring, mirova::utils::mirova_ustring>;

  // The switches of `application` decide the cursor rule; without one it is off.
  ClientHandler(std::shared_ptr<ITaskRunner> uiRunner, const ClientApp* application);
  ClientHandler(const ClientHandler&) = delete;
  ClientHandler& operator=(const ClientHandler&) = delete;

  // What the owning web view calls.
  std::shared_ptr<IBrowserHost> GetBrowser() const;
  int32_t GetBrowserId() const;
  bool IsClosing() const { return isClosing.load(); }
  bool IsCloseRequested() const { return closeRequested.load(); }
  void SetCloseRequested(bool requested) { closeRequested.exchange(requested); }
  bool IsBrowserClosed() const { return browserClosed.load(); }
  // Null detaches the web view; the router's runner follows.
  void SetWebView(ActionRunner* runner);
  void SetAfterCreatedCallback(OnAfterBrowserCreatedCallback* observer) { createdObserver = observer; }
  void SetLoadingObserver(LoadingStateCallback* observer) { loadingObserver = observer; }
  void SetContextMenuEnabled(bool enabled) { contextMenuEnabled = enabled; }
  void SetKeepWindowTitle(bool keep) { keepWindowTitle = keep; }
  void SetScrollbarsEnabled(bool enabled) { scrollbarsEnabled = enabled; }
  void SetStartupUrl(const std::string& url) { startupUrl = url; }
  std::string GetStartupUrl() const { return startupUrl; }
  void SetOnCloseCallback(std::function<void()> callback) { onCloseCallback = std::move(callback); }
  // Only while a browser exists, when the router does.
  void RegisterActionName(const std::string& name);
  void CompleteAction(int32_t requestId);
  void ReportActionProgress(int32_t requestId, int32_t progress);
  void SetActionResult(int32_t requestId, const mirova::utils::Variant& result);
  // The caller keeps the query alive until the reply has arrived.
  void RequestDomParsing(const DomQuery* query);
  // The text of the last page-attribute reply; false while none has
  // arrived since the last request.
  bool GetDomReply(mirova::utils::mirova_ustring& text) const;

  bool IsMouseCursorChangeDisabled() const { return mouseCursorChangeDisabled; }
  bool IsContextMenuEnabled() const { return contextMenuEnabled; }
  bool IsKeepWindowTitle() const { return keepWindowTitle; }
  bool IsScrollbarsEnabled() const { return scrollbarsEnabled; }
  int32_t GetBrowserCount() const { return browserCount; }
  const std::list<std::shared_ptr<IBrowserHost>>& GetPopupBrowsers() const { return popupBrowsers; }
  const std::shared_ptr<ActionRouter>& GetActionRouter() const { return actionRouter; }

  // Engine events, on the user-interface thread.
  void OnAfterCreated(const std::shared_ptr<IBrowserHost>& browser);
  // Always false: the engine goes on and closes the window.
  bool DoClose(const std::shared_ptr<IBrowserHost>& browser);
  void OnBeforeClose(const std::shared_ptr<IBrowserHost>& browser);
  bool OnProcessMessageReceived(const std::shared_ptr<IBrowserHost>& browser, ProcessId sourceProcess,
                                const ProcessMessage& message);

  // Which pages may run actions, by their address; without a check every
  // page may.
  void SetTrustCheck(std::function<bool(const std::string& url)> check) { trustCheck = std::move(check); }
  bool IsTrustedPage(const std::string& url) const { return !trustCheck || trustCheck(url); }

  // --- Navigation, loading and downloads ---
  static constexpr int64_t kQuotaLimit = 20971520;
  static constexpr int kErrorAborted = -3;
  static constexpr int kErrorUnknownUrlScheme = -302;
  static bool IsQuotaGranted(int64_t newSize) { return newSize <= kQuotaLimit; }
  // True when `url` is an action address, run when the page showing,
  // `pageUrl`, is trusted and dropped otherwise; the navigation is then
  // cancelled. False, letting it go on, while no web view is attached.
  bool HandleActionUrl(const mirova::utils::mirova_ustring& url, const std::string& pageUrl);
  // True: the engine cancels the navigation.
  bool OnBeforeBrowse(IBrowserHost& browser, const std::string& url);
  // Always true: no browser is created for a popup. Only one the user
  // asked for goes to the desktop's browser, and only a web or mail address.
  bool OnBeforePopup(IBrowserHost& opener, const std::string& targetUrl, bool userGesture);
  void OnRenderViewReady(IBrowserHost& browser);
  void OnRenderProcessTerminated(IBrowserHost& browser);
  void OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward);
  void OnLoadError(IBrowserHost& browser, int errorCode, const std::string& errorText, const std::string& failedUrl);
  // The console line for a failed load; URL and text go in as string literals.
  static std::string LoadErrorScript(int errorCode, const std::string& errorText, const std::string& failedUrl);
  void SetDownloadCallback(DownloadCallback* callback) { downloadCallback = callback; }
  // The path to save to and whether to show the save dialog first.
  std::pair<mirova::utils::mirova_ustring, bool> OnBeforeDownload(const mirova::utils::mirova_ustring& suggestedName);
  void OnDownloadUpdated(bool complete, const mirova::utils::mirova_ustring& fullPath);

  // --- Context menu, developer tools, display ---
  static constexpr int kShowDevToolsCommand = 26500;
  static constexpr int kCloseDevToolsCommand = 26501;
  static constexpr int kInspectElementCommand = 26502;
  static constexpr int kSeparator = -1;
  static constexpr int kMenuTypePage = 1;
  static constexpr int kMenuTypeFrame = 2;
  struct MenuItem {
    int commandId = kSeparator;
    std::string label;
  };
  void OnBeforeContextMenu(int typeFlags, std::vector<MenuItem>& model, bool devToolsResources);
  // True: no menu is shown.
  bool RunContextMenu() const { return !contextMenuEnabled; }
  bool OnContextMenuCommand(IBrowserHost& browser, int commandId, int x, int y);
  void OnTitleChange(IBrowserHost& browser, const std::string& title);
  // Appends the record to "console.log" in the local application-data
  // folder, which is moved to "console.log.1" before it would pass
  // kConsoleLogLimit. Always false: the engine handles the message too.
  static constexpr uint64_t kConsoleLogLimit = 1024 * 1024;
  bool OnConsoleMessage(const std::string& message, const std::string& source, int line);
  static std::string ConsoleRecord(const std::string& message, const std::string& source, int line);
  // True suppresses the change.
  bool OnCursorChange() const { return mouseCursorChangeDisabled; }

 private:
  bool OnUiThread() const;

  std::shared_ptr<ITaskRunner> uiRunner;
  std::string startupUrl;
  bool mouseCursorChangeDisabled = false;
  mutable std::mutex lock;
  std::shared_ptr<IBrowserHost> browser;
  int32_t browserId = 0;
  std::atomic<bool> isClosing{false};
  std::atomic<bool> closeRequested{false};
  std::atomic<bool> browserClosed{false};
  bool keepWindowTitle = false;
  bool contextMenuEnabled = true;
  std::list<std::shared_ptr<IBrowserHost>> popupBrowsers;
  std::string consoleLogPath;
  std::shared_ptr<ActionRouter> actionRouter;
  int32_t browserCount = 0;
  bool scrollbarsEnabled = false;
  mutable std::mutex domReplyMutex;
  bool domReplyReceived = false;
  mirova::utils::mirova_ustring domReplyText;
  ActionRunner* actionRunner = nullptr;
  OnAfterBrowserCreatedCallback* createdObserver = nullptr;
  std::function<void()> onCloseCallback;
  LoadingStateCallback* loadingObserver = nullptr;
  DownloadCallback* downloadCallback = nullptr;
  std::function<bool(const std::string& url)> trustCheck;
};

}  // namespace internal
}  // namespace mirova::webengine
