#include "common/webengine/client_handler.h"

#include <algorithm>

#include "common/webengine/action_router.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/browser_host.h"
#include "common/webengine/client_app.h"
#include "common/webengine/task_runner.h"
#include "common/webengine/web_view_callbacks.h"

namespace mirova::webengine::internal {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

ClientHandler::ClientHandler(std::shared_ptr<ITaskRunner> uiRunner, const ClientApp* application)
    : uiRunner(std::move(uiRunner)) {
  if (application != nullptr) {
    const auto& switches = application->GetExtraSwitches();
    mouseCursorChangeDisabled =
        std::find(switches.begin(), switches.end(), "mouse-cursor-change-disabled") != switches.end();
  }
}

bool ClientHandler::OnUiThread() const { return uiRunner->RunsTasksOnCurrentThread(); }

std::shared_ptr<IBrowserHost> ClientHandler::GetBrowser() const {
  std::lock_guard<std::mutex> guard(lock);
  return browser;
}

int32_t ClientHandler::GetBrowserId() const {
  std::lock_guard<std::mutex> guard(lock);
  return browserId;
}

void ClientHandler::SetWebView(ActionRunner* runner) {
  actionRunner = runner;
  if (actionRouter) actionRouter->SetRunner(runner);
}

void ClientHandler::RegisterActionName(const std::string& name) {
  if (actionRouter) actionRouter->AddActionName(name);
}

void ClientHandler::CompleteAction(int32_t requestId) {
  if (!OnUiThread()) {
    uiRunner->PostTask([self = shared_from_this(), requestId] { self->CompleteAction(requestId); });
    return;
  }
  if (actionRouter) actionRouter->SendCompleted(GetBrowser().get(), requestId);
}

void ClientHandler::ReportActionProgress(int32_t requestId, int32_t progress) {
  std::shared_ptr<IBrowserHost> mainBrowser = GetBrowser();
  if (!mainBrowser) return;
  if (!OnUiThread()) {
    uiRunner->PostTask(
        [self = shared_from_this(), requestId, progress] { self->ReportActionProgress(requestId, progress); });
    return;
  }
  if (actionRouter) actionRouter->SendProgress(mainBrowser.get(), requestId, progress);
}

void ClientHandler::SetActionResult(int32_t requestId, const Variant& result) {
  if (!OnUiThread()) {
    uiRunner->PostTask([self = shared_from_this(), requestId, result] { self->SetActionResult(requestId, result); });
    return;
  }
  if (actionRouter) actionRouter->SetResult(requestId, result);
}

void ClientHandler::RequestDomParsing(const DomQuery* query) {
  if (!OnUiThread()) {
    uiRunner->PostTask([self = shared_from_this(), query] { self->RequestDomParsing(query); });
    return;
  }
  {
    std::lock_guard<std::mutex> guard(domReplyMutex);
    domReplyReceived = false;
  }
  std::shared_ptr<IBrowserHost> mainBrowser = GetBrowser();
  // Without a browser there is no page to ask; the caller checked for one.
  if (!mainBrowser || query == nullptr) return;
  IProcessChannel* channel = mainBrowser->GetProcessChannel();
  if (channel != nullptr) {
    channel->SendProcessMessage(ProcessId::renderer, {kRequestDomParsingMessage, {query->first, query->second}});
  }
}

bool ClientHandler::GetDomReply(mirova_ustring& text) const {
  std::lock_guard<std::mutex> guard(domReplyMutex);
  if (domReplyReceived) text = domReplyText;
  return domReplyReceived;
}

void ClientHandler::OnAfterCreated(const std::shared_ptr<IBrowserHost>& newBrowser) {
  if (!actionRouter) actionRouter = ActionRouter::Create(actionRunner);
  std::shared_ptr<IBrowserHost> mainBrowser = GetBrowser();
  if (mainBrowser) {
    if (newBrowser->IsPopup()) {
      popupBrowsers.push_back(newBrowser);
      // Focus is given on a later turn, once the popup is fully up.
      uiRunner->PostTask([popup = newBrowser] { popup->SetFocus(true); });
    }
  } else {
    std::lock_guard<std::mutex> guard(lock);
    browser = newBrowser;
    browserId = newBrowser->GetIdentifier();
  }
  if (createdObserver != nullptr && !newBrowser->IsPopup()) createdObserver->OnAfterBrowserCreated();
  ++browserCount;
}

bool ClientHandler::DoClose(const std::shared_ptr<IBrowserHost>& closing) {
  if (GetBrowserId() == closing->GetIdentifier()) isClosing.exchange(true);
  return false;
}

void ClientHandler::OnBeforeClose(const std::shared_ptr<IBrowserHost>& closing) {
  if (actionRouter) actionRouter->OnBeforeClose(closing.get());
  if (GetBrowserId() == closing->GetIdentifier()) {
    {
      std::lock_guard<std::mutex> guard(lock);
      browser.reset();
    }
    browserClosed.exchange(true);
    if (onCloseCallback) onCloseCallback();
  } else if (closing->IsPopup()) {
    const auto found = std::find_if(popupBrowsers.begin(), popupBrowsers.end(),
                                    [&](const auto& popup) { return popup->GetIdentifier() == closing->GetIdentifier(); });
    if (found != popupBrowsers.end()) popupBrowsers.erase(found);
  }
  if (--browserCount == 0) actionRouter.reset();
}

bool ClientHandler::OnProcessMessageReceived(const std::shared_ptr<IBrowserHost>& from, ProcessId sourceProcess,
                                             const ProcessMessage& message) {
  if (actionRouter && actionRouter->OnBrowserMessage(from, sourceProcess, message)) return true;
  if (message.name == kFocusedNodeChangedMessage) return true;
  if (message.name == kReplyDomParsingMessage) {
    std::lock_guard<std::mutex> guard(domReplyMutex);
    domReplyText = message.arguments.empty() ? mirova_ustring() : message.arguments[0].GetString();
    domReplyReceived = true;
    return true;
  }
  return false;
}

}  // namespace mirova::webengine::internal
