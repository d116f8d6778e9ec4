/*
 * Checks how support files, folders and libraries are found across the program, roaming, common
 * and other folders. The tests place files in these folders through the fixture and compare which
 * copy a search returns, so the order of placing is part of each check. A failed search yields an
 * empty path, not an error. Searching also has a side effect, which is tested: it creates the
 * product folders.
 */
#include "common/utils/support_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/utils/tests/SupportFolderFixture.h"

namespace mirova::utils {
namespace {

using namespace testing_support;

using SupportFilesTest = SupportFolderTest;

TEST_F(SupportFilesTest, SearchesTheFoldersInOrder) {
  const std::string name = Unique("support") + ".dat";
  const mirova_ustring file = FromPath(name);
  const fs::path parent = ProgramFolder().parent_path();

  EXPECT_EQ(FindSupportFile(file), u"") << "nothing anywhere yet";
  // Placed from the last place searched to the first: each newer copy wins.
  PlacedFile inParent(parent / name);
  EXPECT_EQ(ToPath(FindSupportFile(file)), parent / name);
  PlacedFile inCommon(CommonProductFolder() / name);
  EXPECT_EQ(ToPath(FindSupportFile(file)), CommonProductFolder() / name);
  PlacedFile inRoaming(RoamingProductFolder() / name);
  EXPECT_EQ(ToPath(FindSupportFile(file)), RoamingProductFolder() / name);
  PlacedFile besideProgram(ProgramFolder() / name);
  EXPECT_EQ(ToPath(FindSupportFile(file)), ProgramFolder() / name);
  // While the support folder is empty the working directory comes first, and
  // the name comes back as it was given, relative to it.
  PlacedFile inWorkingFolder(WorkingFolder() / name);
  EXPECT_EQ(FindSupportFile(file), file);
  PlacedFile inSupportFolder(Root() / "support" / name);
  // The support folder now outranks the working directory. The setting lasts until it is changed,
  // so it is emptied again before the final check.
  SetSupportFolder(FromPath(Root() / "support"));
  EXPECT_EQ(ToPath(FindSupportFile(file)), Root() / "support" / name);
  // A full path of an existing file is found as it is.
  SetSupportFolder(u"");
  // This copy lies in the last place searched, so getting it back shows that a full path bypasses
  // the order of folders.
  EXPECT_EQ(FindSupportFile(FromPath(parent / name)), FromPath(parent / name));
}

TEST_F(SupportFilesTest, TriesTheSubfolderAfterTheFolderItself) {
  const std::string name = Unique("i18n") + ".dat";
  const mirova_ustring sub = u"Resources/en-US";
  PlacedFile inSubfolder(ProgramFolder() / "Resources" / "en-US" / name);
  EXPECT_EQ(ToPath(FindSupportFile(FromPath(name), sub)), ProgramFolder() / "Resources" / "en-US" / name);
  EXPECT_EQ(FindSupportFile(FromPath(name)), u"") << "without the sub-folder it is not found";

  PlacedFile inRoamingFolder(RoamingProductFolder() / name);
  // Each place is tried completely, the folder and then its sub-folder, before the next one. The
  // copy in the program's sub-folder therefore beats the one directly in the roaming folder.
  EXPECT_EQ(ToPath(FindSupportFile(FromPath(name), sub)), ProgramFolder() / "Resources" / "en-US" / name);
  EXPECT_EQ(ToPath(FindFileInFolder(FromPath(name), FromPath(RoamingProductFolder()), sub)),
            RoamingProductFolder() / name);
  EXPECT_EQ(FindFileInFolder(FromPath(name), FromPath(Root()), sub), u"");
}

TEST_F(SupportFilesTest, ASearchCreatesTheProductFolders) {
  const fs::path roaming = Root() / "config" / "Vellomar" / "Vellomar 2021" / "Vellomar";
  const fs::path common = Root() / "common" / "Vellomar" / "Vellomar 2021" / "Vellomar";
  // The folders must be absent beforehand, or finding them later would not show that the search
  // made them. The search creates them even though it finds no library.
  ASSERT_FALSE(fs::exists(roaming));
  EXPECT_EQ(FindLibrary(FromPath(Unique("NoSuchLibrary"))), u"");
  EXPECT_TRUE(fs::is_directory(roaming));
  EXPECT_TRUE(fs::is_directory(common));
}

TEST_F(SupportFilesTest, ListsSupportFoldersAndTheirFiles) {
  const std::string sub = Unique("plugins");
  std::vector<mirova_ustring> folders{u"kept"};
  EXPECT_EQ(GetSupportFolders(u"", folders), 0u);
  // The result counts the whole list, including entries that were there before: the 1 is "kept".
  // An empty sub-folder name instead gives 0 at once and leaves the list alone.
  EXPECT_EQ(GetSupportFolders(FromPath(sub), folders), 1u) << "no such folder anywhere";

  PlacedFile a(ProgramFolder() / sub / "a.so");
  PlacedFile b(CommonProductFolder() / sub / "b.SO");
  PlacedFile c(CommonProductFolder() / sub / "c.txt");
  folders = {};
  EXPECT_EQ(GetSupportFolders(FromPath(sub), folders), 2u);
  // The results follow the search order, with the program folder ahead of the common one. The
  // roaming folder is left out because it has no such sub-folder.
  EXPECT_EQ(folders, (std::vector<mirova_ustring>{FromPath(ProgramFolder() / sub),
                                                  FromPath(CommonProductFolder() / sub)}));
  std::vector<mirova_ustring> libraries;
  // The extension is matched without regard to case, so "b.SO" counts as a library.
  EXPECT_EQ(FindSupportLibraries(FromPath(sub), libraries), 2u);
  EXPECT_EQ(libraries, (std::vector<mirova_ustring>{FromPath(ProgramFolder() / sub / "a.so"),
                                                    FromPath(CommonProductFolder() / sub / "b.SO")}));
  std::vector<mirova_ustring> texts;
  EXPECT_EQ(FindSupportFilesWithExtension(FromPath(sub), u"txt", texts), 1u);

  mirova_ustring path;
  EXPECT_TRUE(GetProgramSubfolder(FromPath(sub), path));
  EXPECT_EQ(ToPath(path), ProgramFolder() / sub);
  // False says only that the folder does not exist; the path is filled in all the same.
  EXPECT_FALSE(GetRoamingProductSubfolder(FromPath(sub), path));
  EXPECT_EQ(ToPath(path), RoamingProductFolder() / sub);
  EXPECT_TRUE(GetCommonProductSubfolder(FromPath(sub), path));
}

TEST_F(SupportFilesTest, FoldersThatRefuseAStatusQueryCountAsMissing) {
  // A product folder the searcher may not look into must not end a search
  // with an exception. Checked in a child process: root gives up its rights
  // there, so the closed folder refuses it too.
  const fs::path roaming = RoamingProductFolder();
  const mirova_ustring sub = FromPath(Unique("closed"));
  fs::create_directories(roaming / Unique("closed"));
  // With no rights left on the folder, asking about anything inside it fails with an error instead
  // of a plain "not found".
  ASSERT_EQ(chmod(roaming.c_str(), 0), 0);
  // The child's exit code tells the outcomes apart: 0 for the expected answers, 1 for wrong ones
  // and 2 when root's rights could not be given up. An escaping exception gives none of these.
  // Leaving through _exit skips the exit handlers and destructors inherited from the parent. A
  // failure here is non-fatal, so the folder's rights are still restored afterwards.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        mirova_ustring path;
        std::vector<mirova_ustring> found;
        const bool quiet = !GetRoamingProductSubfolder(sub, path) && GetSupportFolders(sub, found) <= 2 &&
                           FindSupportFilesWithExtension(sub, u"so", found) <= 2;
        _exit(quiet ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  fs::permissions(roaming, fs::perms::owner_all);
}

}  // namespace
}  // namespace mirova::utils
