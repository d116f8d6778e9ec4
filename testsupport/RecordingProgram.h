// A stand-in program (for the desktop's opener, say) that writes each
// argument it gets on a line of its own, one record file per run.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "testsupport/TestSupport.h"

namespace mirova::testing {

class RecordingProgram {
 public:
  RecordingProgram() {
    const std::string folder = dir_.path().string();
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder +
                               "/tmp.'$$\nmv '" + folder + "/tmp.'$$ '" + folder + "/run.'$$\n";
    WriteFile(program(), script);
    chmod(program().c_str(), 0700);
  }

  std::filesystem::path program() const { return dir_ / "launcher.sh"; }

  // The argument lists of `count` runs, in no particular order (the runs
  // overlap), waiting a few seconds at most for them to finish.
  std::multiset<std::string> Runs(size_t count) const {
    std::multiset<std::string> runs;
    for (int i = 0; i < 1000 && runs.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      runs.clear();
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().filename().string().rfind("run.", 0) == 0) runs.insert(*ReadFile(entry.path()));
      }
    }
    return runs;
  }
  // Removes the records of earlier runs.
  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.path().filename().string().rfind("run.", 0) == 0) std::filesystem::remove(entry.path());
  }

 private:
  TempDir dir_;
};

}  // namespace mirova::testing
