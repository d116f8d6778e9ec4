/*
 * Keeps one background colour per pane beside the framework's own pane list and draws the whole
 * bar by hand. SetPanes sizes the colour list, so colours set before it are lost. Paint goes over
 * the panes twice, edges first and then fills with text, and adds a size grip while the parent is
 * not maximised.
 */
#include "ui/controls/status_bar_ex.h"

#include <initializer_list>

#include "ui/controls/draw/btn_mem_dc.h"
#include "ui/framework/messages.h"
#include "ui/framework/window_placement.h"

namespace mirova::controls {

bool CStatusBarEx::SetPanes(const uint32_t* ids, int count) {
  // A zero or negative count leaves no colours, and GetPaneBackground then answers the button face
  // for any index.
  paneColors_.assign(count > 0 ? static_cast<size_t>(count) : 0, GetSysColor(COLOR_BTNFACE));
  return SetIndicators(ids, count);
}

void CStatusBarEx::SetPaneBackground(int index, COLORREF color) {
  if (index < 0 || static_cast<size_t>(index) >= paneColors_.size()) return;
  paneColors_[static_cast<size_t>(index)] = color;
}

COLORREF CStatusBarEx::GetPaneBackground(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= paneColors_.size()) return GetSysColor(COLOR_BTNFACE);
  return paneColors_[static_cast<size_t>(index)];
}

void CStatusBarEx::ClearPaneTexts() {
  if (m_hWnd == nullptr) return;
  for (int i = 1; i < GetCount(); ++i) SetPaneText(i, {}, true);
  SetPaneText(0, {}, true);
  UpdateWindow();
}

bool CStatusBarEx::IsParentMaximized() const {
  const mfc::CWnd* parent = GetParent();
  mfc::WINDOWPLACEMENT placement;
  return parent != nullptr && parent->GetWindowPlacement(&placement) &&
         placement.showCmd == static_cast<uint32_t>(mfc::SW_SHOWMAXIMIZED);
}

void CStatusBarEx::OnPaint() { mfc::CMFCStatusBar::OnPaint(); }

void CStatusBarEx::Paint(mfc::CDC* target) {
  mfc::CRect client;
  GetClientRect(&client);
  mfc::CDC whole(this, client);
  // Given a target, the drawing goes to its cairo context and follows its printing flag.
  if (target != nullptr) {
    whole.SetCairoContext(target->GetCairoContext());
    whole.SetPrinting(target->IsPrinting());
  }
  CBtnMemDC memory(&whole);
  DrawContext& dc = memory.Context();
  dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  constexpr COLORREF kWhite = 0xFFFFFF;

  for (int i = 0; i < GetCount(); ++i) {
    mfc::CRect r;
    GetItemRect(i, &r);
    // The bottom line is drawn at r.bottom itself, so this keeps it on the item's last row.
    r.bottom -= 1;
    const uint32_t style = GetPaneStyle(i);
    const bool noBorders = (style & mfc::SBPS_NOBORDERS) != 0;
    const bool popOut = (style & mfc::SBPS_POPOUT) != 0;
    if (!noBorders || popOut) {
      // A bordered pane looks sunken, popped out or not; a borderless one with the pop-out style
      // looks raised.
      const COLORREF topLeft = noBorders ? highlight : shadow;
      const COLORREF bottomRight = noBorders ? shadow : kWhite;
      dc.SetPenColor(topLeft);
      dc.MoveTo(r.left, r.top);
      dc.LineTo(r.left, r.bottom);
      dc.MoveTo(r.left, r.top);
      dc.LineTo(r.right, r.top);
      dc.SetPenColor(bottomRight);
      dc.MoveTo(r.left, r.bottom);
      dc.LineTo(r.right, r.bottom);
      dc.LineTo(r.right, r.top);
    }
  }

  dc.SelectFont(font_);
  dc.SetBkMode(TRANSPARENT);
  for (int i = 0; i < GetCount(); ++i) {
    mfc::CRect inner;
    GetItemRect(i, &inner);
    // One pixel in from each side, so the fill leaves the edge lines of the first pass standing.
    inner = {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    dc.FillSolidRect(inner, GetPaneBackground(i));
    dc.SetTextColor((GetPaneStyle(i) & mfc::SBPS_DISABLED) != 0 ? 0x808080 : 0x000000);
    const uint32_t align = i == 1 ? DT_RIGHT : DT_LEFT;
    dc.DrawText(GetPaneText(i), &inner, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }

  if (!IsParentMaximized()) {
    const int right = client.Width();
    const int bottom = client.Height();
    auto grip = [&](COLORREF color, std::initializer_list<int> sizes) {
      dc.SetPenColor(color);
      for (int n : sizes) {
        dc.MoveTo(right - n, bottom);
        dc.LineTo(right, bottom - n);
      }
    };
    // Each ridge is one light diagonal and two dark ones: 15 light, 14 and 13 dark, then 11, 10
    // and 9. In a bar 200 by 20, size 15 runs from (185, 20) to (200, 5).
    grip(highlight, {15, 11, 7, 3});
    grip(shadow, {14, 10, 6, 2, 13, 9, 5, 1});
  }
  memory.Close();
}

}  // namespace mirova::controls
