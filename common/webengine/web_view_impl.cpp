/*
 * Connects one embedded browser to its owner. Action requests enter through RunAction, wait in a
 * mutex-guarded queue and run from DispatchActions, on the user-interface thread or a worker.
 * Engine events are also put off to a later turn, by tasks that hold the view weakly and do
 * nothing once it is destroyed. The client handler is shared with running tasks and may outlive
 * the view, so the destructor cuts its links back. With a browser present, closing takes two
 * passes through ContinueClose: one asks the browser to close, the next reports it closed.
 */
#include "common/webengine/web_view_impl.h"

#include <system_error>
#include <thread>
#include <utility>

#include "common/utils/app_folders.h"
#include "common/utils/file_logger.h"
#include "common/utils/file_utils.h"
#include "common/webengine/browser_host.h"
#include "common/webengine/client_app.h"
#include "common/webengine/builtin_actions.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/glib_task_runner.h"
#include "common/webengine/task_runner.h"
#include "common/webengine/web_engine.h"

namespace mirova::webengine {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

namespace {

// A page view is a need of an engine whose start waits.
const internal::ClientApp* StartedApplication() {
  GetWebEngine().EnsureStarted();
  return GetWebEngine().GetApplication();
}

}  // namespace

WebViewImpl::WebViewImpl() : WebViewImpl(std::make_shared<GlibTaskRunner>(), StartedApplication()) {}

// The client handler is declared before the runner in the class, so it is built first and copies
// the shared pointer before the next initializer moves it away.
WebViewImpl::WebViewImpl(std::shared_ptr<ITaskRunner> uiRunner, const internal::ClientApp* application)
    : clientHandler(std::make_shared<internal::ClientHandler>(uiRunner, application)),
      uiRunner(std::move(uiRunner)),
      liveness(std::make_shared<WebViewImpl*>(this)) {
  clientHandler->SetWebView(this);
  clientHandler->SetLoadingObserver(this);
  clientHandler->SetAfterCreatedCallback(this);
  // The handler can outlive the view, so the check captures the liveness token instead of this;
  // with the view gone, no page is trusted.
  clientHandler->SetTrustCheck([weak = std::weak_ptr<WebViewImpl*>(liveness)](const std::string& url) {
    const std::shared_ptr<WebViewImpl*> view = weak.lock();
    return view && (**view).IsTrustedPage(url);
  });
  trustedOrigins.AddScheme(internal::ClientApp::kSchemeName);
  trustedOrigins.AddFolder(mirova::utils::GetModuleFolder());
  RegisterActionCallback(u"openExternalUrl", new internal::OpenExternalUrlCallback());
  RegisterActionCallback(u"LoginSuccess", new internal::WebLoginActionCallback());
  RegisterActionCallback(u"LogoutSuccess", new internal::WebLogoutActionCallback());
}

// Dropping the token first turns tasks still in the queue into no-ops. The handler may still be
// held by a worker's ActionTask, so each raw pointer it has into the view is cleared and its trust
// check is replaced by one that refuses.
WebViewImpl::~WebViewImpl() {
  DeleteTempFile();
  liveness.reset();
  actions.clear();
  clientHandler->SetWebView(nullptr);
  clientHandler->SetLoadingObserver(nullptr);
  clientHandler->SetAfterCreatedCallback(nullptr);
  clientHandler->SetDownloadCallback(nullptr);
  clientHandler->SetTrustCheck([](const std::string&) { return false; });
}

void WebViewImpl::PostToView(std::function<void(WebViewImpl&)> work) {
  uiRunner->PostTask([weak = std::weak_ptr<WebViewImpl*>(liveness), work = std::move(work)] {
    if (const std::shared_ptr<WebViewImpl*> view = weak.lock()) work(**view);
  });
}

// The temporary page is matched afresh on each call because the owner may set or change
// tempPagePath at any time; a path that was replaced or deleted stops being trusted with it.
bool WebViewImpl::IsTrustedPage(const std::string& url) const {
  if (trustedOrigins.IsTrusted(url)) return true;
  if (tempPagePath.empty()) return false;
  TrustedOrigins page;
  page.AddFile(tempPagePath);
  return page.IsTrusted(url);
}

void WebViewImpl::PostToView(void (WebViewImpl::*member)()) {
  uiRunner->PostTask([weak = std::weak_ptr<WebViewImpl*>(liveness), member] {
    if (const std::shared_ptr<WebViewImpl*> view = weak.lock()) ((**view).*member)();
  });
}

void WebViewImpl::RegisterActionCallback(const mirova_ustring& name, ActionCallback* callback) {
  if (callback == nullptr) return;
  CallbackSet& callbacks = actions[name];
  // The search comes before the pointer is wrapped: a second shared_ptr made from the same raw
  // pointer would delete the object a second time.
  for (const auto& registered : callbacks) {
    if (registered.get() == callback) return;
  }
  callbacks.insert(std::shared_ptr<ActionCallback>(callback));
}

bool WebViewImpl::RunAction(int32_t requestId, const mirova_ustring& name, const std::vector<Variant>& arguments) {
  if (requestId != 0) {
    // The page may have changed since its call was let through.
    const std::shared_ptr<IBrowserHost> browser = clientHandler->GetBrowser();
    // A refused call is still completed, so that it does not stay open, and still counts as
    // handled. Requests with id 0 skip this check.
    if (!browser || !IsTrustedPage(browser->GetUrl())) {
      clientHandler->CompleteAction(requestId);
      return true;
    }
  }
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
    // Swapping empties the queue under the lock and runs the callbacks outside it. A callback that
    // calls RunAction would otherwise block on a mutex its own thread holds.
    requests.swap(pendingRequests);
  }

