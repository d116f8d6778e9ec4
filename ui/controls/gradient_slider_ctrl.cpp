/*
 * Paints a track bar by answering its custom-draw notifications: OnCustomDraw asks for the item
 * stages, then passes the tics, thumb and channel to DrawTics, DrawThumb and DrawChannel. The
 * channel is a flat colour, a two-colour gradient or a run of colour stops inside a sunken frame,
 * with a band for the selection. The colour setters except SetColorStops reread the system colours
 * and rebuild the pens that the drawing uses. The date and time sliders bring their own DrawTics,
 * which writes labels below the channel and leaves out those that would collide.
 */
#include "ui/controls/gradient_slider_ctrl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/utils/dpi_scale.h"
#include "ui/framework/scroll_bar.h"

namespace mirova::controls {

namespace {

// The masks keep an out-of-range part from spilling into its neighbour's byte.
constexpr COLORREF PackColour(int r, int g, int b) {
  return static_cast<COLORREF>(r & 0xFF) | static_cast<COLORREF>(g & 0xFF) << 8 | static_cast<COLORREF>(b & 0xFF) << 16;
}

// In vertical style a channel handed over lying down stands up, its left-top corner kept.
mfc::CRect Upright(const mfc::CRect& rect, bool vertical) {
  // A rectangle already taller than wide is left alone, so a second call changes nothing: {0, 0,
  // 100, 9} becomes {0, 0, 9, 100} and then stays.
  if (!vertical || rect.Width() <= rect.Height()) return rect;
  return {rect.left, rect.top, rect.left + rect.Height(), rect.top + rect.Width()};
}

// The pen's colour while drawing; the previous one comes back at the end.
void Polyline(DrawContext& dc, const SolidPen& pen, std::initializer_list<mfc::CPoint> points) {
  const COLORREF previous = dc.SetPenColor(pen.color);
  // Needs at least one point. A line leaves out its end pixel and the next one starts there, so
  // corners are set by the following line and the last point of the list stays undrawn.
  auto it = points.begin();
  dc.MoveTo(it->x, it->y);
  for (++it; it != points.end(); ++it) dc.LineTo(it->x, it->y);
  dc.SetPenColor(previous);
}

// A label's cell grown to the label's own size where it is smaller. The
// font's height here is Pango's em, taller than the platform's cell of that
// height, so the row of ScaleForDpi(10) would cut the labels' lower part; a
// label wider than its share of the channel would lose its end. The growth
// keeps the cell's alignment: it widens away from a left-aligned label's
// start, towards a right-aligned one's, and evenly round a centred one.
// The least room between two labels of one slider.
int LabelGap() { return utils::ScaleForDpi(4); }

mfc::CRect LabelCell(DrawContext& dc, const utils::mirova_ustring& label, mfc::CRect cell, uint32_t format) {
  const mfc::CSize text = dc.GetTextExtent(label);
  cell.bottom = std::max(cell.bottom, cell.top + text.cy);
  const int extra = text.cx - cell.Width();
  if (extra <= 0) return cell;
  // DT_LEFT is 0 and cannot be tested for, so it is what remains in the last branch. A centred
  // cell 20 wide with a text of 27 has 7 extra: 3 go to the left and 4 to the right.
  if ((format & DT_CENTER) != 0) {
    cell.left -= extra / 2;
    cell.right += extra - extra / 2;
  } else if ((format & DT_RIGHT) != 0) {
    cell.left -= extra;
  } else {
    cell.right += extra;
  }
  return cell;
}

}  // namespace

// Empty pieces are kept, since a label's index decides its place: "a,,b" gives three pieces. An
// empty text gives one empty piece, so the result has at least one element.
std::vector<utils::mirova_ustring> SplitLabels(const utils::mirova_ustring& labels) {
  std::vector<utils::mirova_ustring> pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = labels.find(u',', start);
    pieces.emplace_back(labels.substr(start, comma == utils::mirova_ustring::npos ? utils::mirova_ustring::npos : comma - start));
    if (comma == utils::mirova_ustring::npos) return pieces;
    start = comma + 1;
  }
}

// Reflection hands the notification that a track bar sends to its parent back to the control, so
// it can paint itself under any parent.
MIROVA_BEGIN_MESSAGE_MAP(CGradientSliderCtrl, Trackbar)
  MIROVA_ON_NOTIFY_REFLECT(mfc::NM_CUSTOMDRAW, OnCustomDraw)
