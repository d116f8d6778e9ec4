/*
 * A static text control with its own colours, font, background, flashing, rotation and link
 * behaviour. The setters store state and mostly end in Redraw, or in FontChanged, which first
 * hands the font to the window; Paint then reads that state afresh. Flashing runs on one timer
 * that flips a phase and redraws. A press either notifies the parent or opens a link, depending on
 * the state left by SetHyperlink and SetMailto.
 */
#include "ui/controls/label.h"

#include <algorithm>
#include <memory>

#include <cairo.h>

#include "common/utils/shell_open.h"
#include "ui/controls/draw/btn_mem_dc.h"
#include "ui/framework/messages.h"
#include "ui/framework/window_backend.h"

namespace mirova::controls {

// Fills the rectangle with vertical stripes stepping from one colour towards the other. There are
// never more stripes than pixels and at least one, so a zero width does not divide by zero.
void DrawGradient(DrawContext& dc, const mfc::CRect& rect, COLORREF start, COLORREF end, int wanted) {
  const int width = rect.Width();
  const int n = std::max(std::min(wanted, width), 1);
  const int stripe = width / n;
  // Channels carry 8 fraction bits, so small steps are not lost: from 0 to 255 in 100 stripes the
  // step is 255 * 256 / 100 = 652, and stripe 50 shows 32600 >> 8 = 127. Division truncates
  // towards zero, so a channel never passes its end value.
  int channel[3] = {GetRValue(start) << 8, GetGValue(start) << 8, GetBValue(start) << 8};
  const int step[3] = {(GetRValue(end) - GetRValue(start)) * 256 / n, (GetGValue(end) - GetGValue(start)) * 256 / n,
                       (GetBValue(end) - GetBValue(start)) * 256 / n};
  for (int i = 0; i < n; ++i) {
    const int left = rect.left + i * stripe;
    // The last stripe takes what the division left over: 250 pixels in 100 stripes are 2 each, and
    // the last runs from 198 to 250.
    const int right = i == n - 1 ? rect.right : left + stripe;
    const COLORREF color = static_cast<COLORREF>((channel[0] >> 8) | (channel[1] >> 8) << 8 | (channel[2] >> 8) << 16);
    dc.FillSolidRect(mfc::CRect(left, rect.top, right + 1, rect.bottom), color);
    for (int c = 0; c < 3; ++c) channel[c] += step[c];
  }
}

namespace {

// Carries only the fields below, so character set and angle do not reach the window this way. The
// face name is cut at 31 characters.
mfc::LOGFONT WindowFontOf(const LogFontW& font) {
  mfc::LOGFONT record;
  record.lfHeight = font.lfHeight;
  record.lfWeight = font.lfWeight;
  record.lfItalic = font.lfItalic;
  record.lfUnderline = font.lfUnderline;
  std::copy_n(font.lfFaceName.data(), std::min<size_t>(font.lfFaceName.size(), 31), record.lfFaceName);
  return record;
}

LogFontW LabelFontOf(const mfc::LOGFONT& record) {
  // Starts from the default font, so fields not copied from the record still have usable values.
  LogFontW font = GetDefaultGuiFont();
  font.lfHeight = record.lfHeight;
  font.lfWeight = record.lfWeight;
  font.lfItalic = record.lfItalic;
  font.lfUnderline = record.lfUnderline;
  font.lfFaceName = utils::mirova_ustring(record.lfFaceName);
  return font;
}

}  // namespace

CLabel::CLabel() : textColor_(GetSysColor(COLOR_WINDOWTEXT)), font_(GetDefaultGuiFont()) {}

int CLabel::OnCreate(mfc::CREATESTRUCT* cs) {
  if (mfc::CStatic::OnCreate(cs) != 0) return -1;
  exStyle_ = cs != nullptr ? cs->exStyle : 0;
  // A label made a link before its window was made still takes the clicks.
  if (linkKind_ != 0) ModifyStyle(0, SS_NOTIFY);
  // Replaces font_, so a font chosen before the window was made does not survive creation.
  PreSubclassWindow();
  return 0;
}

void CLabel::PreSubclassWindow() {
  font_ = GetDefaultGuiFont();
  mfc::LOGFONT shown;
  // The default stays when there is no window or it answers 0.
  if (m_hWnd != nullptr && SendMessage(mfc::WM_GETFONT, 0, reinterpret_cast<mfc::LPARAM>(&shown)) != 0)
    font_ = LabelFontOf(shown);
}

CLabel& CLabel::FontChanged() {
  if (m_hWnd != nullptr) {
    // A window that shows the text itself (a toolkit's label) takes the font too.
    const mfc::LOGFONT record = WindowFontOf(font_);
    // The record lives on this stack frame and is lent to the window for the length of the call.
    SendMessage(mfc::WM_SETFONT, reinterpret_cast<mfc::WPARAM>(&record), 1);
  }
  return Redraw();
}

CLabel& CLabel::Redraw() {
  if (m_hWnd == nullptr) return *this;
  Invalidate(true);
  UpdateWindow();
  if (mfc::CWnd* parent = GetParent()) {
    // Transparent labels show the parent: its area under the label is drawn again first.
    mfc::CRect under;
    // The label's rectangle comes in screen coordinates and must be in the parent's before it can
    // be invalidated there.
    GetWindowRect(&under);
    parent->ScreenToClient(&under);
    parent->InvalidateRect(&under, true);
    parent->UpdateWindow();
  }
  return *this;
}

CLabel& CLabel::SetBackgroundColors(COLORREF color, COLORREF endColor, bool gradient) {
  background_ = color;
  gradientEnd_ = endColor;
  gradient_ = gradient ? 1 : 0;
  // Plain colour and gradient exclude each other; Paint looks at the gradient first.
  hasBackgroundBrush_ = !gradient;
  return Redraw();
}

CLabel& CLabel::SetLabelTextColor(COLORREF color) {
  textColor_ = color;
  return Redraw();
}

CLabel& CLabel::SetLabelText(const utils::mirova_ustring& text) {
  // Without a window the text is not kept, so this belongs after creation.
  if (m_hWnd == nullptr) return *this;
  SetWindowText(text);
  return Redraw();
}

CLabel& CLabel::SetBold(bool bold) {
  font_.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  return FontChanged();
}

CLabel& CLabel::SetFaceName(const utils::mirova_ustring& face, uint8_t charSet) {
  font_.lfFaceName = face;
  font_.lfCharSet = charSet;
  return FontChanged();
}

CLabel& CLabel::SetUnderline(bool underline) {
  font_.lfUnderline = underline ? 1 : 0;
  return FontChanged();
}

CLabel& CLabel::SetItalic(bool italic) {
  font_.lfItalic = italic ? 1 : 0;
  return FontChanged();
}

// Adding 36, half of 72, rounds to the nearest pixel: 12 points give (1152 + 36) / 72 = 16, stored
// as -16. A negative height means character height, not cell height.
CLabel& CLabel::SetPointSize(int points) {
  // A point font of that size on the 96-dpi screen.
  font_.lfHeight = -((points * 96 + 36) / 72);
  return FontChanged();
}

CLabel& CLabel::SetSunkenEdge(bool sunken) {
  exStyle_ = sunken ? exStyle_ | WS_EX_STATICEDGE : exStyle_ & ~WS_EX_STATICEDGE;
  return *this;
}

CLabel& CLabel::SetThinBorder(bool border) {
  ModifyStyle(border ? 0 : mfc::WS_BORDER, border ? mfc::WS_BORDER : 0);
  return *this;
}

CLabel& CLabel::SetTransparentBack(bool transparent) {
  transparent_ = transparent ? 1 : 0;
  exStyle_ |= WS_EX_TRANSPARENT;
  return Redraw();
}

// Both kinds of flash share the one timer id, so each start or stop passes through here first.
void CLabel::StopFlashTimer() {
  if (flashTimerRunning_ == 0) return;
  KillTimer(kFlashTimer);
  flashTimerRunning_ = 0;
}

CLabel& CLabel::StartTextFlash(bool start) {
  StopFlashTimer();
  if (start) {
    // Phase 0 is the hidden one, so the text vanishes at once and returns at the first tick.
    flashPhase_ = 0;
    flashTimerRunning_ = SetTimer(kFlashTimer, kFlashPeriodMs) != 0 ? 1 : 0;
    flashKind_ = 1;
  } else {
    flashKind_ = 0;
  }
  return Redraw();
}

CLabel& CLabel::StartBackFlash(bool start) {
  StopFlashTimer();
  if (start) {
    flashPhase_ = 0;
    flashTimerRunning_ = SetTimer(kFlashTimer, kFlashPeriodMs) != 0 ? 1 : 0;
    flashKind_ = 2;
  }
  return Redraw();
}

void CLabel::OnTimer(mfc::UINT_PTR id) {
  if (id != kFlashTimer) {
    mfc::CStatic::OnTimer(id);
    return;
  }
  // The label's own timer is not passed on to the base class.
  flashPhase_ = flashPhase_ != 0 ? 0 : 1;
  Redraw();
}

CLabel& CLabel::SetHyperlink(const utils::mirova_ustring& target, bool link, bool notify) {
  if (link) {
    linkKind_ = 1;
    target_ = target;
  } else {
    // The stored target is kept but not consulted while linkKind_ is 0.
    linkKind_ = 0;
  }
  notify_ = notify ? 1 : 0;
  // On the window's own style: a static without it lets the pointer through to its parent.
  ModifyStyle(linkKind_ == 1 ? 0 : SS_NOTIFY, linkKind_ == 1 ? SS_NOTIFY : 0);
  return *this;
}

CLabel& CLabel::SetHoverCursor(mfc::HCURSOR cursor) {
  hoverCursor_ = cursor;
  return *this;
}

CLabel& CLabel::SetEngraved(bool engraved, bool raised) {
  engraved_ = engraved ? 1 : 0;
  raised_ = raised ? 1 : 0;
  return Redraw();
}

CLabel& CLabel::SetTextAngle(int degrees, bool rotate) {
  rotated_ = rotate ? 1 : 0;
  // Font angles are in tenths of a degree: 90 degrees are stored as 900.
  font_.lfEscapement = font_.lfOrientation = 10 * degrees;
  return FontChanged();
}

CLabel& CLabel::SetEngraveColor(COLORREF color) {
  engraveColor_ = color;
  return Redraw();
}

CLabel& CLabel::SetLogFont(const LogFontW& font) {
  font_ = font;
  return FontChanged();
}

CLabel& CLabel::SetMailto(bool mailto, bool notify) {
  // Shares linkKind_ with SetHyperlink, so whichever was called last decides. No address is
  // stored; the window's text at the time of the click is used.
  linkKind_ = mailto ? 2 : 0;
  notify_ = notify ? 1 : 0;
  ModifyStyle(mailto ? 0 : SS_NOTIFY, mailto ? SS_NOTIFY : 0);
  return *this;
}

CLabel& CLabel::SetFallbackTarget(const utils::mirova_ustring& target) {
  fallbackTarget_ = target;
  return *this;
}

CLabel& CLabel::OpenTarget(const utils::mirova_ustring& target) {
  utils::ShellOpenChecked(target);
  return *this;
}

void CLabel::OnLButtonDown(uint32_t flags, mfc::CPoint point) {
  // Notification wins over both kinds of link: the parent is told and nothing is opened here.
  if (notify_ != 0) {
    mfc::NMHDR header;
    mfc::NotifyParent(m_hWnd, header, NM_LABELCLICK);
  } else if (linkKind_ == 1) {
    utils::mirova_ustring target = target_;
    // The order is the link's own target, then the fallback, then the visible text.
    if (target.empty()) target = fallbackTarget_;
    if (target.empty()) target = GetWindowText();
    OpenTarget(target);
  } else if (linkKind_ == 2) {
    utils::ShellOpenChecked(utils::mirova_ustring(u"mailto:") + GetWindowText());
  }
  mfc::CStatic::OnLButtonDown(flags, point);
}

bool CLabel::OnSetCursor(mfc::CWnd* window, uint32_t hitTest, uint32_t message) {
  if (hoverCursor_ != nullptr) {
    mfc::SetCursor(hoverCursor_);
    // Returning true ends the handling, so the base class does not set its cursor over this one.
    return true;
  }
  return mfc::CStatic::OnSetCursor(window, hitTest, message);
}

void CLabel::OnPaint() { mfc::CStatic::OnPaint(); }

// Reports the background as erased; Paint fills it itself, and a separate erase would flicker.
bool CLabel::OnEraseBkgnd(mfc::CDC*) { return true; }

uint32_t CLabel::TextFormat(const utils::mirova_ustring& text) const {
  if ((GetStyle() & SS_CENTERIMAGE) != 0) {
    // DrawText centres vertically only on a single line, so text with a line break is centred
    // horizontally alone. This style overrides left and right alignment.
    const bool lineBreak = text.find(u"\r\n", 0) != utils::mirova_ustring::npos;
    return lineBreak ? DT_CENTER : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  }
  uint32_t format = DT_LEFT | DT_WORDBREAK;
  // The low style bits hold one alignment value, not separate flags, so they are masked and
  // compared whole.
  switch (GetStyle() & SS_TYPEMASK) {
    case SS_CENTER: format = DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format = DT_RIGHT | DT_WORDBREAK; break;
    case SS_LEFTNOWORDWRAP: format = DT_LEFT; break;
    default: break;
  }
  if (text.find(u"\t", 0) != utils::mirova_ustring::npos) format |= DT_EXPANDTABS;
  return format;
}

void CLabel::Paint(mfc::CDC* target) {
  if (target == nullptr) return;
  mfc::CRect client;
  GetClientRect(&client);
  const utils::mirova_ustring text = GetWindowText();

  mfc::CDC whole(this, client);
  whole.SetCairoContext(target->GetCairoContext());
  whole.SetPrinting(target->IsPrinting());
  std::unique_ptr<CBtnMemDC> memory;
  std::unique_ptr<DrawContext> straight;
  // An opaque label is composed in a memory buffer; a transparent one draws straight on the
  // target, so what the parent painted stays visible around the text.
  if (transparent_ == 0) {
    memory = std::make_unique<CBtnMemDC>(&whole);
  } else {
    if (target->GetCairoContext() == nullptr) return;
    straight = std::make_unique<DrawContext>(static_cast<cairo_t*>(target->GetCairoContext()));
  }
  DrawContext& dc = memory != nullptr ? memory->Context() : *straight;

  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(textColor_);
  dc.SelectFont(font_);
  if (transparent_ == 0) {
    // Until a colour is set, the background is the system's button face.
    if (gradient_ != 0) DrawGradient(dc, client, background_, gradientEnd_, 100);
    else dc.FillSolidRect(client, hasBackgroundBrush_ ? background_ : GetSysColor(COLOR_BTNFACE));
  }
  // In the hidden phase over a plain background the text is drawn in that background's colour.
  if (flashKind_ == 1 && flashPhase_ == 0) dc.SetTextColor(hasBackgroundBrush_ ? background_ : 0);

  if (rotated_ != 0) {
    // The angled text starts with its baseline at the middle of the client area and ignores the
    // static alignment styles. The usual top alignment is put back afterwards.
    dc.SetTextAlign(TA_BASELINE);
    dc.TextOut(client.left + client.Width() / 2, client.top + client.Height() / 2, text);
    dc.SetTextAlign(TA_TOP);
  } else {
    const uint32_t format = TextFormat(text);
    mfc::CRect rect = client;
    dc.DrawText(text, &rect, format);
    if (engraved_ != 0) {
      dc.SetTextColor(engraveColor_);
      rect = client;
      // The second pass lies over the first, one pixel down and right when raised, otherwise one
      // up and left.
      const int offset = raised_ != 0 ? 1 : -1;
      rect.OffsetRect(offset, offset);
      dc.DrawText(text, &rect, format);
    }
  }
  // Must follow the last drawing call, since the buffer is finished here.
  if (memory != nullptr) memory->Close();
}

}  // namespace mirova::controls
