// A stand-in for the desktop's opener: records what each run of the launcher is given.
#pragma once

#include <filesystem>
#include <string>

#include "common/utils/shell_open.h"
#include "testsupport/RecordingProgram.h"

namespace mirova::testing {

// While it lives it is the shell launcher.
class RecordingLauncher : public RecordingProgram {
 public:
  RecordingLauncher() { utils::SetShellLauncher(utils::mirova_ustring(program().string())); }
  ~RecordingLauncher() { utils::SetShellLauncher(u"xdg-open"); }
  RecordingLauncher(const RecordingLauncher&) = delete;
  RecordingLauncher& operator=(const RecordingLauncher&) = delete;
};

}  // namespace mirova::testing
