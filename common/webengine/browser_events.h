// What the engine asks of the program's engine application in the main
// process: its command line, its schemes, its start and its pump.
#pragma once

#include <cstdint>
#include <string>

namespace mirova::webengine {

class EngineCommandLine;
class ISchemeRegistry;

class IBrowserEvents {
 public:
  virtual ~IBrowserEvents() = default;
  // The process type is empty for the main process.
  virtual void OnBeforeCommandLineProcessing(const std::string& processType,
                                             EngineCommandLine& commandLine) = 0;
  virtual void OnRegisterCustomSchemes(ISchemeRegistry& registry) = 0;
  virtual void OnContextInitialized() = 0;
  // May arrive on any thread.
  virtual void OnScheduleMessagePumpWork(int64_t delayMs) = 0;
};

}  // namespace mirova::webengine
