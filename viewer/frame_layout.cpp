#include "viewer/frame_layout.h"

#include <algorithm>

namespace mirova::viewer {

FrameLayout LayOutFrame(const FrameChrome& chrome, const mfc::CRect& client) {
  FrameLayout layout;
  int top = client.top;
  int bottom = client.bottom;
  int left = client.left;
  const int right = client.right;

  for (const std::vector<FrameBar>& row : chrome.rows) {
    std::vector<mfc::CRect>& placed = layout.rows.emplace_back();
    int x = left, height = 0;
    for (const FrameBar& bar : row) {
      if (x > left && x + bar.natural.cx > right) {
        top += height;
        x = left;
        height = 0;
      }
      const int width = std::max(std::min(bar.natural.cx, right - x), bar.minWidth);
      placed.emplace_back(x, top, x + width, top + bar.natural.cy);
      x += width;
      height = std::max(height, bar.natural.cy);
    }
    top += height;
  }

  if (chrome.statusHeight > 0) {
    layout.status = mfc::CRect(client.left, bottom - chrome.statusHeight, client.right, bottom);
    bottom -= chrome.statusHeight;
  }
  if (chrome.column.cx > 0) {
    // A window shorter than the column cuts it at the status bar, where its
    // overflow arrow takes its lower buttons.
    const int height = std::max(std::min(chrome.column.cy, bottom - top), chrome.columnMinHeight);
    layout.column = mfc::CRect(left, top, left + chrome.column.cx, top + height);
    left += chrome.column.cx;
  }
  if (chrome.tabsHeight > 0) {
    layout.tabs = mfc::CRect(left, bottom - chrome.tabsHeight, right, bottom);
    bottom -= chrome.tabsHeight;
  }
  layout.view = mfc::CRect(left, top, std::max(left, right), std::max(top, bottom));
  layout.paneArea = mfc::CRect(client.left, top, client.right, std::max(top, bottom));
  return layout;
}

mfc::CSize FrameLayoutMinimum(const FrameChrome& chrome) {
  int width = chrome.column.cx + std::max(chrome.minView, chrome.tabsHeight > 0 ? chrome.tabsMinWidth : 0);
  for (const std::vector<FrameBar>& row : chrome.rows)
    for (const FrameBar& bar : row) width = std::max(width, bar.minWidth);
  // The rows' height at that width: as tall as they get at any width.
  FrameChrome rowsOnly;
  rowsOnly.rows = chrome.rows;
  const FrameLayout rows = LayOutFrame(rowsOnly, mfc::CRect(0, 0, width, 0));
  int height = rows.view.top + std::max(chrome.minView, chrome.columnMinHeight);
  height += chrome.tabsHeight + chrome.statusHeight;
  return mfc::CSize(width, height);
}

}  // namespace mirova::viewer
