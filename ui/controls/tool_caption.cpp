/*
 * Places, hit-tests and paints a caption strip that a window draws for itself. The painted cross
 * and the area answering HTCLOSE both come from CloseBox, which uses only the window's width, so
 * they stay together. Nothing is stored between calls.
 */
#include "ui/controls/tool_caption.h"

#include "ui/controls/draw/draw_context.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/messages.h"
#include "ui/framework/messages.h"

namespace mirova::controls {

mfc::CRect ToolCaption::CloseBox(mfc::CSize window) {
  constexpr int kInset = 2;
  const int side = kHeight - 2 * kInset;
  // With a strip height of 18 the side is 14, so a window 100 wide gets x 84 to 98 and y 2 to 16.
  return {window.cx - kInset - side, kInset, window.cx - kInset, kInset + side};
}

uint32_t ToolCaption::HitTest(mfc::CSize window, mfc::CPoint p, bool sizableWidth, bool sizableHeight) {
  if (p.x < 0 || p.y < 0 || p.x >= window.cx || p.y >= window.cy) return mfc::HTNOWHERE;
  const bool left = sizableWidth && p.x < kEdge;
  const bool right = sizableWidth && p.x >= window.cx - kEdge;
  const bool top = sizableHeight && p.y < kEdge;
  const bool bottom = sizableHeight && p.y >= window.cy - kEdge;
  // Edges are tested before the caption, so on a dialog sizable in height the strip's top 4 rows
  // size the window instead of moving it.
  if (top) return left ? mfc::HTTOPLEFT : right ? mfc::HTTOPRIGHT : mfc::HTTOP;
  if (bottom) return left ? mfc::HTBOTTOMLEFT : right ? mfc::HTBOTTOMRIGHT : mfc::HTBOTTOM;
  if (left) return mfc::HTLEFT;
  if (right) return mfc::HTRIGHT;
  if (p.y < kHeight) return CloseBox(window).PtInRect(p) ? mfc::HTCLOSE : mfc::HTCAPTION;
  return mfc::HTCLIENT;
}

void ToolCaption::Draw(DrawContext& dc, int width, const utils::mirova_ustring& title) {
  dc.FillSolidRect({0, 0, width, kHeight}, GetSysColor(COLOR_BTNSHADOW));
  const mfc::CRect box = CloseBox({width, kHeight});
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
  mfc::CRect text{4, 0, box.left - 4, kHeight};
  dc.DrawText(title, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  dc.SetPenColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
  dc.MoveTo(box.left + 3, box.top + 3);
  dc.LineTo(box.right - 3, box.bottom - 3);
  dc.MoveTo(box.right - 4, box.top + 3);
  dc.LineTo(box.left + 2, box.bottom - 3);
}

}  // namespace mirova::controls
