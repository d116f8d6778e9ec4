// The web engine on WebKitGTK: one web context whose data, cache and
// cookies live in the web cache folder (in memory without one), the lock
// that keeps a second viewer out of that folder, the program's schemes,
// the sandbox and the page-side module's start data.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/utils/file_utils.h"
#include "common/webengine/engine.h"
#include "common/webengine/scheme_registry.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace mirova::webengine {

class WebKitCookieStore;

class WebKitEngine final : public IEngine {
 public:
  // Answers one request of a custom scheme, given the request's URL.
  using SchemeHandler = std::function<SchemeResponse(const std::string& url)>;
  // The same, also given the requesting page's origin ("Origin" of the
  // request; empty when it has none).
  using SchemeRequestHandler = std::function<SchemeResponse(const std::string& url, const std::string& origin)>;

  WebKitEngine();
  ~WebKitEngine() override;
  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  bool Start(const EngineSettings& settings, IBrowserEvents& application) override;
  // WebKit works on the GLib loop itself: nothing is left for a pass.
  void DoMessageLoopWork() override {}
  void Stop() override;

  // Requests of a registered scheme go to its handler; without one they
  // fail as not found.
  void SetSchemeHandler(const std::string& scheme, SchemeHandler handler);
  void SetSchemeRequestHandler(const std::string& scheme, SchemeRequestHandler handler);
  // Whether the program registered the scheme with this engine's context.
  bool ServesScheme(const std::string& scheme) const;

  // Null before Start and after Stop.
  WebKitWebContext* GetWebContext() const { return context_; }
  // Applies what the engine's command line decided to a web view's settings.
  void ApplyToWebViewSettings(WebKitSettings* settings) const;
  bool IsGpuDisabled() const { return gpuDisabled_; }
  bool HoldsCacheLock() const { return lock_ != mirova::utils::kInvalidFileHandle; }

  struct SchemeTable;

 private:
  bool AcquireCacheLock(const mirova::utils::mirova_ustring& cacheFolder);

  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<SchemeTable> schemes_;
  std::shared_ptr<WebKitCookieStore> cookieStore_;
  mirova::utils::FileHandle lock_ = mirova::utils::kInvalidFileHandle;
  bool gpuDisabled_ = false;
};

}  // namespace mirova::webengine