MIROVA_END_MESSAGE_MAP()

CGradientSliderCtrl::CGradientSliderCtrl()
    : m_clrSelection(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrStart(GetSysColor(COLOR_WINDOW)),
      m_clrEnd(GetSysColor(COLOR_WINDOW)) {
  // Must come before CreatePens, which copies the colours read here.
  UpdateSysColors();
  CreatePens();
}

CGradientSliderCtrl::~CGradientSliderCtrl() {
  DeletePens();
  m_colorStops.clear();
  // The window goes while this class's members still exist; a base destructor would run after they
  // are gone.
  if (m_hWnd != nullptr) DestroyWindow();
}

void CGradientSliderCtrl::UpdateSysColors() {
  m_clrHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  m_clrFace = GetSysColor(COLOR_BTNFACE);
  m_clrShadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
  // Halfway from s to d. With the classic scheme, shadow 128 and dark shadow 64 give 128 + (-63 >>
  // 1) = 96.
  auto mid = [](int s, int d) { return (s + ((d - s + 1) >> 1)) & 0xFF; };
  m_clrDark = PackColour(mid(GetRValue(m_clrShadow), GetRValue(dark)), mid(GetGValue(m_clrShadow), GetGValue(dark)),
                  mid(GetBValue(m_clrShadow), GetBValue(dark)));
}

void CGradientSliderCtrl::DeletePens() {
  for (SolidPen* pen : {&m_penDark, &m_penShadow, &m_penHighlight, &m_penFace}) *pen = SolidPen{};
}

// Pens hold copies of the colours, so a change of colour shows only after this has run again.
void CGradientSliderCtrl::CreatePens() {
  DeletePens();
  m_penDark = {m_clrDark, true};
  m_penShadow = {m_clrShadow, true};
  m_penHighlight = {m_clrHighlight, true};
  m_penFace = {m_clrFace, true};
}

void CGradientSliderCtrl::SetChannelColor(COLORREF color) {
  // Equal start and end colours also let the colour stops through: DrawChannel looks at the stops
  // only then. Different ones give a two-colour gradient and hide the stops.
  m_clrStart = m_clrEnd = color;
  UpdateSysColors();
  CreatePens();
}

void CGradientSliderCtrl::SetStartColor(COLORREF color) {
  m_clrStart = color;
  UpdateSysColors();
  CreatePens();
}

void CGradientSliderCtrl::SetEndColor(COLORREF color) {
  m_clrEnd = color;
  UpdateSysColors();
  CreatePens();
}

void CGradientSliderCtrl::SetSelectionColor(COLORREF color) {
  m_clrSelection = color;
  UpdateSysColors();
  CreatePens();
  // This setter repaints at once if there is a window; the other colour setters leave that to the
  // caller.
  if (m_hWnd != nullptr) {
    Invalidate(true);
    UpdateWindow();
  }
}

void CGradientSliderCtrl::SetColorStops(const std::vector<COLORREF>& stops) {
  if (&stops != &m_colorStops) m_colorStops = stops;
}

// The width is stored already scaled, so DrawThumb must not scale it again.
void CGradientSliderCtrl::SetThumbWidth(int width) { m_nThumbWidth = utils::ScaleForDpi(width); }

void CGradientSliderCtrl::GetChannelRect(mfc::CRect* rect) const {
  if (rect == nullptr) return;
  Trackbar::GetChannelRect(rect);
  // The toolbar look has a channel 9 pixels high, centred in the track bar's own: a height of 20
  // leaves 5 rows above and 6 below. Heights under 10 stay as they are.
  if (m_bToolBarStyle && rect->Height() >= 10) {
    rect->top += (rect->Height() - 9) / 2;
    rect->bottom = rect->top + 9;
  }
}

void CGradientSliderCtrl::GetThumbRect(mfc::CRect* rect) const {
  if (rect == nullptr) return;
  Trackbar::GetThumbRect(rect);
  if (!m_bToolBarStyle) return;
  mfc::CRect channel;
  GetChannelRect(&channel);
  const int h = channel.Height();
  // The thumb is one and a half channels high and centred on it. A channel of 9 gives 13, starting
  // 2 rows above the channel and ending 2 below. The left and right edges stay the track bar's.
  const int t = static_cast<int>(h * 1.5);
  const int top = channel.top + (h + 1) / 2 - (t + 1) / 2;
  if (rect->Height() > t || rect->top > top) {
    rect->top = top;
    rect->bottom = top + t;
  }
}

void CGradientSliderCtrl::OnCustomDraw(mfc::NMHDR* header, mfc::LRESULT* result) {
  auto* draw = reinterpret_cast<mfc::NMCUSTOMDRAW*>(header);
  *result = 0;
  // Without a cairo context the result stays 0, which leaves the default drawing to the track bar.
  auto* cairo = draw->hdc != nullptr ? static_cast<cairo_t*>(draw->hdc->GetCairoContext()) : nullptr;
  if (cairo == nullptr) return;
  // The item stages handled below arrive only if this first stage asks for them.
  if (draw->dwDrawStage == mfc::CDDS_PREPAINT) {
    *result = mfc::CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->dwDrawStage != mfc::CDDS_ITEMPREPAINT) return;
  DrawContext dc(cairo);  // saves the context's state and restores it when done
  switch (draw->dwItemSpec) {
    case mfc::TBCD_TICS: *result = DrawTics(dc); return;
    case mfc::TBCD_THUMB: *result = DrawThumb(dc); return;
    case mfc::TBCD_CHANNEL: {
      // DrawChannel reads its colours from the members, so a disabled slider swaps in the face
      // colour for this one call and puts the user's colours back after it. Equal colours drop the
      // two-colour gradient, but colour stops still show if m_bGradientWhenDisabled is set.
      const COLORREF start = m_clrStart, end = m_clrEnd;
      if (!IsWindowEnabled()) m_clrStart = m_clrEnd = GetSysColor(COLOR_BTNFACE);
      mfc::CRect thumb, channel;
      GetThumbRect(&thumb);
      GetChannelRect(&channel);
      DrawChannel(dc, channel, !IsVerticalStyle());
      m_clrStart = start;
      m_clrEnd = end;
      *result = mfc::CDRF_SKIPDEFAULT;
      return;
    }
    default: *result = mfc::CDRF_SKIPDEFAULT; return;
  }
}

mfc::LRESULT CGradientSliderCtrl::DrawChannel(DrawContext& dc, const mfc::CRect& rect, bool horizontal) {
  mfc::CRect r = Upright(rect, IsVerticalStyle());
  const int min = GetRangeMin(), max = GetRangeMax();
  // Any range but 0 to 0 takes one row off the top and bottom, so the outer frame lines at T - 1
  // and B land on the first and last rows of the rectangle handed in.
  if (min != 0 || max != 0) {
    ++r.top;
    --r.bottom;
  }
  // A channel 3 pixels thick or less has no room inside the frame and gets no fill.
  if ((horizontal ? r.Height() : r.Width()) > 3) {
    if (IsWindowEnabled() || m_bGradientWhenDisabled) {
      if (m_clrStart != m_clrEnd)
        DrawGradient(dc, r, m_clrStart, m_clrEnd, horizontal);
      else if (m_colorStops.empty())
        dc.FillSolidRect(r, m_clrStart);
      else
        DrawMultiGradient(dc, r, m_colorStops);
    } else {
      dc.FillSolidRect(r, m_clrStart);
    }
  }
  // The frame comes after the fill, which reaches one row past the bottom. Shadow and dark lines
  // run along the left and top, highlight and face lines along the right and bottom, which makes
  // the channel look sunken.
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  Polyline(dc, m_penShadow, {{L, B}, {L, T - 1}, {R - 1, T - 1}});
  Polyline(dc, m_penDark, {{L + 1, B - 1}, {L + 1, T}, {R - 2, T}});
  Polyline(dc, m_penHighlight, {{R - 1, T}, {R - 1, B}, {L, B}});
  Polyline(dc, m_penFace, {{R - 2, T}, {R - 2, B - 1}, {L + 1, B - 1}});

  int selStart = 0, selEnd = 0;
  GetSelection(selStart, selEnd);
  // An empty range has no place for a band (the division would be by zero).
  if (selStart < selEnd && max != min) {
    const int n = horizontal ? rect.Width() : rect.Height();
    const float span = static_cast<float>(max - min);
    // Positions scale to pixels from the range's start: in a range of 0 to 100 over 200 pixels, a
    // selection of 20 to 60 gives 40 and 120. The band then starts 2 pixels later and ends 2
    // earlier.
    const int s = static_cast<int>(static_cast<float>(selStart - min) * static_cast<float>(n) / span);
    const int e = static_cast<int>(static_cast<float>(selEnd - min) * static_cast<float>(n) / span);
    const mfc::CRect band = horizontal ? mfc::CRect(rect.left + s + 2, rect.top + 2, rect.left + e - 2, rect.bottom - 1)
                                       : mfc::CRect(rect.left + 1, rect.top + s + 2, rect.right - 1, rect.top + e - 2);
    dc.FillSolidRect(band, m_clrSelection);
  }
  // The toolbar look draws its labels along with the channel, whether or not a tics stage arrives.
  // They come last, so that neither fill nor band covers them.
  if (m_bToolBarStyle) DrawTics(dc);
  return mfc::CDRF_SKIPDEFAULT;
}

void CGradientSliderCtrl::DrawGradient(DrawContext& dc, const mfc::CRect& rect, COLORREF from, COLORREF to,
                                       bool horizontal) {
  const int n = horizontal ? rect.Width() : rect.Height();
  const int dr = GetRValue(to) - GetRValue(from), dg = GetGValue(to) - GetGValue(from),
            db = GetBValue(to) - GetBValue(from);
  // One step per unit of the largest colour difference is enough, and more steps than pixels would
  // be wasted. White to (244, 188, 18) differs by 237 at most, so 100 pixels get 100 steps.
  int steps = std::min(std::max({std::abs(dr), std::abs(dg), std::abs(db)}), n);
  // Has to precede the divisions: an empty or inverted rectangle draws nothing.
  if (n <= 0) return;
  // Equal colours make no steps: one band of the colour over the whole length.
  if (steps == 0) steps = 1;
  const float ir = static_cast<float>(dr) / static_cast<float>(steps);
  const float ig = static_cast<float>(dg) / static_cast<float>(steps);
  const float ib = static_cast<float>(db) / static_cast<float>(steps);
  // The extra round at i == steps starts at the far end; in a horizontal gradient it sets the one
  // column at rect.right in the exact end colour.
  for (int i = 0; i <= steps; ++i) {
    // A band begins where the one before it ended, so rounding leaves no gaps: 100 pixels in 3
    // steps give 0-33, 33-66 and 66-100. The 64-bit product cannot overflow.
    const int begin = static_cast<int>(static_cast<int64_t>(i) * n / steps);
    const int end = static_cast<int>(static_cast<int64_t>(i + 1) * n / steps);
    mfc::CRect band;
    if (horizontal) {
      band = {rect.left + begin, rect.top, rect.left + end, rect.bottom};
      if (band.left > rect.right) continue;
      band.right = std::min(band.right, rect.right) + 1;
      band.bottom += 1;
    } else {
      // Standing gradients run upwards, with the first colour at the bottom.
      band = {rect.left, rect.bottom - end, rect.right, rect.bottom - begin};
      if (band.bottom > rect.bottom) continue;
      band.bottom = std::min(band.bottom, rect.bottom) + 1;
    }
    const float fi = static_cast<float>(i);
    dc.FillSolidRect(band, PackColour(GetRValue(from) + static_cast<int>(fi * ir), GetGValue(from) + static_cast<int>(fi * ig),
                               GetBValue(from) + static_cast<int>(fi * ib)));
  }
}

void CGradientSliderCtrl::DrawMultiGradient(DrawContext& dc, const mfc::CRect& rect,
                                            const std::vector<COLORREF>& stops) {
  if (stops.empty()) return;
  const int k = static_cast<int>(stops.size()) - 1;
  // A single stop has no segment to spread over: it fills the rectangle.
  if (k == 0) {
    dc.FillSolidRect(rect, stops[0]);
    return;
  }
  // The direction follows the rectangle's shape here, not the slider's style.
  const bool horizontal = rect.Width() >= rect.Height();
  const int length = horizontal ? rect.Width() : rect.Height();
  // Rounded up, so that the parts cover the whole length. From 0, 100 pixels and four stops give
  // segments of 34, and the parts set pixels 0-34, 35-69 and 70-99.
  const int segment = (length + k - 1) / k;
  int start = horizontal ? rect.left : rect.top;
  const int far = horizontal ? rect.right : rect.bottom;
  for (int i = 0; i < k; ++i) {
    // DrawGradient also sets the pixel at the part's end. That is why the last part stops at far -
    // 1 and the next one starts at end + 1; changing one of the three leaves a gap or an overrun.
    const int end = i == k - 1 ? far - 1 : start + segment;
    const mfc::CRect part = horizontal ? mfc::CRect(start, rect.top, end, rect.bottom)
                                       : mfc::CRect(rect.left, start, rect.right, end);
    DrawGradient(dc, part, stops[i], stops[i + 1], horizontal);
    start = end + 1;
  }
}

mfc::LRESULT CGradientSliderCtrl::DrawThumb(DrawContext& dc) {
  // Without a width of its own the thumb is left to the track bar's default drawing.
  if (m_nThumbWidth < 1) return 0;
  const int w = m_nThumbWidth;
  mfc::CRect r;
  GetThumbRect(&r);
  const int p = GetPos();
  // In the lower half the bar hugs the thumb rectangle's near edge, in the upper half its far
  // edge. A range of 1 to 365 gives 182, so day 172 is drawn at the left and day 200 at the right.
  const int half = (GetRangeMax() - GetRangeMin() + 1) / 2;
  mfc::CRect bar = r;
  if (!IsVerticalStyle()) {
    if (p < half)
      bar.right = r.left + w;
    else
      bar.left = r.right - w;
  } else if (p < half) {
    bar.bottom = r.top + w;
  } else {
    bar.bottom = r.bottom - 2;
    bar.top = bar.bottom - w;
  }
  dc.FillSolidRect(bar, m_clrFace);
  const int L = bar.left, T = bar.top, R = bar.right, B = bar.bottom;
  // Light on the left and top and dark on the right and bottom make the bar look raised. The
  // bottom line lies on row B, just below the fill.
  Polyline(dc, m_penHighlight, {{L, B}, {L, T}, {R - 1, T}});
  Polyline(dc, m_penDark, {{R - 1, T}, {R - 1, B}, {L, B}});
  return mfc::CDRF_SKIPDEFAULT;
}

utils::mirova_ustring CGradientSliderCtrl::GetThumbText() {
  static std::atomic<int> counter{0};
  utils::mirova_ustring text;
  text.Format(u"%d", counter++);
  return text;
}

void CGradientSliderCtrl::DrawThumbText(DrawContext& dc) {
  mfc::CRect channel;
  GetChannelRect(&channel);
  LogFontW font;
  font.lfFaceName = u"Arial";
  font.lfHeight = 12;
  // Font, mode and colour are put back at the end, as the same context may go on to draw other
  // things.
  const LogFontW previousFont = dc.GetFont();
  dc.SelectFont(font);
  const int mode = dc.SetBkMode(TRANSPARENT);
  const COLORREF color = dc.SetTextColor(0);
  const utils::mirova_ustring text = GetThumbText();
  const mfc::CSize size = dc.GetTextExtent(text);
  dc.TextOut(channel.left + channel.Width() / 2 - size.cx / 2, channel.top, text);
  dc.SetTextColor(color);
  dc.SetBkMode(mode);
  dc.SelectFont(previousFont);
}

// The plain slider has no labels; 0 leaves the tics to the track bar.
mfc::LRESULT CGradientSliderCtrl::DrawTics(DrawContext&) { return 0; }

void CGradientSliderCtrl::OnLButtonDown(uint32_t flags, mfc::CPoint point) {
  mfc::CRect channel, thumb;
  GetChannelRect(&channel);
  channel = Upright(channel, IsVerticalStyle());
  GetThumbRect(&thumb);
  const bool vertical = IsVerticalStyle();
  // The click is taken as the thumb's centre, and the travel is the channel less one thumb. With a
  // channel of 110 from 0, a thumb of 10 and a range of 0 to 100, a click at 55 gives 50 of 100
  // and so position 50.
  const int numerator = vertical ? point.y - thumb.Height() / 2 - channel.top : point.x - thumb.Width() / 2 - channel.left;
  const int denominator = vertical ? channel.Height() - thumb.Height() : channel.Width() - thumb.Width();
  // A channel no longer than the thumb has no travel: the position stays.
  if (denominator > 0) {
    // Computed as double, since the range times the pixels could overflow an int.
    const double span = static_cast<double>(GetRangeMax()) - GetRangeMin();
    SetPos(GetRangeMin() + static_cast<int>(span * numerator / denominator));
  }
  // Sent after SetPos, so that the parent's handler reads the new position. A vertical slider
  // sends WM_HSCROLL as well.
  if (mfc::CWnd* parent = GetParent())
    parent->SendMessage(mfc::WM_HSCROLL, mfc::MAKEWPARAM(mfc::SB_ENDSCROLL, 0), reinterpret_cast<mfc::LPARAM>(m_hWnd));
  Trackbar::OnLButtonDown(flags, point);
}

LogFontW CGradientSliderCtrl::LabelFont(const utils::mirova_ustring& face) {
  LogFontW font;
  // The time slider passes no face and so gets Arial.
  font.lfFaceName = face.empty() ? utils::mirova_ustring(u"Arial") : face;
  font.lfHeight = utils::ScaleForDpi(12);
  font.lfWeight = FW_NORMAL;
  return font;
}

CGradientSliderCtrl::LabelColors::LabelColors(CGradientSliderCtrl& slider, DrawContext& dc)
    : dc_(dc), text_(dc.SetTextColor(0)), mode_(dc.SetBkMode(OPAQUE)), font_(dc.GetFont()) {
  dc.SetTextColor(text_);
  dc.SetBkMode(mode_);
  // Disabled without its gradient, the slider writes its labels in the face colour, so they fade
  // into a background of that colour. The background mode then stays the caller's.
  if (!slider.IsWindowEnabled() && !slider.m_bGradientWhenDisabled)
    dc.SetTextColor(GetSysColor(COLOR_BTNFACE));
  else
    dc.SetBkMode(TRANSPARENT);
}

// Puts back the font too, although the constructor only notes it and the caller selects the label
// font afterwards.
CGradientSliderCtrl::LabelColors::~LabelColors() {
  dc_.SetTextColor(text_);
  dc_.SetBkMode(mode_);
  dc_.SelectFont(font_);
}

int CGradientSliderCtrl::LabelTop(const mfc::CRect& channel) const {
  if (!m_bToolBarStyle) return channel.bottom + 5;
  // The toolbar look's thumb reaches below the channel: the labels start
  // below it, so that the thumb at either end leaves them whole.
  mfc::CRect thumb;
  GetThumbRect(&thumb);
  // With the 9-pixel channel and its 13-pixel thumb, the labels start 2 rows below the channel.
  return std::max(channel.bottom, thumb.bottom);
}

CDateSliderCtrl::CDateSliderCtrl() { SetThumbWidth(5); }

void CDateSliderCtrl::InitDateSlider(int days, int day, bool) {
  // The range comes before the position, because a track bar keeps its position within its range.
  // Days count from 1.
  SetRange(1, days, false);
  SetPos(day);
  SetLineSize(1);
  SetPageSize(30);
  // These stops show while the start and end colours are equal, as the constructor leaves them.
  SetColorStops({PackColour(255, 255, 255), PackColour(244, 188, 18), PackColour(255, 0, 0), PackColour(255, 255, 255)});
}

void CDateSliderCtrl::SetFontAndLabels(const utils::mirova_ustring& fontName, const utils::mirova_ustring& labels) {
  m_strFontName = fontName;
  m_strLabels = labels;
}

mfc::LRESULT CDateSliderCtrl::DrawTics(DrawContext& dc) {
  // Has to exist before SelectFont, so that the font it restores is the caller's and not the label
  // font.
  LabelColors colors(*this, dc);
  dc.SelectFont(LabelFont(m_strFontName));
  mfc::CRect channel, thumb;
  GetChannelRect(&channel);
  GetThumbRect(&thumb);
  const std::vector<utils::mirova_ustring> labels = SplitLabels(m_strLabels);
  const int count = static_cast<int>(labels.size());
  const int tw = thumb.Width();
  // One label has no spacing to divide: it takes the whole travel.
  const int step = count > 1 ? (channel.right - channel.left - tw) / (count - 1) : channel.right - channel.left - tw;
  const int top = LabelTop(channel);
  // Labels wider than their step would run into each other: every so many
  // is drawn instead, from the first, so that each one drawn reads whole.
  int widest = 0;
  for (const utils::mirova_ustring& label : labels) {
    if (!label.empty()) widest = std::max(widest, static_cast<int>(dc.GetTextExtent(label).cx));
  }
  // With a step of 10, a widest label of 9 and a gap of 4, every second label is drawn, since 20
  // holds 13. Reaching count ends the search, and then the first label alone is drawn.
  int every = 1;
  if (step > 0) {
    while (every < count && every * step < widest + LabelGap()) ++every;
  }
  for (int i = 0; i < count; i += every) {
    // Starts at the thumb's centre when it stands at the left end, so a label begins where the
    // thumb points for its share of the range.
    const int left = channel.left + (tw >> 1) + i * step;
    // An empty label draws nothing but keeps its place, so the later ones do not move.
    if (labels[i].empty()) continue;
    mfc::CRect cell = LabelCell(dc, labels[i], {left, top, left + step, top + utils::ScaleForDpi(10)}, DT_LEFT);
    dc.DrawText(labels[i], &cell, DT_LEFT);
  }
  return mfc::CDRF_SKIPDEFAULT;
}

CTimeSliderCtrl::CTimeSliderCtrl() { SetThumbWidth(5); }

void CTimeSliderCtrl::InitTimeSlider(const utils::mirova_ustring& middleLabel) {
  // No range is set here: the caller has to give one for the line size of 5 and page size of 60 to
  // act on.
  SetColorStops({PackColour(255, 255, 255), PackColour(143, 183, 213), PackColour(97, 115, 255), PackColour(0, 0, 0)});
  SetLineSize(5);
  SetPageSize(60);
  m_strMiddleLabel = middleLabel;
  ClearTics(false);
  SetTic(2);
}

void CTimeSliderCtrl::SetLeftLabel(const utils::mirova_ustring& text) {
  m_strLeftLabel = text;
  ClearTics(false);
  SetTic(1);
}

void CTimeSliderCtrl::SetMiddleLabel(const utils::mirova_ustring& text) {
  m_strMiddleLabel = text;
  ClearTics(false);
  SetTic(2);
}

void CTimeSliderCtrl::SetRightLabel(const utils::mirova_ustring& text) {
  m_strRightLabel = text;
  ClearTics(false);
  SetTic(3);
}

// Clears the texts alone; the tics stay as the last label setter left them.
void CTimeSliderCtrl::ClearLabels() {
  m_strLeftLabel.clear();
  m_strMiddleLabel.clear();
  m_strRightLabel.clear();
}

mfc::LRESULT CTimeSliderCtrl::DrawTics(DrawContext& dc) {
  LabelColors colors(*this, dc);
  dc.SelectFont(LabelFont({}));
  mfc::CRect c;
  GetChannelRect(&c);
  // A channel from 0 to 300 gives cells of 0-100, 200-300 and 100-200 for the left, right and
  // middle labels.
  const int third = (c.right - c.left) / 3;
  const int mid = c.left + ((c.right - c.left) >> 1);
  const int top = LabelTop(c);
  const int bottom = top + utils::ScaleForDpi(10);
  struct Placed {
    const utils::mirova_ustring* text;
    mfc::CRect cell;
    uint32_t format;
  };
  std::vector<Placed> placed;
  // The two ends come first; a label that would run into one already placed
  // is left out rather than drawn over it.
  const Placed wanted[] = {
      {&m_strLeftLabel, {c.left, top, c.left + third, bottom}, DT_LEFT},
      {&m_strRightLabel, {c.right - third, top, c.right, bottom}, DT_RIGHT},
      {&m_strMiddleLabel, {mid - (third >> 1), top, mid + (third >> 1), bottom}, DT_CENTER},
  };
  std::vector<std::pair<int, int>> spans;  // where each placed label's text runs
  for (const Placed& label : wanted) {
    if (label.text->empty()) continue;
    const mfc::CRect cell = LabelCell(dc, *label.text, label.cell, label.format);
    const int width = static_cast<int>(dc.GetTextExtent(*label.text).cx);
    // Collisions are judged by where the text runs, not by its cell, which can be much wider than
    // a short label.
    const int left = (label.format & DT_RIGHT) != 0    ? cell.right - width
                     : (label.format & DT_CENTER) != 0 ? cell.left + (cell.Width() - width) / 2
                                                       : cell.left;
    // There must be a gap on whichever side the other label lies: after one that ends at 30, with
    // a gap of 4, the next may start at 34. With nothing placed yet the test holds, so the first
    // non-empty label gets its place.
    const bool clear = std::all_of(spans.begin(), spans.end(), [&](const std::pair<int, int>& other) {
      return left + width + LabelGap() <= other.first || other.second + LabelGap() <= left;
    });
    if (!clear) continue;
    placed.push_back({label.text, cell, label.format});
    spans.emplace_back(left, left + width);
  }
  for (Placed& label : placed) dc.DrawText(*label.text, &label.cell, label.format);
  return mfc::CDRF_SKIPDEFAULT;
}

}  // namespace mirova::controls
