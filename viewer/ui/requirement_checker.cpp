/*
 * Runs the platform's graphics and system checks and keeps them afterwards, so that the getters
 * can answer from what the run gathered. CreateRequirementChecker asks the installed factory for a
 * checker and falls back to the system one when that factory is empty. Before Run the getters give
 * an empty name, version 0.0 and -1 for both memory sizes.
 */
#include "viewer/ui/requirement_checker.h"

#include <utility>

#include "common/gl_information/gl_information.h"
#include "common/gl_information/system_check.h"
#include "common/gl_information/system_information.h"

namespace mirova::viewer {

namespace {

// The checks live as long as the checker, so their findings can be read after the run.
class SystemRequirementChecker : public IRequirementChecker {
 public:
  void Run(const systemcheck::ResultCallback& sink) override {
    auto deliver = [this](const systemcheck::SystemResult& result) {
      if (sink_) sink_(result);
    };
    // The callbacks handed to the checks capture only this and look sink_ up at each call, so a
    // result that came after Run has cleared it would be dropped.
    sink_ = sink;
    auto system = systemcheck::SystemInformation::Create(nullptr, deliver);
    auto graphics = systemcheck::GlInformation::Create(nullptr, deliver);
    // Taken before the moves below empty the two unique_ptrs; the getters read through these plain
    // pointers, which own nothing.
    system_ = system.get();
    graphics_ = graphics.get();
    check_ = std::make_unique<systemcheck::SystemCheck>(nullptr, deliver, std::move(system), std::move(graphics));
    // The flag brings in the system information, without which the memory
    // tests do not run; gathering it here writes no report file.
    check_->Run(true);
    sink_ = nullptr;
  }
  std::string GetCardName() const override { return graphics_ != nullptr ? graphics_->GetRenderer() : std::string(); }
  int32_t GetGLMajorVersion() const override { return graphics_ != nullptr ? graphics_->glMajorVersion : 0; }
  int32_t GetGLMinorVersion() const override { return graphics_ != nullptr ? graphics_->glMinorVersion : 0; }
  int32_t GetSystemRamKB() const override { return system_ != nullptr ? system_->installedRamKB : -1; }
  int32_t GetGraphicsMemoryKB() const override { return system_ != nullptr ? system_->adapterRamKB : -1; }

 private:
  systemcheck::ResultCallback sink_;
  std::unique_ptr<systemcheck::SystemCheck> check_;
  const systemcheck::SystemInformation* system_ = nullptr;
  const systemcheck::GlInformation* graphics_ = nullptr;
};

// Built on first use, so a factory can be set even during another file's static initialisation.
RequirementCheckerFactory& CheckerFactory() {
  static RequirementCheckerFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<IRequirementChecker> CreateSystemRequirementChecker() {
  return std::make_unique<SystemRequirementChecker>();
}

RequirementCheckerFactory SetRequirementCheckerFactory(RequirementCheckerFactory factory) {
  return std::exchange(CheckerFactory(), std::move(factory));
}

std::unique_ptr<IRequirementChecker> CreateRequirementChecker() {
  return CheckerFactory() ? CheckerFactory()() : CreateSystemRequirementChecker();
}

}  // namespace mirova::viewer
