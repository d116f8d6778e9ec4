/*
 * Stands between the engine's browser callbacks and the program's web view, for a main browser and
 * its popups. Page messages enter through OnProcessMessageReceived and reach the action router,
 * which starts actions on the runner; SetActionResult, ReportActionProgress and CompleteAction
 * bring the outcome back, moving to the user-interface thread before they touch the router. The
 * router is created with the first browser and dropped with the last, so router calls outside that
 * span do nothing. `lock` guards the main browser and its id, domReplyMutex the page's parsing
 * reply.
 */
#include "common/webengine/client_handler.h"

#include <algorithm>
#include <string>

#include "common/internet/url_parts.h"
#include "common/utils/app_folders.h"
#include "common/utils/file_utils.h"
#include "common/utils/json_document.h"
#include "common/utils/path_utils.h"
#include "common/utils/shell_open.h"

#include "common/webengine/action_callback.h"
#include "common/webengine/action_router.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/browser_host.h"
#include "common/webengine/client_app.h"
#include "common/webengine/task_runner.h"
#include "common/webengine/web_view_callbacks.h"

namespace mirova::webengine::internal {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

namespace {

// A JSON string literal, which is also a script string literal: quotes,
// backslashes and line breaks of the text cannot end it early.
std::string JsonStringLiteral(const std::string& text) {
  // The text is written as the only element of an array and then cut out of it: a"b is written as
  // ["a\"b"] and returned as "a\"b". This relies on the brackets being the first and last
  // characters of the writer's output.
  mirova::utils::JsonDocument::Ptr document(mirova::utils::JsonDocument::Create());
  mirova::utils::JsonValue& root = document->GetRoot();
  root.SetArray();
  mirova::utils::JsonValue element = document->CreateValue();
  element.SetString(mirova_ustring(text.data(), text.size()));
  root.PushBack(element);
  mirova_ustring json;
  document->ToString(json);
  std::string literal = json.ToUtf8();
  // Drop the array's brackets; U+2028 and U+2029 end a line in older
  // script engines and are escaped too.
  literal = literal.substr(1, literal.size() - 2);
  const std::pair<const char*, const char*> separators[] = {{"\xE2\x80\xA8", "\\u2028"}, {"\xE2\x80\xA9", "\\u2029"}};
  for (const auto& [separator, escaped] : separators) {
    // Each separator is three bytes long in UTF-8, hence the 3. The search can resume at the same
    // position because the escape contains no separator.
    for (size_t at = literal.find(separator); at != std::string::npos; at = literal.find(separator, at)) {
      literal.replace(at, 3, escaped);
    }
  }
  return literal;
}

}  // namespace

ClientHandler::ClientHandler(std::shared_ptr<ITaskRunner> uiRunner, const ClientApp* application)
    : uiRunner(std::move(uiRunner)) {
  if (application != nullptr) {
    const auto& switches = application->GetExtraSwitches();
    // Looked up once, so a switch added to the application later does not change this handler.
    mouseCursorChangeDisabled =
        std::find(switches.begin(), switches.end(), "mouse-cursor-change-disabled") != switches.end();
  }
}

bool ClientHandler::OnUiThread() const { return uiRunner->RunsTasksOnCurrentThread(); }

// Returns an owning pointer, so the browser stays alive for the caller even if OnBeforeClose
// resets the member meanwhile.
std::shared_ptr<IBrowserHost> ClientHandler::GetBrowser() const {
  std::lock_guard<std::mutex> guard(lock);
  return browser;
}

int32_t ClientHandler::GetBrowserId() const {
  std::lock_guard<std::mutex> guard(lock);
  return browserId;
}

// The runner is kept here as well as in the router: OnAfterCreated gives it to a router created
// later, and HandleActionUrl uses it directly. With null, both stop starting actions.
void ClientHandler::SetWebView(ActionRunner* runner) {
  actionRunner = runner;
  if (actionRouter) actionRouter->SetRunner(runner);
}

// Needs the router, so names can be registered only once OnAfterCreated has made it. A name added
// after SendActionNames reaches the page with the next send.
void ClientHandler::RegisterActionName(const std::string& name) {
  if (actionRouter) actionRouter->AddActionName(name);
}

void ClientHandler::CompleteAction(int32_t requestId) {
  if (!OnUiThread()) {
    // The task owns a share of the handler, which therefore outlives its wait in the queue; this
    // requires the handler to be held by a shared_ptr. Run on the right thread, the call passes
    // the check above.
    uiRunner->PostTask([self = shared_from_this(), requestId] { self->CompleteAction(requestId); });
    return;
  }
  // The browser may be null by now; the router then sends nothing but still forgets the call.
  if (actionRouter) actionRouter->SendCompleted(GetBrowser().get(), requestId);
}

void ClientHandler::ReportActionProgress(int32_t requestId, int32_t progress) {
  std::shared_ptr<IBrowserHost> mainBrowser = GetBrowser();
  // Checked before posting, so progress after the main browser has closed costs no task, and again
  // when the task runs, as the browser may have closed in between.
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
    // The result is copied into the task. A worker that sets a result and then completes the
    // action depends on the runner keeping the order in which tasks were posted.
    uiRunner->PostTask([self = shared_from_this(), requestId, result] { self->SetActionResult(requestId, result); });
    return;
  }
  if (actionRouter) actionRouter->SetResult(requestId, result);
}

