// The start-up requirement tests as the requirement report sees them: the
// results one by one, and the few facts about the computer that the
// report's texts name. The report takes its checker from a factory that
// tests replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/gl_information/system_result.h"

namespace mirova::viewer {

class IRequirementChecker {
 public:
  virtual ~IRequirementChecker() = default;
  // Runs the graphics-card and system tests once, without the system
  // information report, handing every result to `sink`.
  virtual void Run(const systemcheck::ResultCallback& sink) = 0;
  // Learnt by Run: the card's name (empty when unknown), its OpenGL
  // version (0.0 without one), the system RAM and the graphics memory in
  // kilobytes (-1 when unknown).
  virtual std::string GetCardName() const = 0;
  virtual int32_t GetGLMajorVersion() const = 0;
  virtual int32_t GetGLMinorVersion() const = 0;
  virtual int32_t GetSystemRamKB() const = 0;
  virtual int32_t GetGraphicsMemoryKB() const = 0;
};

using RequirementCheckerFactory = std::function<std::unique_ptr<IRequirementChecker>()>;

// The checker over the platform's graphics and system checks.
std::unique_ptr<IRequirementChecker> CreateSystemRequirementChecker();
// The factory the report uses; an empty one puts the platform's back. Answers the previous one.
RequirementCheckerFactory SetRequirementCheckerFactory(RequirementCheckerFactory factory);
std::unique_ptr<IRequirementChecker> CreateRequirementChecker();

}  // namespace mirova::viewer
