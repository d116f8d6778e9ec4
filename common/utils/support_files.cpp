/*
 * Searches a fixed sequence of folders for the files the product ships or copies, and lists the
 * product's sub-folders and their contents. FindSupportFile applies FindFileInFolder to one folder
 * after another and stops at the first hit, so the order decides which of several copies is used.
 * The listing functions instead gather from the program, roaming and common folders together,
 * without the settable support folder. That folder is process-wide state without a lock, so it
 * should be set before other threads search.
 */
#include "common/utils/support_files.h"

#include "common/utils/app_folders.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "platform/dynamic_library.h"

namespace mirova::utils {

namespace {

constexpr const char16_t* kProductFolder = u"Vellomar";

// A local static is built at its first use, so static initialisers elsewhere can already call
// this.
mirova_ustring& SupportFolder() {
  static mirova_ustring folder;
  return folder;
}

mirova_ustring RoamingProductFolder() { return GetRoamingAppDataFolder(kProductFolder); }
mirova_ustring CommonProductFolder() { return GetCommonAppDataFolder(kProductFolder); }

// The program folder without its last component, the '/' kept.
mirova_ustring ParentOfProgramFolder() {
  mirova_ustring folder = GetModuleFolder();
  // A trailing slash has to go first, or the cut below would remove nothing: /opt/app/bin/ becomes
  // /opt/app/bin and then /opt/app/.
  if (!folder.empty() && folder.back() == u'/') folder.pop_back();
  const size_t slash = folder.rfind(u'/');
  if (slash != mirova_ustring::npos) folder.erase(slash + 1);
  return folder;
}

}  // namespace

// The reference is to the live value, so a later SetSupportFolder changes what its holder sees.
const mirova_ustring& GetSupportFolder() { return SupportFolder(); }

void SetSupportFolder(const mirova_ustring& folder) { SupportFolder() = folder; }

mirova_ustring FindFileInFolder(const mirova_ustring& name, const mirova_ustring& folder,
                                const mirova_ustring& subfolder) {
  mirova_ustring candidate = JoinPath(folder, name);
  if (FileExists(candidate)) return candidate;
  if (!subfolder.empty()) {
    candidate = JoinPath(JoinPath(folder, subfolder), name);
    if (FileExists(candidate)) return candidate;
  }
  return {};
}

mirova_ustring FindSupportFile(const mirova_ustring& name, const mirova_ustring& subfolder) {
  mirova_ustring found = FindFileInFolder(name, SupportFolder(), subfolder);
  // Each further folder is worked out only while nothing is found, so an early hit also avoids
  // creating the product folders.
  if (found.empty()) found = FindFileInFolder(name, GetModuleFolder(), subfolder);
  if (found.empty()) found = FindFileInFolder(name, RoamingProductFolder(), subfolder);
  if (found.empty()) found = FindFileInFolder(name, CommonProductFolder(), subfolder);
  if (found.empty()) found = FindFileInFolder(name, ParentOfProgramFolder(), subfolder);
  if (found.empty()) {
    const mirova_ustring install = GetInstallLocation();
    // An empty folder would mean the working directory to FindFileInFolder, so an unknown install
    // location is skipped.
    if (!install.empty()) found = FindFileInFolder(name, install, subfolder);
  }
  return found;
}

mirova_ustring FindLibrary(const mirova_ustring& name, const mirova_ustring& subfolder) {
  return FindSupportFile(name + platform::kLibrarySuffix, subfolder);
}

size_t GetSupportFolders(const mirova_ustring& subfolder, std::vector<mirova_ustring>& list) {
  if (subfolder.empty()) return 0;
  for (const mirova_ustring& base : {GetModuleFolder(), RoamingProductFolder(), CommonProductFolder()}) {
    const mirova_ustring folder = JoinPath(base, subfolder);
    if (IsDirectoryNoThrow(folder)) list.push_back(folder);
  }
  // Entries the caller's list already held are counted too, so this is not the number of folders
  // just added.
  return list.size();
}

size_t FindSupportFilesWithExtension(const mirova_ustring& subfolder, const mirova_ustring& extension,
                                     std::vector<mirova_ustring>& list) {
  std::vector<mirova_ustring> folders;
  GetSupportFolders(subfolder, folders);
  for (const mirova_ustring& folder : folders) ListFolderFilesWithExtension(folder, extension, list);
  return list.size();
}

size_t FindSupportLibraries(const mirova_ustring& subfolder, std::vector<mirova_ustring>& list) {
  // The suffix without its dot.
  return FindSupportFilesWithExtension(subfolder, mirova_ustring(platform::kLibrarySuffix + 1), list);
}

bool GetProgramSubfolder(const mirova_ustring& name, mirova_ustring& path) {
  // The path is set even when the result is false, so the caller can still use it to create or
  // report the folder.
  path = GetModuleFolder() + u"/" + name;
  return IsDirectoryNoThrow(path);
}

bool GetRoamingProductSubfolder(const mirova_ustring& name, mirova_ustring& path) {
  path = JoinPath(RoamingProductFolder(), name);
  return IsDirectoryNoThrow(path);
}

bool GetCommonProductSubfolder(const mirova_ustring& name, mirova_ustring& path) {
  path = JoinPath(CommonProductFolder(), name);
  return IsDirectoryNoThrow(path);
}

}  // namespace mirova::utils
