/*
 * Lets a page's script call named actions in the browser process and receive their results. Each
 * new window object gets an empty "vellomar" object and the browser is asked for the action names;
 * its answer fills the main frame's object with one function per name. A call passes through
 * OnActionCalled and Execute to SendCallMessage, which files the script callbacks in pendingCalls
 * and sends the arguments. Completed and progress messages find that entry again by browser,
 * context and call id. OnWebKitInitialized must run first, since it creates the router that holds
 * this state.
 */
#include "vellomar_webhelper/extension/client_renderer.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <utility>

#include "common/internet/url_parts.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/page_script_rules.h"
#include "common/webengine/process_message_codec.h"

namespace mirova::webengine::internal::client_renderer {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

namespace {

// Steps past 0, which ReleaseContext uses for "not registered": -1 is followed by 1. The addition
// is done unsigned because signed overflow is undefined; 2147483647 is followed by -2147483648.
int32_t NextPageId(int32_t& counter) {
  counter = counter == -1 ? 1 : static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
  return counter;
}

// The text from JSC is a fresh allocation freed here; a null one becomes an empty string.
std::string ScriptString(JSCValue* value) {
  gchar* text = jsc_value_to_string(value);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// A property of an object that holds a function; null otherwise.
JSCValue* FunctionProperty(JSCValue* object, const char* name) {
  // The lookup returns a new reference. It is dropped here unless the property is a function, in
  // which case the caller owns it.
  JSCValue* property = jsc_value_object_get_property(object, name);
  if (property != nullptr && jsc_value_is_function(property)) return property;
  if (property != nullptr) g_object_unref(property);
  return nullptr;
}

// Answers a new reference the caller must drop. Values outside the four plain types, lists and
// dictionaries included, reach the script as null.
JSCValue* ToScriptValue(JSCContext* context, const Variant& value) {
  switch (value.GetType()) {
    case Variant::kBool:
      return jsc_value_new_boolean(context, value.AsBool());
    case Variant::kInt32:
      return jsc_value_new_number(context, value.AsInt32());
    case Variant::kDouble:
      return jsc_value_new_number(context, value.AsDouble());
    case Variant::kString:
      return jsc_value_new_string(context, value.GetString().ToUtf8().c_str());
    default:
      return jsc_value_new_null(context);
  }
}

// Answers an empty string for a null address or one without a scheme; FindFrame takes an empty
// main origin as a refusal.
std::string OriginOf(const char* url) {
  const mirova::internet::UrlParts parts(mirova_ustring(url != nullptr ? url : ""));
  // Local files share one origin; so do addresses of one scheme, host and port.
  if (parts.scheme == u"file") return "file://";
  return parts.scheme.empty() ? std::string() : parts.GetBase().ToUtf8();
}

// The variadic function of one action: the router's handler with the
// action's name.
struct ActionFunction {
  // Borrowed from the router that owns the handler, so a function must not be called once the
  // router is gone.
  VellomarV8Handler* handler;
  std::string name;
};

// The array's values are borrowed for the length of the call, so no references are taken. The
// result goes back to the script as a number: the call id, or 0 when the call was refused.
int OnActionCalled(GPtrArray* arguments, gpointer data) {
  const auto* function = static_cast<ActionFunction*>(data);
  std::vector<JSCValue*> values;
  for (guint i = 0; i < arguments->len; ++i) values.push_back(static_cast<JSCValue*>(g_ptr_array_index(arguments, i)));
  return function->handler->Execute(function->name, values);
}

void DeleteActionFunction(gpointer data) { delete static_cast<ActionFunction*>(data); }

}  // namespace

namespace {

Variant ScriptValue(JSCValue* value, int depth) {
  // The limit also ends cycles: an object that holds itself is copied level by level until the
  // depth passes kMaxDepth, where an empty value takes its place.
  if (depth > ProcessMessageCodec::kMaxDepth) return {};
  if (jsc_value_is_string(value)) return mirova_ustring(ScriptString(value).c_str());
  if (jsc_value_is_number(value)) return ScriptNumberToVariant(jsc_value_to_double(value));
  if (jsc_value_is_boolean(value)) return static_cast<bool>(jsc_value_to_boolean(value));
  // Arrays are objects too, so this test has to come before the object case, or a list would
  // arrive as a dictionary keyed by its indexes.
  if (jsc_value_is_array(value)) {
    mirova::utils::VariantVector list;
    JSCValue* lengthValue = jsc_value_object_get_property(value, "length");
    const int32_t length = jsc_value_to_int32(lengthValue);
    g_object_unref(lengthValue);
    for (int32_t i = 0; i < length; ++i) {
      JSCValue* element = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
      AppendScriptValue(list, element, depth + 1);
      g_object_unref(element);
    }
    return list;
  }
  // Null and undefined end here as an empty value.
  if (!jsc_value_is_object(value)) return {};
  mirova::utils::VariantDictionary dictionary;
  CopyScriptObject(dictionary, value, depth + 1);
  return dictionary;
}

}  // namespace

void AppendScriptValue(mirova::utils::VariantVector& list, JSCValue* value, int depth) {
  list.push_back(ScriptValue(value, depth));
}

// The depth is that of the properties, not of the object: ScriptValue at depth 0 passes 1, and
// each property is then converted at depth 1.
void CopyScriptObject(mirova::utils::VariantDictionary& dictionary, JSCValue* object, int depth) {
  gchar** keys = jsc_value_object_enumerate_properties(object);
  // JSC answers a null list for an object without enumerable properties, which leaves the
  // dictionary as it was.
  for (gchar** key = keys; key != nullptr && *key != nullptr; ++key) {
    JSCValue* property = jsc_value_object_get_property(object, *key);
    dictionary[mirova_ustring(*key)] = ScriptValue(property, depth);
    g_object_unref(property);
  }
  g_strfreev(keys);
}

std::string DomVisitor::Visit(JSCContext* document) const {
  if (document == nullptr) return {};
  // Id and name go in as values, never as script text.
  JSCValue* query = jsc_context_evaluate(
      document, "(function (id, name) { var e = document.getElementById(id); return e ? e.getAttribute(name) : null; })",
      -1);
  JSCValue* answer =
      jsc_value_function_call(query, G_TYPE_STRING, elementId.c_str(), G_TYPE_STRING, attributeName.c_str(), G_TYPE_NONE);
  // A missing element and a missing attribute both make the script answer null, so either gives an
  // empty text.
  std::string text = answer != nullptr && jsc_value_is_string(answer) ? ScriptString(answer) : std::string();
  if (answer != nullptr) g_object_unref(answer);
  g_object_unref(query);
  return text;
}

// The 64-bit page id is cut to 32 bits. Pending calls store this same value, so comparisons with
// it stay consistent.
int32_t PageBrowser::GetIdentifier() const { return static_cast<int32_t>(webkit_web_page_get_id(page)); }

bool PageBrowser::SendProcessMessage(ProcessId target, const ProcessMessage& message) {
  // From here messages can go to the browser process alone; other targets are refused.
  if (target != ProcessId::browser) return false;
  GVariant* body = ProcessMessageCodec::EncodeBody(message);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(message.name.c_str(), body), nullptr, nullptr,
                                       nullptr);
  // The user message holds its own reference to the body, so the one from EncodeBody is dropped.
  // True means the message was handed over, not that it was received or answered.
  g_variant_unref(body);
  return true;
}

int32_t VellomarV8Handler::Execute(const std::string& name, const std::vector<JSCValue*>& arguments) {
  // JSC knows the current context just while a script is calling into native code; outside such a
  // call this is null and the call is refused.
  JSCContext* context = jsc_context_get_current();
  bool mayCall = false;
  WebKitFrame* frame = context != nullptr ? router.FindFrame(context, mayCall) : nullptr;
  PageBrowser* browser = frame != nullptr ? router.FindBrowser(frame) : nullptr;
  // Frames of other origins call nothing.
  if (browser == nullptr || !mayCall) return 0;

  std::vector<JSCValue*> callArguments(arguments.begin(), arguments.end());
  // FunctionProperty hands over a reference for each callback found; both pass on to
  // SendCallMessage, which keeps them in the pending call.
  JSCValue* onCompleted = nullptr;
  JSCValue* onProgress = nullptr;
  if (!arguments.empty()) {
    JSCValue* last = arguments.back();
    TrailingArgument trailing;
    trailing.isObject = jsc_value_is_object(last);
    if (trailing.isObject) {
      onCompleted = FunctionProperty(last, "onCompleted");
      onProgress = FunctionProperty(last, "onProgress");
      trailing.onCompletedIsFunction = onCompleted != nullptr;
      trailing.onProgressIsFunction = onProgress != nullptr;
    }
    // The last argument is taken off when it serves as the callback holder, so the action does not
    // see it as one of its own arguments.
    if (CarriesCallbacks(trailing)) callArguments.pop_back();
  }
  // The calling context's own id: registered the first time it calls.
  int32_t contextId = router.ReleaseContext(context, false);
  // ReleaseContext with false is a plain lookup that removes nothing; 0 means this context has no
  // id yet.
  if (contextId == 0) contextId = router.RegisterContext(context);
  return router.SendCallMessage(name, callArguments, *browser, static_cast<int64_t>(webkit_frame_get_id(frame)),
                                contextId, onCompleted, onProgress);
}

RendererActionRouter::RendererActionRouter() : handler(std::make_unique<VellomarV8Handler>(*this)) {}

RendererActionRouter::~RendererActionRouter() {
  // contexts and frames each hold their own reference, even to the same context, so both maps are
  // released separately.
  for (auto& [id, context] : contexts) g_object_unref(context);
  for (PendingPageCall& call : pendingCalls) {
    if (call.onCompleted) g_object_unref(call.onCompleted);
    if (call.onProgress) g_object_unref(call.onProgress);
  }
  for (auto& [id, entry] : frames) g_object_unref(entry.context);
}

void RendererActionRouter::OnContextCreated(PageBrowser& browser, IFrame& frame, IScriptContext& context) {
  const int64_t frameId = static_cast<int64_t>(webkit_frame_get_id(frame.frame));
  // MainContext later finds the frame's context through this id, so it is set before the browser
  // is asked for the action names.
  if (webkit_frame_is_main_frame(frame.frame)) browser.mainFrameId = frameId;
  // A new window object replaces the frame's earlier context.
  const auto found = frames.find(frameId);
  if (found != frames.end()) {
    // Removes the old context's id and the reference held in contexts; the frame entry's separate
    // reference is dropped after that.
    IScriptContext released(found->second.context);
    OnContextReleased(released);
    g_object_unref(found->second.context);
    frames.erase(found);
  }
  frames[frameId] = {&browser, frame.frame, JSC_CONTEXT(g_object_ref(context.context))};

  JSCValue* global = jsc_context_get_global_object(context.context);
  JSCValue* object = jsc_value_new_object(context.context, nullptr, nullptr);
  jsc_value_object_set_property(global, "vellomar", object);
  g_object_unref(object);
  g_object_unref(global);
  // A new window object starts without functions, so the names are requested each time. The object
  // just set stays empty until kAddMessage arrives.
  browser.SendProcessMessage(ProcessId::browser, {kSetupActionsMessage, {}});
}

// Takes away the context's id, so callbacks still pending for it no longer run. The entry in
// frames keeps its reference until the frame gets a new window object or its browser is destroyed.
void RendererActionRouter::OnContextReleased(IScriptContext& context) { ReleaseContext(context.context, true); }

// Erasing yields the next iterator, so the loop steps forward itself just for entries of other
// browsers.
void RendererActionRouter::OnBrowserDestroyed(PageBrowser& browser) {
  for (auto it = frames.begin(); it != frames.end();) {
    if (it->second.browser != &browser) {
      ++it;
      continue;
    }
    ReleaseContext(it->second.context, true);
    g_object_unref(it->second.context);
    it = frames.erase(it);
  }
}

// Takes a reference, so the context stays alive until ReleaseContext removes it or the router
// ends.
int32_t RendererActionRouter::RegisterContext(JSCContext* context) {
  const int32_t id = NextPageId(nextContextId);
  contexts[id] = JSC_CONTEXT(g_object_ref(context));
  return id;
}

// The result is borrowed. Null means the context was released, and callers then skip the script
// callback.
JSCContext* RendererActionRouter::FindContext(int32_t contextId) const {
  const auto found = contexts.find(contextId);
  return found == contexts.end() ? nullptr : found->second;
}

// Finds a context's id by pointer, or 0 when it has none. With remove set it also drops the entry
// and its reference, so the caller needs another reference to go on using the context.
int32_t RendererActionRouter::ReleaseContext(JSCContext* context, bool remove) {
  for (auto it = contexts.begin(); it != contexts.end(); ++it) {
    if (it->second != context) continue;
    const int32_t id = it->first;
    if (remove) {
      g_object_unref(it->second);
      contexts.erase(it);
    }
    return id;
  }
  return 0;
}

WebKitFrame* RendererActionRouter::FindFrame(JSCContext* context, bool& mayCall) const {
  mayCall = false;
  for (const auto& [id, entry] : frames) {
    if (entry.context != context) continue;
    // The page's current address is compared on each call, so the answer follows navigation. An
    // empty main origin refuses even a frame whose own origin is empty too.
    const std::string mainOrigin = OriginOf(webkit_web_page_get_uri(entry.browser->page));
    mayCall = !mainOrigin.empty() && OriginOf(webkit_frame_get_uri(entry.frame)) == mainOrigin;
    return entry.frame;
  }
  return nullptr;
}

JSCContext* RendererActionRouter::MainContext(const PageBrowser& browser) const {
  const auto found = frames.find(browser.mainFrameId);
  return found == frames.end() ? nullptr : found->second.context;
}

PageBrowser* RendererActionRouter::FindBrowser(WebKitFrame* frame) const {
  for (const auto& [id, entry] : frames) {
    if (entry.frame == frame) return entry.browser;
  }
  return nullptr;
}

void RendererActionRouter::InstallActionFunctions(JSCContext* context) {
  if (context == nullptr) return;
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* object = jsc_value_object_get_property(global, "vellomar");
  // Script can overwrite the property; if it is no longer an object, nothing is installed.
  if (object != nullptr && jsc_value_is_object(object)) {
    for (const std::string& name : actionNames) {
      // JSC owns the ActionFunction from here and frees it through DeleteActionFunction when the
      // function goes. The object keeps the function alive after the local reference is dropped.
      JSCValue* function = jsc_value_new_function_variadic(context, name.c_str(), G_CALLBACK(OnActionCalled),
                                                           new ActionFunction{handler.get(), name},
                                                           DeleteActionFunction, G_TYPE_INT);
      jsc_value_object_set_property(object, name.c_str(), function);
      g_object_unref(function);
    }
  }
  if (object != nullptr) g_object_unref(object);
  g_object_unref(global);
}

bool RendererActionRouter::OnProcessMessageReceived(PageBrowser& browser, const ProcessMessage& message) {
  const std::vector<Variant>& arguments = message.arguments;
  if (message.name == kAddMessage) {
    // The message carries the full list, so earlier names are dropped before the new ones are
    // read.
    actionNames.clear();
    for (const Variant& name : arguments) actionNames.push_back(name.GetString().ToUtf8());
    InstallActionFunctions(MainContext(browser));
    return true;
  }
  // A message with the wrong number of arguments falls through and is reported as not handled.
  if (message.name == kCompletedMessage && arguments.size() == 3) {
    RunCompletedCallback(browser.GetIdentifier(), arguments[0].AsInt32(), arguments[1].AsInt32(), arguments[2]);
    return true;
  }
  if (message.name == kProgressMessage && arguments.size() == 3) {
    RunProgressCallback(browser.GetIdentifier(), arguments[0].AsInt32(), arguments[1].AsInt32(),
                        arguments[2].AsInt32());
    return true;
  }
  return false;
}

// Takes over the references to both callbacks. The message starts with six fixed fields, so the
// page's own arguments begin at index 6.
int32_t RendererActionRouter::SendCallMessage(const std::string& name, const std::vector<JSCValue*>& arguments,
                                              PageBrowser& browser, int64_t frameId, int32_t contextId,
                                              JSCValue* onCompleted, JSCValue* onProgress) {
  const int32_t callId = NextPageId(nextCallId);
  // The 64-bit frame id travels as two 32-bit halves, low first: 0x100000002 is sent as 2 and 1.
  ProcessMessage message{kCallMessage,
                         {static_cast<int32_t>(static_cast<uint32_t>(frameId)), static_cast<int32_t>(frameId >> 32),
                          contextId, callId, onProgress != nullptr, mirova_ustring(name.c_str())}};
  for (JSCValue* argument : arguments) AppendScriptValue(message.arguments, argument);
  // Filed before the message is sent, so a reply can find its entry.
  pendingCalls.push_back({frameId, browser.GetIdentifier(), contextId, callId, onCompleted, onProgress});
  browser.SendProcessMessage(ProcessId::browser, message);
  return callId;
}

void RendererActionRouter::RunCompletedCallback(int32_t browserId, int32_t contextId, int32_t callId,
                                                const Variant& value) {
  // Searched from the newest entry back. All three ids must match, as the call id alone does not
  // say which page or context asked.
  const auto found = std::find_if(pendingCalls.rbegin(), pendingCalls.rend(), [&](const PendingPageCall& call) {
    return call.browserId == browserId && call.contextId == contextId && call.callId == callId;
  });
  if (found == pendingCalls.rend()) return;
  // Copied out because the entry is erased before the script runs; the callback may start another
  // call, which adds to pendingCalls.
  PendingPageCall call = *found;
  // The call is done: its entry goes, whatever runs below.
  pendingCalls.erase(std::next(found).base());
  JSCContext* context = FindContext(contextId);
  // If the context is gone the callback is skipped, but its references are still dropped below.
  if (call.onCompleted != nullptr && context != nullptr) {
    JSCValue* argument = ToScriptValue(context, value);
    JSCValue* result = jsc_value_function_call(call.onCompleted, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
    if (result != nullptr) g_object_unref(result);
    g_object_unref(argument);
  }
  if (call.onCompleted) g_object_unref(call.onCompleted);
  if (call.onProgress) g_object_unref(call.onProgress);
}

void RendererActionRouter::RunProgressCallback(int32_t browserId, int32_t contextId, int32_t callId,
                                               int32_t progress) {
  const auto found = std::find_if(pendingCalls.rbegin(), pendingCalls.rend(), [&](const PendingPageCall& call) {
    return call.browserId == browserId && call.contextId == contextId && call.callId == callId;
  });
  // Unlike completion, progress leaves the entry in place, so it can be reported repeatedly until
  // the call completes.
  if (found == pendingCalls.rend() || found->onProgress == nullptr) return;
  JSCContext* context = FindContext(contextId);
  if (context == nullptr) return;
  JSCValue* argument = jsc_value_new_number(context, progress);
  JSCValue* result = jsc_value_function_call(found->onProgress, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(argument);
}

void ClientRenderDelegate::OnWebKitInitialized(ClientApp& app) {
  (void)app;
  router = std::make_shared<RendererActionRouter>();
}

void ClientRenderDelegate::OnBrowserDestroyed(ClientApp& app, IBrowserHost* browser) {
  (void)app;
  // Before OnWebKitInitialized there is no router, and this and the context events do nothing.
  if (router && browser != nullptr) router->OnBrowserDestroyed(static_cast<PageBrowser&>(*browser));
}

void ClientRenderDelegate::OnContextCreated(ClientApp& app, IBrowserHost* browser, IFrame* frame,
                                            IScriptContext* context) {
  (void)app;
  if (router && browser != nullptr && frame != nullptr && context != nullptr) {
    router->OnContextCreated(static_cast<PageBrowser&>(*browser), *frame, *context);
  }
}

void ClientRenderDelegate::OnContextReleased(ClientApp& app, IBrowserHost* browser, IFrame* frame,
                                             IScriptContext* context) {
  (void)app, (void)browser, (void)frame;
  if (router && context != nullptr) router->OnContextReleased(*context);
}

bool ClientRenderDelegate::OnProcessMessageReceived(ClientApp& app, IBrowserHost* browser, ProcessId sourceProcess,
                                                    const ProcessMessage& message) {
  (void)app, (void)sourceProcess;
  if (browser == nullptr) return false;
  auto& page = static_cast<PageBrowser&>(*browser);
  // Answered here rather than by the router, so it gets a reply even when no router exists.
  if (message.name == kRequestDomParsingMessage && message.arguments.size() == 2) {
    ReplyDomParsing(page, message.arguments[0].GetString().ToUtf8(), message.arguments[1].GetString().ToUtf8());
    return true;
  }
  return router && router->OnProcessMessageReceived(page, message);
}

void ClientRenderDelegate::OnFocusChanged(PageBrowser& browser, bool editable) {
  // Focus moving between two editable fields sends nothing; the browser hears just the changes.
  if (editable == lastFocusEditable) return;
  lastFocusEditable = editable;
  browser.SendProcessMessage(ProcessId::browser, {kFocusedNodeChangedMessage, {editable}});
}

void ClientRenderDelegate::ReplyDomParsing(PageBrowser& browser, const std::string& elementId,
                                           const std::string& attributeName) {
  // WebKit has no frame named like the element: the reply goes from the page.
  const std::string text = DomVisitor(elementId, attributeName).Visit(router ? router->MainContext(browser) : nullptr);
  // The reply goes out in every case; without a main context, element or attribute its text is
  // empty.
  browser.SendProcessMessage(ProcessId::browser, {kReplyDomParsingMessage, {mirova_ustring(text.c_str())}});
}

void CreateDelegates(ClientApp::RenderDelegateSet& delegates) {
  delegates.insert(std::make_shared<ClientRenderDelegate>());
}

}  // namespace mirova::webengine::internal::client_renderer
