#include "viewer/frame_layout.h"

#include <algorithm>

namespace mirova::viewer {

namespace {

int RowHeight(const std::vector<FrameBar>& row) {
  int height = 0;
  for (const FrameBar& bar : row) height = std::max(height, bar.natural.cy);
  return height;
}

// The rows each on one line: what the window needs below them at the least.
int FixedHeight(const FrameChrome& chrome) {
  int height = chrome.tabsHeight + chrome.statusHeight + std::max(chrome.minView, chrome.columnMinHeight);
  for (const std::vector<FrameBar>& row : chrome.rows) height += RowHeight(row);
  return height;
}

// The lines a row takes when each bar that does not fit beside the ones
// before it starts a line of its own, and their height.
int WrappedHeight(const std::vector<FrameBar>& row, int width) {
  int x = 0, line = 0, height = 0;
  for (const FrameBar& bar : row) {
    if (x > 0 && x + bar.natural.cx > width) {
      height += line;
      x = line = 0;
    }
    x += std::max(std::min(bar.natural.cx, width - x), bar.minWidth);
    line = std::max(line, bar.natural.cy);
  }
  return height + line;
}

}  // namespace

FrameLayout LayOutFrame(const FrameChrome& chrome, const mfc::CRect& client) {
  FrameLayout layout;
  int top = client.top;
  int bottom = client.bottom;
  int left = client.left;
  const int right = client.right;
  // Height the rows may take beyond one line each, leaving the view its side.
  int spare = client.Height() - FixedHeight(chrome);

  for (const std::vector<FrameBar>& row : chrome.rows) {
    std::vector<mfc::CRect>& placed = layout.rows.emplace_back();
    const int extra = WrappedHeight(row, right - left) - RowHeight(row);
    const bool wrap = extra <= spare;
    if (wrap) spare -= extra;
    // On one line each bar leaves the ones after it their smallest widths.
    int after = 0;
    for (const FrameBar& bar : row) after += bar.minWidth;
    int x = left, height = 0;
    for (const FrameBar& bar : row) {
      after -= bar.minWidth;
      if (wrap && x > left && x + bar.natural.cx > right) {
        top += height;
        x = left;
        height = 0;
      }
      const int room = right - x - (wrap ? 0 : after);
      const int width = std::max(std::min(bar.natural.cx, room), bar.minWidth);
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
  for (const std::vector<FrameBar>& row : chrome.rows) {
    int line = 0;
    for (const FrameBar& bar : row) line += bar.minWidth;
    width = std::max(width, line);
  }
  return mfc::CSize(width, FixedHeight(chrome));
}

}  // namespace mirova::viewer
