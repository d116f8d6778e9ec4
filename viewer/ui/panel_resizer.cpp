/*
 * Runs a grip that is dragged up or down to resize the content above it. A press captures the
 * mouse, moves show a line where the edge would land, and the release hides the line and hands the
 * height change to the resizee. The content itself is not resized until that release. The line is
 * drawn through one feedback object shared by all grips, while each grip remembers whether its own
 * line is showing.
 */
#include "viewer/ui/panel_resizer.h"

#include <cairo.h>

#include "ui/controls/draw/draw_context.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/static_styles.h"
#include "ui/framework/messages.h"
#include "ui/framework/paint_dc.h"
#include "ui/framework/window_backend.h"
#include "viewer/app/base_cursors.h"

namespace mirova::viewer {

namespace {

constexpr int32_t kSizeNorthSouthCursor = 32645;
// Held without ownership: nothing here deletes it, so whoever sets it must clear it before it goes
// away.
IResizerFeedback* g_feedback = nullptr;

}  // namespace

void CPanelResizer::SetFeedback(IResizerFeedback* feedback) { g_feedback = feedback; }

IResizerFeedback* CPanelResizer::GetFeedback() { return g_feedback; }

// A static control gets no mouse input without SS_NOTIFY, so the style is added whatever the
// caller passes.
bool CPanelResizer::Create(uint32_t style, const mfc::CRect& rect, mfc::CWnd* parent, uint32_t id) {
  return CreateControl("STATIC", u"", style | controls::SS_NOTIFY, rect, parent, id);
}

void CPanelResizer::CenterOnPoint(mfc::CWnd* window, mfc::CPoint point) {
  if (window == nullptr || window->GetParent() == nullptr) return;
  mfc::CRect rect;
  window->GetWindowRect(&rect);
  window->GetParent()->ScreenToClient(&rect);
  const int height = rect.bottom - rect.top;
  // With a height of 7 and a y of 100 the window goes from 97 to 104, as the half is rounded down.
  const int top = point.y - height / 2;
  window->MoveWindow(mfc::CRect(rect.left, top, rect.right, top + height));
}

uint32_t CPanelResizer::GetFillColor() const {
  return controls::GetSysColor(hovering_ ? controls::COLOR_3DDKSHADOW : controls::COLOR_BTNFACE);
}

void CPanelResizer::OnPaint() {
  mfc::CDC dc = mfc::GetPaintDC(this);
  Paint(&dc);
  ValidateRect(nullptr);
}

void CPanelResizer::Paint(mfc::CDC* target) {
  if (target == nullptr || target->GetCairoContext() == nullptr) return;
  controls::DrawContext dc(static_cast<cairo_t*>(target->GetCairoContext()));
  mfc::CRect client;
  GetClientRect(&client);
  // The whole area is filled in the outline colour first, and the inner fill then leaves one pixel
  // of it at each side.
  dc.FillSolidRect(client, controls::GetSysColor(controls::COLOR_BTNSHADOW));
  const mfc::CRect inner(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
  if (inner.Width() > 0 && inner.Height() > 0) dc.FillSolidRect(inner, GetFillColor());
}

// Reads lineDrawn_ but does not change it: the caller must flip the flag after each call. lineY_
// is the line's middle, so a grip 8 high with lineY_ 300 passes 296.
void CPanelResizer::DrawFeedbackLine() {
  if (g_feedback == nullptr) return;
  mfc::CRect rect;
  GetWindowRect(&rect);
  // Drawn twice, the inverted line is gone: the overlay shows or hides it.
  if (lineDrawn_) {
    g_feedback->HideLine();
  } else {
    g_feedback->ShowLine(rect.left, rect.right, lineY_ - (rect.bottom - rect.top) / 2);
  }
}

void CPanelResizer::OnMouseMove(uint32_t flags, mfc::CPoint point) {
  if (!hovering_) {
    hovering_ = true;
    Invalidate(true);
    // Leave tracking ends once the leave is reported, so it is requested again at each new entry.
    mfc::TrackMouseEvent(GetSafeHwnd());
  }
  if (dragging_ != 0 && resizee_ != nullptr) {
    mfc::CPoint screen(point.x, resizee_->LimitResize(point.y));
    ClientToScreen(&screen);
    if (lineY_ == -1) {
      lineY_ = screen.y;
    } else if (screen.y - lineY_ > 3 || lineY_ - screen.y > 3) {
      // The old line goes before lineY_ changes and the flag is cleared in between, since
      // DrawFeedbackLine picks hide or show by that flag. Moves of up to 3 pixels leave the line
      // alone.
      if (lineDrawn_) DrawFeedbackLine();
      lineDrawn_ = false;
      lineY_ = screen.y;
      DrawFeedbackLine();
      lineDrawn_ = true;
    }
  }
  mfc::CStatic::OnMouseMove(flags, point);
}

void CPanelResizer::OnMouseLeave() {
  hovering_ = false;
  Invalidate(true);
  mfc::CStatic::OnMouseLeave();
}

void CPanelResizer::OnLButtonDown(uint32_t flags, mfc::CPoint point) {
  mfc::CStatic::OnLButtonDown(flags, point);
  dragging_ = 1;
  SetCapture();
  mfc::CRect rect;
  GetWindowRect(&rect);
  // Starting from the grip's middle keeps the line hidden until the pointer has gone more than 3
  // pixels.
  lineY_ = (rect.top + rect.bottom) / 2;
}

void CPanelResizer::OnLButtonUp(uint32_t flags, mfc::CPoint point) {
  if (dragging_ != 0) {
    if (lineDrawn_) DrawFeedbackLine();
    lineDrawn_ = false;
    // The drag is ended before the resizee is called, so a move that arrives during the new layout
    // draws no line.
    dragging_ = 0;
    if (resizee_ != nullptr) resizee_->ApplyResize(point.y);
  }
  mfc::CStatic::OnLButtonUp(flags, point);
  if (mfc::CWnd::GetCapture() == this) mfc::AfxGetWindowBackend()->ReleaseCapture();
}

bool CPanelResizer::OnSetCursor(mfc::CWnd* window, uint32_t hitTest, uint32_t message) {
  if (hitTest == mfc::HTCLIENT) {
    // Looked up once and kept for all grips; if there is no such cursor the base class chooses.
    static const mfc::HCURSOR cursor = GetViewerCursor(kSizeNorthSouthCursor);
    if (cursor != nullptr) {
      mfc::SetCursor(cursor);
      return true;
    }
  }
  return mfc::CStatic::OnSetCursor(window, hitTest, message);
}

}  // namespace mirova::viewer
