// Finds the product's support files (data files, localisation files, resource folders) where it installs or copies them.
#pragma once

#include <cstddef>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {

// The process-wide support folder, the first place searched; empty at start.
const mirova_ustring& GetSupportFolder();
void SetSupportFolder(const mirova_ustring& folder);

// The first of these that exists, each tried as folder/name and then as
// folder/subfolder/name: the support folder (the working directory while it is
// empty), the program's folder, the roaming and the common product folders
// (created when missing), the program folder's parent, the install location.
// Empty when none exists.
mirova_ustring FindSupportFile(const mirova_ustring& name, const mirova_ustring& subfolder = {});
// FindSupportFile of name + ".so". Only finds the file: libraries are loaded
// through OSUtils::LoadLibraryHandle, which looks in the program's folder alone.
mirova_ustring FindLibrary(const mirova_ustring& name, const mirova_ustring& subfolder = {});
// folder/name when it exists, else folder/subfolder/name when a sub-folder is
// given and that exists, else empty. An empty folder means the working directory.
mirova_ustring FindFileInFolder(const mirova_ustring& name, const mirova_ustring& folder,
                                const mirova_ustring& subfolder = {});

// Appends the program's, the roaming and the common product folder joined with
// `subfolder`, those that are folders; returns the list's size. An empty
// sub-folder appends nothing and returns 0.
size_t GetSupportFolders(const mirova_ustring& subfolder, std::vector<mirova_ustring>& list);
size_t FindSupportFilesWithExtension(const mirova_ustring& subfolder, const mirova_ustring& extension,
                                     std::vector<mirova_ustring>& list);
size_t FindSupportLibraries(const mirova_ustring& subfolder, std::vector<mirova_ustring>& list);

// The named sub-folder of the program's, the roaming or the common product
// folder; true when it is a folder.
bool GetProgramSubfolder(const mirova_ustring& name, mirova_ustring& path);
bool GetRoamingProductSubfolder(const mirova_ustring& name, mirova_ustring& path);
bool GetCommonProductSubfolder(const mirova_ustring& name, mirova_ustring& path);

}  // namespace mirova::utils
