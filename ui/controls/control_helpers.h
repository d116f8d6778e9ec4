// Filling combo boxes from lists and appending formatted lines to rich-text logs.
#pragma once

#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/controls.h"

namespace mirova::controls {

// The list's non-empty parts between ";" in order, then the selection.
void FillComboFromList(mfc::CComboBox& combo, const utils::mirova_ustring& list, int selection);
void FillComboFromStrings(mfc::CComboBox& combo, const std::vector<utils::mirova_ustring>& strings);
// Appended at the end in the colour, bold or not, then scrolled to the bottom.
void AppendRichText(mfc::CRichEditCtrl& edit, const utils::mirova_ustring& text, bool bold, mfc::COLORREF color);
// Appended at the end as a link.
void AppendRichLink(mfc::CRichEditCtrl& edit, const utils::mirova_ustring& text);

}  // namespace mirova::controls
