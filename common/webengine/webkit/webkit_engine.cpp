/*
 * Brings up a WebKit web context for the program, serves its custom URL schemes and shares its
 * cookies with the rest of the process. Start loads the library, chooses on-disk or in-memory
 * storage, prepares the page module and sandbox, lets the application register schemes, publishes
 * the cookie store and only then reports the context as initialised. Scheme requests are answered
 * from a handler table shared by the engine and the context's callbacks. Stop empties that table
 * and gives up the cookie store, context and folder lock, and the destructor calls it too.
 */
#include "common/webengine/webkit/webkit_engine.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "common/internet/cookie_store.h"
#include "common/utils/path_utils.h"
#include "common/webengine/browser_events.h"
#include "common/webengine/engine_command_line.h"
#include "common/webengine/engine_settings.h"
#include "common/webengine/webkit/webkit_cookie_store.h"
#include "common/webengine/webkit/webkit_library.h"

namespace mirova::webengine {

using mirova::utils::mirova_ustring;

struct WebKitEngine::SchemeTable {
  // An entry may hold an empty function, which is treated like a missing handler.
  std::map<std::string, SchemeRequestHandler> handlers;
  // Schemes given to the context, whether or not they have a handler.
  std::set<std::string> registered;
};

namespace {

using SchemeTablePtr = std::shared_ptr<WebKitEngine::SchemeTable>;

// Every request has to be finished one way or another, or the page would keep waiting. The call
// does not take the error, so it is freed here.
void FailSchemeRequest(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
  wk::webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const SchemeTablePtr& table = *static_cast<SchemeTablePtr*>(data);
  const char* scheme = wk::webkit_uri_scheme_request_get_scheme(request);
  // The lookup is made per request, so a handler set or replaced after registration serves the
  // next request, and once Stop has cleared the table requests fail as not found.
  const auto found = table->handlers.find(scheme != nullptr ? scheme : "");
  if (found == table->handlers.end() || !found->second) {
    FailSchemeRequest(request);
    return;
  }
  const char* uri = wk::webkit_uri_scheme_request_get_uri(request);
  SoupMessageHeaders* requestHeaders = wk::webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = requestHeaders != nullptr ? soup_message_headers_get_one(requestHeaders, "Origin") : nullptr;

  // The handler runs synchronously and returns the whole body. A missing Origin header reaches it
  // as an empty string.
  SchemeResponse response = found->second(uri != nullptr ? uri : "", origin != nullptr ? origin : "");
  if (!response.handled) {
    FailSchemeRequest(request);
    return;
  }
  // Copies the body, because the stream may be read after this function has returned and the
  // response is gone.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      wk::webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  wk::webkit_uri_scheme_response_set_status(answer, 200, nullptr);
  if (!response.mimeType.empty()) wk::webkit_uri_scheme_response_set_content_type(answer, response.mimeType.c_str());
  if (!response.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    wk::webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  }
  wk::webkit_uri_scheme_request_finish_with_response(request, answer);
  // These drop only the local references; the request holds what it still needs to send the
  // answer.
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void DeleteSchemeTableRef(gpointer data) { delete static_cast<SchemeTablePtr*>(data); }

class WebKitSchemeRegistry final : public ISchemeRegistry {
 public:
  WebKitSchemeRegistry(WebKitWebContext* context, SchemeTablePtr table)
      : context_(context), table_(std::move(table)) {}

  bool AddCustomScheme(const std::string& scheme, int32_t options) override {
    // An empty name is refused before anything is registered.
    if (scheme.empty()) return false;
    // The context owns its own reference to the table: a web view can keep
    // the context, and with it this callback, after the engine has gone.
    wk::webkit_web_context_register_uri_scheme(context_, scheme.c_str(), OnSchemeRequest,
                                           new SchemeTablePtr(table_), DeleteSchemeTableRef);
    // Recorded in the shared table, so ServesScheme on the engine sees it at once.
    table_->registered.insert(scheme);
    WebKitSecurityManager* security = wk::webkit_web_context_get_security_manager(context_);
    // The options are independent bits: with both set, both registrations are made, and with 0
    // neither is.
    if (options & kSchemeOptionLocal) {
      wk::webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
    }
    if (options & kSchemeOptionCorsEnabled) {
      wk::webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
    return true;
  }

 private:
  // Borrowed, not referenced: the registry lives on Start's stack and must not be kept by the
  // application.
  WebKitWebContext* context_;
  SchemeTablePtr table_;
};

std::string Native(const mirova_ustring& path) { return path.ToUtf8(); }

#if defined(__SANITIZE_ADDRESS__)
// In an ASan build the page module carries the sanitizer, whose runtime must
// be the first library of the page processes WebKit starts, or they stop at
// once: they take it preloaded. Its leak check cannot run inside WebKit's
// sandbox, so it is off for them, and with it the slow unwinding that only
// the leak suppressions need, which made every page load take many seconds;
// this process chose its own options at start.
void PreparePageProcessesForTheSanitizer() {
  // Keeps a second engine start in this process from putting the runtime into LD_PRELOAD again.
  static bool prepared = false;
  Dl_info runtime;
  // The address of a function inside the runtime lets dladdr tell which library file it was loaded
  // from.
  if (prepared || dladdr(reinterpret_cast<void*>(&__asan_address_is_poisoned), &runtime) == 0 ||
      runtime.dli_fname == nullptr) {
    return;
  }
  prepared = true;
  std::string preload = runtime.dli_fname;
  // The runtime goes in front of libraries already listed: "/b/x.so" becomes "<runtime>:/b/x.so".
  if (const char* others = std::getenv("LD_PRELOAD"); others != nullptr && *others != '\0') {
    preload += ':';
    preload += others;
  }
  setenv("LD_PRELOAD", preload.c_str(), 1);
  std::string options = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  // Existing options are kept in front: "verbosity=1" becomes
  // "verbosity=1:detect_leaks=0:fast_unwind_on_malloc=1".
  setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "detect_leaks=0:fast_unwind_on_malloc=1").c_str(), 1);
}
#endif

}  // namespace

// The table exists from construction, so handlers can be set before Start.
WebKitEngine::WebKitEngine() : schemes_(std::make_shared<SchemeTable>()) {}

WebKitEngine::~WebKitEngine() { Stop(); }

// Returns false, with nothing set up, if the engine is already running or the WebKit library
// cannot be loaded. Failing to lock the cache folder is not an error.
bool WebKitEngine::Start(const EngineSettings& settings, IBrowserEvents& application) {
  if (context_ != nullptr || !wk::Load()) return false;
#if defined(__SANITIZE_ADDRESS__)
  PreparePageProcessesForTheSanitizer();
#endif

  EngineCommandLine commandLine;
  application.OnBeforeCommandLineProcessing(std::string(), commandLine);
  // Of all the switches, WebKit has a counterpart only for turning the GPU off.
  gpuDisabled_ = commandLine.HasSwitch("disable-gpu");

  if (settings.remoteDebuggingPort > 0) {
    // Read when the first context is made; this machine only.
    const std::string address = "127.0.0.1:" + std::to_string(settings.remoteDebuggingPort);
    setenv("WEBKIT_INSPECTOR_SERVER", address.c_str(), 1);
  }

  // Another process may have taken the folder since the settings were made:
  // two engines on one data folder would spoil each other's data.
  const bool diskCache = settings.HasDiskCache() && AcquireCacheLock(settings.cachePath);
  WebKitWebsiteDataManager* dataManager = nullptr;
  if (diskCache) {
    const std::string folder = Native(settings.cachePath);
    dataManager = wk::webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                  "base-cache-directory", folder.c_str(), nullptr);
  } else {
    // Also the path when the folder's lock could not be taken: the engine still starts, but keeps
    // its website data in memory.
    dataManager = wk::webkit_website_data_manager_new_ephemeral();
  }
  context_ = wk::webkit_web_context_new_with_website_data_manager(dataManager);
  // The context holds its own reference to the data manager.
  g_object_unref(dataManager);

