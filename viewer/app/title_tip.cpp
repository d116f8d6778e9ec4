/*
 * Keeps the state that decides when a tip hides: the parent, the point it was shown at and a
 * visible flag, which messages relayed to it can clear.
 */
#include "viewer/app/title_tip.h"

#include <cstdlib>

#include "ui/framework/messages.h"

using mirova::mfc::CPoint;

bool CTitleTip::Create(mirova::mfc::CWnd* parent) {
  parent_ = parent;
  return parent != nullptr;
}

void CTitleTip::DestroyWindow() {
  Hide(true);
  parent_ = nullptr;
}

void CTitleTip::Show(CPoint point) {
  if (parent_ == nullptr) return;
  point_ = point;
  visible_ = true;
}

void CTitleTip::Hide(bool clearText) {
  visible_ = false;
  if (clearText) text_.clear();
}

void CTitleTip::RelayEvent(const mirova::mfc::MSG& message) {
  if (!visible_) return;
  if (message.message == mirova::mfc::WM_MOUSEMOVE) {
    if (ignoreMouseMoves_) return;
    // Each half of lParam is a signed 16-bit coordinate, so 0xFFFB reads as -5, not 65531.
    const int x = static_cast<int16_t>(message.lParam & 0xFFFF);
    const int y = static_cast<int16_t>((message.lParam >> 16) & 0xFFFF);
    if (std::abs(x - point_.x) <= hoverTolerance_ && std::abs(y - point_.y) <= hoverTolerance_) return;
  }
  Hide();
}
