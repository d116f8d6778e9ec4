// The bracket rule of the value typed into the status bar's value box.
#pragma once

#include "common/utils/ustring.h"

// When the text starts with open's first character: every open and close is
// taken out, open's first character put back in front, the last character
// dropped for the backspace key (8), and close's first character appended
// unless nothing is left; answers true. Otherwise false, the text unchanged.
bool NormalizeBracketedValue(const mirova::utils::mirova_ustring& open, const mirova::utils::mirova_ustring& close,
                             int key, mirova::utils::mirova_ustring& text);
