/*
 * Turns the values a gatherer has stored in its public fields into text for the application log,
 * and passes results on to the callback. Gathering itself is left to the derived class, so a
 * report made before a run shows the starting values.
 */
#include "common/gl_information/system_information.h"

#include <iomanip>
#include <sstream>
#include <utility>

namespace mirova::systemcheck {

namespace {

// The newline goes before a line, not after it, so the caller can stream the value straight behind
// the label.
void Line(std::ostringstream& out, bool first, const char* label) {
  if (!first) out << '\n';
  out << std::left << std::setw(23) << label << std::setw(0);
}

}  // namespace

SystemInformation::SystemInformation(ProgressCallback progressCallback, ResultCallback resultCallback)
    : progressCallback(std::move(progressCallback)), resultCallback(std::move(resultCallback)) {}

SystemInformation::~SystemInformation() = default;

void SystemInformation::Deliver(const SystemResult& result) const { CallHelper(resultCallback, result); }

std::string SystemInformation::Report() const {
  std::ostringstream out;
  Line(out, true, "OS Version:");
  out << osVersion;
  Line(out, false, "CPU Specs:");
  out << processor;
  // -1 (unknown) prints as 0 MB.
  Line(out, false, "Installed RAM:");
  // Whole megabytes, rounded towards zero: 8388608 KB prints as 8192 MB.
  out << installedRamKB / 1024 << " MB";
  Line(out, false, "Adapter Type:");
  out << adapterType;
  Line(out, false, "Adapter Description:");
  out << adapterDescription;
  Line(out, false, "Adapter RAM:");
  out << adapterRamKB / 1024 << " MB";
  Line(out, false, "Installed Drivers:");
  out << installedDrivers;
  Line(out, false, "Driver Version:");
  out << driverVersion;
  Line(out, false, "Resolution:");
  out << resolution;
  Line(out, false, "Bits Per Pixel:");
  out << bitsPerPixel;
  Line(out, false, "Driver:");
  out << driver;
  Line(out, false, "DPI scale factor:");
  out << dpiScaleFactor << '\n';
  return out.str();
}

// The label has 11 characters, so ten spaces follow it here and twelve in the full report.
std::string SystemInformation::ReportOsVersion(mirova_ustring osText) const {
  std::ostringstream out;
  out << std::left << std::setw(21) << "OS Version:" << std::setw(0) << osText.ToUtf8() << '\n';
  return out.str();
}

}  // namespace mirova::systemcheck