  WebKitCookieManager* cookies = wk::webkit_web_context_get_cookie_manager(context_);
  // Without the disk cache no file is set, so the cookies last only as long as the session. The
  // file lies in the locked folder and is covered by the same lock.
  if (diskCache) {
    const std::string file = Native(mirova::utils::JoinPath(settings.cachePath, u"Cookies.sqlite"));
    wk::webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  // The folder and the data are handed over when a page process starts, so they must be set before
  // the first page is loaded.
  if (!settings.extensionFolder.empty()) {
    const std::string folder = Native(settings.extensionFolder);
    wk::webkit_web_context_set_web_extensions_directory(context_, folder.c_str());
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
    // Keys and value types are a contract with the page module: it must look up "parent-pid" as a
    // 64-bit integer and "scrollbars-enabled" as a boolean.
    g_variant_builder_add(&data, "{sv}", "parent-pid", g_variant_new_int64(settings.parentProcessId));
    g_variant_builder_add(&data, "{sv}", "scrollbars-enabled", g_variant_new_boolean(settings.scrollbarsEnabled));
    wk::webkit_web_context_set_web_extensions_initialization_user_data(context_, g_variant_builder_end(&data));
  }
  if (!settings.noSandbox) {
    // WebKit requires this choice before any page process exists.
    wk::webkit_web_context_set_sandbox_enabled(context_, TRUE);
    if (!settings.extensionFolder.empty() && g_file_test(Native(settings.extensionFolder).c_str(),
                                                         G_FILE_TEST_IS_DIR)) {
      // Page processes in the sandbox see only the paths opened to them, and they load the module
      // from this folder. TRUE makes it read-only.
      wk::webkit_web_context_add_path_to_sandbox(context_, Native(settings.extensionFolder).c_str(), TRUE);
    }
  }

  // Schemes are registered before OnContextInitialized, so pages the application opens from there
  // can already use them.
  WebKitSchemeRegistry registry(context_, schemes_);
  application.OnRegisterCustomSchemes(registry);

  cookieStore_ = std::make_shared<WebKitCookieStore>(cookies);
  // Published before OnContextInitialized, so the application finds the shared store in place when
  // it is called.
  mirova::internet::SetCookieStore(cookieStore_);

  application.OnContextInitialized();
  return true;
}

// Does nothing if the engine is not running, so calling it before destruction is harmless.
void WebKitEngine::Stop() {
  if (context_ == nullptr) return;
  // Only our own store goes: one installed after ours stays.
  if (mirova::internet::GetCookieStore() == cookieStore_) mirova::internet::SetCookieStore(nullptr);
  cookieStore_.reset();
  // The table is emptied, not replaced, because the context's callbacks hold the same one.
  // Handlers must therefore be set again before another Start.
  schemes_->handlers.clear();
  schemes_->registered.clear();
  g_object_unref(context_);
  context_ = nullptr;
  // Comes last, so the folder stays locked while the steps above run.
  mirova::utils::CloseFileHandle(&lock_);
}

void WebKitEngine::SetSchemeHandler(const std::string& scheme, SchemeHandler handler) {
  // Wrapping an empty handler would give a non-empty function that throws when called. Storing
  // null lets OnSchemeRequest see that there is no handler.
  if (!handler) {
    schemes_->handlers[scheme] = nullptr;
    return;
  }
  // Adapts a handler that takes only the address by ignoring the origin.
  SetSchemeRequestHandler(scheme, [handler = std::move(handler)](const std::string& url, const std::string&) {
    return handler(url);
  });
}

void WebKitEngine::SetSchemeRequestHandler(const std::string& scheme, SchemeRequestHandler handler) {
  schemes_->handlers[scheme] = std::move(handler);
}

// Tells whether the scheme was registered, not whether a handler would answer it.
bool WebKitEngine::ServesScheme(const std::string& scheme) const { return schemes_->registered.count(scheme) != 0; }

// Without the switch the policy in the given settings is left as it was.
void WebKitEngine::ApplyToWebViewSettings(WebKitSettings* settings) const {
  if (gpuDisabled_) {
    wk::webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

bool WebKitEngine::AcquireCacheLock(const mirova_ustring& cacheFolder) {
  const mirova_ustring path = mirova::utils::JoinPath(cacheFolder, u"LOCK");
  // Append mode creates the file if it is missing and leaves existing content alone. A failure
  // here is passed over, as the next open decides the result.
  if (FILE* file = mirova::utils::OpenFile(path, u"a")) std::fclose(file);
  // The open handle is the lock itself, so it is kept in the engine until Stop closes it.
  lock_ = mirova::utils::OpenFileForWriting(path);
  return lock_ != mirova::utils::kInvalidFileHandle;
}

}  // namespace mirova::webengine
