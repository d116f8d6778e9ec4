// The browser engine as the program sees it: started once with its
// settings and the engine application, pumped, and stopped.
#pragma once

namespace mirova::webengine {

struct EngineSettings;
class IBrowserEvents;

class IEngine {
 public:
  virtual ~IEngine() = default;
  // The application must outlive the engine's run. False when the engine
  // cannot run; nothing needs stopping then.
  virtual bool Start(const EngineSettings& settings, IBrowserEvents& application) = 0;
  // One pass of the engine's pending work on the user-interface thread.
  virtual void DoMessageLoopWork() = 0;
  virtual void Stop() = 0;
};

}  // namespace mirova::webengine
