/*
 * Shows a few lines of text in a pop-up window and takes it down again by itself. SetLines() fills
 * the lines, ArmAt() notes the place and the cursor and then either starts the show timer or calls
 * PopUp() at once, and PopUp() measures, places and shows the window and starts the hide timer.
 * Timer, mouse and key handlers all end in Dismiss(). CreateTipWindow() has to come before arming,
 * since PopUp() gives up without a window.
 */
#include "ui/controls/title_tip.h"

#include <cairo.h>

#include <algorithm>

#include "common/utils/mfc/exceptions.h"
#include "ui/controls/screen.h"
#include "ui/controls/window_class.h"
#include "ui/framework/messages.h"

namespace mirova::controls {

// The class is registered once and shared, so its background is the colour of the first tip made;
// Paint() fills with each tip's own colour.
CTitleTip::CTitleTip() : textColor_(GetSysColor(COLOR_INFOTEXT)), backgroundColor_(GetSysColor(COLOR_INFOBK)) {
  if (FindWindowClass(kWindowClass) != nullptr) return;
  WindowClassInfo info;
  info.name = kWindowClass;
  info.style = CS_SAVEBITS | CS_DBLCLKS;
  info.cursor = SystemCursor::kArrow;
  info.background = backgroundColor_;
  if (!RegisterWindowClass(info)) mfc::AfxThrowResourceException();
}

bool CTitleTip::CreateTipWindow(mfc::CWnd* parent) {
  if (!CreateEx(0, u"", mfc::WS_POPUP | mfc::WS_BORDER, mfc::CRect(), parent, 0)) return false;
  parent_ = parent;
  return true;
}

// Two line feeds in a row keep an empty line between them: "a", feed, feed, "b" gives three lines.
// An empty text gives none.
void CTitleTip::SetLines(const utils::mirova_ustring& text) {
  text_ = text;
  lines_.clear();
  const std::u16string_view units(text);
  size_t start = 0;
  while (start < units.size()) {
    const size_t end = units.find(u'\n', start);
    if (end == std::u16string::npos) {
      lines_.emplace_back(units.substr(start));
      break;
    }
    lines_.emplace_back(units.substr(start, end - start));
    start = end + 1;
  }
}

// The anchor places the tip, while the cursor noted here is what later movement is measured
// against; the two can differ. Arming again restarts the show delay.
void CTitleTip::ArmAt(mfc::CPoint anchor) {
  if (showTimer_) KillTimer(kShowTimerId);
  showTimer_ = false;
  position_ = anchor + offset_;
  armedCursor_ = GetScreen().GetCursorPos();
  if (showDelay_ == 0) PopUp();
  else showTimer_ = SetTimer(kShowTimerId, showDelay_) != 0;
}

void CTitleTip::ArmAtCursor() { ArmAt(GetScreen().GetCursorPos()); }

void CTitleTip::StopTimers() {
  if (showTimer_) KillTimer(kShowTimerId);
  if (hideTimer_) KillTimer(kHideTimerId);
  showTimer_ = hideTimer_ = false;
}

void CTitleTip::Dismiss(bool clearText) {
  // With the tip neither visible nor armed this returns early, so a key press does not clear a
  // text that was set but not yet armed.
  if (m_hWnd == nullptr || (!IsWindowVisible() && !IsArmed())) return;
  StopTimers();
  if (clearText) SetLines({});
  ShowWindow(mfc::SW_HIDE);
}

void CTitleTip::HideAndClear() { Dismiss(true); }

// The right and bottom edges count as inside. With a tolerance of 0 the area is a single point,
// and a cursor resting on it must not hide the tip.
bool CTitleTip::InCursorArea(mfc::CPoint p) const {
  return p.x >= cursorArea_.left && p.x <= cursorArea_.right && p.y >= cursorArea_.top && p.y <= cursorArea_.bottom;
}

void CTitleTip::ForwardMessage(const mfc::MSG& msg) {
  switch (msg.message) {
    case mfc::WM_MOUSEMOVE:
      // hideTimer_ is set once the tip is up, so moving during the show delay cancels nothing
      // here; OnTimer() checks the distance when the delay ends.
      if (!mouseIgnored_ && hideTimer_ && !InCursorArea(msg.pt)) HideAndClear();
      return;
    case mfc::WM_KEYDOWN:
    case mfc::WM_KEYUP:
    case mfc::WM_SYSKEYDOWN:
    case mfc::WM_SYSKEYUP:
      HideAndClear();
      return;
    default:
      if (msg.message >= mfc::WM_LBUTTONDOWN && msg.message <= mfc::WM_MBUTTONDBLCLK) HideAndClear();
      return;
  }
}

mfc::CSize CTitleTip::MeasureLines() const {
  // Measuring draws nothing, so a one-pixel surface is enough and no window is needed. The inner
  // block ends the DrawContext before its cairo context is destroyed.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cairo = cairo_create(scratch);
  mfc::CSize size;
  {
    DrawContext dc(cairo);
    dc.SelectFont(font_);
    for (const utils::mirova_ustring& line : lines_) {
      mfc::CRect box;
      dc.DrawText(line, &box, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
      size.cx = std::max(size.cx, box.Width());
      size.cy = std::max(size.cy, box.Height());
    }
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(scratch);
  return size;
}

void CTitleTip::PopUp() {
  if (m_hWnd == nullptr) return;
  const mfc::HWND focus = GetScreen().GetFocusWindow();
  if (focus == nullptr) return;
  if (!showWithoutFocus_ && (parent_ == nullptr || focus != parent_->m_hWnd)) return;

  cursorArea_ = mfc::CRect(armedCursor_.x - tolerance_, armedCursor_.y - tolerance_, armedCursor_.x + tolerance_,
                           armedCursor_.y + tolerance_);
  const mfc::CSize line = MeasureLines();
  const int count = static_cast<int>(lines_.size());
  const mfc::CRect screen = GetScreen().GetVirtualScreenRect();

  int left = position_.x;
  int right = left + line.cx + 2 * textMargin_ + 2;
  if (right > screen.Width()) {
    // The flip puts the right edge at the anchor minus the offset. With text 100 wide, margin 2,
    // offset 10 and anchor 1900 on a 1920 screen, 1910 to 2016 moves by 126 to 1784 to 1890.
    const int shift = line.cx + 2 * textMargin_ + 2 * offset_.x + 2;
    left -= shift;
    right -= shift;
  }
  int top = position_.y;
  // The extra 4 is two pixels above the first line, where Paint() starts, and two below the last.
  int bottom = top + line.cy * count + 4;
  if (bottom > screen.Height()) {
    const int shift = line.cy * count + 2 * offset_.y + 4;
    top -= shift;
    bottom -= shift;
  }
  tipRect_ = mfc::CRect(left, top, right, bottom);
  MoveWindow(tipRect_, false);
  ShowWindow(SW_SHOWNOACTIVATE);
  Invalidate();
  UpdateWindow();
  hideTimer_ = SetTimer(kHideTimerId, hideDelay_) != 0;
}

void CTitleTip::OnTimer(mfc::UINT_PTR id) {
  if (id == kShowTimerId) {
    // A tip still up from an earlier arming is hidden first, so it does not stay when the cursor
    // has moved too far for a new one.
    ShowWindow(mfc::SW_HIDE);
    KillTimer(kShowTimerId);
    showTimer_ = false;
    const mfc::CPoint cursor = GetScreen().GetCursorPos();
    if (std::abs(cursor.x - armedCursor_.x) <= tolerance_ && std::abs(cursor.y - armedCursor_.y) <= tolerance_) PopUp();
    return;
  }
  if (id == kHideTimerId) {
    HideAndClear();
    return;
  }
  mfc::CWnd::OnTimer(id);
}

void CTitleTip::OnMouseMove(uint32_t flags, mfc::CPoint point) {
  // The handler gets client coordinates and the cursor area is in screen coordinates, so the point
  // is converted before the test.
  mfc::CPoint screen = point;
  ClientToScreen(&screen);
  if (!mouseIgnored_ && hideTimer_ && !InCursorArea(screen)) HideAndClear();
  mfc::CWnd::OnMouseMove(flags, point);
}

void CTitleTip::OnSysKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags) {
  HideAndClear();
  mfc::CWnd::OnSysKeyDown(key, repeatCount, flags);
}

void CTitleTip::OnSysKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags) {
  HideAndClear();
  mfc::CWnd::OnSysKeyUp(key, repeatCount, flags);
}

void CTitleTip::OnPaint() { mfc::CWnd::OnPaint(); }

void CTitleTip::Paint(mfc::CDC* target) {
  if (target == nullptr || target->GetCairoContext() == nullptr) return;
  mfc::CRect client;
  GetClientRect(&client);
  DrawContext dc(static_cast<cairo_t*>(target->GetCairoContext()));
  dc.FillSolidRect(client, backgroundColor_);
  dc.SetPenColor(GetSysColor(COLOR_WINDOWTEXT));
  dc.MoveTo(client.left, client.top);
  // Right and bottom lie just outside the client area, so the last visible column and row are one
  // less.
  dc.LineTo(client.right - 1, client.top);
  dc.LineTo(client.right - 1, client.bottom - 1);
  dc.LineTo(client.left, client.bottom - 1);
  dc.LineTo(client.left, client.top);
  dc.SelectFont(font_);
  dc.SetTextColor(textColor_);
  dc.SetBkColor(backgroundColor_);
  dc.SetBkMode(OPAQUE);
  // Lines are spaced by the tallest one, the same height PopUp() used for the window.
  const int height = MeasureLines().cy;
  int y = 2;
  for (const utils::mirova_ustring& line : lines_) {
    dc.TextOut(textMargin_, y, line);
    y += height;
  }
}

}  // namespace mirova::controls