  for (ActionRequest& request : requests) {
    const auto found = actions.find(request.name);
    if (found == actions.end()) continue;
    const CallbackSet& callbacks = found->second;

    // Id 0 marks a call that expects no answer: callbacks get the first argument alone, as a
    // string, and nothing is reported back.
    if (request.requestId == 0) {
      mirova_ustring parameter;
      if (!request.arguments.empty()) request.arguments[0].TryGetString(parameter);
      // Iterates over a copy, so a callback may register another one under the same name without
      // disturbing the loop.
      for (const std::shared_ptr<ActionCallback>& callback : std::vector<std::shared_ptr<ActionCallback>>(
               callbacks.begin(), callbacks.end())) {
        callback->Execute(request.name, parameter);
      }
      continue;
    }

    bool worker = !callbacks.empty();
    // One callback that declines keeps the whole request on this thread, since all callbacks of a
    // request run in sequence as one task.
    for (const auto& callback : callbacks) worker = callback->CanRunOnWorkerThread() && worker;
    // The task owns its callbacks, handler and arguments, so a worker can finish after the view is
    // destroyed.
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
        // The first task was moved into the shared one before the thread failed to start, so it is
        // built again from the request, which was only copied.
        task = ActionTask{{callbacks.begin(), callbacks.end()}, clientHandler, request.name, request};
      }
    }
    RunActionTask(task);
  }

  dispatching = false;
  // A Close made during the dispatch was put off to here. The flag above must be cleared first, or
  // Close would only put itself off again.
  if (closePending) {
    Close();
  } else {
    std::lock_guard<std::mutex> guard(requestMutex);
    if (!pendingRequests.empty()) PostToView(&WebViewImpl::DispatchActions);
  }
}

// Sends one result per callback and stops early once the browser is gone. It touches no view
// state, which lets it run on either thread.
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
  const std::shared_ptr<IBrowserHost> browser = clientHandler->GetBrowser();
  if (!browser) return;
  for (const auto& [name, callbacks] : actions) clientHandler->RegisterActionName(name.ToUtf8());
  const std::string startupUrl = clientHandler->GetStartupUrl();
  if (!startupUrl.empty()) browser->LoadUrl(startupUrl);
  // Spins only for the short copy and reset; the move itself happens after the lock is released.
  while (rectLock.test_and_set(std::memory_order_acquire)) {
  }
  const PendingRect rect = pendingRect;
  pendingRect = PendingRect();
  rectLock.clear(std::memory_order_release);
  if (rect.pending) MoveBrowserWindow(*browser, rect.x, rect.y, rect.width, rect.height);
  browserCreated = true;
}

void WebViewImpl::OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) {
  // The closing state is read when the task runs, not when the event arrives, so an event queued
  // just before a close is dropped.
  PostToView([=](WebViewImpl& view) {
    if (view.loadingStateCallback && !view.closeStarted && !view.clientHandler->IsCloseRequested()) {
      view.loadingStateCallback->OnLoadingStateChange(isLoading, canGoBack, canGoForward);
    }
  });
}

void WebViewImpl::OnLoadError(const mirova_ustring& failedUrl, const mirova_ustring& errorText) {
  PostToView([=](WebViewImpl& view) {
    if (view.loadingStateCallback && !view.closeStarted && !view.clientHandler->IsCloseRequested()) {
      view.loadingStateCallback->OnLoadError(failedUrl, errorText);
    }
  });
}

