/*
 * Paints a colour button's face and measures its caption, leaving the rest to CButtonST. SetColor
 * and SetTint store a value and invalidate, so the next PaintGlyph picks it up. In swatch mode the
 * tint never shows, as the swatch is filled with the colour itself.
 */
#include "ui/controls/color_button.h"

#include <cmath>

#include "ui/framework/messages.h"

namespace mirova::controls {

CColorButton::CColorButton() { SetPlainBorder(1); }

void CColorButton::SetColor(const utils::CColor& color) {
  if (color.GetPacked() == color_.GetPacked()) return;
  color_ = color;
  Invalidate();
}

void CColorButton::SetTint(double tint) {
  if (tint == tint_) return;  // NaN never compares equal
  tint_ = tint;
  Invalidate();
}

COLORREF CColorButton::GetFaceColor() const {
  if (std::fabs(tint_) < 0.001) return color_.GetRGB();
  // Channels run from 0 to 1: with a tint of 0.5, 0.2 becomes 0.6.
  auto lighten = [this](float c) { return c + (1.0 - c) * tint_; };
  utils::CColor face;
  face.SetRGBA(lighten(color_.GetRedF()), lighten(color_.GetGreenF()), lighten(color_.GetBlueF()), 1.0);
  return face.GetRGB();
}

void CColorButton::PaintGlyph(DrawContext& dc, const utils::mirova_ustring& caption, const mfc::CRect& item,
                              mfc::CRect*, bool, bool disabled) {
  const mfc::CRect r{item.left + 1, item.top + 1, item.right - 1, item.bottom - 1};
  const bool hidden = (disabled && !ShowsColorWhenDisabled()) || color_.GetPacked() == 0;
  if (hidden || (swatchMode_ && !caption.empty())) dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
  else dc.FillSolidRect(r, GetFaceColor());
  if (!swatchMode_ || hidden) return;
  // Without a caption the swatch covers the whole face. Otherwise it is a square at the left: a 60
  // by 20 item at 0,0 gives one from 2 to 18 both ways.
  if (caption.empty()) dc.FillSolidRect(r, color_.GetRGB());
  else dc.FillSolidRect({r.left + 1, r.top + 1, r.left + r.Height() - 1, r.bottom - 1}, color_.GetRGB());
}

void CColorButton::MeasureCaption(DrawContext& dc, utils::mirova_ustring caption, mfc::CRect* rect) {
  if (!swatchMode_) {
    CButtonST::MeasureCaption(dc, std::move(caption), rect);
    return;
  }
  // Comes before DT_CALCRECT, which measures from the new left and overwrites the height read
  // here; a height of 18 indents by 6.
  rect->left += rect->Height() / 3;
  dc.DrawText(caption, rect, DT_SINGLELINE | DT_CALCRECT);
}

void CColorButton::EnsureTooltip() {
  CButtonST::EnsureTooltip();
  tooltip_.SetWindowPos(&mfc::CWnd::wndTopMost, 0, 0, 0, 0, mfc::SWP_NOMOVE | mfc::SWP_NOSIZE | mfc::SWP_NOACTIVATE);
}

}  // namespace mirova::controls
