// The caption strip the tool dialogs draw for themselves (a window manager's caption would hide presses and moves from them): its size and what a point on the window hits.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

namespace mirova::controls {

class DrawContext;

struct ToolCaption {
  // The strip's height; the dialog's rolled-up height is this plus 3.
  static constexpr int kHeight = 18;
  // The width of the sizing edges around a resizable dialog.
  static constexpr int kEdge = 4;

  // The close box at the strip's right end, in window coordinates.
  static mfc::CRect CloseBox(mfc::CSize window);
  // The hit-test code (HTCAPTION, HTCLOSE, the sizing edges, HTCLIENT, or
  // HTNOWHERE outside) of a point in window coordinates. Edges only in the
  // directions the dialog may be resized.
  static uint32_t HitTest(mfc::CSize window, mfc::CPoint point, bool sizableWidth, bool sizableHeight);
  // The strip across a window `width` wide: face, title, close box.
  static void Draw(DrawContext& dc, int width, const utils::mirova_ustring& title);
};

}  // namespace mirova::controls
