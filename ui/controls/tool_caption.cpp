#include "ui/controls/tool_caption.h"

#include "ui/controls/tool_dialog_messages.h"
#include "ui/framework/messages.h"

namespace mirova::controls {

mfc::CRect ToolCaption::CloseBox(mfc::CSize window) {
  constexpr int kInset = 2;
  const int side = kHeight - 2 * kInset;
  return {window.cx - kInset - side, kInset, window.cx - kInset, kInset + side};
}

uint32_t ToolCaption::HitTest(mfc::CSize window, mfc::CPoint p, bool sizableWidth, bool sizableHeight) {
  if (p.x < 0 || p.y < 0 || p.x >= window.cx || p.y >= window.cy) return HTNOWHERE;
  const bool left = sizableWidth && p.x < kEdge;
  const bool right = sizableWidth && p.x >= window.cx - kEdge;
  const bool top = sizableHeight && p.y < kEdge;
  const bool bottom = sizableHeight && p.y >= window.cy - kEdge;
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (p.y < kHeight) return CloseBox(window).PtInRect(p) ? HTCLOSE : HTCAPTION;
  return mfc::HTCLIENT;
}

}  // namespace mirova::controls
