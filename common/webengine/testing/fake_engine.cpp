/*
 * Start walks the application through its start-up callbacks in a fixed order (command line,
 * schemes, context), all inside the call, and keeps the outcome in the shared record, even when it
 * is set to report failure.
 */
#include "common/webengine/testing/fake_engine.h"

#include "common/webengine/browser_events.h"

namespace mirova::webengine::testing {

bool FakeEngine::Start(const EngineSettings& settings, IBrowserEvents& application) {
  ++record_->startCalls;
  record_->settings = settings;
  record_->commandLine = EngineCommandLine();
  application.OnBeforeCommandLineProcessing(std::string(), record_->commandLine);
  FakeSchemeRegistry registry(record_->schemes);
  application.OnRegisterCustomSchemes(registry);
  application.OnContextInitialized();
  record_->contextInitialized = true;
  record_->started = startSucceeds_;
  return startSucceeds_;
}

}  // namespace mirova::webengine::testing
