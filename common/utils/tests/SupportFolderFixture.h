// Test scaffolding for the support-file search: private per-user and common
// folders, a scratch working directory, and files placed beside the test program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "common/utils/app_folders.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"

namespace mirova::utils::testing_support {

namespace fs = std::filesystem;

inline fs::path ToPath(const mirova_ustring& text) { return fs::path(text.ToUtf8()); }
inline mirova_ustring FromPath(const fs::path& path) { return mirova_ustring(path.string()); }

// A name that no other test process running at the same time uses.
inline std::string Unique(const std::string& name) { return name + "-" + std::to_string(getpid()); }

// Writes a file (and its missing folders) and removes both again.
class PlacedFile {
 public:
  PlacedFile(const fs::path& path, const std::string& bytes = "x") : path_(path) {
    fs::path folder = path.parent_path();
    while (!fs::exists(folder)) {
      created_.push_back(folder);
      folder = folder.parent_path();
    }
    // Tests running in other processes place files beside the program too and
    // remove the folders they made when they end, so a shared folder can vanish
    // between two steps here: try again.
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::create_directories(path.parent_path(), ec);
      if (!ec) break;
    }
    EXPECT_FALSE(ec) << path.parent_path() << ": " << ec.message();
    EXPECT_TRUE(testing::WriteFile(path, bytes)) << path;
  }
  ~PlacedFile() {
    std::error_code ec;
    fs::remove(path_, ec);
    for (const fs::path& folder : created_) fs::remove(folder, ec);  // only when empty
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::vector<fs::path> created_;
};

// Every folder the search visits, other than the program's own, lies in a
// scratch tree; the support folder is empty and the working directory is a
// scratch folder of its own.
class SupportFolderTest : public ::testing::Test {
 protected:
  SupportFolderTest()
      : config_("XDG_CONFIG_HOME", (root_ / "config").c_str()),
        data_("XDG_DATA_HOME", (root_ / "data").c_str()),
        dirs_("XDG_DATA_DIRS", (root_ / "common").c_str()),
        cwd_((fs::create_directories(root_ / "cwd"), root_ / "cwd")) {
    SetSupportFolder(u"");
  }
  ~SupportFolderTest() override { SetSupportFolder(u""); }

  fs::path ProgramFolder() const { return ToPath(GetModuleFolder()); }
  fs::path RoamingProductFolder() const { return ToPath(GetRoamingAppDataFolder(u"Vellomar")); }
  fs::path CommonProductFolder() const { return ToPath(GetCommonAppDataFolder(u"Vellomar")); }
  fs::path WorkingFolder() const { return root_ / "cwd"; }
  const fs::path& Root() const { return root_.path(); }

 private:
  testing::TempDir root_;
  testing::ScopedEnvironment config_;
  testing::ScopedEnvironment data_;
  testing::ScopedEnvironment dirs_;
  testing::ScopedWorkingDirectory cwd_;
};

}  // namespace mirova::utils::testing_support
