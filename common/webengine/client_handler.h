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

#include "common/utils/ustring.h"
#include "common/utils/variant.h"
#include "common/webengine/process_channel.h"

namespace mirova::webengine {

class ActionRouter;
class ActionRunner;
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
};

}  // namespace internal
}  // namespace mirova::webengine
