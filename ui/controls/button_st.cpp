/*
 * Implements a push button that draws itself and tracks the mouse itself. Mouse, focus and capture
 * handlers change a few flags and invalidate; Paint then turns the flags into an item state, and
 * DrawItem paints background, edge, glyph, caption and focus mark from it. PaintGlyph runs before
 * the caption is placed because it may shrink the caption's rectangle. A click reaches the parent
 * only when the button is released over the control after a press that began on it. Icons and
 * cursor belong to the button and are freed before new ones are loaded.
 */
#include "ui/controls/button_st.h"

#include <glib-object.h>

#include <algorithm>
#include <string>

#include "common/utils/image/win_bmp.h"
#include "ui/controls/draw/btn_mem_dc.h"
#include "ui/controls/resource_loader.h"
#include "ui/framework/window_backend.h"

namespace mirova::controls {
namespace {

// Left edge up from the bottom-left corner, top edge to the top-right one,
// then the bottom edge and the right edge up past the top, the last two in
// their own colour.
void DrawButtonEdge(DrawContext& dc, const mfc::CRect& r, COLORREF topLeft, COLORREF bottomRight) {
  dc.SetPenColor(topLeft);
  dc.MoveTo(r.left, r.bottom - 1);
  dc.LineTo(r.left, r.top);
  dc.LineTo(r.right, r.top);
  dc.SetPenColor(bottomRight);
  dc.MoveTo(r.left, r.bottom - 1);
  dc.LineTo(r.right - 1, r.bottom - 1);
  dc.LineTo(r.right - 1, r.top - 1);
}

void FrameBlack(DrawContext& dc, const mfc::CRect& r) {
  // Right and bottom are exclusive, so in a rectangle from 0 to 10 the lower strip covers row 9.
  dc.FillSolidRect({r.left, r.top, r.right, r.top + 1}, 0);
  dc.FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, 0);
  dc.FillSolidRect({r.left, r.top, r.left + 1, r.bottom}, 0);
  dc.FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, 0);
}

void Deflate(mfc::CRect& r, int by) {
  r.left += by;
  r.top += by;
  r.right -= by;
  r.bottom -= by;
}

}  // namespace

// System colours are read once here; a later change of theme shows only after the Reset methods
// have read them again.
CButtonST::CButtonST()
    : inactiveBackground_(GetSysColor(COLOR_BTNFACE)),
      inactiveForeground_(GetSysColor(COLOR_BTNTEXT)),
      activeBackground_(GetSysColor(COLOR_BTNFACE)),
      activeForeground_(GetSysColor(COLOR_BTNTEXT)),
      borderColor_(GetSysColor(COLOR_BTNSHADOW)) {}

CButtonST::~CButtonST() {
  FreeIcons();
  FreeCursor();
}

void CButtonST::SetFont(const LogFontW& font, bool redraw) {
  font_ = font;
  if (redraw) Invalidate();
}

int CButtonST::OnCreate(mfc::CREATESTRUCT* cs) {
  if (mfc::CButton::OnCreate(cs) != 0) return -1;
  // Runs the same setup for a window created directly as for one that is subclassed.
  PreSubclassWindow();
  return 0;
}

void CButtonST::PreSubclassWindow() {
  const uint32_t style = GetStyle();
  if ((style & mfc::BS_DEFPUSHBUTTON) != 0) isDefault_ = 1;
  // The low 16 bits hold the button's own style and the high bits the general window style, so
  // only the low half is kept.
  buttonStyle_ = (style & 0xFFFF) | BS_OWNERDRAW;
  Invalidate();
}

bool CButtonST::PreTranslateMessage(mfc::MSG* msg) {
  // The tooltip sees mouse messages only if they are relayed, and this has to happen before the
  // base class may consume them.
  if (msg != nullptr && tooltip_.GetSafeHwnd() != nullptr) tooltip_.RelayEvent(msg);
  return mfc::CButton::PreTranslateMessage(msg);
}

