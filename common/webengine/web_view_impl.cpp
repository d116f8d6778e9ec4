#include "common/webengine/web_view_impl.h"

#include <system_error>
#include <thread>
#include <utility>

#include "common/utils/file_logger.h"
#include "common/webengine/builtin_actions.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/glib_task_runner.h"
#include "common/webengine/task_runner.h"
#include "common/webengine/web_engine.h"

namespace mirova::webengine {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

WebViewImpl::WebViewImpl() : WebViewImpl(std::make_shared<GlibTaskRunner>(), GetWebEngine().GetApplication()) {}

WebViewImpl::WebViewImpl(std::shared_ptr<ITaskRunner> uiRunner, const internal::ClientApp* application)
    : clientHandler(std::make_shared<internal::ClientHandler>(uiRunner, application)),
      uiRunner(std::move(uiRunner)),
      liveness(std::make_shared<WebViewImpl*>(this)) {
  clientHandler->SetWebView(this);
  clientHandler->SetAfterCreatedCallback(this);
  RegisterActionCallback(u"openExternalUrl", new internal::OpenExternalUrlCallback());
  RegisterActionCallback(u"LoginSuccess", new internal::WebLoginActionCallback());
  RegisterActionCallback(u"LogoutSuccess", new internal::WebLogoutActionCallback());
}

WebViewImpl::~WebViewImpl() {
  liveness.reset();
  actions.clear();
  clientHandler->SetWebView(nullptr);
  clientHandler->SetLoadingObserver(nullptr);
  clientHandler->SetAfterCreatedCallback(nullptr);
}

void WebViewImpl::PostToView(void (WebViewImpl::*member)()) {
  uiRunner->PostTask([weak = std::weak_ptr<WebViewImpl*>(liveness), member] {
    if (const std::shared_ptr<WebViewImpl*> view = weak.lock()) ((**view).*member)();
  });
}

void WebViewImpl::RegisterActionCallback(const mirova_ustring& name, ActionCallback* callback) {
  if (callback == nullptr) return;
  CallbackSet& callbacks = actions[name];
  for (const auto& registered : callbacks) {
    if (registered.get() == callback) return;
  }
  callbacks.insert(std::shared_ptr<ActionCallback>(callback));
}

bool WebViewImpl::RunAction(int32_t requestId, const mirova_ustring& name, const std::vector<Variant>& arguments) {
  std::lock_guard<std::mutex> guard(requestMutex);
  pendingRequests.push_back(ActionRequest{requestId, name, arguments, {}});
  PostToView(&WebViewImpl::DispatchActions);
  return true;
}

void WebViewImpl::DispatchActions() {
  // A nested loop inside a callback cannot start a second dispatch; what
  // it finds queued runs from the re-post below.
  if (dispatching) return;
  dispatching = true;
  std::vector<ActionRequest> requests;
  {
    std::lock_guard<std::mutex> guard(requestMutex);
    requests.swap(pendingRequests);
  }

  for (ActionRequest& request : requests) {
    const auto found = actions.find(request.name);
    if (found == actions.end()) continue;
    const CallbackSet& callbacks = found->second;

    if (request.requestId == 0) {
      mirova_ustring parameter;
      if (!request.arguments.empty()) request.arguments[0].TryGetString(parameter);
      for (const std::shared_ptr<ActionCallback>& callback : std::vector<std::shared_ptr<ActionCallback>>(
               callbacks.begin(), callbacks.end())) {
        callback->Execute(request.name, parameter);
      }
      continue;
    }

    bool worker = !callbacks.empty();
    for (const auto& callback : callbacks) worker = callback->CanRunOnWorkerThread() && worker;
    ActionTask task{{callbacks.begin(), callbacks.end()}, clientHandler, request.name, request};
    if (worker) {
      try {
        auto shared = std::make_shared<ActionTask>(std::move(task));
        auto body = [shared] { RunActionTask(*shared); };
        if (workerStarter) {
          workerStarter(body);
        } else {
          std::thread(body).detach();
        }
        continue;
      } catch (const std::system_error& error) {
        mirova::utils::CFileLogger::LogF(u"No thread for the action %s (%s): it runs on the user-interface thread.",
                                         request.name, mirova_ustring(error.what()));
        task = ActionTask{{callbacks.begin(), callbacks.end()}, clientHandler, request.name, request};
      }
    }
    RunActionTask(task);
  }

  dispatching = false;
  if (closePending) {
    // The close protocol resumes here; it comes with the rest of the view.
    closePending = false;
  } else {
    std::lock_guard<std::mutex> guard(requestMutex);
    if (!pendingRequests.empty()) PostToView(&WebViewImpl::DispatchActions);
  }
}

void WebViewImpl::RunActionTask(const ActionTask& task) {
  const int32_t requestId = task.request.requestId;
  for (const std::shared_ptr<ActionCallback>& callback : task.callbacks) {
    if (!task.clientHandler->GetBrowser()) break;
    std::function<void(int)> progress = [handler = task.clientHandler, requestId](int value) {
      handler->ReportActionProgress(requestId, value);
    };
    const Variant result = callback->ExecuteWithResult(task.name, task.request.arguments, std::move(progress));
    task.clientHandler->SetActionResult(requestId, result);
  }
  // Without a browser nothing is sent, but the router forgets the call.
  task.clientHandler->CompleteAction(requestId);
}

void WebViewImpl::OnAfterBrowserCreated() { PostToView(&WebViewImpl::CompleteBrowserCreation); }

void WebViewImpl::CompleteBrowserCreation() {
  if (!clientHandler->GetBrowser()) return;
  for (const auto& [name, callbacks] : actions) clientHandler->RegisterActionName(name.ToUtf8());
  browserCreated = true;
}

}  // namespace mirova::webengine
