/*
 * Builds the product's per-user and machine-wide folder paths on the XDG roots, and finds the
 * user's own folders and the program's. AppDataFolderText only composes a path; GetAppDataFolder
 * also creates the folder, while AppDataFolderExists tests the same path and leaves the disk
 * alone. The program's folder comes from the path of the running executable.
 */
#include "common/utils/app_folders.h"

#include <string>

#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "platform/xdg_folders.h"

namespace mirova::utils {

namespace {

mirova_ustring Canonical(const std::string& native) {
  return NormalizePath(mirova_ustring(native.data(), native.size()));
}

mirova_ustring ProductFolderName(uint32_t version) {
  if (version == 0) return u"Vellomar/Viewer";
  // The "20" is fixed text, so version is the two-digit year: 21 ends the name in 2021, while 9
  // would end it in 209.
  return ("Vellomar/Vellomar 20" + std::to_string(version)).c_str();
}

mirova_ustring AppDataFolderText(const mirova_ustring& subFolder, uint32_t version, bool roaming) {
  mirova_ustring folder = roaming ? GetRoamingAppDataRoot() : GetLocalAppDataRoot();
  folder = JoinPath(folder, ProductFolderName(version));
  // Version 0 has a single folder for everything, so subFolder is ignored for it.
  if (version != 0) folder = JoinPath(folder, subFolder);
  return folder;
}

}  // namespace

mirova_ustring GetRoamingAppDataRoot() { return Canonical(platform::XdgConfigHome()); }
mirova_ustring GetLocalAppDataRoot() { return Canonical(platform::XdgDataHome()); }
mirova_ustring GetCommonAppDataRoot() { return Canonical(platform::XdgFirstDataDir()); }
mirova_ustring GetFontsFolder() { return u"/usr/share/fonts"; }
mirova_ustring GetUserProfileFolder() { return Canonical(platform::HomeFolder()); }
mirova_ustring GetDocumentsFolder() { return Canonical(platform::XdgUserDir("DOCUMENTS")); }

mirova_ustring GetPicturesFolder() {
  const std::string folder = platform::XdgUserDir("PICTURES");
  return mirova_ustring(folder.data(), folder.size());
}

mirova_ustring GetAppDataFolder(const mirova_ustring& subFolder, uint32_t version, bool roaming) {
  const mirova_ustring folder = AppDataFolderText(subFolder, version, roaming);
  if (!IsDirectoryNoThrow(folder)) CreateDirectories(folder);
  return NormalizePath(folder);
}

bool AppDataFolderExists(const mirova_ustring& subFolder, uint32_t version, bool roaming) {
  // Must use the same text as GetAppDataFolder, or the test would look at another place than the
  // one that gets created.
  return FileExists(AppDataFolderText(subFolder, version, roaming));
}

mirova_ustring GetRoamingAppDataFolder(const mirova_ustring& subFolder) {
  return GetAppDataFolder(subFolder, kProductVersion, true);
}

void GetWorkingFolder(const mirova_ustring& subFolder, mirova_ustring& folder) {
  // The call creates the parent folder under the local root first; "working" is then added and
  // made below it.
  folder = JoinPath(GetAppDataFolder(subFolder, kProductVersion, false), u"working");
  if (!IsDirectoryNoThrow(folder)) CreateDirectories(folder);
  folder = NormalizePath(folder);
}

mirova_ustring GetCommonAppDataFolder(const mirova_ustring& subFolder) {
  // The version is fixed to the current product here, so subFolder is used in every case.
  mirova_ustring folder = JoinPath(GetCommonAppDataRoot(), ProductFolderName(kProductVersion));
  folder = JoinPath(folder, subFolder);
  if (!IsDirectoryNoThrow(folder)) CreateDirectories(folder);
  return NormalizePath(folder);
}

mirova_ustring GetInstallLocation() { return GetModuleFolder(); }

mirova_ustring GetPagrimInstallFolder() {
  const mirova_ustring install = GetInstallLocation();
  // An unknown install folder gives an empty path, which callers can test for, rather than a path
  // built on an empty base.
  return install.empty() ? mirova_ustring() : JoinPath(install, u"Pagrim");
}

mirova_ustring GetModuleFolder() {
  // GetInstallLocation and GetPagrimInstallFolder rest on this, so they follow the executable
  // wherever it is placed.
  const std::string exe = platform::ExecutablePath();
  return GetFolder(mirova_ustring(exe.data(), exe.size()));
}

}  // namespace mirova::utils
