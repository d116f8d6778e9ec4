// The browser side of the action bridge: answers a page's request for the
// action names, turns its calls into requests for the web view, and sends
// their results, progress and completion back to the calling frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"
#include "common/webengine/process_channel.h"

namespace mirova::webengine {

class ActionRunner;
class IBrowserHost;

struct PendingBrowserCall {
  std::shared_ptr<IBrowserHost> browser;
  mirova::utils::mirova_ustring name;
  int64_t frameId = 0;
  int32_t contextId = 0;
  int32_t callId = 0;
  int32_t requestId = 0;
  bool progressWanted = false;
  mirova::utils::Variant result;
};

// The engine's value kinds (null, bool, int, double, string, list,
// dictionary) as variants; every other kind becomes null.
mirova::utils::Variant ToVariant(const mirova::utils::Variant& engineValue);
mirova::utils::Variant ToEngineValue(const mirova::utils::Variant& value);

// Lives on the engine's browser user-interface thread and locks nothing.
class ActionRouter {
 public:
  static std::shared_ptr<ActionRouter> Create(ActionRunner* runner);
  explicit ActionRouter(ActionRunner* runner);

  void AddActionName(const std::string& name);
  // True when the message was one of the router's.
  bool OnBrowserMessage(const std::shared_ptr<IBrowserHost>& browser, ProcessId sourceProcess,
                        const ProcessMessage& message);
  // Calls without a web view or for a name outside `actionNames` are
  // taken and dropped.
  bool HandleCall(const std::shared_ptr<IBrowserHost>& browser, const ProcessMessage& message);
  void SendActionNames(IBrowserHost& browser);
  void SetResult(int32_t requestId, const mirova::utils::Variant& result);
  void SendProgress(IBrowserHost* browser, int32_t requestId, int32_t progress);
  // Sends the call's result and forgets the call: a later result, progress
  // or completion for it does nothing.
  void SendCompleted(IBrowserHost* browser, int32_t requestId);

  // Engine events the router is told of; they change nothing.
  void OnBeforeBrowse(IBrowserHost* browser) { (void)browser; }
  void OnBeforeClose(IBrowserHost* browser) { (void)browser; }
  void OnRenderProcessTerminated(IBrowserHost* browser) { (void)browser; }

  // Cleared when the web view detaches from its client handler.
  void SetRunner(ActionRunner* newRunner) { runner = newRunner; }
  int32_t NextId();

  const std::unordered_set<std::string>& GetActionNames() const { return actionNames; }
  size_t GetPendingCallCount() const { return pendingCalls.size(); }
  // For tests of the id counter.
  void SetLastRequestId(int32_t id) { nextRequestId = id; }

 private:
  int32_t nextRequestId = 0;
  ActionRunner* runner = nullptr;
  std::map<int32_t, PendingBrowserCall> pendingCalls;
  std::unordered_set<std::string> actionNames{8};
};

}  // namespace mirova::webengine
