/*
 * Draws a push button on the window's cairo context and turns mouse messages into a click for the
 * parent. The mouse handlers change a few flags and invalidate the window; the next paint reads
 * those flags once through GetDrawState and hands them to the drawing hooks as bits. The capture
 * taken on a press ties the handlers together: it keeps moves and the release coming while the
 * pointer is outside, until a release or a lost capture ends the press. The colour set is shared
 * by all buttons, but each keeps its own face colour.
 */
#include "ui/framework/mfc_button.h"

#include <cairo.h>

#include <cstring>
#include <utility>

#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "ui/framework/paint_dc.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

namespace {

// Built on first use, so a button constructed during static initialisation still finds its
// colours.
ButtonColors& Colors() {
  static ButtonColors colors;
  return colors;
}

// Red sits in the lowest byte: 0x00C8D0D4 splits into 212, 208 and 200, each divided by 255 for
// cairo's 0 to 1 range.
void Fill(cairo_t* cr, int x, int y, int width, int height, COLORREF color) {
  // Cairo would draw a negative width to the other side of x, so such sizes stop here; Edges
  // passes 0 for a one-pixel rectangle.
  if (width <= 0 || height <= 0) return;
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

// One-pixel edges: top and left in one colour, bottom and right in the other.
void Edges(cairo_t* cr, const CRect& r, COLORREF topLeft, COLORREF bottomRight) {
  // The first colour stops a pixel short, leaving the top-right and bottom-left corners to the
  // second. At width 10 the top line covers columns 0 to 8 and the right edge takes column 9.
  Fill(cr, r.left, r.top, r.Width() - 1, 1, topLeft);
  Fill(cr, r.left, r.top, 1, r.Height() - 1, topLeft);
  Fill(cr, r.left, r.bottom - 1, r.Width(), 1, bottomRight);
  Fill(cr, r.right - 1, r.top, 1, r.Height(), bottomRight);
}

// A straight-alpha image as a premultiplied cairo surface, rows top first.
cairo_surface_t* SurfaceOf(const imageutils::ImageRep& image) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports failure through an error surface, never a null pointer, and that surface must be
  // released too. On success the caller owns the result.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const utils::CColor c = image.GetPixelColor(x, y);
      const uint32_t a = image.IsRGBA() ? c.GetAlpha() : 255;
      // Rounded premultiplying, which ARGB32 requires: value 200 at alpha 128 gives (25600 + 127)
      // / 255 = 100.
      auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
      // Cairo reads each pixel as a native-endian 32-bit word, so the word is built by shifts and
      // copied whole.
      const uint32_t pixel = a << 24 | pre(c.GetRed()) << 16 | pre(c.GetGreen()) << 8 | pre(c.GetBlue());
      std::memcpy(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &pixel, 4);
    }
  }
  // Pixels were written behind cairo's back; this makes it drop anything cached about them.
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

const ButtonColors& GetButtonColors() { return Colors(); }

// Repaints nothing, and buttons already built keep the face colour they copied in their
// constructor.
void SetButtonColors(const ButtonColors& colors) { Colors() = colors; }

void DrawButtonFrame(CDC* dc, const CRect& rect, ButtonFrame frame) {
  auto* cr = static_cast<cairo_t*>(dc != nullptr ? dc->GetCairoContext() : nullptr);
  if (cr == nullptr || rect.Width() <= 0 || rect.Height() <= 0) return;
  const ButtonColors& colors = Colors();
  switch (frame) {
    case ButtonFrame::kNone:
      break;
    case ButtonFrame::kRaised:
      Edges(cr, rect, colors.highlight, colors.shadow);
      break;
    case ButtonFrame::kSunken:
      Edges(cr, rect, colors.shadow, colors.highlight);
      break;
    case ButtonFrame::kSingleColor:
      Edges(cr, rect, colors.shadow, colors.shadow);
      break;
  }
}

CMFCButton::CMFCButton() : face_(Colors().face) {}