// Derived anew for each paint. The latched checked_ flag is not part of it; DrawItem adds that
// itself. Without a window neither focus nor disabled is reported.
uint32_t CButtonST::GetItemState() const {
  uint32_t state = 0;
  if (pushed_) state |= ODS_SELECTED;
  if (m_hWnd != nullptr && mfc::CWnd::GetFocus() == this) state |= ODS_FOCUS;
  if (m_hWnd != nullptr && !IsWindowEnabled()) state |= ODS_DISABLED;
  return state;
}

void CButtonST::Paint(mfc::CDC* dc) {
  DRAWITEMSTRUCT item;
  item.CtlID = GetDlgCtrlID();
  item.hwndItem = m_hWnd;
  item.hDC = dc;
  GetClientRect(&item.rcItem);
  item.itemState = GetItemState();
  DrawItem(&item);
}

void CButtonST::OnPaint() { mfc::CButton::OnPaint(); }

// Claims the erase is done, since DrawItem fills the whole area anyway; a separate erase would
// flicker.
bool CButtonST::OnEraseBkgnd(mfc::CDC*) { return true; }

void CButtonST::DrawItem(DRAWITEMSTRUCT* item) {
  if (item == nullptr) return;
  CBtnMemDC memory(item->hDC);
  DrawContext& dc = memory.Context();
  mfc::CRect rect = item->rcItem;
  // A latched button looks the same as one held down by the mouse, and either one also selects the
  // hot colours below.
  const bool pressed = checked_ != 0 || (item->itemState & ODS_SELECTED) != 0;
  const bool focused = (item->itemState & ODS_FOCUS) != 0;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool active = mouseOver_ != 0 || pressed;

  // Only the raised look gets the black frame. The rectangle then shrinks by one, so an 80 by 24
  // button is filled and edged from 1 to 79 and from 1 to 23, leaving the frame visible.
  if (flat_ == 0 && (focused || isDefault_ != 0)) {
    FrameBlack(dc, rect);
    Deflate(rect, 1);
  }
  dc.FillSolidRect(rect, active ? activeBackground_ : inactiveBackground_);

  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  // The first matching case wins. Pressed swaps shadow and highlight so the button looks sunken; a
  // raised button always has an edge; a flat one gets an edge under the mouse or, failing that,
  // the plain border if that is on.
  if (pressed) {
    if (drawBorder_ == 1) DrawButtonEdge(dc, rect, shadow, highlight);
  } else if (flat_ == 0) {
    if (plainBorder_ == 1) DrawButtonEdge(dc, rect, borderColor_, borderColor_);
    else DrawButtonEdge(dc, rect, highlight, shadow);
  } else if (mouseOver_ != 0 && drawBorder_ == 1) {
    DrawButtonEdge(dc, rect, highlight, shadow);
  } else if (plainBorder_ == 1) {
    DrawButtonEdge(dc, rect, borderColor_, borderColor_);
  }

  // A hidden caption is treated as an empty one, so PaintGlyph centres the icon as if there were
  // no text.
  const utils::mirova_ustring caption = showText_ != 0 ? GetWindowText() : utils::mirova_ustring();
  // Starts from the full item and not the shrunken rect, so the black frame of a focused button
  // does not move the text.
  mfc::CRect captionRect = item->rcItem;
  PaintGlyph(dc, caption, item->rcItem, &captionRect, pressed, disabled);

  if (!caption.empty()) {
    // The same one-pixel shift that PaintGlyph gives a pressed icon, so both move together.
    if (pressed) captionRect.OffsetRect(1, 1);
    dc.SelectFont(font_);
    dc.SetTextColor(active ? activeForeground_ : inactiveForeground_);
    dc.SetBkColor(active ? activeBackground_ : inactiveBackground_);
    // Kept because measuring overwrites captionRect with the size of the text. A 40-pixel text in
    // a 100-pixel area is then moved 30 to the right; a text wider than the area gets a negative
    // shift and sticks out on both sides, which DT_NOCLIP allows.
    const mfc::CRect area = captionRect;
    MeasureCaption(dc, caption, &captionRect);
    // The measured box keeps any shift the measurement gave it.
    captionRect.OffsetRect((area.Width() - captionRect.Width()) / 2, (area.Height() - captionRect.Height()) / 2);
    dc.SetBkMode(TRANSPARENT);
    const uint32_t format = DT_SINGLELINE | DT_NOCLIP;
    if (disabled) dc.DrawDisabledText(caption, captionRect, format);
    else dc.DrawText(caption, &captionRect, format);
  }

  // Raised and flat looks have separate switches, and only the value 1 turns them on. On a raised
  // button rect was already shrunk by one, so the mark lies 4 pixels inside the control instead of
  // 3.
  if (focused && ((flat_ == 0 && focusRect_ == 1) || (flat_ != 0 && flatFocus_ == 1))) {
    mfc::CRect focus = rect;
    Deflate(focus, 3);
    dc.DrawFocusRect(focus);
  }
  memory.Close();
}

