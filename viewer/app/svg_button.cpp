#include "viewer/app/svg_button.h"

#include <algorithm>

SvgButtonPictureSize GetSvgButtonPictureSize(int buttonWidth, int buttonHeight, bool squareImage) {
  if (!squareImage) return {buttonWidth, buttonHeight};
  const int side = std::min(buttonWidth, buttonHeight);
  return {side, side};
}

FlatButtonFrame ChooseFlatButtonFrame(const FlatButtonState& state) {
  if (state.checked) return state.hotTracking ? FlatButtonFrame::kSunken : FlatButtonFrame::kNone;
  if (!state.flat) return state.alwaysFramed ? FlatButtonFrame::kSingleColor : FlatButtonFrame::kRaised;
  if (state.hovered && state.hotTracking) return FlatButtonFrame::kRaised;
  return state.alwaysFramed ? FlatButtonFrame::kSingleColor : FlatButtonFrame::kNone;
}
