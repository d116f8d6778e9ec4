// A button whose face shows a colour, lightened towards white, or a small swatch beside the caption.
#pragma once

#include "common/utils/color.h"
#include "ui/controls/button_st.h"

namespace mirova::controls {

// Drawn with the plain one-colour border. A colour whose four bytes are all
// 0 is no colour: the face shows the button face.
class CColorButton : public CButtonST {
 public:
  CColorButton();

  // Each invalidates only on a change (a NaN tint always counts as one).
  virtual void SetColor(const utils::CColor& color);
  virtual void SetSwatchMode(bool swatch) { swatchMode_ = swatch; }
  virtual void SetColorWhenDisabled(bool show) { colorWhenDisabled_ = show; }
  virtual void SetTint(double tint);
  virtual bool ShowsColorWhenDisabled() const { return colorWhenDisabled_; }

  const utils::CColor& GetColor() const { return color_; }
  double GetTint() const { return tint_; }
  bool GetSwatchMode() const { return swatchMode_; }

  // The face colour: the colour, or with a tint of at least 0.001 each
  // channel c lightened to c + (1 − c) × tint.
  COLORREF GetFaceColor() const;

  void PaintGlyph(DrawContext& dc, const utils::mirova_ustring& caption, const mfc::CRect& item,
                  mfc::CRect* captionRect, bool pressed, bool disabled) override;
  void MeasureCaption(DrawContext& dc, utils::mirova_ustring caption, mfc::CRect* rect) override;
  void EnsureTooltip() override;

 private:
  utils::CColor color_;
  double tint_ = 0.0;
  bool swatchMode_ = false;
  bool colorWhenDisabled_ = false;
};

}  // namespace mirova::controls
