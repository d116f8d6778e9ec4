/*
 * Keeps a scroll bar's range, page and position consistent: Apply merges the fields its mask
 * names, then bounds the position through Clamp, which relies on MaxPos.
 */
#include "ui/framework/scroll_bar.h"

#include <algorithm>
#include <cstdint>

namespace mirova::mfc {

int ScrollBarState::MaxPos() const {
  // A range of 0 to 99 with page 10 gives 90; page 0 leaves 99.
  const int64_t last = static_cast<int64_t>(max) - std::max<int64_t>(static_cast<int64_t>(page) - 1, 0);
  return static_cast<int>(std::max<int64_t>(last, min));
}

int ScrollBarState::Clamp(int position) const { return std::clamp(position, min, MaxPos()); }

void ScrollBarState::Apply(const SCROLLINFO& info) {
  if ((info.fMask & SIF_RANGE) != 0) {
    min = info.nMin;
    max = std::max(info.nMax, info.nMin);
  }
  const int64_t span = static_cast<int64_t>(max) - min + 1;
  if ((info.fMask & SIF_PAGE) != 0) page = info.nPage;
  page = static_cast<uint32_t>(std::min<int64_t>(page, span));
  if ((info.fMask & SIF_POS) != 0) pos = info.nPos;
  // Runs after range and page are settled, since MaxPos depends on both.
  pos = Clamp(pos);
  trackPos = Clamp(trackPos);
  const bool scrolls = page > 0 ? span > static_cast<int64_t>(page) : max > min;
  if ((info.fMask & (SIF_RANGE | SIF_PAGE)) != 0) visible = scrolls || (info.fMask & SIF_DISABLENOSCROLL) != 0;
}

}  // namespace mirova::mfc
