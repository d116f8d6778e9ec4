/*
 * Keeps a status bar's panes in a vector and works out their places from the window's client
 * width. No rectangle is stored: GetItemRect walks the row on each call, so changes of width,
 * style or window size need no layout step. The setters update the vector and ask for a repaint
 * once there is a window.
 */
#include "ui/framework/mfc_status_bar.h"

#include <algorithm>

namespace mirova::mfc {

bool CMFCStatusBar::SetIndicators(const uint32_t* ids, int count) {
  if (count < 0 || (ids == nullptr && count > 0)) return false;
  // Replaces the old panes along with their texts; a count of 0 empties the bar.
  panes_.assign(static_cast<size_t>(count), Pane{});
  for (int i = 0; i < count; ++i) panes_[static_cast<size_t>(i)].id = ids[i];
  if (!panes_.empty()) panes_[0].style = SBPS_STRETCH;
  if (m_hWnd != nullptr) Invalidate();
  return true;
}

// With duplicate ids the leftmost pane wins.
int CMFCStatusBar::CommandToIndex(uint32_t id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (panes_[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

uint32_t CMFCStatusBar::GetItemID(int index) const { return Valid(index) ? panes_[static_cast<size_t>(index)].id : 0; }

void CMFCStatusBar::SetPaneInfo(int index, uint32_t id, uint32_t style, int width) {
  if (!Valid(index)) return;
  // The old text is carried into the new pane. Negative widths become 0, so they cannot pull later
  // panes to the left.
  panes_[static_cast<size_t>(index)] = Pane{id, style, std::max(width, 0), panes_[static_cast<size_t>(index)].text};
  if (m_hWnd != nullptr) Invalidate();
}

void CMFCStatusBar::SetPaneStyle(int index, uint32_t style) {
  if (!Valid(index)) return;
  panes_[static_cast<size_t>(index)].style = style;
  if (m_hWnd != nullptr) Invalidate();
}

uint32_t CMFCStatusBar::GetPaneStyle(int index) const {
  return Valid(index) ? panes_[static_cast<size_t>(index)].style : 0;
}

void CMFCStatusBar::SetPaneWidth(int index, int width) {
  if (!Valid(index)) return;
  panes_[static_cast<size_t>(index)].width = std::max(width, 0);
  if (m_hWnd != nullptr) Invalidate();
}

bool CMFCStatusBar::SetPaneText(int index, const utils::mirova_ustring& text, bool update) {
  if (!Valid(index)) return false;
  panes_[static_cast<size_t>(index)].text = text;
  // Text has no influence on pane widths, so only this pane's rectangle needs repainting.
  if (update && m_hWnd != nullptr) {
    CRect item;
    GetItemRect(index, &item);
    InvalidateRect(&item);
  }
  return true;
}

utils::mirova_ustring CMFCStatusBar::GetPaneText(int index) const {
  return Valid(index) ? panes_[static_cast<size_t>(index)].text : utils::mirova_ustring();
}

// Example: a client 400 wide with one stretching pane and two of 100 has 400 - 16 - 200 - 4 = 180
// to spare. The panes take 0 to 180, 182 to 282 and 284 to 384, and the grip keeps the last 16.
void CMFCStatusBar::GetItemRect(int index, CRect* rect) const {
  if (rect == nullptr) return;
  *rect = CRect();
  if (!Valid(index)) return;
  CRect client;
  if (m_hWnd != nullptr) GetClientRect(&client);
  int fixed = 0;
  int stretching = 0;
  for (const Pane& pane : panes_) {
    if ((pane.style & SBPS_STRETCH) != 0) ++stretching;
    else fixed += pane.width;
  }
  const int gaps = kPaneGap * (GetCount() - 1);
  // In a narrow window the stretching panes shrink to nothing and the fixed ones run on past the
  // edge.
  const int spare = std::max(client.Width() - kGripWidth - fixed - gaps, 0);
  int x = client.left;
  int seen = 0;
  for (int i = 0; i < GetCount(); ++i) {
    const Pane& pane = panes_[static_cast<size_t>(i)];
    int width = pane.width;
    if ((pane.style & SBPS_STRETCH) != 0) {
      // The first stretching panes take the remainder of an uneven share.
      width = spare / stretching + (seen < spare % stretching ? 1 : 0);
      // Counts stretching panes already passed: 81 spare pixels over two give 41 and then 40.
      ++seen;
    }
    if (i == index) {
      *rect = CRect(x, client.top + kPaneTop, x + width, client.bottom);
      return;
    }
    x += width + kPaneGap;
  }
}

}  // namespace mirova::mfc
