/*
 * Hosts slider windows inside toolbar buttons. The button's fields are the lasting copy of the
 * settings: setters write them and pass them on to a slider that exists, while copying and
 * serialization work on the fields alone. OnChangeParentWnd turns them into a live slider through
 * the virtual CreateSlider, so the date and time buttons get their own kind of control, and then
 * applies them. The button owns that slider, and a change of parent destroys it and builds a new
 * one. Layout calls end in Reposition, which moves the slider window to the button's rectangle.
 */
#include "ui/controls/toolbar_slider_button.h"

#include <algorithm>

#include "common/serialization/archive.h"
#include "ui/framework/messages.h"
#include "ui/framework/tool_tips.h"

namespace mirova::controls {

using mfc::CMFCToolBarButton;

namespace {

mfc::CMFCToolBar* AsToolBar(mfc::CWnd* window) {
  return window != nullptr ? mfc::DynamicDowncast<mfc::CMFCToolBar>(window) : nullptr;
}

// The window is `ancestor` or lies inside it.
bool IsWithin(mfc::HWND window, mfc::HWND ancestor) {
  // Without this check a window object that has no handle would match a null ancestor.
  if (ancestor == nullptr) return false;
  // The walk starts at the window itself, so the ancestor counts as being within itself.
  for (mfc::CWnd* w = mfc::CWnd::FromHandle(window); w != nullptr; w = w->GetParent())
    if (w->m_hWnd == ancestor) return true;
  return false;
}

// The flag travels with the colour so that a colour never chosen stays distinct from black, which
// is 0. LoadColour must read the two in this same order.
void StoreColour(mfc::CArchive& archive, bool flag, COLORREF colour) { archive << flag << colour; }
void LoadColour(mfc::CArchive& archive, bool& flag, COLORREF& colour) { archive >> flag >> colour; }

}  // namespace

MIROVA_IMPLEMENT_SERIAL(CToolBarGradientSliderButton, CMFCToolBarButton, 1)

CToolBarGradientSliderButton::CToolBarGradientSliderButton()
    : m_clrFace(GetSysColor(COLOR_BTNFACE)), m_hbrFace{m_clrFace} {}

CToolBarGradientSliderButton::CToolBarGradientSliderButton(uint32_t id) : CToolBarGradientSliderButton() {
  m_nID = id;
}

// The button owns its slider, so the window and the object both go here if the button is deleted
// while still on a bar.
CToolBarGradientSliderButton::~CToolBarGradientSliderButton() {
  DestroySlider();
  m_colorStops.clear();
}

void CToolBarGradientSliderButton::DestroySlider() {
  if (m_pSlider == nullptr) return;
  // The window is destroyed while its object still exists. Clearing the pointer afterwards makes a
  // second call do nothing, which matters because copying, a change of parent and the destructor
  // all come here.
  if (m_pSlider->m_hWnd != nullptr) m_pSlider->DestroyWindow();
  delete m_pSlider;
  m_pSlider = nullptr;
}

void CToolBarGradientSliderButton::CopyFrom(const CMFCToolBarButton& source) {
  CMFCToolBarButton::CopyFrom(source);
  const auto* other = mfc::DynamicDowncast<CToolBarGradientSliderButton>(&source);
  // A source of another kind gives only the framework's part; the slider settings and a present
  // slider stay as they are.
  if (other == nullptr) return;
  m_nCtrlID = other->m_nCtrlID;
  m_rectCtrl = other->m_rectCtrl;
  m_dwCtrlStyle = other->m_dwCtrlStyle;
  m_bChannelColor = other->m_bChannelColor;
  m_clrChannel = other->m_clrChannel;
  m_bStartColor = other->m_bStartColor;
  m_clrStart = other->m_clrStart;
  m_bEndColor = other->m_bEndColor;
  m_clrEnd = other->m_clrEnd;
  m_bSelectionColor = other->m_bSelectionColor;
  m_clrSelection = other->m_clrSelection;
  m_nRangeMin = other->m_nRangeMin;
  m_nRangeMax = other->m_nRangeMax;
  m_nPos = other->m_nPos;
  // A copy made over a placed button must neither keep its slider nor add to its stops.
  if (&source != this) {
    m_colorStops = other->m_colorStops;
    DestroySlider();
  }
}

void CToolBarGradientSliderButton::Serialize(mfc::CArchive& archive) {
  CMFCToolBarButton::Serialize(archive);
  if (archive.IsStoring()) {
    // The order here is the stored format and must match the reads below. A field added to one
    // side only would shift everything after it, including the data of derived buttons.
    archive << m_nCtrlID << m_rectCtrl.left << m_rectCtrl.top << m_rectCtrl.right << m_rectCtrl.bottom
            << m_dwCtrlStyle << m_nRangeMin << m_nRangeMax << m_nPos;
    StoreColour(archive, m_bChannelColor, m_clrChannel);
    StoreColour(archive, m_bStartColor, m_clrStart);
    StoreColour(archive, m_bEndColor, m_clrEnd);
    StoreColour(archive, m_bSelectionColor, m_clrSelection);
    archive << static_cast<uint32_t>(m_colorStops.size());
    for (COLORREF stop : m_colorStops) archive << stop;
    return;
  }
  archive >> m_nCtrlID >> m_rectCtrl.left >> m_rectCtrl.top >> m_rectCtrl.right >> m_rectCtrl.bottom >>
      m_dwCtrlStyle >> m_nRangeMin >> m_nRangeMax >> m_nPos;
  LoadColour(archive, m_bChannelColor, m_clrChannel);
  LoadColour(archive, m_bStartColor, m_clrStart);
  LoadColour(archive, m_bEndColor, m_clrEnd);
  LoadColour(archive, m_bSelectionColor, m_clrSelection);
  // Stops from before the load are dropped, not added to. The loaded values go into the fields
  // only; a slider receives them when OnChangeParentWnd next builds one.
  m_colorStops.clear();
  uint32_t count = 0;
  archive >> count;
  // A damaged count must not allocate more than the stream can hold.
  archive.CheckAvailable(count, sizeof(COLORREF));
  m_colorStops.resize(count);
  for (COLORREF& stop : m_colorStops) archive >> stop;
}

void CToolBarGradientSliderButton::OnDraw(mfc::CDC*, const mfc::CRect&, bool, bool, bool) {
  // The slider is a window that paints itself, so drawing the button only asks it to repaint.
  if (HasSliderWindow()) m_pSlider->Invalidate(true);
}

mfc::CSize CToolBarGradientSliderButton::OnCalculateSize(mfc::CDC*, const mfc::CSize&, bool) {
  if (mfc::CMFCToolBar* bar = AsToolBar(m_pWndParent)) {
    const mfc::CSize button = bar->GetButtonSize(), extra = mfc::CMFCToolBar::GetExtraButtonSize();
    // On a bar the slider takes the width of six buttons and the full row height: buttons of 24 by
    // 22 with an extra of 2 by 2 give 6 * 26 = 156 by 24. Off a bar the rectangle from SetCtrlInfo
    // decides.
    return {6 * (button.cx + extra.cx), button.cy + extra.cy};
  }
  return {m_rectCtrl.Width(), m_rectCtrl.Height()};
}

void CToolBarGradientSliderButton::OnChangeParentWnd(mfc::CWnd* parent) {
  CMFCToolBarButton::OnChangeParentWnd(parent);
  if (m_pSlider != nullptr) {
    // A live slider already on this parent is kept with its current state. A slider without a
    // window, or one under another parent, is replaced.
    if (m_pSlider->m_hWnd != nullptr && m_pSlider->GetParent() == parent) return;
    DestroySlider();
  }
  // With no parent window to host it, the button stays without a slider and keeps its settings for
  // the next parent.
  if (parent == nullptr || parent->m_hWnd == nullptr) return;
  if (mfc::CMFCToolBar* bar = AsToolBar(parent)) {
    const int imageHeight = bar->GetImageSize().cy;
    // Centres a rectangle of the image height in the button height: a button of 22 with images of
    // 16 gives top 3 and bottom 19. Left and right stay as SetCtrlInfo gave them.
    m_rectCtrl.top = (bar->GetButtonSize().cy - imageHeight) / 2;
    m_rectCtrl.bottom = m_rectCtrl.top + imageHeight;
  }
  // The virtual call picks the derived button's slider. The object is kept even if its window was
  // not made, hence the check that follows.
  m_pSlider = CreateSlider(m_dwCtrlStyle, m_rectCtrl, parent, m_nCtrlID);
  if (HasSliderWindow()) {
    // Only colours that were explicitly set are passed on; otherwise the new slider keeps its own
    // defaults.
    if (m_bChannelColor) m_pSlider->SetChannelColor(m_clrChannel);
    if (m_bStartColor) m_pSlider->SetStartColor(m_clrStart);
    if (m_bEndColor) m_pSlider->SetEndColor(m_clrEnd);
    if (m_bSelectionColor) m_pSlider->SetSelectionColor(m_clrSelection);
    if (!m_colorStops.empty()) m_pSlider->SetColorStops(m_colorStops);
    m_pSlider->m_bToolBarStyle = true;
    // The range goes in before the position, so that m_nPos is applied against the button's own
    // range and not the one the slider starts with.
    m_pSlider->SetRange(m_nRangeMin, m_nRangeMax, false);
    m_pSlider->SetPos(m_nPos);
    // The slider starts disabled while toolbars are being customized, or if the button was already
    // disabled before the slider existed.
    m_pSlider->EnableWindow(!mfc::CMFCToolBar::IsCustomizeMode() && (m_nStyle & mfc::TBBS_DISABLED) == 0);
    m_pSlider->Invalidate(true);
    m_pSlider->UpdateWindow();
  }
  Reposition();
}

CGradientSliderCtrl* CToolBarGradientSliderButton::CreateSlider(uint32_t style, const mfc::CRect& rect,
                                                                mfc::CWnd* parent, uint32_t id) {
  auto* slider = new CGradientSliderCtrl;
  // The result of Create is not reported; callers find out through HasSliderWindow. The caller
  // takes ownership of the returned object.
  slider->Create(style, rect, parent, id);
  slider->m_bToolBarStyle = true;
  return slider;
}

void CToolBarGradientSliderButton::Reposition() {
  if (!HasSliderWindow()) return;
  mfc::CMFCToolBar* bar = nullptr;
  // The bar need not be the direct parent: the nearest toolbar up the parent chain is used.
  // Without one, or on a vertical bar, the slider stays where it is.
  for (mfc::CWnd* w = m_pSlider->GetParent(); w != nullptr && bar == nullptr; w = w->GetParent()) bar = AsToolBar(w);
  if (bar == nullptr || !bar->IsHorizontal()) return;
  const int row = bar->GetButtonSize().cy + mfc::CMFCToolBar::GetExtraButtonSize().cy;
  // A row of 24 and a rectangle 18 high give a shift of 3. The shift is added to m_rect itself, so
  // it counts from wherever m_rect lies at the call; a rectangle with the full row height is not
  // moved.
  const int down = (row - m_rect.Height()) / 2;
  if (down >= 0) {
    m_rect.top += down;
    m_rect.bottom += down;
  }
  // The slider is made 2 pixels narrower than the button, and the width stops at 0 for very narrow
  // rectangles. SWP_NOZORDER makes the null insert-after window irrelevant.
  m_pSlider->SetWindowPos(nullptr, m_rect.left, m_rect.top, std::max(m_rect.Width() - 2, 0), m_rect.Height(),
                          mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
}

void CToolBarGradientSliderButton::OnMove() { Reposition(); }

void CToolBarGradientSliderButton::OnSize(int width) {
  // Only the right edge moves; the left edge is the fixed point.
  m_rect.right = m_rect.left + width;
  Reposition();
}

mfc::HWND CToolBarGradientSliderButton::GetHwnd() { return m_pSlider != nullptr ? m_pSlider->m_hWnd : nullptr; }

bool CToolBarGradientSliderButton::OnAddToCustomizePage() {
  // Takes its settings from the first other button with the same command. CopyFrom is virtual, so
  // date and time buttons bring their labels along too. False means that no such button exists.
  for (CMFCToolBarButton* button : mfc::CMFCToolBar::GetCommandButtons(m_nID)) {
    if (button == this) continue;
    CopyFrom(*button);
    return true;
  }
  return false;
}

void* CToolBarGradientSliderButton::OnCtlColor(mfc::CDC*, uint32_t) {
  // The brush is refreshed from m_clrFace on each request, so a changed face colour shows at the
  // next one. The returned pointer refers to a member and is valid only as long as the button.
  m_hbrFace.color = m_clrFace;
  return &m_hbrFace;
}

bool CToolBarGradientSliderButton::HaveHotBorder() const {
  if (m_pSlider == nullptr) return false;
  // True only for a slider that exists but is not visible; a visible slider gets no hot border.
  return !(m_pSlider->m_hWnd != nullptr && m_pSlider->IsWindowVisible());
}

void CToolBarGradientSliderButton::SetStyle(uint32_t style) {
  if (HasSliderWindow()) {
    const bool disabled = (style & mfc::TBBS_DISABLED) != 0;
    // Equality means the window is in the wrong state: with the disabled bit set and the window
    // still enabled both sides are true, so it is switched off. A window already in the right
    // state is not repainted.
    if (m_pSlider->IsWindowEnabled() == disabled) {
      m_pSlider->EnableWindow(!disabled);
      m_pSlider->Invalidate(false);
    }
  }
  CMFCToolBarButton::SetStyle(style);
}

void CToolBarGradientSliderButton::EnableWindow(bool enable) {
  if (HasSliderWindow() && m_pSlider->IsWindowEnabled() != enable) {
    m_pSlider->EnableWindow(enable);
    m_pSlider->Invalidate(true);
  }
  CMFCToolBarButton::EnableWindow(enable);
}

bool CToolBarGradientSliderButton::IsWindowVisible() {
  // The WS_VISIBLE bit counts by itself, because IsWindowVisible is false whenever a parent is
  // hidden, even if the slider itself is shown.
  return HasSliderWindow() && ((m_pSlider->GetStyle() & mfc::WS_VISIBLE) != 0 || m_pSlider->IsWindowVisible());
}

bool CToolBarGradientSliderButton::IsOwnerOf(mfc::HWND window) {
  // Windows inside the slider count as the button's own too.
  return HasSliderWindow() && window != nullptr && IsWithin(window, m_pSlider->m_hWnd);
}

bool CToolBarGradientSliderButton::HasFocus() const {
  mfc::CWnd* focus = mfc::CWnd::GetFocus();
  return HasSliderWindow() && focus != nullptr && IsWithin(focus->m_hWnd, m_pSlider->m_hWnd);
}

bool CToolBarGradientSliderButton::OnUpdateToolTip(mfc::CWnd*, int, mfc::CToolTipCtrl& tip, utils::mirova_ustring&) {
  // The slider covers the button, so it is registered as a tool of its own. True is returned only
  // once that is done; the text argument is left alone.
  mfc::CMFCToolBar* bar = AsToolBar(m_pWndParent);
  if (bar == nullptr || !bar->IsHorizontal() || !mfc::CMFCToolBar::GetShowTooltips() || !HasSliderWindow())
    return false;
  // The text is asked for by the command's id, as for the bar's own buttons.
  tip.AddTool(m_pSlider, mfc::LPSTR_TEXTCALLBACKW, nullptr, m_nID);
  return true;
}

bool CToolBarGradientSliderButton::SetCtrlInfo(uint32_t id, const mfc::CRect& rect, uint32_t style) {
  // Only stores the values: a slider already made keeps its id, place and style, and the next
  // CreateSlider uses the new ones.
  m_nCtrlID = id;
  m_rectCtrl = rect;
  m_dwCtrlStyle = style;
  return true;
}

void CToolBarGradientSliderButton::SetRange(int min, int max) {
  m_nRangeMin = min;
  m_nRangeMax = max;
  // The range is stored even without a window, and OnChangeParentWnd applies it later. The stored
  // position is not adjusted to the new range.
  if (HasSliderWindow()) m_pSlider->SetRange(min, max, false);
}

void CToolBarGradientSliderButton::SetPos(int pos) {
  m_nPos = pos;
  if (HasSliderWindow()) m_pSlider->SetPos(pos);
}

// These read the live window, not the fields: after SetRange(0, 100) on a button that is on no
// bar, GetRangeMax still answers 0 while m_nRangeMax is 100.
int CToolBarGradientSliderButton::GetPos() const { return HasSliderWindow() ? m_pSlider->GetPos() : 0; }
int CToolBarGradientSliderButton::GetRangeMin() const { return HasSliderWindow() ? m_pSlider->GetRangeMin() : 0; }
int CToolBarGradientSliderButton::GetRangeMax() const { return HasSliderWindow() ? m_pSlider->GetRangeMax() : 0; }

void CToolBarGradientSliderButton::InvalidateSlider(bool erase) {
  if (HasSliderWindow()) m_pSlider->Invalidate(erase);
}

void CToolBarGradientSliderButton::SetChannelColor(COLORREF color) {
  // The flag marks the colour as chosen, so that black is also passed to a slider made later. The
  // other colour setters work the same way.
  m_bChannelColor = true;
  m_clrChannel = color;
  if (m_pSlider != nullptr) m_pSlider->SetChannelColor(color);
}

void CToolBarGradientSliderButton::SetStartColor(COLORREF color) {
  m_bStartColor = true;
  m_clrStart = color;
  if (m_pSlider != nullptr) m_pSlider->SetStartColor(color);
}

void CToolBarGradientSliderButton::SetEndColor(COLORREF color) {
  m_bEndColor = true;
  m_clrEnd = color;
  if (m_pSlider != nullptr) m_pSlider->SetEndColor(color);
}

void CToolBarGradientSliderButton::SetSelectionColor(COLORREF color) {
  m_bSelectionColor = true;
  m_clrSelection = color;
  if (m_pSlider != nullptr) m_pSlider->SetSelectionColor(color);
}

void CToolBarGradientSliderButton::SetColorStops(const std::vector<COLORREF>& stops) {
  // An empty list does reach a slider that exists, but a new slider is given stops only when the
  // list has entries.
  if (m_pSlider != nullptr) m_pSlider->SetColorStops(stops);
  m_colorStops = stops;
}

COLORREF CToolBarGradientSliderButton::GetStartColor() const {
  // Without a slider a start colour that was never set reads as 0, since the flag is not
  // consulted; the end and selection colours behave alike.
  return m_pSlider != nullptr ? m_pSlider->GetStartColor() : m_clrStart;
}
COLORREF CToolBarGradientSliderButton::GetEndColor() const {
  return m_pSlider != nullptr ? m_pSlider->GetEndColor() : m_clrEnd;
}
COLORREF CToolBarGradientSliderButton::GetSelectionColor() const {
  return m_pSlider != nullptr ? m_pSlider->GetSelectionColor() : m_clrSelection;
}

MIROVA_IMPLEMENT_SERIAL(CToolBarDateSliderButton, CToolBarGradientSliderButton, 1)

CToolBarDateSliderButton::CToolBarDateSliderButton(uint32_t id) : CToolBarGradientSliderButton(id) {
  mfc::CMFCToolBar::AddProtectedCommand(id);
}

void CToolBarDateSliderButton::CopyFrom(const CMFCToolBarButton& source) {
  CToolBarGradientSliderButton::CopyFrom(source);
  const auto* other = mfc::DynamicDowncast<CToolBarDateSliderButton>(&source);
  // A plain gradient button as source still hands over the common settings, while the date fields
  // here keep their values.
  if (other == nullptr) return;
  m_strLabels = other->m_strLabels;
  m_strFontName = other->m_strFontName;
  m_nDays = other->m_nDays;
  m_nDay = other->m_nDay;
  m_bNorthernHemisphere = other->m_bNorthernHemisphere;
}

void CToolBarDateSliderButton::Serialize(mfc::CArchive& archive) {
  CToolBarGradientSliderButton::Serialize(archive);
  if (archive.IsStoring())
    archive << m_strLabels << m_strFontName << m_nDays << m_nDay << m_bNorthernHemisphere;
  else
    archive >> m_strLabels >> m_strFontName >> m_nDays >> m_nDay >> m_bNorthernHemisphere;
}

void CToolBarDateSliderButton::OnChangeParentWnd(mfc::CWnd* parent) {
  CToolBarGradientSliderButton::OnChangeParentWnd(parent);
  if (CDateSliderCtrl* slider = GetDateSlider(); slider != nullptr && slider->m_hWnd != nullptr) {
    // Runs after the base has applied range and position, so the date set-up has the last word. It
    // also runs when the base kept the existing slider, which is then set up again from the
    // fields.
    slider->SetFontAndLabels(m_strFontName, m_strLabels);
    slider->InitDateSlider(m_nDays, m_nDay, m_bNorthernHemisphere);
  }
}

CGradientSliderCtrl* CToolBarDateSliderButton::CreateSlider(uint32_t style, const mfc::CRect& rect,
                                                            mfc::CWnd* parent, uint32_t id) {
  auto* slider = new CDateSliderCtrl;
  // The extra style bits are added only for the window; m_dwCtrlStyle stays as given, so copies
  // and stored buttons do not carry them.
  slider->Create(style | mfc::WS_TABSTOP | mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, rect, parent, id);
  slider->m_bToolBarStyle = true;
  slider->SetFontAndLabels(m_strFontName, m_strLabels);
  slider->InitDateSlider(m_nDays, m_nDay, m_bNorthernHemisphere);
  return slider;
}

void CToolBarDateSliderButton::DrawLabels(DrawContext& dc) {
  // The slider draws its own marks into the given context; without a slider nothing is drawn.
  if (m_pSlider != nullptr) m_pSlider->DrawTics(dc);
}

void CToolBarDateSliderButton::SetDateInfo(int days, int day, bool northernHemisphere) {
  m_nDays = days;
  m_nDay = day;
  m_bNorthernHemisphere = northernHemisphere;
  // Only the object is needed here, not its window. Without a date slider the values wait in the
  // fields until one is made.
  if (CDateSliderCtrl* slider = GetDateSlider()) slider->InitDateSlider(days, day, northernHemisphere);
}

void CToolBarDateSliderButton::SetFontAndLabels(const utils::mirova_ustring& fontName,
                                                const utils::mirova_ustring& labels) {
  if (CDateSliderCtrl* slider = GetDateSlider()) slider->SetFontAndLabels(fontName, labels);
  m_strFontName = fontName;
  m_strLabels = labels;
}

MIROVA_IMPLEMENT_SERIAL(CToolBarTimeSliderButton, CToolBarGradientSliderButton, 1)

CToolBarTimeSliderButton::CToolBarTimeSliderButton(uint32_t id) : CToolBarGradientSliderButton(id) {
  mfc::CMFCToolBar::AddProtectedCommand(id);
}

void CToolBarTimeSliderButton::CopyFrom(const CMFCToolBarButton& source) {
  CToolBarGradientSliderButton::CopyFrom(source);
  const auto* other = mfc::DynamicDowncast<CToolBarTimeSliderButton>(&source);
  // As with the date button, a source of another kind leaves the labels here unchanged.
  if (other == nullptr) return;
  m_strLeftLabel = other->m_strLeftLabel;
  m_strMiddleLabel = other->m_strMiddleLabel;
  m_strRightLabel = other->m_strRightLabel;
  m_strNoonLabel = other->m_strNoonLabel;
}

void CToolBarTimeSliderButton::Serialize(mfc::CArchive& archive) {
  CToolBarGradientSliderButton::Serialize(archive);
  if (archive.IsStoring())
    archive << m_strLeftLabel << m_strMiddleLabel << m_strRightLabel << m_strNoonLabel;
  else
    archive >> m_strLeftLabel >> m_strMiddleLabel >> m_strRightLabel >> m_strNoonLabel;
}

void CToolBarTimeSliderButton::OnChangeParentWnd(mfc::CWnd* parent) {
  CToolBarGradientSliderButton::OnChangeParentWnd(parent);
  if (CTimeSliderCtrl* slider = GetTimeSlider(); slider != nullptr && slider->m_hWnd != nullptr) {
    slider->SetLeftLabel(m_strLeftLabel);
    slider->SetMiddleLabel(m_strMiddleLabel);
    slider->SetRightLabel(m_strRightLabel);
    // The noon label goes in last, through the set-up call, after the three plain labels;
    // CreateSlider keeps the same order.
    slider->InitTimeSlider(m_strNoonLabel);
  }
}

CGradientSliderCtrl* CToolBarTimeSliderButton::CreateSlider(uint32_t style, const mfc::CRect& rect,
                                                            mfc::CWnd* parent, uint32_t id) {
  auto* slider = new CTimeSliderCtrl;
  slider->Create(style | mfc::WS_TABSTOP | mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, rect, parent, id);
  slider->m_bToolBarStyle = true;
  slider->SetLeftLabel(m_strLeftLabel);
  slider->SetMiddleLabel(m_strMiddleLabel);
  slider->SetRightLabel(m_strRightLabel);
  slider->InitTimeSlider(m_strNoonLabel);
  return slider;
}

void CToolBarTimeSliderButton::DrawLabels(DrawContext& dc) {
  if (m_pSlider != nullptr) m_pSlider->DrawTics(dc);
}

void CToolBarTimeSliderButton::SetLeftLabel(const utils::mirova_ustring& text) {
  m_strLeftLabel = text;
  if (CTimeSliderCtrl* slider = GetTimeSlider()) slider->SetLeftLabel(text);
}

void CToolBarTimeSliderButton::SetMiddleLabel(const utils::mirova_ustring& text) {
  m_strMiddleLabel = text;
  if (CTimeSliderCtrl* slider = GetTimeSlider()) slider->SetMiddleLabel(text);
}

void CToolBarTimeSliderButton::SetRightLabel(const utils::mirova_ustring& text) {
  m_strRightLabel = text;
  if (CTimeSliderCtrl* slider = GetTimeSlider()) slider->SetRightLabel(text);
}

void CToolBarTimeSliderButton::SetNoonLabel(const utils::mirova_ustring& text) {
  m_strNoonLabel = text;
  // The noon text has no setter of its own on the slider, so changing it runs the slider's whole
  // set-up again.
  if (CTimeSliderCtrl* slider = GetTimeSlider()) slider->InitTimeSlider(text);
}

void CToolBarTimeSliderButton::ClearLabels() {
  // The kept texts come back at the next OnChangeParentWnd with a live slider, even if the parent
  // is the same.
  if (CTimeSliderCtrl* slider = GetTimeSlider()) slider->ClearLabels();
}

}  // namespace mirova::controls
