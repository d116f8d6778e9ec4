// The requirement tests of start-up: runs the graphics capability check and
// the system information, judges what they found against the program's
// minimum and recommended requirements, hands every outcome to the result
// callback and writes both reports into the application log.
#pragma once

#include <memory>
#include <vector>

#include "common/gl_information/system_result.h"

namespace mirova::systemcheck {

class GlInformation;
class SystemInformation;

class SystemCheck {
 public:
  // Owns both checks; either may be null.
  SystemCheck(ProgressCallback progressCallback, ResultCallback resultCallback,
              std::unique_ptr<SystemInformation> systemInformation, std::unique_ptr<GlInformation> glInformation);
  ~SystemCheck();
  SystemCheck(const SystemCheck&) = delete;
  SystemCheck& operator=(const SystemCheck&) = delete;

  // Runs everything once; the path of the system information's report when
  // it was included, else an empty text.
  mirova_ustring Run(bool includeSystemInformation);
  // True when every graphics-card test that ran passed; the memory test runs
  // only with system information.
  bool RunGraphicsCardTests(bool includeSystemInformation);
  // The system-memory test. The operating-system verdict judges Windows
  // versions and has nothing to judge here.
  void RunSystemTests();

  // The list without the lesser graphics failures that a fatal one (no
  // acceleration, or an OpenGL version that is unreadable or too low) makes moot.
  static std::vector<SystemResult> FilterFatalResults(const std::vector<SystemResult>& results);

  // The graphics check's texts, copied after its tests; empty before.
  mirova_ustring GetGlRenderer() const { return glRenderer; }
  mirova_ustring GetGlVendor() const { return glVendor; }
  mirova_ustring GetGlVersion() const { return glVersion; }

 private:
  void Deliver(const SystemResult& result) const;

  ProgressCallback progressCallback;
  ResultCallback resultCallback;
  std::unique_ptr<SystemInformation> systemInformation;
  std::unique_ptr<GlInformation> glInformation;
  mirova_ustring glRenderer;
  mirova_ustring glVendor;
  mirova_ustring glVersion;
};

}  // namespace mirova::systemcheck
