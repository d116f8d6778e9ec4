/*
 * Draws the strip above a tray panel and turns mouse input on it into observer calls.
 * CreateHeaderWindow builds the window with its label and button, then loads the pictures, the
 * arrows among them for Paint. A press is merely recorded; the release reports a toggle, unless
 * the pointer first moved far enough to start a drag. One set of sizes, taken from the menu font,
 * serves creation, layout and painting, so the three agree. Tool tips take two steps: the hit test
 * names a tool, and the later text request is answered by that tool's id.
 */
#include "viewer/ui/panel_header.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "common/utils/color.h"
#include "common/utils/image/image_filters.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/messages.h"
#include "ui/framework/paint_dc.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/window_backend.h"
#include "viewer/app/svg_icons.h"
#include "viewer/ui/docking_observers.h"
#include "viewer/ui/header_drag.h"

namespace mirova::viewer {

namespace {

// A COLORREF holds red in its low byte, then green, then blue; the alpha of 255 makes the result
// opaque.
utils::CColor ColorOf(controls::COLORREF color) {
  return utils::CColor(controls::GetRValue(color), controls::GetGValue(color), controls::GetBValue(color), 255);
}

}  // namespace

// A font height may be negative, so its absolute value is used. For -13, 13 * 1.5 + 0.5 = 20 gives
// a header of 20, 13 * 1.25 = 16.25 is cut to a button of 16, and the button starts at (20 - 16) /
// 2 = 2.
PanelHeaderMetrics ComputePanelHeaderMetrics(int menuFontHeight) {
  const int h = std::abs(menuFontHeight);
  PanelHeaderMetrics metrics;
  metrics.headerHeight = static_cast<int>(std::floor(h * 1.5 + 0.5));
  metrics.buttonSize = static_cast<int>(h * 1.25);
  metrics.buttonTop = (metrics.headerHeight - metrics.buttonSize) / 2;
  return metrics;
}

int GetMenuFontMetrics() { return std::abs(mfc::AfxGetMenuFont().lfHeight); }

int GetPanelHeaderHeight() { return ComputePanelHeaderMetrics(GetMenuFontMetrics()).headerHeight; }

bool RegisterPanelHeaderClass() { return true; }

bool RenderPanelIcon(const utils::mirova_ustring& fileName, int width, int height, imageutils::ImageRep& image) {
  if (!LoadSvgIcon(fileName, width, height, image)) return false;
  const controls::COLORREF text = controls::GetSysColor(controls::COLOR_BTNTEXT);
  // The top byte of the colour is ignored. Black is replaced before the blend, while the icon is
  // not yet mixed with the background.
  if ((text & 0xFFFFFF) != 0) {
    imageutils::ReplaceFGColor recolour(utils::CColor(0, 0, 0, 255), ColorOf(text));
    image.ApplyFilter(recolour);
  }
  // Blending turns the empty parts into the button-face colour, which Paint later skips as its
  // mask.
  imageutils::BlendIntoBackground blend(ColorOf(controls::GetSysColor(controls::COLOR_BTNFACE)));
  image.ApplyFilter(blend);
  return true;
}

// The sizes are fixed here for the header's life; a later change of the menu font does not reach
// them.
CPanelHeader::CPanelHeader(const utils::mirova_ustring& title, int headerId)
    : headerId_(headerId), title_(title), metrics_(ComputePanelHeaderMetrics(GetMenuFontMetrics())) {}

// A second call destroys the old window and builds a new one. The observer is stored even if the
// creation then fails, and a picture that cannot be rendered does not change the answer.
bool CPanelHeader::CreateHeaderWindow(mfc::CWnd* dialog, IDockingPanelObserver* observer) {
  if (GetSafeHwnd() != nullptr) DestroyWindow();
  observer_ = observer;
  const int H = metrics_.headerHeight;
  const int B = metrics_.buttonSize;
  // The width of 4 * H is a starting value; OnSize places the label and the button again when the
  // strip is resized.
  if (!Create(u"Tray Header", mfc::WS_CHILD | mfc::WS_VISIBLE, mfc::CRect(0, 0, 4 * H, H), dialog,
              static_cast<uint32_t>(headerId_))) {
    return false;
  }
  Invalidate(false);

  // A static control, as the label's class makes it: the window system shows its text in the label's font.
  label_.CreateControl("STATIC", title_, mfc::WS_CHILD | mfc::WS_VISIBLE, mfc::CRect(H + 4, 1, 3 * H - B, H - 1), this,
                       kTitleId);
  controls::LogFontW font;
  const mfc::LOGFONT menuFont = mfc::AfxGetMenuFont();
  font.lfHeight = menuFont.lfHeight;
  font.lfWeight = menuFont.lfWeight;
  font.lfFaceName = utils::mirova_ustring(menuFont.lfFaceName);
  label_.SetLogFont(font)
      .SetTransparentBack(true)
      .SetLabelTextColor(controls::GetSysColor(controls::COLOR_BTNTEXT))
      .SetLabelText(title_);
  label_.EnableToolTips(true);

  hideButton_.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE,
                     mfc::CRect(3 * H - 2 * B, metrics_.buttonTop, 3 * H - B, metrics_.buttonTop + B), this,
                     kHideButtonId);
  hideButton_.m_nFlatStyle = mfc::CMFCButton::BUTTONSTYLE_FLAT;
  SetHideButtonImage();
  LoadArrowImages();
  EnableToolTips(true);
  return true;
}

