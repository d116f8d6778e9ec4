// A short description of the computer for the requirement tests and the
// application log: the operating system, processor and memory, and the first
// display adapter with its driver and screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/gl_information/system_result.h"

namespace mirova::systemcheck {

class SystemInformation {
 public:
  // The gatherer of this platform, owning both callables (either may be empty).
  static std::unique_ptr<SystemInformation> Create(ProgressCallback progressCallback, ResultCallback resultCallback);

  SystemInformation(ProgressCallback progressCallback, ResultCallback resultCallback);
  virtual ~SystemInformation();
  SystemInformation(const SystemInformation&) = delete;
  SystemInformation& operator=(const SystemInformation&) = delete;

  // Gathers everything it can find, reporting each step through the result
  // callback; returns the path of a report file written into the folder, or
  // an empty text when none is written. Members it does not find keep their
  // values.
  virtual mirova_ustring Run(const mirova_ustring& folder) = 0;
  // Twelve lines of label and value, the labels padded to 23 characters.
  virtual std::string Report() const;
  // "OS Version:", padded to 21 characters, then the text and a newline.
  virtual std::string ReportOsVersion(mirova_ustring osText) const;

 protected:
  // A copy of the result callback handed to CallHelper.
  void Deliver(const SystemResult& result) const;

  ProgressCallback progressCallback;
  ResultCallback resultCallback;

 public:
  // Texts are empty and sizes -1 while unknown.
  std::string osVersion;
  std::string processor;
  int32_t installedRamKB = -1;
  std::string adapterType;
  std::string adapterDescription;
  int32_t adapterRamKB = -1;
  std::string installedDrivers;
  std::string driverVersion;
  std::string resolution;
  std::string bitsPerPixel;
  std::string driver;
  // The user-interface scale factor, taken at the start of a run.
  float dpiScaleFactor = 1.0f;
};

}  // namespace mirova::systemcheck
