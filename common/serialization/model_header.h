// The header string that opens a classic model file.
#pragma once

#include "common/utils/ustring.h"

inline constexpr const char16_t* kModelHeader = u"Vellomar Model";

// The model header, or the header of the program's earliest files (exact
// comparison).
inline bool IsModelHeader(const mirova::utils::mirova_ustring& text) {
  return text == mirova::utils::mirova_ustring(kModelHeader) || text == mirova::utils::mirova_ustring(u"taborin page");
}
