// The page side of the action bridge in a WebKit page process: the object
// "vellomar" on every frame's window, one function per action on the main
// frame's, the call messages to the browser, and the page's completion and
// progress functions run when the answers come back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/webengine/client_app.h"

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitFrame WebKitFrame;
typedef struct _WebKitWebPage WebKitWebPage;

namespace mirova::webengine {

// What the page side needs of a page's frame and script context.
class IFrame {
 public:
  explicit IFrame(WebKitFrame* frame) : frame(frame) {}
  WebKitFrame* frame;
};

class IScriptContext {
 public:
  explicit IScriptContext(JSCContext* context) : context(context) {}
  JSCContext* context;
};

namespace internal::client_renderer {

class RendererActionRouter;

// One page of this process as a browser: messages go to its web view.
class PageBrowser final : public IBrowserHost, public IProcessChannel {
 public:
  explicit PageBrowser(WebKitWebPage* page) : page(page) {}
  int32_t GetIdentifier() const override;
  IProcessChannel* GetProcessChannel() override { return this; }
  bool SendProcessMessage(ProcessId target, const ProcessMessage& message) override;

  WebKitWebPage* page;
  // The frame whose window is the page's own, once it has one.
  int64_t mainFrameId = -1;
};

struct PendingPageCall {
  int64_t frameId = 0;
  int32_t browserId = 0;
  int32_t contextId = 0;
  int32_t callId = 0;
  JSCValue* onCompleted = nullptr;  // owned references, may be null
  JSCValue* onProgress = nullptr;
};

// The one function behind every action function of a process.
class VellomarV8Handler {
 public:
  explicit VellomarV8Handler(RendererActionRouter& router) : router(router) {}
  // The call id handed back to the script.
  int32_t Execute(const std::string& name, const std::vector<JSCValue*>& arguments);

 private:
  RendererActionRouter& router;
};

class RendererActionRouter {
 public:
  RendererActionRouter();
  ~RendererActionRouter();
  RendererActionRouter(const RendererActionRouter&) = delete;
  RendererActionRouter& operator=(const RendererActionRouter&) = delete;

  void OnContextCreated(PageBrowser& browser, IFrame& frame, IScriptContext& context);
  void OnContextReleased(IScriptContext& context);
  // Forgets the page's frames and their contexts.
  void OnBrowserDestroyed(PageBrowser& browser);
  bool OnProcessMessageReceived(PageBrowser& browser, const ProcessMessage& message);
  void InstallActionFunctions(JSCContext* context);
  int32_t RegisterContext(JSCContext* context);
  JSCContext* FindContext(int32_t contextId) const;
  int32_t ReleaseContext(JSCContext* context, bool remove);
  int32_t SendCallMessage(const std::string& name, const std::vector<JSCValue*>& arguments, PageBrowser& browser,
                          int64_t frameId, int32_t contextId, JSCValue* onCompleted, JSCValue* onProgress);
  void RunCompletedCallback(int32_t browserId, int32_t contextId, int32_t callId, const mirova::utils::Variant& value);
  void RunProgressCallback(int32_t browserId, int32_t contextId, int32_t callId, int32_t progress);

  // The frame whose window is `context`, and whether it may call: only
  // frames of the main frame's origin do.
  WebKitFrame* FindFrame(JSCContext* context, bool& mayCall) const;
  PageBrowser* FindBrowser(WebKitFrame* frame) const;
  // The script context of the page's main frame; null before it has one.
  JSCContext* MainContext(const PageBrowser& browser) const;
  size_t GetPendingCallCount() const { return pendingCalls.size(); }

 private:
  struct FrameEntry {
    PageBrowser* browser;
    WebKitFrame* frame;
    JSCContext* context;
  };
  std::vector<std::string> actionNames;
  std::unique_ptr<VellomarV8Handler> handler;
  int32_t nextCallId = 0;
  int32_t nextContextId = 0;
  std::map<int32_t, JSCContext*> contexts;  // owned references
  std::vector<PendingPageCall> pendingCalls;
  std::map<int64_t, FrameEntry> frames;  // by frame id, references owned
};

class ClientRenderDelegate final : public ClientApp::RenderDelegate {
 public:
  void OnWebKitInitialized(ClientApp& app) override;
  void OnBrowserDestroyed(ClientApp& app, IBrowserHost* browser) override;
  void OnContextCreated(ClientApp& app, IBrowserHost* browser, IFrame* frame, IScriptContext* context) override;
  void OnContextReleased(ClientApp& app, IBrowserHost* browser, IFrame* frame, IScriptContext* context) override;
  bool OnProcessMessageReceived(ClientApp& app, IBrowserHost* browser, ProcessId sourceProcess,
                                const ProcessMessage& message) override;
  // Sends the editability of the focused element when it changed.
  void OnFocusChanged(PageBrowser& browser, bool editable);
  RendererActionRouter* GetRouter() const { return router.get(); }

 private:
  void ReplyDomParsing(PageBrowser& browser, const std::string& elementId, const std::string& attributeName);

  bool lastFocusEditable = false;
  std::shared_ptr<RendererActionRouter> router;
};

void CreateDelegates(ClientApp::RenderDelegateSet& delegates);

// Script values as bridge values: strings, numbers (ints when integral
// within 32 bits) and bools as they are, arrays as lists, undefined and
// null as null, other objects (functions too) as dictionaries of their
// keys. What lies deeper than the codec carries (a cycle, say) is null.
void AppendScriptValue(mirova::utils::VariantVector& list, JSCValue* value, int depth = 1);
void CopyScriptObject(mirova::utils::VariantDictionary& dictionary, JSCValue* object, int depth = 1);

// Reads one attribute of the main frame's element with the given id; the
// empty text when there is no such element or attribute.
class DomVisitor {
 public:
  DomVisitor(std::string elementId, std::string attributeName)
      : elementId(std::move(elementId)), attributeName(std::move(attributeName)) {}
  std::string Visit(JSCContext* document) const;

 private:
  std::string elementId;
  std::string attributeName;
};

}  // namespace internal::client_renderer
}  // namespace mirova::webengine
