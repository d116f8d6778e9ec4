/*
 * Answers the engine's process-level callbacks. Start-up calls add command-line switches and the
 * custom scheme, and requests for pump work go straight to the message pump the object owns.
 * Renderer events fan out to a set of delegates that is empty until OnWebKitInitialized runs the
 * factory given to SetCreateDelegates, so the factory has to be set before that. GetLoadHandler
 * and OnProcessMessageReceived stop at the first delegate that answers.
 */
#include "common/webengine/client_app.h"

#include <cstdlib>
#include <utility>

#include "common/webengine/engine_command_line.h"
#include "common/webengine/external_message_pump_helper_glib.h"
#include "common/webengine/scheme_registry.h"

namespace mirova::webengine::internal {

ClientApp::ClientApp(std::unique_ptr<ExternalMessagePumpHelper> pump) : messagePump(std::move(pump)) {
  // Keeps messagePump from being null after construction; the methods that use it rely on that and
  // do not check.
  if (!messagePump) messagePump = std::make_unique<ExternalMessagePumpHelperGlib>();
}

ClientApp::~ClientApp() = default;

// Has to happen before OnBeforeCommandLineProcessing reads the list. ClientHandler also searches
// the list when it is constructed.
void ClientApp::AddCommandLineSwitch(const std::string& name) { extraSwitches.push_back(name); }

void ClientApp::DrainMessagePump() { messagePump->DrainForShutdown(); }

void ClientApp::OnBeforeCommandLineProcessing(const std::string& processType,
                                              EngineCommandLine& commandLine) {
  (void)processType;  // every process gets the same switches
  commandLine.AppendSwitch("disable-site-isolation-trials");
  for (const std::string& name : extraSwitches) commandLine.AppendSwitch(name);
  // atoi gives 0 for text that does not start with a number, so "1" adds the four switches, while
  // "0", "true" and an unset variable do not.
  const char* disableGpu = std::getenv("ZR_CEF_DISABLE_GPU");
  if (disableGpu != nullptr && std::atoi(disableGpu) != 0) {
    commandLine.AppendSwitch("disable-gpu");
    commandLine.AppendSwitch("disable-gpu-compositing");
    commandLine.AppendSwitch("disable-gpu-rasterization");
    commandLine.AppendSwitch("disable-gpu-vsync");
  }
}

void ClientApp::OnRegisterCustomSchemes(ISchemeRegistry& registry) {
  registry.AddCustomScheme(kSchemeName, kSchemeOptionLocal | kSchemeOptionCorsEnabled);
}

void ClientApp::OnContextInitialized() {
  // The cookie schemes are the engine's defaults plus cookieableSchemes,
  // which stays empty; the engine's defaults need no call.
}

// Passed on without changing threads, so the pump itself has to accept calls from any thread.
void ClientApp::OnScheduleMessagePumpWork(int64_t delayMs) { messagePump->ScheduleWork(delayMs); }

void ClientApp::OnWebKitInitialized() {
  // The factory runs before the loop so that the delegates it adds receive this event too.
  if (createDelegates_) createDelegates_(renderDelegates);
  for (const auto& delegate : renderDelegates) delegate->OnWebKitInitialized(*this);
}

void ClientApp::OnBrowserCreated(IBrowserHost* browser) {
  for (const auto& delegate : renderDelegates) delegate->OnBrowserCreated(*this, browser);
}

void ClientApp::OnBrowserDestroyed(IBrowserHost* browser) {
  for (const auto& delegate : renderDelegates) delegate->OnBrowserDestroyed(*this, browser);
}

ILoadHandler* ClientApp::GetLoadHandler() {
  for (const auto& delegate : renderDelegates) {
    // The first handler found wins. As the set is ordered by address, which delegate that is can
    // differ between runs when several offer one.
    if (ILoadHandler* handler = delegate->GetLoadHandler(*this)) return handler;
  }
  return nullptr;
}

void ClientApp::OnContextCreated(IBrowserHost* browser, IFrame* frame, IScriptContext* context) {
  for (const auto& delegate : renderDelegates) delegate->OnContextCreated(*this, browser, frame, context);
}

void ClientApp::OnContextReleased(IBrowserHost* browser, IFrame* frame, IScriptContext* context) {
  for (const auto& delegate : renderDelegates) delegate->OnContextReleased(*this, browser, frame, context);
}

void ClientApp::OnUncaughtException(IBrowserHost* browser, IFrame* frame, IScriptContext* context,
                                    IScriptException* exception, IScriptStackTrace* stackTrace) {
  for (const auto& delegate : renderDelegates) {
    delegate->OnUncaughtException(*this, browser, frame, context, exception, stackTrace);
  }
}

void ClientApp::OnFocusedNodeChanged(IBrowserHost* browser, IFrame* frame, IDomNode* node) {
  for (const auto& delegate : renderDelegates) delegate->OnFocusedNodeChanged(*this, browser, frame, node);
}

bool ClientApp::OnProcessMessageReceived(IBrowserHost* browser, IFrame* frame, ProcessId sourceProcess,
                                         const ProcessMessage& message) {
  (void)frame;  // the delegates are not given the frame
  for (const auto& delegate : renderDelegates) {
    // Delegates after the one that takes the message do not see it.
    if (delegate->OnProcessMessageReceived(*this, browser, sourceProcess, message)) return true;
  }
  return false;
}

}  // namespace mirova::webengine::internal
