// The trackbar's plain look on the controls' drawing core: a sunken channel, a raised thumb and tick marks.
#pragma once

#include "ui/framework/slider_ctrl.h"

namespace mirova::controls {

// The background is the button face. What a slider draws where custom
// drawing leaves the default: the channel
// filled with the window colour inside a sunken edge, the thumb filled with
// the button face inside a raised edge, and a kTicLength mark below the
// channel for each tick mark and both ends (none with TBS_NOTICKS).
class Trackbar : public mfc::CSliderCtrl {
 public:
  static constexpr int kTicGap = 2;
  static constexpr int kTicLength = 3;

 protected:
  void DrawPlainPart(mfc::CDC* dc, uintptr_t item, const mfc::CRect& rect) override;
  void EraseBackground(mfc::CDC* dc) override;
};

}  // namespace mirova::controls
