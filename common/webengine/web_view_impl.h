// The native half of one embedded browser view: its client handler, the
// registry of the actions its pages may run, and the queue that brings
// their requests to the user-interface thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/web_view_callbacks.h"

namespace mirova::webengine {

class ITaskRunner;

namespace internal {
class ClientApp;
class ClientHandler;
}  // namespace internal

// Lives on the user-interface thread; RunAction may be called from any.
class WebViewImpl : public ActionRunner, public OnAfterBrowserCreatedCallback {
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

  // Detached std::threads unless replaced.
  void SetWorkerStarter(WorkerStarter starter) { workerStarter = std::move(starter); }
  bool IsBrowserCreated() const { return browserCreated; }

  std::shared_ptr<internal::ClientHandler> clientHandler;

 private:
  struct ActionTask {
    std::vector<std::shared_ptr<ActionCallback>> callbacks;
    std::shared_ptr<internal::ClientHandler> clientHandler;
    mirova::utils::mirova_ustring name;
    ActionRequest request;
  };
  static void RunActionTask(const ActionTask& task);
  // Runs `task` on the user-interface thread later, unless the view is gone by then.
  void PostToView(void (WebViewImpl::*member)());

  std::shared_ptr<ITaskRunner> uiRunner;
  std::map<mirova::utils::mirova_ustring, CallbackSet, mirova::utils::UStringOrdinalLess> actions;
  std::vector<ActionRequest> pendingRequests;
  std::mutex requestMutex;
  bool dispatching = false;
  bool closePending = false;
  bool browserCreated = false;
  WorkerStarter workerStarter;
  // Tasks posted for the view hold it weakly: they find it gone once the
  // view is destroyed.
  std::shared_ptr<WebViewImpl*> liveness;
};

}  // namespace mirova::webengine
