/*
 * Implements the web view that dialogs hold, on top of an engine described by a set of replaceable
 * functions. Create prepares a view, asks the engine for a browser and lists the view as live;
 * until the browser exists, addresses are kept as the startup address and scripts are dropped.
 * When the browser closes, a task posted to the user-interface queue deletes the view. Callers
 * therefore do not own the pointer for good, and code that runs later must check IsLiveWebView or
 * the `liveness` token first.
 */
#include "frontkit/web_view.h"

#include <glib.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "common/utils/file_logger.h"
#include "common/utils/file_utils.h"
#include "common/webengine/browser_host.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/glib_task_runner.h"
#include "common/webengine/trusted_origins.h"
#include "common/webengine/web_view_impl.h"
#include "frontkit/custom_scheme_handler.h"

namespace frontkit {
// In webkit_web_view_host.cpp: views on the host program's engine.
void AddHostBrowserFunctions(mirova::webengine::WebViewEngine& engine);
}  // namespace frontkit

namespace mirova::webengine {

using utils::mirova_ustring;

namespace {

WebViewEngine HostEngine() {
  WebViewEngine engine;
  engine.uiRunner = std::make_shared<GlibTaskRunner>();
  engine.runLoopOnce = [] {
    // The iteration does not block. When nothing was ready it sleeps for a millisecond, so that a
    // caller looping on it does not use a whole processor core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  };
  // Supplies the browser functions; `createBrowser` is not set above, and Create returns null
  // without it.
  frontkit::AddHostBrowserFunctions(engine);
  return engine;
}

// Built on first use. Each view copies it at creation, so a later replacement does not reach
// existing views, except in RegisterCustomSchemeHandler, which asks for the current engine.
WebViewEngine& CurrentEngine() {
  static WebViewEngine engine = HostEngine();
  return engine;
}

// Holds plain pointers and owns nothing: Create adds a view and the destructor removes it.
std::vector<WebView*>& LiveViews() {
  static std::vector<WebView*> views;
  return views;
}

// Pages of another origin that may read the answers of the program's schemes.
const TrustedOrigins& SchemeReaders() {
  static const TrustedOrigins origins = ProgramPages();
  return origins;
}

}  // namespace

void SetWebViewEngine(WebViewEngine engine) {
  CurrentEngine() = engine.createBrowser ? std::move(engine) : HostEngine();
}

// Keeps the last navigation state for CanGoBack and CanGoForward and passes
// everything on to the owner's callback.
class WebView::LoadingStateTracker final : public LoadingStateCallback {
 public:
  // Takes ownership of `owner`, which may be null; the flags are kept either way.
  LoadingStateTracker(WebView& view, LoadingStateCallback* owner) : view_(view), owner_(owner) {}
  void OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override {
    view_.canGoBack = canGoBack;
    view_.canGoForward = canGoForward;
    if (owner_) owner_->OnLoadingStateChange(isLoading, canGoBack, canGoForward);
  }
  void OnLoadError(const mirova_ustring& failedUrl, const mirova_ustring& errorText) override {
    if (owner_) owner_->OnLoadError(failedUrl, errorText);
  }