void CButtonST::PaintGlyph(DrawContext& dc, const utils::mirova_ustring& caption, const mfc::CRect& item,
                           mfc::CRect* captionRect, bool pressed, bool disabled) {
  // iconIn_ is required: an idle icon alone draws nothing, as the layout sizes come from iconIn_.
  if (iconIn_ == nullptr) return;
  const int width = iconWidth_;
  const int height = iconHeight_;
  int x = item.left;
  int y = item.top;
  if (alignment_ == 0) {
    if (caption.empty()) {
      x = item.left + (item.Width() - width) / 2;
    } else {
      // A positive margin moves the icon left, a negative one right. With width 32 and margin -4
      // the icon starts at left + 4 and the caption's area at left + 30, from 32 + 8 - 10.
      x = item.left - iconMargin_;
      if (captionRect != nullptr) captionRect->left += width - 2 * iconMargin_ - 10;
    }
    y = item.top + (item.Height() - height) / 2;
  } else if (alignment_ == 1) {
    x = item.left + (item.Width() - width) / 2;
    if (caption.empty()) {
      y = item.top + (item.Height() - height) / 2;
    } else if (captionRect != nullptr) {
      // The icon stays at the top edge and the caption is centred in what remains below it.
      captionRect->top += height;
    }
  }
  // iconOut_ is the icon at rest and iconIn_ the pressed one; hovering alone does not switch them.
  // A missing iconOut_ falls back to iconIn_.
  const bmputils::CWinBmp* icon = iconOut_ != nullptr ? iconOut_.get() : iconIn_.get();
  if (pressed) {
    ++x;
    ++y;
    icon = iconIn_.get();
  }
  dc.DrawIconState(*icon, x, y, disabled);
}

void CButtonST::MeasureCaption(DrawContext& dc, utils::mirova_ustring caption, mfc::CRect* rect) {
  // DT_CALCRECT only measures: it resizes the rectangle to the text and draws nothing.
  dc.DrawText(caption, rect, DT_SINGLELINE | DT_CALCRECT);
}

void CButtonST::EnsureTooltip() {
  if (tooltip_.GetSafeHwnd() != nullptr) return;
  tooltip_.Create(this);
  // Stays inactive until SetTipText decides, so creating the tooltip shows nothing yet.
  tooltip_.Activate(false);
  tooltip_.SetMaxTipWidth(400);
}

void CButtonST::SetTipText(const utils::mirova_ustring& text, bool activate) {
  EnsureTooltip();
  // The button is registered once, as tool 1; later calls only replace the text of that tool.
  if (tooltip_.GetToolCount() == 0) {
    mfc::CRect client;
    GetClientRect(&client);
    tooltip_.AddTool(this, text.c_str(), &client, 1);
  }
  tooltip_.UpdateTipText(text, this, 1);
  tooltip_.Activate(activate);
}

void CButtonST::EnableTip(int enable) {
  // Without a tool this does nothing, so a tip has to be set with SetTipText first.
  if (tooltip_.GetToolCount() > 0) tooltip_.Activate(enable != 0);
}

void CButtonST::FreeIcons() {
  iconOut_.reset();
  iconIn_.reset();
  iconWidth_ = iconHeight_ = 0;
}

