/*
 * Keeps an integer position inside a range and mirrors it as decimal text in an attached buddy
 * window. A step first takes in a number typed into the buddy, then asks the parent through
 * UDN_DELTAPOS, then moves the position through SetPos and reports the result with WM_VSCROLL.
 * SetPos and SetRange send no scroll message themselves. The buddy is stored as a window handle
 * and looked up again at each use, so callers here check GetBuddy for null.
 */
#include "ui/framework/spin_button_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <cairo.h>

#include "ui/framework/controls.h"
#include "ui/framework/window_backend.h"
#include "ui/framework/messages.h"

namespace mirova::mfc {

bool CSpinButtonCtrl::Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id) {
  return CreateControl("msctls_updown32", {}, style, rect, parent, id);
}

// The bounds may come in either order: SetRange(10, 0) still allows 0 to 10. Sorting them with min
// and max also meets the precondition of std::clamp, which needs its low bound first.
void CSpinButtonCtrl::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  pos_ = std::clamp(pos_, std::min(lower_, upper_), std::max(lower_, upper_));
}

int CSpinButtonCtrl::SetPos(int pos) {
  const int previous = pos_;
  pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
  ShowInBuddy();
  return previous;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  CWnd* previous = GetBuddy();
  buddy_ = buddy != nullptr ? buddy->m_hWnd : nullptr;
  return previous;
}

void CSpinButtonCtrl::ShowInBuddy() {
  CWnd* buddy = GetBuddy();
  if (buddy == nullptr || (GetStyle() & UDS_SETBUDDYINT) == 0) return;
  const utils::mirova_ustring digits(std::to_string(pos_));
  // Edits tell of every change: an unchanged text is left alone.
  if (buddy->GetWindowText() != digits) buddy->SetWindowText(digits);
}

bool CSpinButtonCtrl::Step(int delta) {
  // A buddy that shows the position may have been typed into.
  CWnd* buddy = GetBuddy();
  if (buddy != nullptr && (GetStyle() & UDS_SETBUDDYINT) != 0) {
    const std::string text = buddy->GetWindowText().ToUtf8();
    char* end = nullptr;
    const long typed = std::strtol(text.c_str(), &end, 10);
    // The text counts only when strtol consumed all of it: "42" is taken over, "12a" keeps the
    // stored position. An empty text needs its own test, because there too the end pointer rests
    // on the terminator.
    if (!text.empty() && end != nullptr && *end == '\0')
      pos_ = std::clamp(static_cast<int>(typed), std::min(lower_, upper_), std::max(lower_, upper_));
  }
  NMUPDOWN change;
  change.iPos = pos_;
  change.iDelta = delta;
  if (GetParent() != nullptr && NotifyParent(m_hWnd, change.hdr, UDN_DELTAPOS) != 0) return false;
  // Taken after the typed text was adopted, so only the step itself counts as a change: with a
  // range of 0 to 100 and 100 typed, a step of 1 is clamped back to 100 and answers false without
  // WM_VSCROLL.
  const int before = pos_;
  SetPos(pos_ + change.iDelta);
  if (pos_ == before) return false;
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<uint32_t>(pos_)),
                        reinterpret_cast<LPARAM>(m_hWnd));
  return true;
}

CSpinButtonCtrl* CSpinButtonCtrl::StepsWithArrowKeys(const CWnd* buddy) {
  // A buddy without a window is turned away first, since its null handle would equal the null
  // buddy_ of an up-down that has none.
  CWnd* parent = buddy != nullptr && buddy->m_hWnd != nullptr ? buddy->GetParent() : nullptr;
  if (parent == nullptr) return nullptr;
  for (CWnd* sibling : parent->GetChildren())
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(sibling);
        spin != nullptr && spin->buddy_ == buddy->m_hWnd && (spin->GetStyle() & UDS_ARROWKEYS) != 0)
      return spin;
  return nullptr;
}

void CSpinButtonCtrl::OnLButtonDown(uint32_t, CPoint point) {
  CRect client;
  GetClientRect(&client);
  Step(point.y < client.Height() / 2 ? 1 : -1);
}

void CSpinButtonCtrl::OnLButtonUp(uint32_t, CPoint) {
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<uint32_t>(pos_)),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

void CSpinButtonCtrl::OnPaint() {
  IWindowBackend* backend = AfxGetWindowBackend();
  auto* cr = static_cast<cairo_t*>(backend != nullptr ? backend->GetPaintContext(m_hWnd) : nullptr);
  // Done before the early return, so the window does not stay marked for painting where there is
  // no cairo context.
  ValidateRect(nullptr);
  if (cr == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const double width = client.Width(), half = client.Height() / 2.0;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
  cairo_rectangle(cr, 0, 0, client.Width(), client.Height());
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.0);
  const double grey = IsWindowEnabled() ? 0.2 : 0.6;
  for (int part = 0; part < 2; ++part) {
    const double top = part * half;
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_rectangle(cr, 0.5, top + 0.5, width - 1.0, half - 1.0);
    cairo_stroke(cr);
    // For a client of 16 by 20, half is 10 and size 2.5: the upper arrow has its base at y 6.25
    // and its tip at 3.75, the lower one its base at 13.75 and its tip at 16.25.
    const double cx = width / 2.0, cy = top + half / 2.0, size = std::min(width, half) / 4.0;
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_move_to(cr, cx - size, part == 0 ? cy + size / 2 : cy - size / 2);
    cairo_line_to(cr, cx + size, part == 0 ? cy + size / 2 : cy - size / 2);
    cairo_line_to(cr, cx, part == 0 ? cy - size / 2 : cy + size / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace mirova::mfc
