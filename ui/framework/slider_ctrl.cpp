/*
 * Runs a slider from its own fields, so messages, keys and mouse all end up changing the same
 * range and position. Input handlers move the position first and then send the parent a scroll
 * message, so a parent that queries the control while handling it reads the new value. Geometry
 * flows from the client area to the channel and from the channel to the thumb; dragging inverts
 * that last step. Painting uses the same rectangles and lets custom-draw answers suppress the
 * default drawing.
 */
#include "ui/framework/slider_ctrl.h"

#include <algorithm>

#include "ui/framework/controls.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

bool CSliderCtrl::Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id) {
  return CreateControl("msctls_trackbar32", {}, style, rect, parent, id);
}

void CSliderCtrl::Redraw() {
  // Setters may run before the window exists; they then only store state.
  if (m_hWnd != nullptr) Invalidate();
}

void CSliderCtrl::SetRange(int min, int max, bool redraw) {
  min_ = min;
  // An inverted range collapses onto min, so 50 and 10 become 50 and 50. This keeps min_ <= max_,
  // which std::clamp requires here and in the other position setters.
  max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
  if (redraw) Redraw();
}

void CSliderCtrl::SetPos(int pos) {
  pos_ = std::clamp(pos, min_, max_);
  Redraw();
}

int CSliderCtrl::SetLineSize(int size) {
  // The swap leaves the previous size in the parameter, which is then returned.
  std::swap(line_, size);
  return size;
}

int CSliderCtrl::SetPageSize(int size) {
  std::swap(page_, size);
  return size;
}

void CSliderCtrl::SetSelection(int start, int end) {
  selStart_ = start;
  selEnd_ = end;
}

void CSliderCtrl::ClearSel(bool redraw) {
  selStart_ = selEnd_ = 0;
  if (redraw) Redraw();
}

bool CSliderCtrl::SetTic(int pos) {
  // Both ends of the range are accepted. Duplicates are not filtered, so a position set twice is
  // stored and counted twice.
  if (pos < min_ || pos > max_) return false;
  tics_.push_back(pos);
  Redraw();
  return true;
}

void CSliderCtrl::ClearTics(bool redraw) {
  tics_.clear();
  if (redraw) Redraw();
}

int CSliderCtrl::GetNumTics() const {
  // The two ends count without being stored in tics_: three set marks give 5.
  return (GetStyle() & TBS_NOTICKS) != 0 ? 0 : static_cast<int>(tics_.size()) + 2;
}

