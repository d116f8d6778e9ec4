// The native half of one embedded browser view: its client handler, the
// registry of the actions its pages may run, and the queue that brings
// their requests to the user-interface thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/trusted_origins.h"
#include "common/webengine/web_view_callbacks.h"

namespace mirova::webengine {

class IBrowserHost;
class ITaskRunner;

namespace internal {
class ClientApp;
class ClientHandler;
}  // namespace internal

// Lives on the user-interface thread; RunAction may be called from any.
class WebViewImpl : public ActionRunner, public LoadingStateCallback, public OnAfterBrowserCreatedCallback {
 public:
  using CallbackSet = std::set<std::shared_ptr<ActionCallback>>;
  // Starts the task on a thread of its own; throws std::system_error when
  // no thread can be started.
  using WorkerStarter = std::function<void(std::function<void()> task)>;

  // On the GLib main loop and the process's engine application.
  WebViewImpl();
  WebViewImpl(std::shared_ptr<ITaskRunner> uiRunner, const internal::ClientApp* application);
  ~WebViewImpl();
  WebViewImpl(const WebViewImpl&) = delete;
  WebViewImpl& operator=(const WebViewImpl&) = delete;

  // The view takes ownership. The same object twice under one name is one entry.
  void RegisterActionCallback(const mirova::utils::mirova_ustring& name, ActionCallback* callback);
  bool RunAction(int32_t requestId, const mirova::utils::mirova_ustring& name,
                 const std::vector<mirova::utils::Variant>& arguments) override;
  void DispatchActions();
  void OnAfterBrowserCreated() override;
  void CompleteBrowserCreation();

  // Relayed to the owner's callback on a later turn, unless the view is
  // closing by then.
  void OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override;
  void OnLoadError(const mirova::utils::mirova_ustring& failedUrl,
                   const mirova::utils::mirova_ustring& errorText) override;

  // True when the owner may finish closing now; false when the close goes
  // on (OnClosed follows) or is refused.
  bool Close();
  // Before the browser exists the last position waits for it.
  void SetPosition(int x, int y, int width, int height);
  static void MoveBrowserWindow(IBrowserHost& host, int x, int y, int width, int height);
  // WebKit needs no warning of a move.
  void NotifyMoveOrResizeStarted() {}
  void SetContextMenuEnabled(bool enabled);
  void SetKeepWindowTitle(bool keep);
  // The view takes ownership of each and deletes the one it replaces.
  void SetOnCloseCallback(OnCloseCallback* callback);
  void SetLoadingStateCallback(LoadingStateCallback* callback);
  void SetDownloadCallback(DownloadCallback* callback);
  void DeleteTempFile();

  // Pages allowed to run actions; by default the program's "client:" pages
  // and local pages in its folder, and always the temporary page.
  TrustedOrigins& GetTrustedOrigins() { return trustedOrigins; }
  bool IsTrustedPage(const std::string& url) const;

  bool IsCloseStarted() const { return closeStarted; }
  bool IsClosed() const { return closed; }

  // Detached std::threads unless replaced.
  void SetWorkerStarter(WorkerStarter starter) { workerStarter = std::move(starter); }
  bool IsBrowserCreated() const { return browserCreated; }

  std::shared_ptr<internal::ClientHandler> clientHandler;
  // A page the owner wrote to a file; deleted with the view.
  mirova::utils::mirova_ustring tempPagePath;
  // Set by the owner right after construction.
  bool useCloseHelper = false;

 private:
  struct ActionTask {
    std::vector<std::shared_ptr<ActionCallback>> callbacks;
    std::shared_ptr<internal::ClientHandler> clientHandler;
    mirova::utils::mirova_ustring name;
    ActionRequest request;
  };
  static void RunActionTask(const ActionTask& task);
  // Runs the member on the user-interface thread later, unless the view is gone by then.
  void PostToView(void (WebViewImpl::*member)());
  void PostToView(std::function<void(WebViewImpl&)> work);
  void CreateCloseHelperWindow();
  bool CloseThroughHelperWindow();
  bool OnHelperWindowClose();
  // Steps shared by Close and the helper window: finish, wait, or ask the
  // engine to close the browser.
  bool ContinueClose();

  std::shared_ptr<ITaskRunner> uiRunner;
  std::map<mirova::utils::mirova_ustring, CallbackSet, mirova::utils::UStringOrdinalLess> actions;
  std::vector<ActionRequest> pendingRequests;
  std::mutex requestMutex;
  std::unique_ptr<OnCloseCallback> onCloseCallback;
  std::unique_ptr<LoadingStateCallback> loadingStateCallback;
  std::unique_ptr<DownloadCallback> downloadCallback;
  bool dispatching = false;
  bool closePending = false;
  bool closeStarted = false;
  bool closed = false;
  bool browserCreated = false;
  std::atomic_flag rectLock = ATOMIC_FLAG_INIT;
  struct PendingRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool pending = false;
  } pendingRect;
  bool closeHelperWindow = false;
  TrustedOrigins trustedOrigins;
  WorkerStarter workerStarter;
  // Tasks posted for the view hold it weakly: they find it gone once the
  // view is destroyed.
  std::shared_ptr<WebViewImpl*> liveness;
};

}  // namespace mirova::webengine
