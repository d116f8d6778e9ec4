/*
 * Loads a small plugin by bare name, by name with a subfolder, and by path, and asks dlopen
 * whether the library is really in memory. A fresh handle is unretained, so a test either pairs
 * Retain and Release itself or gives the pointer to a RefCountPtr. Copies of the plugin placed in
 * other folders show what a load by name must not reach.
 */
#include "common/utils/library_handle.h"

#include <dlfcn.h>

#include "common/utils/tests/SupportFolderFixture.h"

namespace mirova::utils {
namespace {

using namespace testing_support;

// Built beside the test program (see CMakeLists.txt).
constexpr const char* kPlugin = "MirovaTestPlugin";

using LibraryHandleTest = SupportFolderTest;

// Gives -1 when the symbol is missing, so the caller sees a failed comparison with 42 instead of a
// crash.
int CallAnswer(OSUtils::LibraryHandle& library) {
  auto* answer = reinterpret_cast<int (*)()>(library.GetSymbol(u"MirovaTestPluginAnswer"));
  return answer ? answer() : -1;
}

// RTLD_NOLOAD yields a handle only if the library is already loaded, and that handle counts as a
// reference. It has to be closed again, or the check itself would keep the library in memory.
bool IsLoaded(const fs::path& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST_F(LibraryHandleTest, LoadsFromTheProgramFolderAndCountsReferences) {
  const fs::path file = ProgramFolder() / (std::string(kPlugin) + ".so");
  ASSERT_TRUE(fs::exists(file));
  OSUtils::LibraryHandle* library = OSUtils::LoadLibraryHandle(mirova_ustring(kPlugin));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->Release(), 0u) << "a new handle starts at 0";
  EXPECT_TRUE(IsLoaded(file)) << "releasing an unretained handle frees nothing";

  EXPECT_EQ(library->Retain(), 1u);
  EXPECT_EQ(CallAnswer(*library), 42);
  EXPECT_EQ(library->GetSymbol(u"NoSuchSymbol"), nullptr);
  EXPECT_EQ(library->GetSymbol(mirova_ustring(300, u'a')), nullptr);
  EXPECT_EQ(library->GetSymbol(mirova_ustring(259, u'a')), nullptr) << "fits, but is not exported";
  EXPECT_EQ(library->Release(), 0u);
  EXPECT_FALSE(IsLoaded(file)) << "the last release unloads the library";
}

TEST_F(LibraryHandleTest, LoadsFromASubfolderOfTheProgramFolder) {
  const std::string sub = Unique("plugins");
  const fs::path source = ProgramFolder() / (std::string(kPlugin) + ".so");
  // Declared before the library, so at the end of the test the library reference goes first and
  // the placed copy after it.
  PlacedFile copy(ProgramFolder() / sub / "Copied.so", *testing::ReadFile(source));
  RefCountPtr<OSUtils::LibraryHandle> library(OSUtils::LoadLibraryHandle(u"Copied", FromPath(sub)));
  ASSERT_TRUE(library);
  EXPECT_EQ(CallAnswer(*library), 42);
}

TEST_F(LibraryHandleTest, NeverLoadsCodeFromOutsideTheProgramFolder) {
  // The copies hold the working plugin's bytes, so a null result below comes from the place and
  // not from a file that cannot be loaded.
  const std::string bytes = *testing::ReadFile(ProgramFolder() / (std::string(kPlugin) + ".so"));
  const std::string name = Unique("Planted");
  const mirova_ustring planted = FromPath(name);
  PlacedFile inWorkingFolder(WorkingFolder() / (name + ".so"), bytes);
  PlacedFile inRoaming(RoamingProductFolder() / (name + ".so"), bytes);
  PlacedFile inCommon(CommonProductFolder() / (name + ".so"), bytes);
  PlacedFile inParent(ProgramFolder().parent_path() / (name + ".so"), bytes);

  // The search for data files still finds them ...
  EXPECT_EQ(FindLibrary(planted), planted + u".so");
  // ... but code is taken from the program's folder alone.
  EXPECT_EQ(OSUtils::LoadLibraryHandle(planted), nullptr);
  EXPECT_EQ(OSUtils::LoadLibraryHandle(planted, FromPath(WorkingFolder())), nullptr);
  // This and the next call lead to the copy in the parent folder, so the file exists and the
  // refusal is about leaving the program folder.
  EXPECT_EQ(OSUtils::LoadLibraryHandle(u"../" + planted), nullptr);
  EXPECT_EQ(OSUtils::LoadLibraryHandle(planted, u".."), nullptr);
  EXPECT_FALSE(IsLoaded(WorkingFolder() / (name + ".so")));

  // A relative path would be read from the working directory too.
  EXPECT_EQ(OSUtils::LoadLibraryHandleFromPath(planted + u".so"), nullptr);
  EXPECT_EQ(OSUtils::LoadLibraryHandleFromPath(u""), nullptr);
  EXPECT_EQ(OSUtils::LoadLibraryHandleFromPath(FromPath(Root() / "missing.so")), nullptr);
  RefCountPtr<OSUtils::LibraryHandle> byPath(
      OSUtils::LoadLibraryHandleFromPath(FromPath(RoamingProductFolder() / (name + ".so"))));
  EXPECT_TRUE(byPath) << "an absolute path chosen by the caller loads";
}

}  // namespace
}  // namespace mirova::utils
