/*
 * Turns a page's call message into a numbered request for the runner and addresses the outcome by
 * the frame, context and call ids that came with the call. HandleCall stores those ids in
 * pendingCalls under a fresh request id; SetResult, SendProgress and SendCompleted find them again
 * by that id, and SendCompleted removes the entry. A result has to be set before completion, which
 * sends whatever is stored by then. Nothing is locked, so everything has to run on one thread.
 */
#include "common/webengine/action_router.h"

#include <utility>
#include <vector>

#include "common/utils/json_document.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/browser_host.h"

namespace mirova::webengine {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

namespace {

// The engine's JSON writer's text of a list or dictionary.
mirova_ustring JsonText(const Variant& engineValue) {
  mirova::utils::JsonDocument::Ptr document(mirova::utils::JsonDocument::Create());
  document->GetRoot().SetVariant(engineValue);
  mirova_ustring text;
  document->ToString(text);
  return text;
}

// False covers a missing browser, a channel that has gone and a failed send alike, so callers may
// pass a null browser without checking first.
bool SendToFrame(IBrowserHost* browser, int64_t frameId, const ProcessMessage& message) {
  if (browser == nullptr) return false;
  IProcessChannel* channel = browser->GetProcessChannel();
  return channel != nullptr && channel->SendProcessMessageToFrame(frameId, ProcessId::renderer, message);
}

}  // namespace

// Containers are rebuilt element by element, so an unsupported kind nested inside becomes null in
// its own place: a list of 1, an unsupported value and "a" still has three elements, with null in
// the middle.
Variant ToVariant(const Variant& engineValue) {
  switch (engineValue.GetType()) {
    case Variant::kBool:
    case Variant::kInt32:
    case Variant::kDouble:
    case Variant::kString:
      return engineValue;
    case Variant::kVector: {
      mirova::utils::VariantVector list;
      list.reserve(engineValue.GetVector().size());
      for (const Variant& element : engineValue.GetVector()) list.push_back(ToVariant(element));
      return list;
    }
    case Variant::kDictionary: {
      mirova::utils::VariantDictionary dictionary;
      for (const auto& [key, element] : engineValue.GetDictionary()) dictionary[key] = ToVariant(element);
      return dictionary;
    }
    default:
      return {};
  }
}

Variant ToEngineValue(const Variant& value) {
  // The engine kinds are the variant kinds that ToVariant keeps.
  return ToVariant(value);
}

std::shared_ptr<ActionRouter> ActionRouter::Create(ActionRunner* runner) {
  return std::make_shared<ActionRouter>(runner);
}

ActionRouter::ActionRouter(ActionRunner* runner) : runner(runner) { actionNames.max_load_factor(1.0f); }

void ActionRouter::AddActionName(const std::string& name) { actionNames.insert(name); }

int32_t ActionRouter::NextId() {
  // The counter starts at 0 and -1 is followed by 1, so 0 is never handed out; the client handler
  // uses 0 for actions started by an address, which have no pending call.
  if (nextRequestId == -1) {
    nextRequestId = 1;
  } else {
    // Wraps from the largest id to the smallest through unsigned arithmetic.
    nextRequestId = static_cast<int32_t>(static_cast<uint32_t>(nextRequestId) + 1u);
  }
  return nextRequestId;
}

bool ActionRouter::OnBrowserMessage(const std::shared_ptr<IBrowserHost>& browser, ProcessId sourceProcess,
                                    const ProcessMessage& message) {
  (void)sourceProcess;
  // A false from HandleCall, given for a message that is too short, passes through and tells the
  // caller that the message was not taken.
  if (message.name == kCallMessage) return HandleCall(browser, message);
  if (message.name == kCancelMessage) {
    // Read and nothing more: no part of the program cancels an action.
    if (!message.arguments.empty()) (void)message.arguments[0].AsInt32();
    return true;
  }
  if (message.name == kSetupActionsMessage) {
    if (browser) SendActionNames(*browser);
    return true;
  }
  return false;
}

// Arguments 0 and 1 are the halves of the frame id, then come the context id, the call id, the
// progress flag and the name; from index 6 on they belong to the action itself. With exactly five
// the name stays empty.
bool ActionRouter::HandleCall(const std::shared_ptr<IBrowserHost>& browser, const ProcessMessage& message) {
  const std::vector<Variant>& arguments = message.arguments;
  if (arguments.size() < 5) return false;

  PendingBrowserCall call;
  call.browser = browser;
  // The low half goes through uint32_t so that its sign is not spread over the high half: low -1
  // and high 1 give 0x1FFFFFFFF, while a sign-extended low half would turn the whole id into -1.
  const uint32_t low = static_cast<uint32_t>(arguments[0].AsInt32());
  const int64_t high = arguments[1].AsInt32();
  call.frameId = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
  call.contextId = arguments[2].AsInt32();
  call.callId = arguments[3].AsInt32();
  call.progressWanted = arguments[4].AsBool();
  if (arguments.size() > 5) call.name = arguments[5].GetString();
  std::vector<Variant> callArguments;
  for (size_t i = 6; i < arguments.size(); ++i) callArguments.push_back(ToVariant(arguments[i]));

  // A call nothing can answer is not kept: without a web view, or for a name
  // no page was given, it would wait for a completion that never comes.
  if (runner == nullptr || actionNames.count(call.name.ToUtf8()) == 0) return true;

  call.requestId = NextId();
  const int32_t requestId = call.requestId;
  const mirova_ustring name = call.name;
  // Stored before the runner starts, because a runner that completes the action inside RunAction
  // must already find the entry. The id and name are copied beforehand, as the call is moved from
  // here and its entry may be gone by then.
  pendingCalls[requestId] = std::move(call);
  runner->RunAction(requestId, name, callArguments);
  return true;
}

void ActionRouter::SendActionNames(IBrowserHost& browser) {
  ProcessMessage message{kAddMessage, {}};
  message.arguments.reserve(actionNames.size());
  for (const std::string& name : actionNames) message.arguments.emplace_back(mirova_ustring(name.c_str(), name.size()));
  IProcessChannel* channel = browser.GetProcessChannel();
  if (channel != nullptr) channel->SendProcessMessage(ProcessId::renderer, message);
}

// Only stores the value: the page sees nothing until SendCompleted, and a second result replaces
// the first.
void ActionRouter::SetResult(int32_t requestId, const Variant& result) {
  const auto found = pendingCalls.find(requestId);
  if (found != pendingCalls.end()) found->second.result = result;
}

void ActionRouter::SendProgress(IBrowserHost* browser, int32_t requestId, int32_t progress) {
  const auto found = pendingCalls.find(requestId);
  if (found == pendingCalls.end() || !found->second.progressWanted) return;
  const PendingBrowserCall& call = found->second;
  SendToFrame(browser, call.frameId, {kProgressMessage, {call.contextId, call.callId, progress}});
}

void ActionRouter::SendCompleted(IBrowserHost* browser, int32_t requestId) {
  const auto found = pendingCalls.find(requestId);
  if (found == pendingCalls.end()) return;
  const PendingBrowserCall& call = found->second;
  Variant result = ToEngineValue(call.result);
  // Lists and dictionaries cross as JSON text, simple values as they are. A call whose result was
  // never set completes with null.
  if (result.GetType() == Variant::kVector || result.GetType() == Variant::kDictionary) result = JsonText(result);
  SendToFrame(browser, call.frameId, {kCompletedMessage, {call.contextId, call.callId, result}});
  // Erased whether or not the send succeeded, so a completion is not repeated. It has to come
  // last, since `call` refers into the entry.
  pendingCalls.erase(found);
}

}  // namespace mirova::webengine
