// Web views on the host program's WebKit context, inside the client area of
// a window of the process's GTK backend.
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/webengine/client_handler.h"
#include "common/webengine/engine_host_entry.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/webkit/webkit_browser_host.h"
#include "common/webengine/webkit/webkit_library.h"
#include "frontkit/custom_scheme_handler.h"
#include "frontkit/web_view.h"
#include "ui/gtk/gtk_backend.h"

namespace frontkit {

namespace wk = mirova::wk;

namespace {

using mirova::webengine::CustomSchemeHandlerFactory;

// Looks the entry up at run time, on each call, so no link against the host program is needed. The
// size test comes before the read of context, so a smaller, older struct is turned away before its
// later fields are touched.
const VellomarWebEngineHost* FindHost() {
  const auto entry = reinterpret_cast<VellomarWebEngineHostEntry>(
      dlsym(RTLD_DEFAULT, mirova::webengine::kWebEngineHostEntryName));
  const VellomarWebEngineHost* host = entry != nullptr ? entry() : nullptr;
  if (host == nullptr || host->size < sizeof(VellomarWebEngineHost) || host->context == nullptr) return nullptr;
  return host;
}

bool CreateBrowser(mirova::mfc::HWND parent, const std::shared_ptr<mirova::webengine::internal::ClientHandler>& handler,
                   int x, int y, int width, int height) {
  const VellomarWebEngineHost* host = FindHost();
  mirova::gtk::GtkBackend* backend = mirova::gtk::GtkBackend::Instance();
  GtkWidget* area = backend != nullptr ? backend->GetClientWidget(parent) : nullptr;
  // The area must be a GtkFixed because gtk_fixed_put below places the view in it by x and y.
  if (host == nullptr || area == nullptr || !GTK_IS_FIXED(area)) return false;
  // Where no page process can start, the view fails as one without an engine.
  if (!mirova::webengine::CanStartWebProcesses() || !wk::Load()) return false;
  const std::shared_ptr<mirova::webengine::WebKitBrowserHost> browser =
      mirova::webengine::WebKitBrowserHost::Create(host->context, handler);
  GtkWidget* widget = browser->GetWidget();
  WebKitSettings* settings = wk::webkit_web_view_get_settings(wk::AsWebView(widget));
  // No page reaches every origin; only the program's own local pages read
  // other local files.
  wk::webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // The rfind from position 0 is a prefix test. File access is granted only when the startup
  // address both begins with "file:" and is trusted by the handler, and it is decided here once,
  // before the view is shown.
  const std::string start = handler->GetStartupUrl();
  wk::webkit_settings_set_allow_file_access_from_file_urls(
      settings, start.rfind("file:", 0) == 0 && handler->IsTrustedPage(start) ? TRUE : FALSE);
  const GdkRGBA background{255 / 255.0, 255 / 255.0, 254 / 255.0, 1.0};
  wk::webkit_web_view_set_background_color(wk::AsWebView(widget), &background);
  gtk_widget_set_size_request(widget, width, height);
  gtk_fixed_put(GTK_FIXED(area), widget, x, y);
  gtk_widget_show(widget);
  return true;
}

// The factories stay for the life of the process, as the host's table holds them.
std::vector<std::shared_ptr<CustomSchemeHandlerFactory>>& Factories() {
  static std::vector<std::shared_ptr<CustomSchemeHandlerFactory>> factories;
  return factories;
}
// Factories() does not lock by itself, so hold this around any use of the vector.
std::mutex factoriesMutex;

// The host calls this with the raw factory pointer that RegisterScheme gave it as data. The scheme
// is the text before the first colon, so "app:page" gives "app"; an address without a colon fails
// without a reply.
bool AnswerSchemeRequest(void* data, const char* url, const char* origin, VellomarSchemeReply reply,
                         void* replyData) {
  const auto* factory = static_cast<const CustomSchemeHandlerFactory*>(data);
  if (url == nullptr || reply == nullptr) return false;
  const std::string address(url);
  const std::string::size_type colon = address.find(':');
  if (colon == std::string::npos) return false;
  const mirova::webengine::SchemeResponse response =
      factory->Create(address.substr(0, colon), address, origin != nullptr ? origin : "");
  if (!response.handled) return false;
  const char* allowOrigin = nullptr;
  // The loop binds by reference, so allowOrigin points into response.headers and not into a copy
  // that would die with the loop step. Other headers are not passed on.
  for (const auto& [name, value] : response.headers) {
    if (name == "Access-Control-Allow-Origin") allowOrigin = value.c_str();
  }
  // The pointers belong to the local response, so they are good only until this function returns.
  // The body goes with its length and may hold zero bytes.
  reply(replyData, response.mimeType.c_str(), response.body.data(), response.body.size(), allowOrigin);
  return true;
}

bool RegisterScheme(std::shared_ptr<CustomSchemeHandlerFactory> factory) {
  const VellomarWebEngineHost* host = FindHost();
  if (host == nullptr || host->setSchemeHandler == nullptr || factory == nullptr) return false;
  const std::string scheme = factory->Handler().schemeName.ToUtf8();
  {
    // The copy kept here must come before the host gets the raw pointer, which would otherwise
    // dangle once the caller lets go. The entry stays even if the host then refuses the scheme.
    // The lock ends before the host is called.
    std::lock_guard<std::mutex> guard(factoriesMutex);
    Factories().push_back(factory);
  }
  return host->setSchemeHandler(scheme.c_str(), AnswerSchemeRequest, factory.get());
}

}  // namespace

// Only fills in the two function slots. The host is looked up when they are called, so this may
// run before its engine has started.
void AddHostBrowserFunctions(mirova::webengine::WebViewEngine& engine) {
  engine.createBrowser = CreateBrowser;
  engine.registerScheme = RegisterScheme;
}

}  // namespace frontkit
