// The buttons that show an SVG picture: the plain one and the flat toggle
// of the settings panels. What they decide without a toolkit (the picture's
// size, the flat button's frame) are pure functions beside them.
#pragma once

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "ui/framework/mfc_button.h"

struct SvgButtonPictureSize {
  int width = 0;
  int height = 0;
};

// The button's size, or a square of its smaller side for a square-image button.
SvgButtonPictureSize GetSvgButtonPictureSize(int buttonWidth, int buttonHeight, bool squareImage);

using FlatButtonFrame = mirova::mfc::ButtonFrame;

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

// Made without a focus rectangle and with full-text tooltips.
class CSVGButton : public mirova::mfc::CMFCButton {
 public:
  CSVGButton();

  // Renders the icon at the window's size (a square of its smaller side with
  // the square-image flag) on the background, or on the framework's button
  // face without one, and makes it the button's picture. False, leaving the
  // picture, when the icon cannot be rendered.
  bool SetSvgImage(const mirova::utils::mirova_ustring& fileName);
  bool SetSvgImage(const mirova::utils::mirova_ustring& fileName, mirova::utils::CColor background);
  void SetSquareImage(bool square) { squareImage_ = square; }
  bool IsSquareImage() const { return squareImage_; }

 protected:
  bool squareImage_ = false;
};

// A flat toggle that frames itself by state (ChooseFlatButtonFrame) and may
// take the hover face while the pointer is over it.
class CSVGFlatButton : public CSVGButton {
 public:
  void SetChecked(bool checked, bool repaint = true);
  bool IsChecked() const { return checked_; }
  void SetFlat(bool flat) { flat_ = flat; }
  void SetHotTracking(bool hotTracking) { hotTracking_ = hotTracking; }
  void SetAlwaysFramed(bool alwaysFramed) { alwaysFramed_ = alwaysFramed; }
  void SetHoverFace(bool hoverFace) { hoverFace_ = hoverFace; }
  bool IsHovered() const { return hovered_; }
  FlatButtonState GetFrameState() const { return {flat_, checked_, hotTracking_, hovered_, alwaysFramed_}; }
  mirova::mfc::CToolTipCtrl& GetToolTipControl() { return toolTip_; }

  bool PreTranslateMessage(mirova::mfc::MSG* msg) override;

 protected:
  void OnMouseMove(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnMouseLeave() override;
  void OnDrawBorder(mirova::mfc::CDC* dc, mirova::mfc::CRect& client, uint32_t state) override;

 private:
  bool flat_ = true;
  bool checked_ = false;
  bool hotTracking_ = true;
  bool hovered_ = false;
  bool alwaysFramed_ = false;
  bool hoverFace_ = false;
  mirova::mfc::CToolTipCtrl toolTip_;
};
