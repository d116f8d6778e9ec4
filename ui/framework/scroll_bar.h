// A window's scroll bar: its range, page and position, the WM_VSCROLL request codes and the clamping rule.
#pragma once

#include <cstdint>

namespace mirova::mfc {

// Which bar.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;

// WM_VSCROLL request codes (the low word of wParam; the high word is the
// thumb's position for SB_THUMBPOSITION and SB_THUMBTRACK).
inline constexpr uint32_t SB_LINEUP = 0;
inline constexpr uint32_t SB_LINEDOWN = 1;
inline constexpr uint32_t SB_PAGEUP = 2;
inline constexpr uint32_t SB_PAGEDOWN = 3;
inline constexpr uint32_t SB_THUMBPOSITION = 4;
inline constexpr uint32_t SB_THUMBTRACK = 5;
inline constexpr uint32_t SB_TOP = 6;
inline constexpr uint32_t SB_BOTTOM = 7;
inline constexpr uint32_t SB_ENDSCROLL = 8;

// SCROLLINFO members that a call reads or fills.
inline constexpr uint32_t SIF_RANGE = 0x0001;
inline constexpr uint32_t SIF_PAGE = 0x0002;
inline constexpr uint32_t SIF_POS = 0x0004;
inline constexpr uint32_t SIF_DISABLENOSCROLL = 0x0008;
inline constexpr uint32_t SIF_TRACKPOS = 0x0010;
inline constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
  uint32_t cbSize = sizeof(SCROLLINFO);
  uint32_t fMask = 0;
  int nMin = 0;
  int nMax = 0;
  uint32_t nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// What a backend shows for a window's vertical bar.
struct ScrollBarState {
  int min = 0;
  int max = 0;
  uint32_t page = 0;
  int pos = 0;
  int trackPos = 0;
  bool visible = false;  // shown while the range is more than a page, or by ShowScrollBar

  // The largest position: the last page ends at max.
  int MaxPos() const;
  // The position brought into min … MaxPos.
  int Clamp(int position) const;
  // Takes the members that `info` names, keeps the page within the range and
  // the position within min … MaxPos; the bar shows while the range is
  // larger than a page (or stays, disabled, with SIF_DISABLENOSCROLL).
  void Apply(const SCROLLINFO& info);
};

}  // namespace mirova::mfc