// On failure the button keeps the picture it had; on success it takes ownership of the new one.
bool CPanelHeader::SetHideButtonImage() {
  const int B = metrics_.buttonSize;
  auto image = std::make_unique<imageutils::ImageRep>();
  if (!RenderPanelIcon(u"dlg_tray_dialog_hide.svg", B, B, *image)) return false;
  hideButton_.SetImage(std::move(image));
  return true;
}

bool CPanelHeader::LoadArrowImages() {
  const int H = metrics_.headerHeight;
  static const char16_t* const kFiles[] = {u"dlg_right_arrow.svg", u"dlg_down_arrow.svg"};
  // The count is also the next free slot and rises after a success, so the slots below it hold
  // rendered arrows. If the second file fails, Paint still has the right arrow but draws none
  // while expanded.
  arrowCount_ = 0;
  for (const char16_t* file : kFiles) {
    if (!RenderPanelIcon(file, H, H, arrows_[arrowCount_])) return false;
    ++arrowCount_;
  }
  return true;
}

void CPanelHeader::Enable() {
  label_.SetLabelTextColor(controls::GetSysColor(controls::COLOR_BTNTEXT));
  EnableWindow(true);
  Invalidate(true);
}

void CPanelHeader::Disable() {
  label_.SetLabelTextColor(controls::GetSysColor(controls::COLOR_GRAYTEXT));
  EnableWindow(false);
  Invalidate(true);
}

// A null handle is refused first: a child that has no window yet also answers null and would match
// it.
bool CPanelHeader::ContainsWindow(mfc::HWND window) const {
  return window != nullptr && (window == GetSafeHwnd() || window == label_.GetSafeHwnd() ||
                               window == hideButton_.GetSafeHwnd());
}

// With the title "Layers" the button's text is "Hide Layers". An empty answer makes OnNotify pass
// the request to the base class.
utils::mirova_ustring CPanelHeader::GetToolText(uint32_t toolId) const {
  if (toolId == kTitleId) return toolTip_;
  if (toolId == kHideButtonId) {
    utils::mirova_ustring text = u"Hide";
    text += u" ";
    text += title_;
    return text;
  }
  return {};
}

