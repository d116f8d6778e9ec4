// A bar drawn over every window at screen coordinates, for feedback that
// crosses windows (where a line would once have been inverted on the screen):
// an undecorated pop-up of its own, so nothing underneath is repainted.
#pragma once

#include <cstdint>

typedef struct _GtkWidget GtkWidget;

namespace mirova::gtk {

class LineOverlay {
 public:
  // Colour 0x00BBGGRR; thickness in pixels.
  LineOverlay(uint32_t color, int thickness);
  ~LineOverlay();
  LineOverlay(const LineOverlay&) = delete;
  LineOverlay& operator=(const LineOverlay&) = delete;

  // Horizontal, from x = left to right (not included), centred on y; an
  // empty span hides it. Nothing without a display.
  void Show(int left, int right, int y);
  void Hide();
  bool IsShown() const { return shown_; }
  uint32_t GetColor() const { return color_; }
  // The pop-up, or null before the first Show.
  GtkWidget* GetWidget() const { return window_; }

 private:
  friend struct LineOverlaySignals;
  uint32_t color_;
  int thickness_;
  GtkWidget* window_ = nullptr;
  bool shown_ = false;
};

}  // namespace mirova::gtk
