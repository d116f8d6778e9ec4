// Folder names of user-interface languages for per-language resources.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::utils {

// "en" for the English variants; any other tag unchanged. Exact comparison.
mirova_ustring GetLanguageFolderTag(const mirova_ustring& tag);
// "<tag>.lproj", with the few tags that use another folder name mapped.
mirova_ustring GetLprojFolderName(const mirova_ustring& tag);

}  // namespace mirova::utils