 private:
  WebView& view_;
  std::unique_ptr<LoadingStateCallback> owner_;
};

// `liveness` has its one lasting share in the view, so weak pointers to it expire when the
// destructor lets go. The tracker is installed without an owner so that the history flags work
// even if no dialog sets a callback.
WebView::WebView(const WebViewEngine& engine)
    : impl(std::make_unique<WebViewImpl>(engine.uiRunner, nullptr)),
      engine(engine),
      liveness(std::make_shared<WebView*>(this)) {
  impl->clientHandler->SetAfterCreatedCallback(this);
  impl->SetLoadingStateCallback(new LoadingStateTracker(*this, nullptr));
}

WebView* WebView::Create(mfc::HWND parent, const mirova_ustring& url, int x, int y, int width, int height,
                         bool useCloseHelper) {
  const WebViewEngine& engine = CurrentEngine();
  if (!engine.createBrowser) return nullptr;
  std::unique_ptr<WebView> view(new WebView(engine));
  // Deleting the view inside the engine's close notice could pull it from
  // under an action being dispatched: it goes on the next turn instead.
  view->impl->clientHandler->SetOnCloseCallback(
      [runner = engine.uiRunner, weak = std::weak_ptr<WebView*>(view->liveness)] {
        runner->PostTask([weak] {
          // If the view was deleted before this task runs, the lock fails and nothing happens.
          // Otherwise `live` keeps the stored pointer valid while the destructor drops the view's
          // own share.
          if (const std::shared_ptr<WebView*> live = weak.lock()) delete *live;
        });
      });
  // The address and the callbacks must be in place before the engine is asked, because it works
  // with the handler from then on.
  view->impl->clientHandler->SetStartupUrl(url.ToUtf8());
  view->impl->useCloseHelper = useCloseHelper;
  // On refusal the unique pointer deletes the view, which has not been listed yet.
  if (!engine.createBrowser(parent, view->impl->clientHandler, x, y, width, height)) return nullptr;
  LiveViews().push_back(view.get());
  return view.release();
}

WebView::~WebView() {
  if (!impl->clientHandler->IsClosing()) utils::CFileLogger::LogF(u"Deleting WebView before DoClose.\n");
  std::vector<WebView*>& live = LiveViews();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // From here on, a deletion that is still queued finds the view gone, so it cannot be deleted
  // twice.
  liveness.reset();
  impl->clientHandler->SetOnCloseCallback(nullptr);
  // The handler is shared and may outlive the view, and this callback is a bare pointer to the
  // view, so it has to be cleared before `impl` goes.
  impl->clientHandler->SetAfterCreatedCallback(nullptr);
  impl.reset();
}

bool WebView::IsLiveWebView(const WebView* view) {
  const std::vector<WebView*>& live = LiveViews();
  return view != nullptr && std::find(live.begin(), live.end(), view) != live.end();
}

void WebView::OnAfterBrowserCreated() {
  impl->OnAfterBrowserCreated();
  // Called last, so the listener finds the view's own handling done.
  if (afterCreatedListener != nullptr) afterCreatedListener->OnAfterBrowserCreated();
}

void WebView::LoadUrl(const mirova_ustring& url) {
  const std::shared_ptr<IBrowserHost> browser = impl->clientHandler->GetBrowser();
  // Both conditions are needed to load directly. Otherwise the address replaces the startup
  // address, so the last call before creation wins.
  if (impl->IsBrowserCreated() && browser) {
    browser->LoadUrl(url.ToUtf8());
  } else {
    impl->clientHandler->SetStartupUrl(url.ToUtf8());
  }
}

void WebView::LoadFile(const mirova_ustring& path) { LoadUrl(u"file://" + path); }

void WebView::SetHtml(const mirova_ustring& html) {
  // Removes the previous page first, while `tempPagePath` still names it; the write below
  // overwrites that path.
  impl->DeleteTempFile();
  const std::string text = html.ToUtf8();
  impl->tempPagePath = utils::WriteUniqueTempFile(text.data(), static_cast<int32_t>(text.size()), u"zrwebviewtmp",
                                                  u"html");
  LoadUrl(u"file://" + impl->tempPagePath);
}

void WebView::ExecuteJavaScript(const mirova_ustring& code) {
  if (const std::shared_ptr<IBrowserHost> browser = impl->clientHandler->GetBrowser()) {
    browser->ExecuteJavaScript(code.ToUtf8());
  }
}

mirova_ustring WebView::GetCurrentUrl() const {
  const std::shared_ptr<IBrowserHost> browser = impl->clientHandler->GetBrowser();
  // Before the browser exists, the answer is the address it is going to open.
  const std::string url = browser ? browser->GetUrl() : impl->clientHandler->GetStartupUrl();
  return mirova_ustring(url.c_str(), url.size());
}

// The host's browser port has no history operations; the page's own do the same.
void WebView::Reload() { ExecuteJavaScript(u"location.reload()"); }
void WebView::GoBack() {
  if (canGoBack) ExecuteJavaScript(u"history.back()");
}
void WebView::GoForward() {
  if (canGoForward) ExecuteJavaScript(u"history.forward()");
}
// The flags keep their last values when the browser is gone, so its presence is checked as well.
bool WebView::CanGoBack() const { return canGoBack && impl->clientHandler->GetBrowser() != nullptr; }
bool WebView::CanGoForward() const { return canGoForward && impl->clientHandler->GetBrowser() != nullptr; }

void WebView::Focus() {
  if (const std::shared_ptr<IBrowserHost> browser = impl->clientHandler->GetBrowser()) browser->SetFocus(true);
}

void WebView::SetPosition(int x, int y, int width, int height) { impl->SetPosition(x, y, width, height); }
void WebView::NotifyMoveOrResizeStarted() { impl->NotifyMoveOrResizeStarted(); }
bool WebView::Close() { return impl->Close(); }

void WebView::RegisterActionCallback(const mirova_ustring& name, ActionCallback* callback) {
  impl->RegisterActionCallback(name, callback);
}
void WebView::SetLoadingStateCallback(LoadingStateCallback* callback) {
  // Wrapped in a new tracker, because installing the callback directly would stop the updates of
  // the history flags. The flags are stored in the view and survive the exchange.
  impl->SetLoadingStateCallback(new LoadingStateTracker(*this, callback));
}
void WebView::SetOnCloseCallback(OnCloseCallback* callback) { impl->SetOnCloseCallback(callback); }
void WebView::SetDownloadCallback(DownloadCallback* callback) { impl->SetDownloadCallback(callback); }
void WebView::SetScrollbarsEnabled(bool enabled) { impl->clientHandler->SetScrollbarsEnabled(enabled); }
void WebView::SetKeepWindowTitle(bool keep) { impl->SetKeepWindowTitle(keep); }

std::string WebView::GetElementNameById(const std::string& id) { return GetElementAttribute(id, "name"); }
std::string WebView::GetElementValueById(const std::string& id) { return GetElementAttribute(id, "value"); }

std::string WebView::GetElementAttribute(const std::string& id, const std::string& attribute) {
  // A share of its own: the loop below may delete the view, and the handler is still used after
  // that.
  const std::shared_ptr<internal::ClientHandler> handler = impl->clientHandler;
  if (!handler->GetBrowser()) return {};
  // The query lives until the handler no longer needs it: the request may
  // reach the page after this call has given up waiting.
  const auto query = std::make_shared<internal::ClientHandler::DomQuery>(mirova_ustring(id.c_str(), id.size()),
                                                                         mirova_ustring(attribute.c_str(), attribute.size()));
  handler->RequestDomParsing(query.get());
  mirova_ustring reply;
  const auto deadline = std::chrono::steady_clock::now() + engine.replyWait;
  const bool onUiThread = engine.uiRunner->RunsTasksOnCurrentThread();
  const std::weak_ptr<WebView*> weak = liveness;
  while (!handler->GetDomReply(reply) && std::chrono::steady_clock::now() < deadline) {
    // On the user-interface thread the loop has to be run here, or the reply would never be
    // handled while this call blocks it. Other threads just sleep and look again every 50
    // milliseconds.
    if (onUiThread && engine.runLoopOnce) {
      engine.runLoopOnce();
      // The loop may have closed and deleted the view.
      if (weak.expired()) return {};
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Off the user-interface thread the request is posted: the query waits for it.
  if (!onUiThread) engine.uiRunner->PostTask([query] {});
  return reply.ToUtf8();
}

void WebView::RegisterCustomSchemeHandler(CustomSchemeHandler* handler) {
  // Owned from the start, so the handler is deleted even when the engine takes no schemes.
  std::unique_ptr<CustomSchemeHandler> owned(handler);
  const WebViewEngine& current = CurrentEngine();
  if (!owned || !current.registerScheme) return;
  // The factory gets a bare pointer to the origins, which is valid for as long as the process runs
  // because they are static.
  current.registerScheme(std::make_shared<CustomSchemeHandlerFactory>(std::move(owned), &SchemeReaders()));
}

}  // namespace mirova::webengine
