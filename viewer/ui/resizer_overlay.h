// The grips' feedback line on the screen: a 3-pixel bar in colour (21, 0, 0)
// over the tray, where the line used to be inverted on the whole screen.
// Start-up installs one with CPanelResizer::SetFeedback.
#pragma once

#include "ui/gtk/line_overlay.h"
#include "viewer/ui/panel_resizer.h"

namespace mirova::viewer {

class CResizerOverlay : public IResizerFeedback {
 public:
  static constexpr uint32_t kLineColor = 21;  // red 21, green 0, blue 0
  static constexpr int kLineWidth = 3;

  CResizerOverlay() : line_(kLineColor, kLineWidth) {}
  void ShowLine(int left, int right, int y) override { line_.Show(left, right, y); }
  void HideLine() override { line_.Hide(); }
  const gtk::LineOverlay& GetLine() const { return line_; }

 private:
  gtk::LineOverlay line_;
};

}  // namespace mirova::viewer
