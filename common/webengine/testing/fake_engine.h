// A browser engine that runs nothing: it asks the application what a real
// engine asks at start-up and keeps what it was given and told.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/webengine/engine.h"
#include "common/webengine/engine_command_line.h"
#include "common/webengine/engine_settings.h"
#include "common/webengine/scheme_registry.h"

namespace mirova::webengine::testing {

// What the fake saw; it outlives the engine, which its owner destroys.
struct FakeEngineRecord {
  bool started = false;
  int startCalls = 0;
  int workPasses = 0;
  int stopCalls = 0;
  EngineSettings settings;
  EngineCommandLine commandLine;
  std::vector<std::pair<std::string, int32_t>> schemes;
  bool contextInitialized = false;
};

class FakeSchemeRegistry final : public ISchemeRegistry {
 public:
  explicit FakeSchemeRegistry(std::vector<std::pair<std::string, int32_t>>& schemes) : schemes_(schemes) {}
  bool AddCustomScheme(const std::string& scheme, int32_t options) override {
    schemes_.emplace_back(scheme, options);
    return true;
  }

 private:
  std::vector<std::pair<std::string, int32_t>>& schemes_;
};

class FakeEngine final : public IEngine {
 public:
  explicit FakeEngine(std::shared_ptr<FakeEngineRecord> record, bool startSucceeds = true)
      : record_(std::move(record)), startSucceeds_(startSucceeds) {}

  bool Start(const EngineSettings& settings, IBrowserEvents& application) override;
  void DoMessageLoopWork() override { ++record_->workPasses; }
  void Stop() override {
    ++record_->stopCalls;
    record_->started = false;
  }

 private:
  std::shared_ptr<FakeEngineRecord> record_;
  bool startSucceeds_;
};

}  // namespace mirova::webengine::testing