CMFCButton::~CMFCButton() = default;

void CMFCButton::SetImage(std::unique_ptr<imageutils::ImageRep> image, bool, bool) {
  // The previous picture is destroyed here; a null one leaves just the face. Both flags are
  // ignored.
  image_ = std::move(image);
  if (GetSafeHwnd() != nullptr) Invalidate();
}

void CMFCButton::SetFaceColor(COLORREF color, bool redraw) {
  // Drops the top byte, so GetFaceColor answers a plain 0x00BBGGRR value.
  face_ = color & 0xFFFFFF;
  if (redraw && GetSafeHwnd() != nullptr) Invalidate();
}

void CMFCButton::SetTooltip(const utils::mirova_ustring& text) {
  tooltipText_ = text;
  if (GetSafeHwnd() == nullptr) return;
  // The tip control is made on the first call that finds a window and reused afterwards.
  if (tooltip_.GetSafeHwnd() == nullptr && !tooltip_.Create(this)) return;
  // The button is the tool: its text is kept, none removes the tip.
  tooltip_.DelTool(this);
  if (!text.empty()) tooltip_.AddTool(this, text.c_str());
}

uint32_t CMFCButton::GetDrawState() const {
  uint32_t state = 0;
  if (pushed_) state |= kButtonPushed;
  if (highlighted_) state |= kButtonHighlighted;
  if (m_hWnd != nullptr && CWnd::GetFocus() == this) state |= kButtonFocused;
  if (m_hWnd != nullptr && !IsWindowEnabled()) state |= kButtonDisabled;
  return state;
}