// The base class looks for a tool first. A point where it finds none counts as the title's tool,
// so the title's tip also shows over the arrow and the bare gradient.
intptr_t CPanelHeader::OnToolHitTest(mfc::CPoint point, mfc::TOOLINFO* info) const {
  const intptr_t hit = mfc::CWnd::OnToolHitTest(point, info);
  if (hit != -1) return hit;
  if (info != nullptr) {
    // Without flags uId is a control id and not a window handle, the distinction OnNotify tests
    // for.
    info->uFlags = 0;
    info->hwnd = GetSafeHwnd();
    info->uId = kTitleId;
    GetClientRect(&info->rect);
    // The text is requested when the tip is due, and OnNotify answers, so a tip set after this hit
    // test is still the one shown.
    info->lpszText = mfc::LPSTR_TEXTCALLBACKW;
  }
  return kTitleId;
}

bool CPanelHeader::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  auto* header = reinterpret_cast<mfc::NMHDR*>(lParam);
  if (header != nullptr && header->code == mfc::TTN_NEEDTEXTW) {
    auto* info = reinterpret_cast<mfc::NMTTDISPINFO*>(lParam);
    uint32_t id = static_cast<uint32_t>(header->idFrom);
    // With this flag idFrom is a window handle, so the control id has to come from the window. An
    // unknown window gives 0, for which GetToolText has no text.
    if ((info->uFlags & mfc::TTF_IDISHWND) != 0) {
      mfc::CWnd* tool = mfc::CWnd::FromHandle(reinterpret_cast<mfc::HWND>(header->idFrom));
      id = tool != nullptr ? tool->GetDlgCtrlID() : 0;
    }
    const utils::mirova_ustring text = GetToolText(id);
    if (!text.empty()) {
      mfc::SetToolTipText(info, text);
      if (result != nullptr) *result = 0;
      return true;
    }
  }
  return mfc::CWnd::OnNotify(wParam, lParam, result);
}

void CPanelHeader::OnSize(uint32_t type, int cx, int cy) {
  mfc::CWnd::OnSize(type, cx, cy);
  const int H = metrics_.headerHeight;
  const int B = metrics_.buttonSize;
  // A size message can arrive during creation, before the children exist. With H = 20, B = 16 and
  // cx = 200 the label spans 24 to 182 and the button 182 to 198; the label keeps its top and
  // bottom.
  if (label_.GetSafeHwnd() != nullptr) {
    mfc::CRect rect;
    label_.GetWindowRect(&rect);
    ScreenToClient(&rect);
    label_.MoveWindow(mfc::CRect(H + 4, rect.top, cx - B - 2, rect.bottom));
  }
  if (hideButton_.GetSafeHwnd() != nullptr) {
    hideButton_.MoveWindow(mfc::CRect(cx - B - 2, metrics_.buttonTop, cx - 2, metrics_.buttonTop + B));
  }
}

// Nothing is reported yet: the moves and the release that follow decide between click and drag.
void CPanelHeader::OnLButtonDown(uint32_t flags, mfc::CPoint point) {
  buttonDown_ = true;
  pressPoint_ = point;
  mfc::CWnd::OnLButtonDown(flags, point);
}

void CPanelHeader::OnMouseMove(uint32_t flags, mfc::CPoint point) {
  const int dx = point.x - pressPoint_.x;
  const int dy = point.y - pressPoint_.y;
  // The squared distance must exceed 25: a shift of (3, 4) is still a click, while (4, 4) makes 32
  // and starts a drag.
  if (buttonDown_ && !dragging_ && dx * dx + dy * dy > 25) {
    dragging_ = true;  // moves that arrive inside the drag loop start no second drag
    StartHeaderDrag(headerId_);
    // The drag loop ate the release: the press is over, and the next click
    // on this header must toggle it again.
    dragging_ = false;
    buttonDown_ = false;
    mfc::SetCursor(nullptr);
  }
  mfc::CWnd::OnMouseMove(flags, point);
}

// The release toggles the panel only while the press is still open. A finished drag or
// ClearDragState closes it, and then the release does nothing here.
void CPanelHeader::OnLButtonUp(uint32_t flags, mfc::CPoint point) {
  if (buttonDown_) {
    buttonDown_ = false;
    if (dragging_) {
      dragging_ = false;
      mfc::SetCursor(nullptr);
    } else {
      if (observer_ != nullptr) observer_->OnToggleCollapsed(headerId_);
      Invalidate(true);
    }
  }
  mfc::CWnd::OnLButtonUp(flags, point);
}

