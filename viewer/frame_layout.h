// Where the main frame puts its chrome in its client area, worked out from the bars' sizes alone.
#pragma once

#include <vector>

#include "ui/framework/window_types.h"

namespace mirova::viewer {

// A toolbar shown on a row: the size it wants, and the narrowest it can be
// made, its last buttons going behind its overflow arrow.
struct FrameBar {
  mfc::CSize natural;
  int minWidth = 0;
};

struct FrameChrome {
  // The shown toolbars, row by row from the top, each row left to right.
  std::vector<std::vector<FrameBar>> rows;
  // The Camera column at the left (a width of 0: hidden); its height is what
  // it wants, its overflow arrow takes what does not fit.
  mfc::CSize column;
  int columnMinHeight = 0;
  int tabsHeight = 0;    // 0: no scene tabs
  int tabsMinWidth = 0;  // the narrowest the scene tabs show their tabs in
  int statusHeight = 0;  // 0: no status bar
  int minView = 0;       // the view's side at the smallest
};

struct FrameLayout {
  std::vector<std::vector<mfc::CRect>> rows;  // as the chrome's rows
  mfc::CRect column, tabs, status, view;
  // Between the toolbar rows and the scene tabs (or the status bar): where
  // a tray slides out, clear of every bar.
  mfc::CRect paneArea;
};

// The rows fill from the top. Where the window is tall enough for the view
// to keep its smallest side, a bar that would run past the right edge starts
// a line of its own below, unless it is its line's first, which is cut down
// to the room there is (never below its smallest); in a shorter window a row
// stays on one line and its bars share the width, each cut down to leave the
// bars after it their smallest. The status bar runs along the bottom, the
// Camera column down the left below the rows, and the scene tabs above the
// status bar right of the column; the view takes the rest.
FrameLayout LayOutFrame(const FrameChrome& chrome, const mfc::CRect& client);

// The smallest client area in which every bar keeps its height and shows
// at least its overflow arrow, with each row on one line, the scene tabs
// show their tabs, and the view keeps its smallest side.
mfc::CSize FrameLayoutMinimum(const FrameChrome& chrome);

}  // namespace mirova::viewer
