// The tip the main view shows near the cursor for tool prompts and values:
// its text, colour, show delay, hover tolerance and offset, and whether it is
// up. It holds what the tip shows and when it hides; the window that draws
// it belongs to the shared controls.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "ui/framework/win_types.h"

namespace mirova::mfc {
class CWnd;
}

class CTitleTip {
 public:
  // A bordered popup owned by the parent.
  bool Create(mirova::mfc::CWnd* parent);
  void DestroyWindow();
  bool IsCreated() const { return parent_ != nullptr; }

  void SetTextColor(mirova::utils::CColor color) { color_ = color; }
  mirova::utils::CColor GetTextColor() const { return color_; }
  // Milliseconds before the tip shows; 0 shows it at once.
  void SetShowDelay(uint32_t milliseconds) { showDelay_ = milliseconds; }
  uint32_t GetShowDelay() const { return showDelay_; }
  // How far the cursor may move before a move hides the tip.
  void SetHoverTolerance(int pixels) { hoverTolerance_ = pixels; }
  int GetHoverTolerance() const { return hoverTolerance_; }
  // Distance of the tip from the point it is shown at.
  void SetOffset(int pixels) { offset_ = pixels; }
  int GetOffset() const { return offset_; }
  // Mouse moves do not hide the tip.
  void SetIgnoreMouseMoves(bool ignore) { ignoreMouseMoves_ = ignore; }
  bool GetIgnoreMouseMoves() const { return ignoreMouseMoves_; }

  void SetText(const mirova::utils::mirova_ustring& text) { text_ = text; }
  const mirova::utils::mirova_ustring& GetText() const { return text_; }

  // At a client point of the parent.
  void Show(mirova::mfc::CPoint point);
  // The text stays unless `clearText`.
  void Hide(bool clearText = false);
  bool IsVisible() const { return visible_; }
  mirova::mfc::CPoint GetPoint() const { return point_; }

  // A key or button message for the parent hides the tip; a mouse move does
  // too beyond the hover tolerance, unless moves are ignored.
  void RelayEvent(const mirova::mfc::MSG& message);

 private:
  mirova::mfc::CWnd* parent_ = nullptr;
  mirova::utils::mirova_ustring text_;
  mirova::utils::CColor color_;
  uint32_t showDelay_ = 0;
  int hoverTolerance_ = 0;
  int offset_ = 0;
  bool ignoreMouseMoves_ = false;
  bool visible_ = false;
  mirova::mfc::CPoint point_;
};