bool CPanelHeader::OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) {
  if (mfc::LOWORD(wParam) == kHideButtonId && mfc::HIWORD(wParam) == mfc::BN_CLICKED) {
    if (observer_ != nullptr) observer_->OnHidePanel(headerId_);
    return true;
  }
  return mfc::CWnd::OnCommand(wParam, lParam);
}

void CPanelHeader::OnPaint() {
  mfc::CDC dc = mfc::GetPaintDC(this);
  Paint(&dc);
  ValidateRect(nullptr);
}

// The order matters: the frame covers the edges of the gradient and the arrow goes on top. Without
// a cairo context nothing is drawn.
void CPanelHeader::Paint(mfc::CDC* target) {
  if (target == nullptr || target->GetCairoContext() == nullptr) return;
  controls::DrawContext dc(static_cast<cairo_t*>(target->GetCairoContext()));
  mfc::CRect client;
  GetClientRect(&client);
  const controls::COLORREF face = controls::GetSysColor(controls::COLOR_BTNFACE);
  const controls::COLORREF shadow = controls::GetSysColor(controls::COLOR_BTNSHADOW);

  // Vertical gradient inside, face at the top to shadow at the bottom.
  const mfc::CRect inner(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
  const int rows = inner.bottom - inner.top;
  for (int row = 0; row < rows; ++row) {
    auto mix = [&](uint8_t from, uint8_t to) {
      // The subtraction is done in int because the shadow may be darker. From 240 to 160 over 20
      // rows, row 10 gives 240 - 80 * 10 / 20 = 200, and the last row stops a step short at 164.
      return static_cast<uint32_t>(from + (static_cast<int>(to) - from) * row / rows);
    };
    const controls::COLORREF colour =
        mix(controls::GetRValue(face), controls::GetRValue(shadow)) |
        (mix(controls::GetGValue(face), controls::GetGValue(shadow)) << 8) |
        (mix(controls::GetBValue(face), controls::GetBValue(shadow)) << 16);
    dc.FillSolidRect(inner.left, inner.top + row, inner.right - inner.left, 1, colour);
  }
  // The two-pixel frame over the edge of the gradient.
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  dc.FillSolidRect(client.left, client.top, w, 2, shadow);
  dc.FillSolidRect(client.left, client.bottom - 2, w, 2, shadow);
  dc.FillSolidRect(client.left, client.top, 2, h, shadow);
  dc.FillSolidRect(client.right - 2, client.top, 2, h, shadow);

  // The arrow, its button-face pixels left out as the mask.
  const int index = expanded_ ? 1 : 0;
  if (index < arrowCount_) {
    const imageutils::ImageRep& arrow = arrows_[index];
    const int x0 = client.left + 2;
    // Centres the arrow, whose height is the header height, in the real height. An odd difference
    // rounds up: 23 against 20 gives 2.
    const int y0 = (h - metrics_.headerHeight + 1) / 2;
    const utils::CColor mask = ColorOf(face);
    for (int y = 0; y < arrow.GetHeight(); ++y) {
      for (int x = 0; x < arrow.GetWidth(); ++x) {
        const utils::CColor pixel = arrow.GetPixelColor(x, y);
        // The match is exact, so the face colour must still be the one the arrow was blended with
        // at loading.
        if (pixel.GetRed() == mask.GetRed() && pixel.GetGreen() == mask.GetGreen() &&
            pixel.GetBlue() == mask.GetBlue()) {
          continue;
        }
        dc.SetPixel(x0 + x, y0 + y,
                    static_cast<controls::COLORREF>(pixel.GetRed() | (pixel.GetGreen() << 8) |
                                                    (pixel.GetBlue() << 16)));
      }
    }
  }
}

}  // namespace mirova::viewer
