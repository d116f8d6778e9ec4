/*
 * Keeps a hidden-or-shown state and uses it as the index into pairs of picture names and tooltip
 * texts.
 */
#include "viewer/ui/details_button.h"

#include "common/utils/string_table.h"

namespace mirova::viewer {

CDetailsButton::CDetailsButton()
    : images_{u"dlg_show_secondary_view.svg", u"dlg_hide_secondary_view.svg"},
      toolTips_{utils::GetString("Show Details"), utils::GetString("Hide Details")} {}

// Reducing the argument to 0 or 1 keeps state_ a valid index: 5 becomes 1. A state set before the
// window exists needs another call afterwards to load its picture.
void CDetailsButton::SetDetailsShown(int state) {
  if (GetSafeHwnd() != nullptr) SetWindowText(u"");
  state_ = state != 0 ? kDetailsShown : kDetailsHidden;
  if (GetSafeHwnd() != nullptr) SetSvgImage(images_[state_]);
}

void CDetailsButton::SetImageNames(const utils::mirova_ustring& hiddenImage, const utils::mirova_ustring& shownImage) {
  images_[kDetailsHidden] = hiddenImage;
  images_[kDetailsShown] = shownImage;
}

void CDetailsButton::SetToolTipTexts(const utils::mirova_ustring& hiddenText, const utils::mirova_ustring& shownText) {
  toolTips_[kDetailsHidden] = hiddenText;
  toolTips_[kDetailsShown] = shownText;
}

}  // namespace mirova::viewer
