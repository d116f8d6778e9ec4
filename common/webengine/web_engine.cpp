/*
 * Runs the browser engine of a process from settings to shutdown. WebEngine builds the settings,
 * the application object with its message pump, and the engine from the factory, either at once
 * through Start or later, when EnsureStarted acts on the flag left by StartWhenNeeded. The free
 * functions drive one shared instance and tie the deferred start to the cookie store and the idle
 * loop. The product name must be set before the start, because Start copies the version text into
 * the settings. The remaining functions find folders and probe the sandbox program.
 */
#include "common/webengine/web_engine.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "common/internet/cookie_store.h"
#include "common/utils/app_folders.h"
#include "common/utils/file_logger.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/webengine/client_app.h"
#include "common/webengine/engine.h"
#include "common/webengine/external_message_pump_helper_glib.h"
#include "common/webengine/webkit/webkit_engine.h"

namespace mirova::webengine {

using mirova::utils::JoinPath;
using mirova::utils::mirova_ustring;

namespace {

constexpr const char* kParentProcessVariable = "ZR_CEF_WEBHELPER_PARENT_PID";
constexpr const char* kDebugPortVariable = "ZR_CEF_DBG_PORT";

mirova_ustring EngineFolder() { return mirova::utils::GetModuleFolder() + u"/cef"; }

}  // namespace

WebEngine::WebEngine(EngineFactory factory, std::function<void(int milliseconds)> drainSleep)
    : factory_(std::move(factory)), drainSleep_(std::move(drainSleep)) {}

WebEngine::~WebEngine() { Shutdown(); }

void WebEngine::Initialize(const mirova_ustring& productName, bool noDiskCache) {
  SetProductName(productName);
  Start(noDiskCache);
}

void WebEngine::SetProductName(const mirova_ustring& name) {
  productName_ = name;
  // Kept once built: a later name changes productName_ but not the version text.
  if (productVersion_.empty()) {
    productVersion_.Format(u"Chrome/%i.%i.%i.%i %s", kEngineVersionMajor, kEngineVersionMinor,
                           kEngineVersionBuild, kEngineVersionPatch, name);
  }
}

void WebEngine::Start(bool noDiskCache) {
  // A second application in place of the running one would leave the
  // engine calling an object that is gone.
  if (initialized_) return;

  application_ = std::make_shared<internal::ClientApp>(
      std::make_unique<internal::ExternalMessagePumpHelperGlib>(nullptr, drainSleep_));
  EngineSettings settings;
  settings.productVersion = productVersion_;
  ConfigureWebEnginePaths(settings);

  const mirova_ustring cacheFolder = GetWebCacheFolder();
  // When another process holds LOCK in this folder, this one runs as if noDiskCache were set: no
  // cache paths, no log and no shader cache on disk.
  const bool diskCacheUsable =
      !noDiskCache && !mirova::utils::IsFileLockedByOtherProcess(JoinPath(cacheFolder, u"LOCK"));
  if (diskCacheUsable) {
    settings.cachePath = cacheFolder;
    settings.userDataPath = cacheFolder;
    settings.logFile = JoinPath(cacheFolder, u"debug.log");
  } else {
    settings.logSeverity = kLogSeverityDisable;
    application_->AddCommandLineSwitch("disable-gpu-shader-disk-cache");
  }

  settings.commandLineArgsDisabled = true;
  settings.externalMessagePump = true;
  // The engine's web processes run in its sandbox wherever it can be had.
  settings.noSandbox = !IsBubblewrapInstalled();

#ifndef NDEBUG
  // The port controls the signed-in session without asking anyone: only a
  // developer's build opens it, and only on this machine.
  if (const int port = ReadDebugPortVariable(); port > 0) {
    settings.remoteDebuggingPort = port;
    mirova::utils::CFileLogger::LogF(u"CEF remote debugging port set to %i.", port);
  }
#endif

  // Stored before the engine is made, so the settings can be read after a failed start too, and
  // the engine is handed the member, which outlives this call.
  settings_ = settings;
  engine_ = factory_ ? factory_() : nullptr;
  if (!engine_) return;
  // The pump's work holds a raw pointer to the engine, so it has to be taken off before engine_ is
  // reset, here and in Shutdown. It is set ahead of engine_->Start, so the pump already has it
  // while the engine starts.
  IEngine* engine = engine_.get();
  application_->GetMessagePump().SetEngineWork([engine] { engine->DoMessageLoopWork(); });
  initialized_ = engine_->Start(settings_, *application_);
  // A failed start leaves initialized_ false, so a later Start tries again from the beginning with
  // a new application and engine.
  if (!initialized_) {
    application_->GetMessagePump().SetEngineWork({});
    engine_.reset();
  }
}

void WebEngine::StartWhenNeeded(bool noDiskCache) {
  if (initialized_) return;
  startPending_ = true;
  pendingNoDiskCache_ = noDiskCache;
}

bool WebEngine::EnsureStarted() {
  if (startPending_) {
    // Cleared first: a call to EnsureStarted from within Start does not start again, and a failed
    // start is not repeated by the next call.
    startPending_ = false;
    Start(pendingNoDiskCache_);
  }
  return initialized_;
}

void WebEngine::Shutdown() {
  startPending_ = false;
  if (!initialized_) return;
  // The order matters: the pump is drained while the engine can still do its work, the engine is
  // stopped before it is destroyed, and the application goes last because the engine was started
  // with a reference to it.
  application_->DrainMessagePump();
  engine_->Stop();
  application_->GetMessagePump().SetEngineWork({});
  engine_.reset();
  application_.reset();
  initialized_ = false;
}

WebEngine& GetWebEngine() {
  // Never destroyed: the engine is stopped by ShutdownWebEngine, not by the
  // run time's exit handlers.
  static WebEngine* engine = new WebEngine([] { return std::make_unique<WebKitEngine>(); });
  return *engine;
}

void InitializeWebEngine(const mirova_ustring& productName, bool noDiskCache) {
  GetWebEngine().Initialize(productName, noDiskCache);
}

void InitializeWebEngineWhenNeeded(const mirova_ustring& productName, bool noDiskCache) {
  WebEngine& engine = GetWebEngine();
  engine.SetProductName(productName);
  engine.StartWhenNeeded(noDiskCache);
  // The engine's store replaces the plain one when the engine starts: the
  // first to ask for cookies starts it, so that none go to the plain one.
  mirova::internet::SetCookieStoreNeeded([] { StartDeferredWebEngine(); });
}

void StartDeferredWebEngine() { GetWebEngine().EnsureStarted(); }

void StartDeferredWebEngineWhenIdle() {
  // Runs once, as G_SOURCE_REMOVE takes the source away. If the start has been made by
  // EnsureStarted or called off by then, nothing is pending and the call has no effect.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        StartDeferredWebEngine();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void SetWebEngineProductName(const mirova_ustring& name) { GetWebEngine().SetProductName(name); }

void StartWebEngine(bool noDiskCache) { GetWebEngine().Start(noDiskCache); }

void CallOffDeferredWebEngineStart() {
  // Goes through ShutdownWebEngine instead of only clearing the flag, so that the cookie store's
  // hook is removed as well.
  if (GetWebEngine().IsStartPending()) ShutdownWebEngine();
}

void ShutdownWebEngine() {
  // Cookies asked for from here on must not start it again.
  mirova::internet::SetCookieStoreNeeded(nullptr);
  GetWebEngine().Shutdown();
}

void ConfigureWebEnginePaths(EngineSettings& settings) {
  const mirova_ustring programFolder = mirova::utils::GetModuleFolder();
  settings.browserSubprocessPath = JoinPath(programFolder, u"vellomar_webhelper");
  settings.resourcesDirPath = EngineFolder();
  settings.localesDirPath = JoinPath(settings.resourcesDirPath, u"locales");
  settings.extensionFolder = JoinPath(programFolder, u"webextensions");

  // An inherited value is kept: a sub-process that gets here reads the id already in its
  // environment, not its own.
  if (std::getenv(kParentProcessVariable) == nullptr) {
    setenv(kParentProcessVariable, std::to_string(getpid()).c_str(), 0);
  }
  settings.parentProcessId = std::atol(std::getenv(kParentProcessVariable));
}

mirova_ustring GetWebCacheFolder() {
  mirova_ustring name;
  // The engine version is part of the name, so a different engine version gets a folder of its
  // own.
  name.Format(u"WebCache-%d.%d.%d.%d", kEngineVersionMajor, kEngineVersionMinor, kEngineVersionBuild,
              kEngineVersionPatch);
  return mirova::utils::GetAppDataFolder(name, mirova::utils::kProductVersion, true);
}

bool HasDevToolsResources() {
  return mirova::utils::IsRegularFile(JoinPath(EngineFolder(), u"devtools_resources.pak"));
}

bool IsBubblewrapInstalled() {
  // GLib allocates the path and g_free accepts null, so both outcomes share the one release.
  gchar* path = g_find_program_in_path("bwrap");
  const bool found = path != nullptr;
  g_free(path);
  return found;
}

bool CanStartWebProcesses() {
  // Taken away by the user on purpose: nothing of the sandbox is needed.
  if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"); off != nullptr && *off != '\0')
    return true;
  gchar* found = g_find_program_in_path("bwrap");
  if (found == nullptr) return false;
  const std::string bwrap = found;
  g_free(found);
  // Remembers the answer for each path for the life of the process, refusals included. A missing
  // bwrap is not remembered and is looked for again on the next call.
  static std::map<std::string, bool> probed;
  if (auto it = probed.find(bwrap); it != probed.end()) return it->second;
  // The namespaces and mounts a page process is started with; run as the
  // engine runs it, with no shell between.
  const char* const argv[] = {bwrap.c_str(),         "--die-with-parent", "--unshare-uts", "--unshare-ipc",
                              "--unshare-cgroup-try", "--unshare-pid",     "--unshare-user-try",
                              "--unshare-net",        "--ro-bind",         "/",
                              "/",                    "--proc",            "/proc",
                              "--dev",                "/dev",              "/bin/true",
                              nullptr};
  gint status = -1;
  // Waits for /bin/true to finish inside the namespaces, so a call that has no remembered answer
  // blocks its caller.
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  // Only an exit code of 0 counts; when the spawn itself fails, status is not looked at.
  const bool can = ran && g_spawn_check_wait_status(status, nullptr);
  probed.emplace(bwrap, can);
  return can;
}

int ReadDebugPortVariable() {
  const char* value = std::getenv(kDebugPortVariable);
  if (value == nullptr) return 0;
  // atoi stops at the first character that is not a digit: "9222x" gives 9222, while "x" gives 0
  // and "-1" is turned into 0 below.
  const int port = std::atoi(value);
  return port > 0 ? port : 0;
}

}  // namespace mirova::webengine