void ClientHandler::RequestDomParsing(const DomQuery* query) {
  if (!OnUiThread()) {
    // Only the pointer is captured, so the caller has to keep the query alive until the task has
    // run.
    uiRunner->PostTask([self = shared_from_this(), query] { self->RequestDomParsing(query); });
    return;
  }
  {
    std::lock_guard<std::mutex> guard(domReplyMutex);
    // Lowered before the request is sent: the previous reply no longer counts, and a quick new one
    // cannot be wiped out.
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

// Leaves `text` untouched while there is no reply. A reply stays readable until the next request
// lowers the flag.
bool ClientHandler::GetDomReply(mirova_ustring& text) const {
  std::lock_guard<std::mutex> guard(domReplyMutex);
  if (domReplyReceived) text = domReplyText;
  return domReplyReceived;
}

void ClientHandler::OnAfterCreated(const std::shared_ptr<IBrowserHost>& newBrowser) {
  // Comes first so that the observer told below already finds a router to register its action
  // names with.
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
  // Counts every browser, even a later one that is neither the main browser nor a popup and is
  // stored nowhere, because OnBeforeClose counts each one down.
  ++browserCount;
}

bool ClientHandler::DoClose(const std::shared_ptr<IBrowserHost>& closing) {
  // Only marks the main browser as closing; the false below lets the engine carry on with the
  // close.
  if (GetBrowserId() == closing->GetIdentifier()) isClosing.exchange(true);
  return false;
}

void ClientHandler::OnBeforeClose(const std::shared_ptr<IBrowserHost>& closing) {
  if (actionRouter) actionRouter->OnBeforeClose(closing.get());
  if (GetBrowserId() == closing->GetIdentifier()) {
    {
      // The lock is released before onCloseCallback runs: the callback may call GetBrowser, and
      // taking a std::mutex twice on one thread would deadlock. browserId keeps its value.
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
  // Dropping the router also drops its action names and pending calls, with the browser references
  // those hold. A router made later starts without names.
  if (--browserCount == 0) actionRouter.reset();
}

bool ClientHandler::OnProcessMessageReceived(const std::shared_ptr<IBrowserHost>& from, ProcessId sourceProcess,
                                             const ProcessMessage& message) {
  // A call from a page the view does not trust is taken and dropped.
  if (message.name == kCallMessage && (!from || !IsTrustedPage(from->GetUrl()))) return true;
  if (actionRouter && actionRouter->OnBrowserMessage(from, sourceProcess, message)) return true;
  if (message.name == kFocusedNodeChangedMessage) return true;
  if (message.name == kConsoleMessage && message.arguments.size() == 3) {
    OnConsoleMessage(message.arguments[0].GetString().ToUtf8(), message.arguments[1].GetString().ToUtf8(),
                     message.arguments[2].AsInt32());
    return true;
  }
  if (message.name == kReplyDomParsingMessage) {
    std::lock_guard<std::mutex> guard(domReplyMutex);
    // A reply without arguments still counts as one, with empty text, so GetDomReply turns true
    // instead of waiting on.
    domReplyText = message.arguments.empty() ? mirova_ustring() : message.arguments[0].GetString();
    domReplyReceived = true;
    return true;
  }
  return false;
}

}  // namespace mirova::webengine::internal

namespace mirova::webengine::internal {

// True means the address was an action and must not be loaded, even when the page may not run it.
// "qdx:open@a%40b" runs "open" with "a@b": only the first @ separates, and decoding comes after
// the split. "qdx:open" and "qdx:open@" both pass an empty argument.
bool ClientHandler::HandleActionUrl(const mirova_ustring& url, const std::string& pageUrl) {
  if (actionRunner == nullptr) return false;
  if (url.find(u"qdx:") != 0) return false;
  if (!IsTrustedPage(pageUrl)) return true;
  mirova_ustring rest = url.substr(4);
  mirova_ustring argument;
  const size_t at = rest.find(u'@');
  if (at != mirova_ustring::npos) {
    if (at + 1 < rest.size()) argument = mirova::internet::UrlDecode(rest.substr(at + 1));
    rest = rest.substr(0, at);
  }
  // Request id 0 matches no pending call, since NextId skips it, so a result or progress reported
  // for this action finds nothing to update.
  actionRunner->RunAction(0, rest, {Variant(argument)});
  return true;
}

bool ClientHandler::OnBeforeBrowse(IBrowserHost& from, const std::string& url) {
  // Trust is judged by the page the browser is showing, not by the address it is about to open.
  if (HandleActionUrl(mirova_ustring(url.data(), url.size()), from.GetUrl())) return true;
  if (actionRouter) actionRouter->OnBeforeBrowse(&from);
  return false;
}

// Both returns are true, so the engine opens no window of its own; a target the user asked for
// goes to the desktop instead.
bool ClientHandler::OnBeforePopup(IBrowserHost& opener, const std::string& targetUrl, bool userGesture) {
  if (opener.IsWindowRenderingDisabled() || !userGesture) return true;
  mirova::utils::ShellOpenUrl(mirova_ustring(targetUrl.data(), targetUrl.size()));
  return true;
}

void ClientHandler::OnRenderViewReady(IBrowserHost& from) {
  if (actionRouter) actionRouter->SendActionNames(from);
}

void ClientHandler::OnRenderProcessTerminated(IBrowserHost& from) {
  if (actionRouter) actionRouter->OnRenderProcessTerminated(&from);
}

void ClientHandler::OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) {
  if (loadingObserver != nullptr) loadingObserver->OnLoadingStateChange(isLoading, canGoBack, canGoForward);
}

// The address and error text are joined in as string literals, so quotes in them cannot break the
// script. For address "a", text "failed" and code -2 the console shows: Failed to load URL a with
// error failed (-2).
std::string ClientHandler::LoadErrorScript(int errorCode, const std::string& errorText, const std::string& failedUrl) {
  return "console.log(\"Failed to load URL \" + " + JsonStringLiteral(failedUrl) + " + \" with error \" + " +
         JsonStringLiteral(errorText) + " + \" (" + std::to_string(errorCode) + ").\")";
}

void ClientHandler::OnLoadError(IBrowserHost& from, int errorCode, const std::string& errorText,
                                const std::string& failedUrl) {
  if (errorCode == kErrorAborted) return;
  // rfind limited to position 0 can match only at the start, which makes this a prefix test.
  if (errorCode == kErrorUnknownUrlScheme && from.GetUrl().rfind("spotify:", 0) == 0) return;
  // An observer takes the place of the console message; the page gets the script only when there
  // is none.
  if (loadingObserver != nullptr) {
    loadingObserver->OnLoadError(mirova_ustring(failedUrl.data(), failedUrl.size()),
                                 mirova_ustring(errorText.data(), errorText.size()));
    return;
  }
  from.ExecuteJavaScript(LoadErrorScript(errorCode, errorText, failedUrl));
}

// The pair holds the target path and whether to show a save dialog. Without a callback the user is
// always asked, starting from the documents folder.
std::pair<mirova_ustring, bool> ClientHandler::OnBeforeDownload(const mirova_ustring& suggestedName) {
  if (downloadCallback != nullptr) {
    mirova_ustring path = downloadCallback->GetSuggestedPath(suggestedName);
    return {path, downloadCallback->ShowSaveDialog()};
  }
  return {mirova::utils::JoinPath(mirova::utils::GetDocumentsFolder(), suggestedName), true};
}

void ClientHandler::OnDownloadUpdated(bool complete, const mirova_ustring& fullPath) {
  if (complete && downloadCallback != nullptr) downloadCallback->OnDownloadComplete(fullPath);
}

void ClientHandler::OnBeforeContextMenu(int typeFlags, std::vector<MenuItem>& model, bool devToolsResources) {
  if ((typeFlags & (kMenuTypePage | kMenuTypeFrame)) == 0) return;
  // Separates the new entries from existing ones only if there are some: with developer tools an
  // empty menu ends up with four entries, while a filled one gains five.
  if (!model.empty()) model.push_back({kSeparator, {}});
  if (!devToolsResources) return;
  model.push_back({kShowDevToolsCommand, "&Show DevTools"});
  model.push_back({kCloseDevToolsCommand, "Close DevTools"});
  model.push_back({kSeparator, {}});
  model.push_back({kInspectElementCommand, "Inspect Element"});
}

bool ClientHandler::OnContextMenuCommand(IBrowserHost& from, int commandId, int x, int y) {
  switch (commandId) {
    case kShowDevToolsCommand:
      // The point (0, 0) opens the tools without inspecting an element; the inspect command below
      // passes the clicked point instead.
      from.ShowDevTools(0, 0);
      return true;
    case kCloseDevToolsCommand:
      from.CloseDevTools();
      return true;
    case kInspectElementCommand:
      from.ShowDevTools(x, y);
      return true;
    default:
      return false;
  }
}

void ClientHandler::OnTitleChange(IBrowserHost& from, const std::string& title) {
  if (keepWindowTitle) return;
  from.SetWindowTitle(title, GetBrowserId() == from.GetIdentifier());
}

std::string ClientHandler::ConsoleRecord(const std::string& message, const std::string& source, int line) {
  return "Message: " + message + "\r\nSource: " + source + "\r\nLine: " + std::to_string(line) +
         "\r\n-----------------------\r\n";
}

bool ClientHandler::OnConsoleMessage(const std::string& message, const std::string& source, int line) {
  // The path is worked out at the first message and kept for later ones.
  if (consoleLogPath.empty()) {
    consoleLogPath =
        mirova::utils::JoinPath(mirova::utils::GetAppDataFolder(u"", mirova::utils::kProductVersion, false),
                                u"console.log")
            .ToUtf8();
  }
  const std::string record = ConsoleRecord(message, source, line);
  const mirova_ustring path(consoleLogPath.c_str());
  // Tested with the new record included, so the file is moved aside before it would pass the
  // limit. The previous ".1" file is deleted first to free the name, which leaves one older log at
  // most.
  if (mirova::utils::GetFileSize(path) + record.size() > kConsoleLogLimit) {
    const mirova_ustring older = path + u".1";
    mirova::utils::DeleteFileForced(older);
    mirova::utils::MoveFileTo(path, older);
  }
  mirova::utils::AppendTextFile(mirova_ustring(record.data(), record.size()), path);
  // False leaves the engine's own console output in place; OnProcessMessageReceived ignores the
  // value.
  return false;
}

}  // namespace mirova::webengine::internal
