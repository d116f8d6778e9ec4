// The system information of a Linux computer, read from the files the system
// keeps about itself (os-release, procfs, sysfs and the pci.ids names) and
// from the X display's renderer and screen. No outside program is run and no
// report file is written.
#pragma once

#include <optional>
#include <string>

#include "common/gl_information/system_information.h"
#include "platform/glx/glx.h"

namespace mirova::systemcheck {

class SystemInformationLinux : public SystemInformation {
 public:
  // The system's files are read below `root`, so that a test can stand a
  // tree of its own in for the system's.
  SystemInformationLinux(ProgressCallback progressCallback, ResultCallback resultCallback, std::string root = "/");

  // Gathers the system's part, tells the progress callback 45 (true
  // abandons), gathers the display adapter's part and then tells it 5.
  // Writes nothing: the result is always empty.
  mirova_ustring Run(const mirova_ustring& folder) override;

  // The kernel's release ("6.1.0-18-amd64") below the root; empty when unreadable.
  static std::string KernelRelease(const std::string& root = "/");

  // The details of every failure and warning of a run.
  mirova_ustring failureDetails;

 protected:
  // The display's renderer and its default screen; nothing without them.
  virtual std::optional<platform::glx::RendererInfo> QueryRenderer() const;
  virtual std::optional<platform::glx::ScreenInfo> QueryScreen() const;

 private:
  void GatherSystem();
  // False when there is neither a display device nor a renderer to describe.
  bool GatherDisplay();
  // The file below the root, or nothing when it cannot be read.
  std::optional<std::string> ReadSystemFile(const std::string& relativePath) const;

  std::string root_;
};

}  // namespace mirova::systemcheck