void CButtonST::FreeCursor() {
  // The handle is a GObject underneath and one reference is held. Clearing the pointer afterwards
  // keeps a second call, such as the one from the destructor, from releasing it twice.
  if (cursor_ != nullptr) g_object_unref(reinterpret_cast<GObject*>(cursor_));
  cursor_ = nullptr;
}

void CButtonST::RedrawNow() {
  if (m_hWnd == nullptr) return;
  Invalidate();
  // Paints at once instead of waiting for the next round of the message loop.
  UpdateWindow();
}

void CButtonST::LoadIcons(int iconIn, int iconOut) {
  FreeIcons();
  auto load = [](int id) -> std::shared_ptr<const bmputils::CWinBmp> {
    auto icon = std::make_shared<bmputils::CWinBmp>();
    if (id <= 0 || id > 0xFFFF || !LoadImageResource(icon.get(), static_cast<uint16_t>(id), u"ICON")) return nullptr;
    return icon;
  };
  iconIn_ = load(iconIn);
  // Zero means no separate idle icon, and both pointers then share one image. A non-zero id that
  // fails to load leaves null, which PaintGlyph handles.
  iconOut_ = iconOut != 0 ? load(iconOut) : iconIn_;
  if (iconIn_ != nullptr) {
    // The sizes are stored in 8 bits. Without the cap a width of 256 would become 0; with it the
    // layout reckons with 255.
    iconWidth_ = static_cast<uint8_t>(std::min(iconIn_->GetWidth(), 255));
    iconHeight_ = static_cast<uint8_t>(std::min(iconIn_->GetHeight(), 255));
  }
  RedrawNow();
}

bool CButtonST::LoadHoverCursor(int cursorId) {
  FreeCursor();
  // -1 asks for no cursor of its own: the old one is already freed, and this counts as success.
  if (cursorId == -1) return true;
  if (cursorId <= 0 || cursorId > 0xFFFF) return false;
  // Numeric resources are looked up by a "#" name, so id 105 becomes "#105".
  const utils::mirova_ustring name("#" + std::to_string(cursorId));
  const utils::IResourceModule* module = GetResourceModuleFor(name, u"CURSOR");
  if (module == nullptr) return false;
  cursor_ = reinterpret_cast<mfc::HCURSOR>(bmputils::LoadCursorFromResource(cursorId, u"CURSOR", 0, 0, module));
  return cursor_ != nullptr;
}

void CButtonST::SetGlyphPlacement(int alignment, int margin) {
  // An unsupported alignment leaves the old one in place, but the margin is still taken over.
  if (alignment == 0 || alignment == 1) alignment_ = alignment;
  iconMargin_ = margin;
  Invalidate();
}

void CButtonST::SetFlatLook(int flat) {
  flat_ = flat;
  Invalidate();
}

void CButtonST::SetCaptionVisible(int show) {
  showText_ = show;
  Invalidate();
}

void CButtonST::SetFlatFocusRect(int flag, int repaint) {
  flatFocus_ = flag;
  Repaint(repaint);
}

void CButtonST::SetFocusRectEnabled(int flag, int repaint) {
  focusRect_ = flag;
  Repaint(repaint);
}

void CButtonST::SetPressedState(int checked, int repaint) {
  checked_ = checked;
  if (repaint != 0) Invalidate();
}

void CButtonST::TogglePressedState(int repaint) {
  // Any non-zero state counts as checked, so 2 toggles to 0.
  checked_ = checked_ != 0 ? 0 : 1;
  if (repaint != 0) Invalidate();
}

