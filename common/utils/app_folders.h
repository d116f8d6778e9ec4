// Well-known folders: the product's per-user and per-machine folders, the
// user's folders that dialogs start in, and where the program is installed.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::utils {

// The product generation used in folder names (Vellomar 2021).
constexpr int32_t kProductVersion = 21;

// Roaming (shared) and local (this machine's) per-user roots are the XDG
// config and data homes; the machine-wide root is the first XDG data folder.
mirova_ustring GetRoamingAppDataRoot();
mirova_ustring GetLocalAppDataRoot();
mirova_ustring GetCommonAppDataRoot();
mirova_ustring GetFontsFolder();
mirova_ustring GetUserProfileFolder();
mirova_ustring GetDocumentsFolder();
// As the system gives it, not canonical.
mirova_ustring GetPicturesFolder();

// <root>/Vellomar/Vellomar 20<version>/<subFolder> (or <root>/Vellomar/Viewer
// for version 0), created when missing.
mirova_ustring GetAppDataFolder(const mirova_ustring& subFolder, uint32_t version, bool roaming);
bool AppDataFolderExists(const mirova_ustring& subFolder, uint32_t version, bool roaming);
mirova_ustring GetRoamingAppDataFolder(const mirova_ustring& subFolder);
void GetWorkingFolder(const mirova_ustring& subFolder, mirova_ustring& folder);
mirova_ustring GetCommonAppDataFolder(const mirova_ustring& subFolder);

// The folder the running program was installed in (its own folder).
mirova_ustring GetInstallLocation();
mirova_ustring GetPagrimInstallFolder();
// The folder of the running program.
mirova_ustring GetModuleFolder();

}  // namespace mirova::utils
