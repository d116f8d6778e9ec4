/*
 * Draws a caption as an underlined link and opens its URL when the press lands on the text itself.
 * The font and the text's extent are made lazily by ComputeExtent, which painting, moving and
 * pressing call before relying on either; a new caption discards the extent but keeps the font.
 */
#include "ui/controls/hyperlink_static.h"

#include <cairo.h>

#include "common/utils/shell_open.h"
#include "ui/controls/system_cursors.h"
#include "ui/framework/paint_dc.h"

namespace mirova::controls {

int CHyperlinkStatic::OnCreate(mfc::CREATESTRUCT* cs) {
  if (mfc::CStatic::OnCreate(cs) != 0) return -1;
  ModifyStyle(0, SS_NOTIFY);  // the link takes the clicks a static lets through
  // The window's text replaces any caption set before creation.
  caption_ = GetWindowText();
  extentKnown_ = false;
  return 0;
}

void CHyperlinkStatic::SetCaption(const utils::mirova_ustring& caption) {
  caption_ = caption;
  extentKnown_ = false;
}

bool CHyperlinkStatic::OpenUrl() { return utils::ShellOpenChecked(url_); }

bool CHyperlinkStatic::HitText(mfc::CPoint point) const {
  // Being const, this cannot measure, so callers run ComputeExtent first.
  if (!extentKnown_) return false;
  // The right and bottom edges are outside: with an extent of 80 by 16, x = 79 hits and x = 80
  // does not.
  return point.x >= 0 && point.x < extent_.cx && point.y >= 0 && point.y < extent_.cy;
}

void CHyperlinkStatic::CreateLinkFont() {
  linkFont_ = GetDefaultGuiFont();
  linkFont_.lfUnderline = 1;
  fontCreated_ = true;
}

void CHyperlinkStatic::ComputeExtent() {
  if (extentKnown_) return;
  if (!fontCreated_) CreateLinkFont();
  // Measuring text needs a cairo context but no pixels to draw on, so one pixel is enough.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cairo = cairo_create(scratch);
  {
    // The inner scope ends this wrapper before the context beneath it is destroyed.
    DrawContext dc(cairo);
    dc.SelectFont(linkFont_);
    mfc::CRect box;
    dc.DrawText(caption_, &box, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    extent_ = box.Size();
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(scratch);
  extentKnown_ = true;
}

void CHyperlinkStatic::OnPaint() {
  mfc::CDC dc = mfc::GetPaintDC(this);
  Paint(&dc);
  // Marks the whole window as painted, or the paint request would stay pending.
  ValidateRect(nullptr);
}

void CHyperlinkStatic::Paint(mfc::CDC* target) {
  // Also creates linkFont_, which is selected below.
  ComputeExtent();
  if (target == nullptr || target->GetCairoContext() == nullptr) return;
  DrawContext dc(static_cast<cairo_t*>(target->GetCairoContext()));
  dc.SelectFont(linkFont_);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kLinkColor);
  mfc::CRect client;
  GetClientRect(&client);
  // Starts at the client origin, as HitText assumes.
  mfc::CRect at(0, 0, client.right, client.bottom);
  dc.DrawText(caption_, &at, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

void CHyperlinkStatic::OnMouseMove(uint32_t flags, mfc::CPoint point) {
  // The first move after entering only asks for the leave message; the cursor is chosen from the
  // second move on.
  if (!mouseTracked_) {
    mfc::TrackMouseEvent(m_hWnd);
    mouseTracked_ = true;
  } else {
    ComputeExtent();
    mfc::SetCursor(GetSystemCursor(HitText(point) ? SystemCursor::kHand : SystemCursor::kArrow));
  }
  mfc::CStatic::OnMouseMove(flags, point);
}

void CHyperlinkStatic::OnMouseLeave() {
  mouseTracked_ = false;
  mfc::SetCursor(GetSystemCursor(SystemCursor::kArrow));
  mfc::CStatic::OnMouseLeave();
}

void CHyperlinkStatic::OnLButtonDown(uint32_t flags, mfc::CPoint point) {
  ComputeExtent();
  if (HitText(point)) OpenUrl();
  mfc::CStatic::OnLButtonDown(flags, point);
}

}  // namespace mirova::controls
