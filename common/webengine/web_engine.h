// Starting and stopping the browser engine in this process: its settings
// (paths, cache, logging, debugging port, product version), the variable
// through which its sub-processes find their parent, and the drain before
// it stops.
#pragma once

#include <functional>
#include <memory>

#include "common/utils/ustring.h"
#include "common/webengine/engine_settings.h"

namespace mirova::webengine {

class IEngine;
namespace internal {
class ClientApp;
}

// Engine version numbers used in texts and folder names.
constexpr int kEngineVersionMajor = 88;
constexpr int kEngineVersionMinor = 0;
constexpr int kEngineVersionBuild = 4324;
constexpr int kEngineVersionPatch = 150;

// The engine state of one process. The program uses the one behind the
// free functions below; tests make their own over a fake engine.
class WebEngine {
 public:
  using EngineFactory = std::function<std::unique_ptr<IEngine>()>;

  // The drain's sleep can be replaced; without one the thread sleeps.
  explicit WebEngine(EngineFactory factory, std::function<void(int milliseconds)> drainSleep = {});
  // Shuts the engine down when it still runs.
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  void Initialize(const mirova::utils::mirova_ustring& productName, bool noDiskCache);
  // The product version is built on the first call only.
  void SetProductName(const mirova::utils::mirova_ustring& name);
  // Does nothing while the engine runs.
  void Start(bool noDiskCache);
  // Start, put off until EnsureStarted: until then nothing of the engine
  // exists, so a program that shows no page at first starts without it.
  void StartWhenNeeded(bool noDiskCache);
  // Makes a start put off by StartWhenNeeded now; true when the engine runs.
  bool EnsureStarted();
  // Does nothing unless the engine runs; a start still put off is dropped.
  void Shutdown();

  bool IsInitialized() const { return initialized_; }
  // A start put off by StartWhenNeeded still waits.
  bool IsStartPending() const { return startPending_; }
  const mirova::utils::mirova_ustring& GetProductName() const { return productName_; }
  const mirova::utils::mirova_ustring& GetProductVersion() const { return productVersion_; }
  // The settings of the last start.
  const EngineSettings& GetSettings() const { return settings_; }
  internal::ClientApp* GetApplication() const { return application_.get(); }
  IEngine* GetEngine() const { return engine_.get(); }

 private:
  EngineFactory factory_;
  std::function<void(int milliseconds)> drainSleep_;
  std::shared_ptr<internal::ClientApp> application_;
  std::unique_ptr<IEngine> engine_;
  bool initialized_ = false;
  bool startPending_ = false;
  bool pendingNoDiskCache_ = false;
  mirova::utils::mirova_ustring productName_;
  mirova::utils::mirova_ustring productVersion_;
  EngineSettings settings_;
};

// The process's engine, on WebKitGTK.
WebEngine& GetWebEngine();

void InitializeWebEngine(const mirova::utils::mirova_ustring& productName, bool noDiskCache);
// The same, with the engine's start put off until something needs it (a web
// view, the program's web context, the cookies) or StartDeferredWebEngine;
// its library is loaded then.
void InitializeWebEngineWhenNeeded(const mirova::utils::mirova_ustring& productName, bool noDiskCache);
void StartDeferredWebEngine();
// The same from the message loop, once nothing more urgent waits.
void StartDeferredWebEngineWhenIdle();
// A start still put off is dropped (and the cookies' work waiting for the
// engine's store done on the plain one): a program that is closing need not
// start the engine to save its session.
void CallOffDeferredWebEngineStart();
void SetWebEngineProductName(const mirova::utils::mirova_ustring& name);
void StartWebEngine(bool noDiskCache);
void ShutdownWebEngine();

// The sub-process, resource, locale and extension paths, and the parent
// process variable "ZR_CEF_WEBHELPER_PARENT_PID" when it is not set yet.
void ConfigureWebEnginePaths(EngineSettings& settings);
// "WebCache-88.0.4324.150" in the roaming application-data folder, created
// when missing.
mirova::utils::mirova_ustring GetWebCacheFolder();
bool HasDevToolsResources();

// Whether bubblewrap, which the engine's sandbox needs, can be found.
bool IsBubblewrapInstalled();
// Whether the engine can start the processes that show pages. It starts
// them inside bubblewrap's namespaces, which some containers refuse; a web
// view made there ends the whole program, so callers ask first and show
// their page-less path instead. Probed once for each bubblewrap found.
bool CanStartWebProcesses();
// The port in "ZR_CEF_DBG_PORT": its leading number when above 0, else 0.
int ReadDebugPortVariable();

}  // namespace mirova::webengine
