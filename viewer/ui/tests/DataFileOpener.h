// A product data file of the test's own and a recording program in place of
// the desktop's opener, while it lives: for the links that open addresses
// from the data file.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "common/internet/vellomar_dat_file.h"
#include "common/utils/shell_open.h"
#include "common/utils/support_files.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestSupport.h"

namespace mirova::viewer::testing {

class ScopedDataFileOpener {
 public:
  ScopedDataFileOpener() {
    std::filesystem::create_directories(support_ / "Support");
    utils::SetSupportFolder(utils::mirova_ustring(support_.path().string()));
    utils::SetShellLauncher(utils::mirova_ustring(opener_.program().string()));
  }
  ~ScopedDataFileOpener() {
    utils::SetShellLauncher(u"xdg-open");
    utils::SetSupportFolder({});
    internet::DestroyVellomarDatFile();
  }
  ScopedDataFileOpener(const ScopedDataFileOpener&) = delete;
  ScopedDataFileOpener& operator=(const ScopedDataFileOpener&) = delete;

  // "Support/Vellomar.dat" becomes the one line, read afresh on the next look-up.
  bool WriteDataFile(const std::string& line) {
    internet::DestroyVellomarDatFile();
    return mirova::testing::WriteFile(support_ / "Support" / "Vellomar.dat", line + "\n");
  }
  // The argument lists of `count` openings.
  std::multiset<std::string> Opened(size_t count) const { return opener_.Runs(count); }

 private:
  mirova::testing::TempDir support_;
  mirova::testing::RecordingProgram opener_;
};

}  // namespace mirova::viewer::testing