// Positions set before creation overwrite each other: after (0, 0, 100, 100) and then (10, 10,
// 200, 200), only the second is applied by CompleteBrowserCreation.
void WebViewImpl::SetPosition(int x, int y, int width, int height) {
  if (const std::shared_ptr<IBrowserHost> browser = clientHandler->GetBrowser(); browser && browserCreated) {
    MoveBrowserWindow(*browser, x, y, width, height);
    return;
  }
  while (rectLock.test_and_set(std::memory_order_acquire)) {
  }
  pendingRect = PendingRect{x, y, width, height, true};
  rectLock.clear(std::memory_order_release);
}

void WebViewImpl::MoveBrowserWindow(IBrowserHost& host, int x, int y, int width, int height) {
  host.SetBounds(x, y, width, height);
}

void WebViewImpl::SetContextMenuEnabled(bool enabled) { clientHandler->SetContextMenuEnabled(enabled); }

void WebViewImpl::SetKeepWindowTitle(bool keep) { clientHandler->SetKeepWindowTitle(keep); }

void WebViewImpl::SetOnCloseCallback(OnCloseCallback* callback) { onCloseCallback.reset(callback); }

void WebViewImpl::SetLoadingStateCallback(LoadingStateCallback* callback) { loadingStateCallback.reset(callback); }

void WebViewImpl::SetDownloadCallback(DownloadCallback* callback) {
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer.
  if (callback != downloadCallback.get()) downloadCallback.reset(callback);
  clientHandler->SetDownloadCallback(callback);
}

void WebViewImpl::DeleteTempFile() {
  if (tempPagePath.empty()) return;
  mirova::utils::DeleteFileForced(tempPagePath);
  tempPagePath.clear();
}

bool WebViewImpl::Close() {
  // The owner is asked only until the close has started; later calls continue it and cannot be
  // refused.
  if (!closeStarted && onCloseCallback && !onCloseCallback->CanClose()) return false;
  // Callbacks are still on the stack, so the close waits for the end of DispatchActions. With the
  // helper, the browser moves out now and the owner may go on at once.
  if (dispatching) {
    closePending = true;
    if (!useCloseHelper) return false;
    CreateCloseHelperWindow();
    return true;
  }
  closePending = false;
  if (useCloseHelper && clientHandler->GetBrowser()) {
    CreateCloseHelperWindow();
    return CloseThroughHelperWindow();
  }
  return ContinueClose();
}

// The first call marks the start, asks the browser to close and returns false. Calls before the
// handler reports closing change nothing and return false. The next one sets closed, fires
// OnClosed and returns true; from then on calls return true without a second OnClosed.
bool WebViewImpl::ContinueClose() {
  if (closed) return true;
  if (closeStarted && !clientHandler->IsClosing()) return false;
  closeStarted = true;
  const std::shared_ptr<IBrowserHost> browser = clientHandler->GetBrowser();
  if (clientHandler->IsClosing() || !browser) {
    closed = true;
    if (onCloseCallback) onCloseCallback->OnClosed();
    return true;
  }
  browser->CloseBrowser(false);
  return false;
}

void WebViewImpl::CreateCloseHelperWindow() {
  if (closeHelperWindow) return;
  const std::shared_ptr<IBrowserHost> browser = clientHandler->GetBrowser();
  if (!browser) return;
  // The helper may be told to close after the owner has deleted the view:
  // it then lets the browser go without asking anyone.
  closeHelperWindow = browser->MoveToCloseHelper([weak = std::weak_ptr<WebViewImpl*>(liveness)] {
    const std::shared_ptr<WebViewImpl*> view = weak.lock();
    return !view || (**view).OnHelperWindowClose();
  });
}

bool WebViewImpl::CloseThroughHelperWindow() {
  // The request flag keeps repeated calls from posting a second close. The answer is true either
  // way, because the browser no longer depends on the owner's window.
  if (!clientHandler->IsBrowserClosed() && !clientHandler->IsClosing() && !clientHandler->IsCloseRequested()) {
    if (const std::shared_ptr<IBrowserHost> browser = clientHandler->GetBrowser()) browser->PostCloseToHelper();
    clientHandler->SetCloseRequested(true);
  }
  return true;
}

bool WebViewImpl::OnHelperWindowClose() { return ContinueClose(); }

}  // namespace mirova::webengine
