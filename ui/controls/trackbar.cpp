/*
 * Paints the trackbar's background, channel, thumb and ticks in system colours. Both methods wrap
 * the device context's cairo handle in a short-lived DrawContext and draw nothing when there is no
 * handle. The channel and thumb fill the rectangle passed in, while the ticks are placed from the
 * control's own geometry and range.
 */
#include "ui/controls/trackbar.h"

#include <vector>

#include "ui/controls/draw/draw_context.h"

namespace mirova::controls {

namespace {

// Swapping the two colours turns a raised edge into a sunken one. The caller's pen colour is put
// back at the end.
void DrawEdge(DrawContext& dc, const mfc::CRect& r, COLORREF topLeft, COLORREF bottomRight) {
  const COLORREF previous = dc.SetPenColor(topLeft);
  dc.MoveTo(r.left, r.bottom - 1);
  dc.LineTo(r.left, r.top);
  dc.LineTo(r.right, r.top);
  dc.SetPenColor(bottomRight);
  dc.MoveTo(r.right - 1, r.top + 1);
  dc.LineTo(r.right - 1, r.bottom - 1);
  dc.LineTo(r.left - 1, r.bottom - 1);
  dc.SetPenColor(previous);
}

}  // namespace

void Trackbar::EraseBackground(mfc::CDC* dc) {
  auto* cairo = static_cast<cairo_t*>(dc->GetCairoContext());
  if (cairo == nullptr) return;
  DrawContext context(cairo);
  mfc::CRect client;
  GetClientRect(&client);
  context.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
}

void Trackbar::DrawPlainPart(mfc::CDC* dc, uintptr_t item, const mfc::CRect& rect) {
  auto* cairo = static_cast<cairo_t*>(dc->GetCairoContext());
  if (cairo == nullptr) return;
  DrawContext context(cairo);
  switch (item) {
    case mfc::TBCD_CHANNEL:
      context.FillSolidRect(rect, GetSysColor(COLOR_WINDOW));
      DrawEdge(context, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
      break;
    case mfc::TBCD_THUMB:
      context.FillSolidRect(rect, GetSysColor(COLOR_BTNFACE));
      DrawEdge(context, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
      break;
    case mfc::TBCD_TICS: {
      mfc::CRect channel, thumb;
      GetChannelRect(&channel);
      GetThumbRect(&thumb);
      const bool vertical = IsVerticalStyle();
      const int span = GetRangeMax() - GetRangeMin();
      // The thumb's centre can only move over the channel length less one thumb length, so ticks
      // are spread over that distance.
      const int travel = (vertical ? channel.Height() : channel.Width()) - kThumbLength;
      // This vector is a local copy, so adding both ends leaves the control's ticks alone; an end
      // already present is just drawn twice.
      std::vector<int> marks = GetTics();
      marks.push_back(GetRangeMin());
      marks.push_back(GetRangeMax());
      const COLORREF previous = context.SetPenColor(GetSysColor(COLOR_BTNTEXT));
      for (int mark : marks) {
        // With range 0 to 10 and travel 100, mark 5 gives offset 50, then half a thumb is added.
        // The product is formed in 64 bits, and an empty range or no travel puts each mark at the
        // start.
        const int offset = span > 0 && travel > 0
                               ? static_cast<int>(static_cast<int64_t>(mark - GetRangeMin()) * travel / span)
                               : 0;
        const int at = (vertical ? channel.top : channel.left) + offset + kThumbLength / 2;
        if (vertical) {
          context.MoveTo(thumb.right + kTicGap, at);
          context.LineTo(thumb.right + kTicGap + kTicLength, at);
        } else {
          context.MoveTo(at, thumb.bottom + kTicGap);
          context.LineTo(at, thumb.bottom + kTicGap + kTicLength);
        }
      }
      context.SetPenColor(previous);
      break;
    }
    default: break;
  }
}

}  // namespace mirova::controls
