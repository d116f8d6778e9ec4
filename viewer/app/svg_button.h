// What the SVG buttons decide without a toolkit: the picture's size and the
// frame a flat button draws for its state.
#pragma once

struct SvgButtonPictureSize {
  int width = 0;
  int height = 0;
};

// The button's size, or a square of its smaller side for a square-image button.
SvgButtonPictureSize GetSvgButtonPictureSize(int buttonWidth, int buttonHeight, bool squareImage);

enum class FlatButtonFrame { kNone, kRaised, kSunken, kSingleColor };

struct FlatButtonState {
  bool flat = true;
  bool checked = false;
  bool hotTracking = true;
  bool hovered = false;
  bool alwaysFramed = false;
};

// Checked: sunken with hot tracking, else none. Unchecked and flat: raised
// while hovered with hot tracking, else single-colour when always framed,
// else none. Unchecked and not flat: single-colour when always framed, else raised.
FlatButtonFrame ChooseFlatButtonFrame(const FlatButtonState& state);
