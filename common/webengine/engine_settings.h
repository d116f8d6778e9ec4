// The start-up settings handed to the web engine: paths, cache, logging,
// debugging port, product version and the extension's start data.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::webengine {

struct EngineSettings {
  // Set when no sandbox is available to the engine's web processes.
  bool noSandbox = false;
  // The program drives the engine's work through the external message pump.
  bool externalMessagePump = false;
  // The process command line does not configure the engine.
  bool commandLineArgsDisabled = false;
  mirova::utils::mirova_ustring browserSubprocessPath;
  mirova::utils::mirova_ustring resourcesDirPath;
  mirova::utils::mirova_ustring localesDirPath;
  mirova::utils::mirova_ustring productVersion;
  // Empty when the disk cache is not usable: the engine then keeps its data
  // in memory only.
  mirova::utils::mirova_ustring cachePath;
  mirova::utils::mirova_ustring userDataPath;
  mirova::utils::mirova_ustring logFile;
  // 99 turns the engine's own logging off.
  int32_t logSeverity = 0;
  int32_t remoteDebuggingPort = 0;

  // Where the engine finds the page-side module of the program, and what
  // that module receives when a web process loads it.
  mirova::utils::mirova_ustring extensionFolder;
  int64_t parentProcessId = 0;
  bool scrollbarsEnabled = false;

  bool HasDiskCache() const { return !cachePath.empty(); }
};

// The log severity that turns the engine's logging off.
constexpr int32_t kLogSeverityDisable = 99;

}  // namespace mirova::webengine