void CMFCButton::Paint(CDC* dc) {
  if (dc == nullptr || dc->GetCairoContext() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const uint32_t state = GetDrawState();
  auto* cr = static_cast<cairo_t*>(dc->GetCairoContext());
  // Hooks may change source, dash or line width; save and restore keep that out of the caller's
  // context.
  cairo_save(cr);
  OnFillBackground(dc, client);
  OnDraw(dc, client, state);
  // OnDrawBorder shrinks the rectangle it is given, so it gets a copy and the focus rectangle is
  // still measured from the full client area.
  CRect border = client;
  OnDrawBorder(dc, border, state);
  if ((state & kButtonFocused) != 0 && m_bDrawFocus) OnDrawFocusRect(dc, client);
  cairo_restore(cr);
}

void CMFCButton::OnFillBackground(CDC* dc, const CRect& client) {
  Fill(static_cast<cairo_t*>(dc->GetCairoContext()), client.left, client.top, client.Width(), client.Height(), face_);
}

void CMFCButton::OnDraw(CDC* dc, const CRect& client, uint32_t state) {
  if (image_ == nullptr || !image_->IsValid()) return;
  cairo_surface_t* surface = SurfaceOf(*image_);
  if (surface == nullptr) return;
  auto* cr = static_cast<cairo_t*>(dc->GetCairoContext());
  // A pushed picture sinks by a pixel, as the classic buttons do.
  const int shift = (state & kButtonPushed) != 0 && m_nFlatStyle != BUTTONSTYLE_NOBORDERS ? 1 : 0;
  // A 16-pixel picture in a 20-pixel client starts at 2, or at 3 while pushed. A larger picture
  // gets a negative offset and is cropped on both sides.
  const int x = client.left + (client.Width() - image_->GetWidth()) / 2 + shift;
  const int y = client.top + (client.Height() - image_->GetHeight()) / 2 + shift;
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint_with_alpha(cr, (state & kButtonDisabled) != 0 ? 0.5 : 1.0);
  // The context holds its own reference to the source, so ours can go at once.
  cairo_surface_destroy(surface);
}

void CMFCButton::OnDrawBorder(CDC* dc, CRect& client, uint32_t state) {
  const bool pushed = (state & kButtonPushed) != 0;
  const bool hot = (state & kButtonHighlighted) != 0;
  ButtonFrame frame = ButtonFrame::kNone;
  switch (m_nFlatStyle) {
    case BUTTONSTYLE_3D:
      frame = pushed ? ButtonFrame::kSunken : ButtonFrame::kRaised;
      break;
    case BUTTONSTYLE_FLAT:
    case BUTTONSTYLE_SEMIFLAT:
      // Pushed is tested first, since a pressed button is usually highlighted as well.
      if (pushed) frame = ButtonFrame::kSunken;
      else if (hot) frame = ButtonFrame::kRaised;
      break;
    case BUTTONSTYLE_NOBORDERS:
      break;
  }
  DrawButtonFrame(dc, client, frame);
  // Shrinks by a pixel on each side even when no frame was drawn, so the caller gets the same
  // inner rectangle for each style.
  client = CRect(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
}

void CMFCButton::OnDrawFocusRect(CDC* dc, const CRect& client) {
  auto* cr = static_cast<cairo_t*>(dc->GetCairoContext());
  const COLORREF c = Colors().text;
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
  const double dash = 1.0;
  cairo_set_dash(cr, &dash, 1, 0);
  cairo_set_line_width(cr, 1);
  // Half-pixel coordinates centre the one-pixel line on whole pixels. A client 20 wide gives 3.5
  // to 16.5, leaving three pixels free on either side.
  cairo_rectangle(cr, client.left + 3.5, client.top + 3.5, client.Width() - 7, client.Height() - 7);
  cairo_stroke(cr);
}

void CMFCButton::OnPaint() {
  CDC dc = GetPaintDC(this);
  Paint(&dc);
  ValidateRect(nullptr);
}

// Paint fills the whole client area itself; erasing first would only cause flicker.
bool CMFCButton::OnEraseBkgnd(CDC*) { return true; }

void CMFCButton::OnLButtonDown(uint32_t flags, CPoint point) {
  SetFocus();
  SetCapture();
  tracking_ = true;
  pushed_ = true;
  Invalidate();
  CButton::OnLButtonDown(flags, point);
}

void CMFCButton::OnLButtonUp(uint32_t flags, CPoint point) {
  if (!tracking_) {
    CButton::OnLButtonUp(flags, point);
    return;
  }
  // Cleared before the capture is released, so OnCaptureChanged does not take a normal release for
  // a cancelled press.
  tracking_ = false;
  CRect client;
  GetClientRect(&client);
  const bool click = pushed_ && client.PtInRect(point);
  pushed_ = false;
  if (CWnd::GetCapture() == this) ReleaseCapture();
  Invalidate();
  // Sent last, with the state already reset, so nothing here touches the button after the parent's
  // handler has run.
  if (click) NotifyParentCommand(m_hWnd, BN_CLICKED);
}

void CMFCButton::OnMouseMove(uint32_t flags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const bool inside = client.PtInRect(point);
  // While the press lasts, the button pops up when the pointer leaves and sinks again when it
  // returns.
  if (tracking_ && inside != pushed_) {
    pushed_ = inside;
    Invalidate();
  }
  if (inside && !highlighted_) {
    highlighted_ = true;
    Invalidate();
    RequestLeaveNotice();
  }
  CButton::OnMouseMove(flags, point);
}

void CMFCButton::OnMouseLeave() {
  // A leave notice comes once per request, so the next entry must be able to ask again.
  leaveRequested_ = false;
  if (highlighted_) {
    highlighted_ = false;
    Invalidate();
  }
  CButton::OnMouseLeave();
}

void CMFCButton::OnCaptureChanged(CWnd* window) {
  CButton::OnCaptureChanged(window);
  // Losing the capture to another window cancels the press without a click.
  if (window != this && tracking_) {
    tracking_ = false;
    pushed_ = false;
    Invalidate();
  }
}

void CMFCButton::RequestLeaveNotice() {
  if (leaveRequested_) return;
  // A failed request leaves the flag false, so a later call tries again.
  leaveRequested_ = TrackMouseEvent(m_hWnd);
}

}  // namespace mirova::mfc
