// The module WebKit loads into every page process: it watches the viewer,
// creates the process's engine application with the page-side delegates,
// and turns the page's events into theirs.
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/webengine/bridge_messages.h"
#include "common/webengine/client_app.h"
#include "common/webengine/page_script_rules.h"
#include "common/webengine/process_message_codec.h"
#include "vellomar_webhelper/extension/client_renderer.h"
#include "vellomar_webhelper/parent_watchdog.h"

namespace mirova::webengine::internal::client_renderer {
namespace {

// The GLib callbacks below reach their state through the single instance of this struct. pages
// owns each PageBrowser under its page's pointer, while the app is handed only raw pointers, so an
// entry must not be erased before the app has been told.
struct Process {
  ClientApp app;
  mirova::webhelper::ParentWatchdog watchdog;
  std::map<WebKitWebPage*, std::unique_ptr<PageBrowser>> pages;
};

// Lives until the process ends: WebKit never unloads the module.
Process* process = nullptr;

// Null for a page that has no entry, such as one OnPageDestroyed has already erased; callers then
// drop the event.
PageBrowser* Browser(WebKitWebPage* page) {
  const auto found = process->pages.find(page);
  return found == process->pages.end() ? nullptr : found->second.get();
}

// Turns a message from the browser process into a call on the app, with no frame given. FALSE, for
// an unknown page, an undecodable body or a message nobody took, tells WebKit that it was not
// handled here.
gboolean OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  PageBrowser* browser = Browser(page);
  if (browser == nullptr) return FALSE;
  const char* name = webkit_user_message_get_name(message);
  const std::optional<ProcessMessage> decoded =
      ProcessMessageCodec::DecodeBody(name != nullptr ? name : "", webkit_user_message_get_parameters(message));
  if (!decoded) return FALSE;
  return process->app.OnProcessMessageReceived(browser, nullptr, ProcessId::browser, *decoded) ? TRUE : FALSE;
}

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  // Null when the request is not an HTTP one.
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (headers != nullptr) {
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    // The origin text belongs to the headers, so it must not be used after the removal.
    if (origin != nullptr && ShouldRemoveOriginHeader(origin)) soup_message_headers_remove(headers, "Origin");
  }
  // FALSE lets the request go on; TRUE would cancel it.
  return FALSE;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void OnConsoleMessage(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
  PageBrowser* browser = Browser(page);
  if (browser == nullptr) return;
  const char* text = webkit_console_message_get_text(message);
  const char* source = webkit_console_message_get_source_id(message);
  // Missing text or source goes as empty text, so the message has the same three entries each
  // time: text, source, line.
  browser->SendProcessMessage(
      ProcessId::browser,
      {kConsoleMessage,
       {mirova::utils::mirova_ustring(text != nullptr ? text : ""),
        mirova::utils::mirova_ustring(source != nullptr ? source : ""),
        static_cast<int32_t>(webkit_console_message_get_line(message))}});
}
G_GNUC_END_IGNORE_DEPRECATIONS

void OnPageDestroyed(gpointer data, GObject* page) {
  (void)data;
  // The page is already being disposed of here, so its pointer serves as a map key and nothing
  // more.
  auto found = process->pages.find(reinterpret_cast<WebKitWebPage*>(page));
  if (found == process->pages.end()) return;
  // Told before the erase, because the delegates still need the PageBrowser to forget its frames.
  process->app.OnBrowserDestroyed(found->second.get());
  process->pages.erase(found);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto browser = std::make_unique<PageBrowser>(page);
  process->app.OnBrowserCreated(browser.get());
  // Moving the unique_ptr leaves the PageBrowser at its address, so the pointer given to the app
  // above stays good.
  process->pages[page] = std::move(browser);
  // A weak reference does not keep the page alive; it only reports its end, which is what removes
  // the map entry.
  g_object_weak_ref(G_OBJECT(page), OnPageDestroyed, nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
  g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessage), nullptr);
}

// Reports the editability of each newly focused element; focus leaving an
// element for another reports only once the other has it.
constexpr const char* kFocusScript =
    "(function (report) {"
    "  var plain = ['button', 'submit', 'reset', 'checkbox', 'radio', 'image', 'file', 'hidden', 'range', 'color'];"
    "  function editable(e) {"
    "    if (!e) return false;"
    "    if (e.isContentEditable || e.tagName == 'TEXTAREA') return true;"
    "    return e.tagName == 'INPUT' && plain.indexOf((e.type || '').toLowerCase()) < 0;"
    "  }"
    "  document.addEventListener('focusin', function (ev) { report(editable(ev.target)); }, true);"
    "  document.addEventListener('focusout', function (ev) { if (!ev.relatedTarget) report(false); }, true);"
    "})";

// Called from the page's script. The page pointer is looked up rather than used, since the script
// function holds no reference to it.
void OnFocusReport(gboolean editable, gpointer data) {
  PageBrowser* browser = Browser(static_cast<WebKitWebPage*>(data));
  if (browser == nullptr) return;
  for (const auto& delegate : process->app.GetRenderDelegates()) {
    if (auto* renderer = dynamic_cast<ClientRenderDelegate*>(delegate.get())) renderer->OnFocusChanged(*browser, editable);
  }
}

// Hands the page a native function and lets kFocusScript call it from its listeners. These sit on
// one document, so they must be installed again for each new window object.
void InstallFocusListeners(JSCContext* context, WebKitWebPage* page) {
  JSCValue* report = jsc_value_new_function(context, nullptr, G_CALLBACK(OnFocusReport), page, nullptr, G_TYPE_NONE, 1,
                                            G_TYPE_BOOLEAN);
  // The script is a function expression in parentheses: evaluating it yields the function, and
  // only the call below adds the listeners.
  JSCValue* install = jsc_context_evaluate(context, kFocusScript, -1);
  JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, report, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(install);
  // Drops only this side's reference; the listeners' closure keeps the function alive in the
  // script engine.
  g_object_unref(report);
}

// Runs when a frame's window object is fresh, before the page's own scripts, so that they find the
// bridge in place.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  PageBrowser* browser = Browser(page);
  if (browser == nullptr) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  IFrame pageFrame(frame);
  IScriptContext scriptContext(context);
  process->app.OnContextCreated(browser, &pageFrame, &scriptContext);
  if (webkit_frame_is_main_frame(frame)) InstallFocusListeners(context, page);
  // The getter returned an owned reference, and the wrappers above only borrow it; whoever keeps
  // the context longer needs a reference of its own.
  g_object_unref(context);
}

}  // namespace
}  // namespace mirova::webengine::internal::client_renderer

// WebKit finds this entry point by its exact name, hence the C linkage and the export.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  using namespace mirova::webengine::internal::client_renderer;
  (void)data;
  // Has to exist before the signals are connected, as their handlers dereference it unchecked.
  process = new Process();
  // The result is ignored: without a process to watch, the page process runs on unwatched.
  process->watchdog.StartFromEnvironment();
  process->app.SetCreateDelegates(CreateDelegates);
  process->app.OnWebKitInitialized();
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
}
