/*
 * Checks where the folder functions place the product's folders, by pointing the environment at a
 * scratch directory and comparing whole paths. ScratchXdg changes variables of the entire process
 * and puts them back when it is destroyed, so these tests must not run beside other threads that
 * read the environment. The last test needs no scratch folder, since it compares against the
 * running test program's own location.
 */
#include "common/utils/app_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

namespace fs = std::filesystem;

// Points the XDG variables at a scratch folder for the length of a test.
class ScratchXdg {
 public:
  // Every old value is saved before the first one is changed. An unset variable is kept as
  // nullopt, apart from one set to an empty string, so that the destructor can unset it again.
  explicit ScratchXdg(const fs::path& root) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // The relative entry stands first, so the common folder lands under the scratch root only if
    // that entry is passed over.
    setenv("XDG_DATA_DIRS", ("relative:" + (root / "common").string() + ":/usr/share").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
  }
  ~ScratchXdg() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(AppFoldersTest, ProductFoldersUnderXdgRoots) {
  mirova::testing::TempDir dir;
  // Declared after the directory and so destroyed before it: the environment no longer points
  // there when the directory object goes.
  ScratchXdg xdg(dir.path());
  const std::string root = dir.path().string();

  struct Case {
    uint32_t version;
    bool roaming;
    const char* expected;
  };
  // Version 21 gives a folder named 2021, while version 0 gives Viewer without a year. The roaming
  // flag chooses between the config and data roots.
  const Case cases[] = {
      {21, true, "/config/Vellomar/Vellomar 2021/Vellomar"},
      {0, true, "/config/Vellomar/Viewer"},
      {21, false, "/data/Vellomar/Vellomar 2021/Vellomar"},
      {22, false, "/data/Vellomar/Vellomar 2022/Vellomar"},
  };
  for (const auto& c : cases) {
    // No folder may exist before its own case asks for it, so the expected paths must all differ;
    // a repeated one would already have been created by the earlier case.
    EXPECT_FALSE(AppDataFolderExists(u"Vellomar", c.version, c.roaming));
    const std::string folder = GetAppDataFolder(u"Vellomar", c.version, c.roaming).ToUtf8();
    EXPECT_EQ(folder, root + c.expected);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(AppDataFolderExists(u"Vellomar", c.version, c.roaming));
  }
  // No version is passed here, and the path shows the one used by default, 2021.
  EXPECT_EQ(GetRoamingAppDataFolder(u"x").ToUtf8(), root + "/config/Vellomar/Vellomar 2021/x");

  mirova_ustring working;
  GetWorkingFolder(u"Viewer", working);
  EXPECT_EQ(working.ToUtf8(), root + "/data/Vellomar/Vellomar 2021/Viewer/working");
  EXPECT_TRUE(fs::is_directory(working.ToUtf8()));

  // A relative entry of XDG_DATA_DIRS is skipped.
  EXPECT_EQ(GetCommonAppDataFolder(u"Shared").ToUtf8(), root + "/common/Vellomar/Vellomar 2021/Shared");
  EXPECT_EQ(GetUserProfileFolder().ToUtf8(), root + "/home");
}

TEST(AppFoldersTest, UserFoldersFromUserDirs) {
  mirova::testing::TempDir dir;
  ScratchXdg xdg(dir.path());
  const std::string root = dir.path().string();
  // Without user-dirs.dirs the user folders are the home folder.
  EXPECT_EQ(GetDocumentsFolder().ToUtf8(), root + "/home");
  // The folder is made only now because the check above needs the file to be missing.
  fs::create_directories(dir / "config");
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "config" / "user-dirs.dirs",
                                         "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/My Docs/\"\n"
                                         "XDG_PICTURES_DIR=\"/srv/pics\"\n"));
  // $HOME is replaced by the scratch home and the trailing slash is dropped; the pictures entry is
  // absolute and stays as written.
  EXPECT_EQ(GetDocumentsFolder().ToUtf8(), root + "/home/My Docs");
  EXPECT_EQ(GetPicturesFolder().ToUtf8(), "/srv/pics");
}

TEST(AppFoldersTest, InstallLocationIsTheProgramFolder) {
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  // Cutting at the last slash leaves none at the end, so the comparison also settles that
  // GetModuleFolder returns its path without one.
  const std::string folder = exe.substr(0, exe.rfind('/'));
  EXPECT_EQ(GetModuleFolder().ToUtf8(), folder);
  EXPECT_EQ(GetInstallLocation().ToUtf8(), folder);
  EXPECT_EQ(GetPagrimInstallFolder().ToUtf8(), folder + "/Pagrim");
}

}  // namespace
}  // namespace mirova::utils