void CButtonST::SetHotBackground(COLORREF color, int repaint) {
  activeBackground_ = color;
  Repaint(repaint);
}
void CButtonST::SetHotForeground(COLORREF color, int repaint) {
  activeForeground_ = color;
  Repaint(repaint);
}
void CButtonST::SetIdleBackground(COLORREF color, int repaint) {
  inactiveBackground_ = color;
  Repaint(repaint);
}
void CButtonST::SetIdleForeground(COLORREF color, int repaint) {
  inactiveForeground_ = color;
  Repaint(repaint);
}
void CButtonST::ResetHotBackground(int repaint) { SetHotBackground(GetSysColor(COLOR_BTNFACE), repaint); }
void CButtonST::ResetHotForeground(int repaint) { SetHotForeground(GetSysColor(COLOR_BTNTEXT), repaint); }
void CButtonST::ResetIdleBackground(int repaint) { SetIdleBackground(GetSysColor(COLOR_BTNFACE), repaint); }
void CButtonST::ResetIdleForeground(int repaint) { SetIdleForeground(GetSysColor(COLOR_BTNTEXT), repaint); }
void CButtonST::ResetBorderColor(int repaint) {
  borderColor_ = GetSysColor(COLOR_BTNSHADOW);
  Repaint(repaint);
}

void CButtonST::OnLButtonDown(uint32_t, mfc::CPoint) {
  SetFocus();
  // Capture makes the release arrive even outside the button. tracking_ marks the whole gesture,
  // while pushed_ says whether the button currently looks pressed.
  SetCapture();
  tracking_ = true;
  pushed_ = true;
  Invalidate();
}

// In rapid clicking the second press arrives as a double click; treating it as a press keeps that
// click from being lost.
void CButtonST::OnLButtonDblClk(uint32_t flags, mfc::CPoint point) { OnLButtonDown(flags, point); }

void CButtonST::OnLButtonUp(uint32_t, mfc::CPoint point) {
  if (!tracking_) return;
  // Cleared before the capture is released, so that OnCaptureChanged does not take the release for
  // an interrupted press.
  tracking_ = false;
  mfc::CRect client;
  GetClientRect(&client);
  // Must be worked out before pushed_ is reset in the next statement.
  const bool click = pushed_ && client.PtInRect(point);
  pushed_ = false;
  if (mfc::CWnd::GetCapture() == this)
    if (mfc::IWindowBackend* backend = mfc::AfxGetWindowBackend()) backend->ReleaseCapture();
  Invalidate();
  // Comes last, with the button's state settled, because the parent's handler may do anything,
  // including destroying the button; no member is touched afterwards.
  if (click) mfc::NotifyParentCommand(m_hWnd, mfc::BN_CLICKED);
}

void CButtonST::OnMouseMove(uint32_t, mfc::CPoint point) {
  if (tracking_) {
    mfc::CRect client;
    GetClientRect(&client);
    // Dragging out lifts the button and dragging back in presses it again; it repaints only when
    // the pointer crosses the edge.
    if (client.PtInRect(point) != pushed_) {
      pushed_ = !pushed_;
      Invalidate();
    }
  }
  if (mouseOver_ == 0) {
    mouseOver_ = 1;
    Invalidate();
    // Requested once per entry; the mouse-leave message it asks for resets mouseOver_, which arms
    // the next entry.
    mfc::TrackMouseEvent(m_hWnd);
  }
}

void CButtonST::OnMouseLeave() {
  mouseOver_ = 0;
  Invalidate();
}

bool CButtonST::OnSetCursor(mfc::CWnd* window, uint32_t hitTest, uint32_t message) {
  if (cursor_ != nullptr) {
    mfc::SetCursor(cursor_);
    // True ends the handling, so the base class does not put its own cursor back.
    return true;
  }
  return mfc::CButton::OnSetCursor(window, hitTest, message);
}

void CButtonST::OnKillFocus(mfc::CWnd* newWindow) {
  mfc::CButton::OnKillFocus(newWindow);
  // The black frame and the focus mark depend on the focus, so they must be painted away.
  Invalidate();
}

void CButtonST::OnCaptureChanged(mfc::CWnd* window) {
  mfc::CButton::OnCaptureChanged(window);
  // When another window takes the capture in mid-press, the press is dropped without a click.
  // Nothing happens after a normal release, as tracking_ is already false.
  if (window != this && tracking_) {
    tracking_ = false;
    pushed_ = false;
    Invalidate();
  }
}

}  // namespace mirova::controls
