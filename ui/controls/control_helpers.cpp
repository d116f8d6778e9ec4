/*
 * Fills combo boxes and appends formatted text to rich-edit logs. Both append functions build a
 * format and pass it to AppendFormatted, which inserts at the end and scrolls.
 */
#include "ui/controls/control_helpers.h"

namespace mirova::controls {
namespace {

constexpr uint32_t kVScroll = mfc::WM_VSCROLL;
constexpr mfc::WPARAM kScrollToBottom = 7;  // SB_BOTTOM

void AppendFormatted(mfc::CRichEditCtrl& edit, const utils::mirova_ustring& text, const mfc::CHARFORMAT2& format) {
  const int end = edit.GetTextLength();
  // An empty selection at the end makes the format apply to the text inserted next and leaves the
  // earlier text alone. The format must therefore be set before ReplaceSel.
  edit.SetSel(end, end);
  edit.SetSelectionCharFormat(format);
  edit.ReplaceSel(text);
  edit.SendMessage(kVScroll, kScrollToBottom, 0);
}

}  // namespace

void FillComboFromList(mfc::CComboBox& combo, const utils::mirova_ustring& list, int selection) {
  // Old entries go first, so a refill replaces the list and does not extend it.
  combo.ResetContent();
  for (const utils::mirova_ustring& part : list.Split(u";")) combo.AddString(part);
  combo.SetCurSel(selection);
}

void FillComboFromStrings(mfc::CComboBox& combo, const std::vector<utils::mirova_ustring>& strings) {
  combo.ResetContent();
  for (const utils::mirova_ustring& text : strings) combo.AddString(text);
}

void AppendRichText(mfc::CRichEditCtrl& edit, const utils::mirova_ustring& text, bool bold, mfc::COLORREF color) {
  mfc::CHARFORMAT2 format;
  // Plain text even right after a link, which would otherwise lend it its link effect.
  format.dwMask = mfc::CFM_COLOR | mfc::CFM_BOLD | mfc::CFM_LINK;
  format.dwEffects = bold ? mfc::CFE_BOLD : 0;
  format.crTextColor = color;
  AppendFormatted(edit, text, format);
}

void AppendRichLink(mfc::CRichEditCtrl& edit, const utils::mirova_ustring& text) {
  mfc::CHARFORMAT2 format;
  // Only the link effect is in the mask, so colour and weight are not set here.
  format.dwMask = mfc::CFM_LINK;
  format.dwEffects = mfc::CFE_LINK;
  AppendFormatted(edit, text, format);
}

}  // namespace mirova::controls
