/*
 * Renders an SVG icon to a button's client size and chooses the flat button's frame from its
 * state. The picture is sized when it is set, so the window needs its size by then, and a later
 * resize needs another SetSvgImage. Mouse moves and leaves keep the hovered flag, which the next
 * border drawing passes to ChooseFlatButtonFrame.
 */
#include "viewer/app/svg_button.h"

#include <algorithm>
#include <memory>

#include "common/utils/image/image_rep.h"
#include "viewer/app/svg_icons.h"

namespace {

// Red sits in the lowest byte: 0xFF8040 gives red 64, green 128, blue 255. Alpha is fixed at 255,
// so even a black face differs from the default colour that RenderSvgIcon takes as no background.
mirova::utils::CColor ColorOf(mirova::mfc::COLORREF color) {
  return mirova::utils::CColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, 255);
}

}  // namespace

SvgButtonPictureSize GetSvgButtonPictureSize(int buttonWidth, int buttonHeight, bool squareImage) {
  if (!squareImage) return {buttonWidth, buttonHeight};
  const int side = std::min(buttonWidth, buttonHeight);
  return {side, side};
}

FlatButtonFrame ChooseFlatButtonFrame(const FlatButtonState& state) {
  // Tested first, so a checked button ignores flat, hovered and alwaysFramed.
  if (state.checked) return state.hotTracking ? FlatButtonFrame::kSunken : FlatButtonFrame::kNone;
  if (!state.flat) return state.alwaysFramed ? FlatButtonFrame::kSingleColor : FlatButtonFrame::kRaised;
  if (state.hovered && state.hotTracking) return FlatButtonFrame::kRaised;
  return state.alwaysFramed ? FlatButtonFrame::kSingleColor : FlatButtonFrame::kNone;
}

CSVGButton::CSVGButton() {
  m_bDrawFocus = false;
  EnableFullTextTooltip(true);
}

bool CSVGButton::SetSvgImage(const mirova::utils::mirova_ustring& fileName) {
  return SetSvgImage(fileName, ColorOf(mirova::mfc::GetButtonColors().face));
}

bool CSVGButton::SetSvgImage(const mirova::utils::mirova_ustring& fileName, mirova::utils::CColor background) {
  mirova::mfc::CRect client;
  GetClientRect(&client);
  const SvgButtonPictureSize size = GetSvgButtonPictureSize(client.Width(), client.Height(), squareImage_);
  // Rendered into a new image that is handed over only on success, so a failure cannot spoil the
  // picture being shown.
  auto picture = std::make_unique<mirova::imageutils::ImageRep>();
  if (!RenderSvgIcon(fileName, size.width, size.height, picture.get(), background)) return false;
  SetImage(std::move(picture), true, true);
  return true;
}

void CSVGFlatButton::SetChecked(bool checked, bool repaint) {
  checked_ = checked;
  if (repaint && GetSafeHwnd() != nullptr) Invalidate();
}

bool CSVGFlatButton::PreTranslateMessage(mirova::mfc::MSG* msg) {
  // The tool tip learns of the mouse only through relayed messages, so it gets them before the
  // base class can consume one.
  toolTip_.RelayEvent(msg);
  return CSVGButton::PreTranslateMessage(msg);
}

void CSVGFlatButton::OnMouseMove(uint32_t flags, mirova::mfc::CPoint point) {
  CSVGButton::OnMouseMove(flags, point);
  // Only the first move after entering goes on; without this every move would repaint and ask for
  // the leave notice again. OnMouseLeave clears the flag for the next entry.
  if (hovered_) return;
  hovered_ = true;
  Invalidate();
  RequestLeaveNotice();
  if (hoverFace_) SetFaceColor(mirova::mfc::GetButtonColors().hover);
}

void CSVGFlatButton::OnMouseLeave() {
  CSVGButton::OnMouseLeave();
  hovered_ = false;
  if (hoverFace_) SetFaceColor(mirova::mfc::GetButtonColors().face, false);
  Invalidate();
}

void CSVGFlatButton::OnDrawBorder(mirova::mfc::CDC* dc, mirova::mfc::CRect& client, uint32_t state) {
  mirova::mfc::DrawButtonFrame(dc, client, ChooseFlatButtonFrame(GetFrameState()));
  // The constructor turns m_bDrawFocus off, so the base class adds its border only if that is
  // switched on later and the button has the focus.
  if ((state & mirova::mfc::kButtonFocused) != 0 && m_bDrawFocus) CSVGButton::OnDrawBorder(dc, client, state);
}
