#include "viewer/frame_layout.h"

#include <gtest/gtest.h>

namespace mirova::viewer {
namespace {

using mfc::CRect;
using mfc::CSize;

// The main frame's chrome as it stands at the first start: one row of three
// bars, the Shadows row, the Camera column, scene tabs and the status bar.
FrameChrome Chrome() {
  FrameChrome chrome;
  chrome.rows = {{{{150, 34}, 40}, {{200, 34}, 40}, {{260, 34}, 40}}, {{{420, 40}, 40}}};
  chrome.column = CSize(36, 300);
  chrome.columnMinHeight = 40;
  chrome.tabsHeight = 28;
  chrome.tabsMinWidth = 50;
  chrome.statusHeight = 24;
  chrome.minView = 60;
  return chrome;
}

bool Inside(const CRect& inner, const CRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
bool Overlap(const CRect& a, const CRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// At every width from the smallest up, each bar lies whole in the client
// area and clear of the others, the view keeps its smallest side, and the
// pane area runs from below the rows to the scene tabs.
TEST(FrameLayoutTest, AtTheMinimumAndAboveEveryBarFitsAndTheViewKeepsItsSide) {
  const FrameChrome chrome = Chrome();
  const CSize minimum = FrameLayoutMinimum(chrome);
  EXPECT_EQ(minimum.cx, 3 * 40) << "the first row's bars at their smallest";
  EXPECT_EQ(minimum.cy, 34 + 40 + 60 + 28 + 24);
  for (int width = minimum.cx; width <= 900; width += 7) {
    SCOPED_TRACE(width);
    const CRect client(0, 0, width, minimum.cy);
    const FrameLayout layout = LayOutFrame(chrome, client);
    std::vector<CRect> all{layout.column, layout.tabs, layout.status};
    for (const auto& row : layout.rows)
      for (const CRect& bar : row) all.push_back(bar);
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_TRUE(Inside(all[i], client)) << i;
      EXPECT_FALSE(Overlap(all[i], layout.view)) << i;
      EXPECT_FALSE(Overlap(all[i], layout.paneArea) && all[i] != layout.column) << i;
      for (size_t k = i + 1; k < all.size(); ++k) EXPECT_FALSE(Overlap(all[i], all[k])) << i << " " << k;
    }
    EXPECT_GE(layout.view.Width(), 60);
    EXPECT_GE(layout.view.Height(), 60);
    EXPECT_EQ(layout.paneArea.bottom, layout.tabs.top);
    EXPECT_EQ(layout.paneArea.top, layout.view.top);
  }
}

TEST(FrameLayoutTest, BarsWrapOrGiveWayToTheirOverflowArrow) {
  const FrameChrome chrome = Chrome();
  struct Case {
    int width;
    int rows;           // rows the first toolbar row takes
    int firstBarWidth;  // the first bar of the last of those rows
  };
  for (const Case& c : {Case{1000, 1, 260}, Case{400, 2, 260}, Case{300, 3, 260}, Case{120, 3, 120}}) {
    SCOPED_TRACE(c.width);
    const FrameLayout layout = LayOutFrame(chrome, CRect(0, 0, c.width, 600));
    const auto& bars = layout.rows[0];
    int rowsTaken = 1;
    for (size_t i = 1; i < bars.size(); ++i)
      if (bars[i].top != bars[i - 1].top) ++rowsTaken;
    EXPECT_EQ(rowsTaken, c.rows);
    EXPECT_EQ(bars.back().Width(), c.firstBarWidth) << "cut to the room there is";
    // The Shadows row starts below all of them.
    EXPECT_EQ(layout.rows[1][0].top, bars.back().bottom);
    EXPECT_EQ(layout.rows[1][0].Width(), std::min(420, c.width));
  }
  // Never below a bar's smallest, and a short window cuts the column at the status bar.
  const FrameLayout tight = LayOutFrame(chrome, CRect(0, 0, 30, 200));
  EXPECT_EQ(tight.rows[0][0].Width(), 40);
  EXPECT_EQ(tight.column.bottom, std::max(tight.status.top, tight.column.top + 40));
}

// A window too short for the view below wrapped rows keeps each row on one
// line, its bars sharing the width, each with at least its overflow arrow.
TEST(FrameLayoutTest, AShortWindowKeepsEachRowOnOneLine) {
  const FrameChrome chrome = Chrome();
  const int height = FrameLayoutMinimum(chrome).cy;
  const FrameLayout tall = LayOutFrame(chrome, CRect(0, 0, 300, height + 68));
  EXPECT_EQ(tall.rows[0][2].top, 68) << "two more lines fit above the view";
  const FrameLayout short1 = LayOutFrame(chrome, CRect(0, 0, 300, height + 67));
  const auto& bars = short1.rows[0];
  EXPECT_EQ(bars[0].top, bars[2].top);
  EXPECT_EQ(bars[0], CRect(0, 0, 150, 34));
  EXPECT_EQ(bars[1], CRect(150, 0, 260, 34)) << "leaves the last bar its smallest";
  EXPECT_EQ(bars[2], CRect(260, 0, 300, 34));
  EXPECT_EQ(short1.view.top, 34 + 40);
  EXPECT_EQ(short1.view.Height(), 60 + 67);
}

TEST(FrameLayoutTest, TheSceneTabsWidenTheMinimumWhenTheyNeedMoreThanTheView) {
  FrameChrome chrome = Chrome();
  chrome.tabsMinWidth = 150;
  const CSize minimum = FrameLayoutMinimum(chrome);
  EXPECT_EQ(minimum.cx, 36 + 150);
  EXPECT_EQ(minimum.cy, 34 + 40 + 60 + 28 + 24);
  EXPECT_EQ(LayOutFrame(chrome, CRect(0, 0, minimum.cx, minimum.cy)).tabs.Width(), 150);
  chrome.tabsHeight = 0;
  chrome.column.cx = 100;
  EXPECT_EQ(FrameLayoutMinimum(chrome).cx, 100 + 60) << "hidden tabs ask for nothing";
}

TEST(FrameLayoutTest, HiddenChromeTakesNoRoom) {
  FrameChrome chrome;
  chrome.minView = 60;
  EXPECT_EQ(FrameLayoutMinimum(chrome), CSize(60, 60));
  const FrameLayout layout = LayOutFrame(chrome, CRect(0, 0, 500, 400));
  EXPECT_EQ(layout.view, CRect(0, 0, 500, 400));
  EXPECT_EQ(layout.paneArea, CRect(0, 0, 500, 400));
  // Tabs hidden: the pane area ends at the status bar.
  chrome.statusHeight = 20;
  EXPECT_EQ(LayOutFrame(chrome, CRect(0, 0, 500, 400)).paneArea, CRect(0, 0, 500, 380));
}

}  // namespace
}  // namespace mirova::viewer
