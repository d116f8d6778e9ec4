// Named native actions that web content may trigger, and the interface
// through which a request for one reaches the web view.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"

namespace mirova::webengine {

// The native handler of one action name.
class ActionCallback {
 public:
  // The registry destroys callbacks through this interface.
  virtual ~ActionCallback() = default;
  // A navigation to "qdx:<name>@<parameter>".
  virtual void Execute(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& parameter) = 0;
  // A page script's call; the result goes back to the page.
  virtual mirova::utils::Variant ExecuteWithResult(const mirova::utils::mirova_ustring& name,
                                                   const std::vector<mirova::utils::Variant>& arguments,
                                                   std::function<void(int)> progress) {
    (void)name, (void)arguments, (void)progress;
    return {};
  }
  // True only when ExecuteWithResult is safe to call concurrently and touches
  // no user-interface object.
  virtual bool CanRunOnWorkerThread() { return false; }
};

class ActionRunner {
 public:
  // Request id 0 is a navigation; any other id is a page script's call.
  // Callable from any thread.
  virtual bool RunAction(int32_t requestId, const mirova::utils::mirova_ustring& name,
                         const std::vector<mirova::utils::Variant>& arguments) = 0;

 protected:
  ~ActionRunner() = default;
};

struct ActionRequest {
  int32_t requestId = 0;
  mirova::utils::mirova_ustring name;
  std::vector<mirova::utils::Variant> arguments;
  // Carried along, not used.
  mirova::utils::Variant result;
};

}  // namespace mirova::webengine
