// Checks that report what the test sets instead of asking the computer, so
// that the requirement tests can be fed every case.
#pragma once

#include <string>
#include <utility>

#include "common/gl_information/gl_information.h"
#include "common/gl_information/system_information.h"

namespace mirova::systemcheck::testing {

// A computer that meets every recommendation; Run delivers one marker result
// and names a report in the folder it was given.
class FakeSystemInformation : public SystemInformation {
 public:
  explicit FakeSystemInformation(ResultCallback resultCallback = nullptr)
      : SystemInformation(nullptr, std::move(resultCallback)) {
    osVersion = "Fake OS 10.0";
    installedRamKB = 8388608;
    adapterRamKB = 2097152;
  }

  mirova_ustring Run(const mirova_ustring& folder) override {
    ++runs;
    Deliver(SystemResult(SystemResult::kPassed, u"Fake system information gathered."));
    return folder + u"/fake-report";
  }

  int runs = 0;
};

// A graphics card that meets every requirement unless told otherwise;
// RunTests delivers one marker result and answers as set.
class FakeGlInformation : public GlInformation {
 public:
  explicit FakeGlInformation(ResultCallback resultCallback = nullptr, bool testsPass = true)
      : GlInformation(nullptr, std::move(resultCallback)), testsPass(testsPass) {
    colorBits = 24;
    depthBits = 24;
    stencilBits = 8;
    hardwareAccelerated = true;
    optimalGpu = true;
    glVendor = "Fake vendor";
    glRenderer = "Fake renderer";
    glVersion = "4.5 Fake";
  }

  bool InitializeGL() override { return false; }
  bool RunTests() override {
    ++runs;
    Deliver(SystemResult(SystemResult::kPassed, u"Fake graphics tests ran."));
    return testsPass;
  }
  std::string Report() const override { return "Fake graphics report: 100% %s %d"; }

  bool testsPass;
  int runs = 0;
};

}  // namespace mirova::systemcheck::testing
