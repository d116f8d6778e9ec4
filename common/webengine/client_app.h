// The engine application of every engine process: the switches of each
// engine command line, the program's "client" scheme, the message pump of
// the main process, and the render-process events handed on to the render
// delegates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/webengine/browser_events.h"
#include "common/webengine/browser_host.h"
#include "common/webengine/external_message_pump_helper.h"
#include "common/webengine/process_channel.h"

namespace mirova::webengine::internal {

class ClientApp : public IBrowserEvents {
 public:
  // The page side of a renderer process. Every call names the application
  // first.
  class RenderDelegate {
   public:
    virtual ~RenderDelegate() = default;
    virtual void OnWebKitInitialized(ClientApp& app) { (void)app; }
    virtual void OnBrowserCreated(ClientApp& app, IBrowserHost* browser) { (void)app, (void)browser; }
    virtual void OnBrowserDestroyed(ClientApp& app, IBrowserHost* browser) { (void)app, (void)browser; }
    virtual ILoadHandler* GetLoadHandler(ClientApp& app) { (void)app; return nullptr; }
    virtual void OnContextCreated(ClientApp& app, IBrowserHost* browser, IFrame* frame,
                                  IScriptContext* context) {
      (void)app, (void)browser, (void)frame, (void)context;
    }
    virtual void OnContextReleased(ClientApp& app, IBrowserHost* browser, IFrame* frame,
                                   IScriptContext* context) {
      (void)app, (void)browser, (void)frame, (void)context;
    }
    virtual void OnUncaughtException(ClientApp& app, IBrowserHost* browser, IFrame* frame,
                                     IScriptContext* context, IScriptException* exception,
                                     IScriptStackTrace* stackTrace) {
      (void)app, (void)browser, (void)frame, (void)context, (void)exception, (void)stackTrace;
    }
    virtual void OnFocusedNodeChanged(ClientApp& app, IBrowserHost* browser, IFrame* frame,
                                      IDomNode* node) {
      (void)app, (void)browser, (void)frame, (void)node;
    }
    virtual bool OnProcessMessageReceived(ClientApp& app, IBrowserHost* browser,
                                          ProcessId sourceProcess, const ProcessMessage& message) {
      (void)app, (void)browser, (void)sourceProcess, (void)message;
      return false;
    }
  };

  // Ordered by the delegates' addresses: the order they are called in.
  using RenderDelegateSet = std::set<std::shared_ptr<RenderDelegate>>;
  // Fills the delegate set on the renderer's first OnWebKitInitialized; the
  // renderer program supplies it.
  using CreateDelegates = std::function<void(RenderDelegateSet& delegates)>;

  static constexpr const char* kSchemeName = "client";

  // Without a pump, the pump of the GLib main loop.
  explicit ClientApp(std::unique_ptr<ExternalMessagePumpHelper> pump = nullptr);
  ~ClientApp() override;
  ClientApp(const ClientApp&) = delete;
  ClientApp& operator=(const ClientApp&) = delete;

  // Main process, before the engine starts.
  void AddCommandLineSwitch(const std::string& name);
  void DrainMessagePump();
  ExternalMessagePumpHelper& GetMessagePump() { return *messagePump; }
  const std::vector<std::string>& GetExtraSwitches() const { return extraSwitches; }
  const std::vector<std::string>& GetCookieableSchemes() const { return cookieableSchemes; }

  // IBrowserEvents
  void OnBeforeCommandLineProcessing(const std::string& processType,
                                     EngineCommandLine& commandLine) override;
  void OnRegisterCustomSchemes(ISchemeRegistry& registry) override;
  void OnContextInitialized() override;
  void OnScheduleMessagePumpWork(int64_t delayMs) override;

  // Renderer processes.
  void SetCreateDelegates(CreateDelegates createDelegates) { createDelegates_ = std::move(createDelegates); }
  void OnWebKitInitialized();
  void OnBrowserCreated(IBrowserHost* browser);
  void OnBrowserDestroyed(IBrowserHost* browser);
  ILoadHandler* GetLoadHandler();
  void OnContextCreated(IBrowserHost* browser, IFrame* frame, IScriptContext* context);
  void OnContextReleased(IBrowserHost* browser, IFrame* frame, IScriptContext* context);
  void OnUncaughtException(IBrowserHost* browser, IFrame* frame, IScriptContext* context,
                           IScriptException* exception, IScriptStackTrace* stackTrace);
  void OnFocusedNodeChanged(IBrowserHost* browser, IFrame* frame, IDomNode* node);
  bool OnProcessMessageReceived(IBrowserHost* browser, IFrame* frame, ProcessId sourceProcess,
                                const ProcessMessage& message);
  const RenderDelegateSet& GetRenderDelegates() const { return renderDelegates; }

 private:
  RenderDelegateSet renderDelegates;
  // Nothing adds to it: the engine's default cookie schemes stay in force.
  std::vector<std::string> cookieableSchemes;
  std::unique_ptr<ExternalMessagePumpHelper> messagePump;
  std::vector<std::string> extraSwitches;
  CreateDelegates createDelegates_;
};

}  // namespace mirova::webengine::internal