void CSliderCtrl::GetChannelRect(CRect* rect) const {
  if (rect == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const bool vertical = IsVerticalStyle();
  const int along = vertical ? client.Height() : client.Width();
  const int across = vertical ? client.Width() : client.Height();
  // A client 30 across leaves 28 and is capped at 20; one too thin for the insets gives 0 rather
  // than a negative size.
  const int thickness = std::clamp(across - 2 * kThumbInset, 0, kThumbThickness);
  int start = kThumbInset, end = kThumbInset + thickness;
  // With thickness 20 the thumb spans 1 to 21, so the selection channel spans 3 to 19 and the
  // plain one 9 to 13. The thickness test keeps the insets from using up the whole span.
  if ((GetStyle() & TBS_ENABLESELRANGE) != 0 && thickness > 2 * kSelChannelInset) {
    start += kSelChannelInset;
    end -= kSelChannelInset;
  } else {
    start += (thickness - kChannelThickness) / 2;
    end = start + kChannelThickness;
  }
  // In a client shorter than both margins the channel becomes empty instead of inverted.
  const int first = kChannelMargin, last = std::max(kChannelMargin, along - kChannelMargin);
  *rect = vertical ? CRect(start, first, end, last) : CRect(first, start, last, end);
}

void CSliderCtrl::GetThumbRect(CRect* rect) const {
  if (rect == nullptr) return;
  CRect client, channel;
  GetClientRect(&client);
  GetChannelRect(&channel);
  const bool vertical = IsVerticalStyle();
  const int across = vertical ? client.Width() : client.Height();
  const int thickness = std::clamp(across - 2 * kThumbInset, 0, kThumbThickness);
  const int length = vertical ? channel.Height() : channel.Width();
  const int64_t travel = std::max(length - kThumbLength, 0);
  // Equal ends would divide by zero, so the thumb then rests at the channel's start. The product
  // is taken in 64 bits because a wide range times the travel can exceed an int. For a client 200
  // wide, the channel is 184 long and the travel 173; position 50 of 0 to 100 gives offset 86 and
  // leading edge 94.
  const int64_t offset = max_ > min_ ? (static_cast<int64_t>(pos_) - min_) * travel / (static_cast<int64_t>(max_) - min_) : 0;
  const int lead = (vertical ? channel.top : channel.left) + static_cast<int>(offset);
  *rect = vertical ? CRect(kThumbInset, lead, kThumbInset + thickness, lead + kThumbLength)
                   : CRect(lead, kThumbInset, lead + kThumbLength, kThumbInset + thickness);
}

int CSliderCtrl::PosFromThumbEdge(int edge) const {
  CRect channel;
  GetChannelRect(&channel);
  const bool vertical = IsVerticalStyle();
  const int64_t travel = (vertical ? channel.Height() : channel.Width()) - kThumbLength;
  // With no room to move, the edge says nothing about the position, so the current one stays; this
  // also guards the division below.
  if (travel <= 0) return pos_;
  const int64_t offset = std::clamp<int64_t>(edge - (vertical ? channel.top : channel.left), 0, travel);
  const int64_t span = static_cast<int64_t>(max_) - min_;
  // Adding half the travel rounds to the nearest position, which offsets the truncation in
  // GetThumbRect: with travel 173 and range 0 to 100, offset 86 gives 8686 / 173 = 50, the
  // position it came from.
  return static_cast<int>(min_ + (offset * span + travel / 2) / travel);
}

void CSliderCtrl::NotifyScroll(uint32_t code) {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  // Codes other than the two thumb codes send 0 here, so the parent has to ask the control for its
  // position.
  const uint32_t high = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<uint32_t>(pos_) : 0;
  parent->SendMessage(IsVerticalStyle() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, high),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CSliderCtrl::SendCustomDraw(NMCUSTOMDRAW& draw) {
  if (GetParent() != nullptr) return NotifyParent(m_hWnd, draw.hdr, NM_CUSTOMDRAW);
  // Without a parent the control still hears its own notification.
  draw.hdr.hwndFrom = m_hWnd;
  draw.hdr.idFrom = GetDlgCtrlID();
  draw.hdr.code = NM_CUSTOMDRAW;
  LRESULT result = 0;
  OnChildNotify(WM_NOTIFY, draw.hdr.idFrom, reinterpret_cast<LPARAM>(&draw), &result);
  return result;
}

// The notifications go out even when dc is null; only the background and the default drawing are
// skipped. A CDRF_SKIPDEFAULT answer to the first stage ends the paint before any part is
// announced or drawn.
void CSliderCtrl::Paint(CDC* dc) {
  if (dc != nullptr) EraseBackground(dc);
  NMCUSTOMDRAW draw;
  draw.dwDrawStage = CDDS_PREPAINT;
  draw.hdc = dc;
  GetClientRect(&draw.rc);
  const LRESULT stage = SendCustomDraw(draw);
  if ((stage & CDRF_SKIPDEFAULT) != 0) return;
  CRect channel, thumb, client;
  GetChannelRect(&channel);
  GetThumbRect(&thumb);
  GetClientRect(&client);
  struct Part {
    uintptr_t item;
    CRect rect;
  };
  // Array order is drawing order: the thumb comes last so that it lies over the channel and the
  // marks.
  const Part parts[] = {{TBCD_TICS, client}, {TBCD_CHANNEL, channel}, {TBCD_THUMB, thumb}};
  for (const Part& part : parts) {
    if (part.item == TBCD_TICS && (GetStyle() & TBS_NOTICKS) != 0) continue;
    // Stays at the default when the parent did not ask for items, so each part is then drawn
    // plainly.
    LRESULT answer = CDRF_DODEFAULT;
    if ((stage & CDRF_NOTIFYITEMDRAW) != 0) {
      NMCUSTOMDRAW item;
      item.dwDrawStage = CDDS_ITEMPREPAINT;
      item.hdc = dc;
      item.rc = part.rect;
      item.dwItemSpec = part.item;
      answer = SendCustomDraw(item);
    }
    if ((answer & CDRF_SKIPDEFAULT) == 0 && dc != nullptr) DrawPlainPart(dc, part.item, part.rect);
  }
}

void CSliderCtrl::DrawPlainPart(CDC*, uintptr_t, const CRect&) {}
void CSliderCtrl::EraseBackground(CDC*) {}

void CSliderCtrl::OnPaint() {
  CRect client;
  GetClientRect(&client);
  CDC dc(this, client);
  void* cairo = nullptr;
  if (IWindowBackend* backend = AfxGetWindowBackend()) cairo = backend->GetPaintContext(m_hWnd);
  dc.SetCairoContext(cairo);
  // Without a cairo context there is nothing to draw on, so Paint gets null and runs just the
  // custom-draw round.
  Paint(cairo != nullptr ? &dc : nullptr);
  // Marks the client area as painted; otherwise it would stay invalid and keep asking for paint.
  ValidateRect(nullptr);
}

void CSliderCtrl::OnLButtonDown(uint32_t, CPoint point) {
  SetFocus();
  CRect thumb;
  GetThumbRect(&thumb);
  const bool vertical = IsVerticalStyle();
  const int at = vertical ? point.y : point.x;
  const int lead = vertical ? thumb.top : thumb.left;
  if (thumb.PtInRect(point)) {
    drag_ = Drag::kThumb;
    // Remembers where on the thumb the press landed, so the thumb does not jump to the pointer on
    // the first move. A press at 98 on a thumb starting at 94 stores 4.
    grab_ = at - lead;
  } else {
    drag_ = Drag::kPage;
    const bool before = at < lead;
    // Pages once per press, toward the click; SetPos stops the step at the range's ends.
    SetPos(before ? pos_ - page_ : pos_ + page_);
    NotifyScroll(before ? TB_PAGEUP : TB_PAGEDOWN);
  }
  SetCapture();
}

void CSliderCtrl::OnMouseMove(uint32_t, CPoint point) {
  if (drag_ != Drag::kThumb || GetCapture() != this) return;
  const int pos = PosFromThumbEdge((IsVerticalStyle() ? point.y : point.x) - grab_);
  // Several pixels can map to one position, so the parent hears only of real changes.
  if (pos == pos_) return;
  SetPos(pos);
  NotifyScroll(TB_THUMBTRACK);
}

void CSliderCtrl::OnLButtonUp(uint32_t, CPoint) {
  const Drag drag = drag_;
  // Cleared before ReleaseCapture, so that the resulting OnCaptureChanged finds no drag and does
  // not send a second TB_ENDTRACK.
  drag_ = Drag::kNone;
  if (drag == Drag::kNone) return;
  if (drag == Drag::kThumb) NotifyScroll(TB_THUMBPOSITION);
  NotifyScroll(TB_ENDTRACK);
  if (GetCapture() == this) ReleaseCapture();
}

void CSliderCtrl::OnCaptureChanged(CWnd* window) {
  // Capture lost in the middle of a drag ends it here, keeping the position reached so far. The
  // parent gets TB_ENDTRACK without a TB_THUMBPOSITION.
  if (window != this && drag_ != Drag::kNone) {
    drag_ = Drag::kNone;
    NotifyScroll(TB_ENDTRACK);
  }
}

void CSliderCtrl::OnKeyDown(uint32_t key, uint32_t, uint32_t) {
  uint32_t code;
  int pos;
  switch (key) {
    case VK_LEFT:
    case VK_UP: code = TB_LINEUP, pos = pos_ - line_; break;
    case VK_RIGHT:
    case VK_DOWN: code = TB_LINEDOWN, pos = pos_ + line_; break;
    case VK_PRIOR: code = TB_PAGEUP, pos = pos_ - page_; break;
    case VK_NEXT: code = TB_PAGEDOWN, pos = pos_ + page_; break;
    case VK_HOME: code = TB_TOP, pos = min_; break;
    case VK_END: code = TB_BOTTOM, pos = max_; break;
    // Other keys leave before keyDown_ is set, so releasing one alone sends no TB_ENDTRACK.
    default: return;
  }
  // Auto-repeat moves and notifies on each key-down, while the flag lets OnKeyUp report a single
  // end.
  keyDown_ = true;
  SetPos(pos);
  NotifyScroll(code);
}

void CSliderCtrl::OnKeyUp(uint32_t, uint32_t, uint32_t) {
  if (!keyDown_) return;
  keyDown_ = false;
  NotifyScroll(TB_ENDTRACK);
}

LRESULT CSliderCtrl::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TBM_GETPOS: return pos_;
    case TBM_GETRANGEMIN: return min_;
    case TBM_GETRANGEMAX: return max_;
    case TBM_SETTIC: return SetTic(static_cast<int>(lParam)) ? 1 : 0;
    case TBM_SETPOS:
      // Bypasses SetPos, which always repaints; here wParam decides.
      pos_ = std::clamp(static_cast<int>(lParam), min_, max_);
      if (wParam != 0) Redraw();
      return 0;
    case TBM_SETRANGE:
      // Each half goes through int16_t to keep its sign: a low word of 0xFFF6 becomes -10 instead
      // of 65526.
      SetRange(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
               static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))), wParam != 0);
      return 0;
    case TBM_SETRANGEMIN: SetRangeMin(static_cast<int>(lParam), wParam != 0); return 0;
    case TBM_SETRANGEMAX: SetRangeMax(static_cast<int>(lParam), wParam != 0); return 0;
    case TBM_CLEARTICS: ClearTics(wParam != 0); return 0;
    case TBM_SETSEL:
      SetSelection(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                   static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
      if (wParam != 0) Redraw();
      return 0;
    case TBM_GETNUMTICS: return GetNumTics();
    case TBM_GETSELSTART: return selStart_;
    case TBM_GETSELEND: return selEnd_;
    case TBM_CLEARSEL: ClearSel(wParam != 0); return 0;
    case TBM_SETPAGESIZE: return SetPageSize(static_cast<int>(lParam));
    case TBM_GETPAGESIZE: return page_;
    case TBM_SETLINESIZE: return SetLineSize(static_cast<int>(lParam));
    case TBM_GETLINESIZE: return line_;
    case TBM_GETTHUMBRECT: GetThumbRect(reinterpret_cast<CRect*>(lParam)); return 0;
    case TBM_GETCHANNELRECT: GetChannelRect(reinterpret_cast<CRect*>(lParam)); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

}  // namespace mirova::mfc
