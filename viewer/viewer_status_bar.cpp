/*
 * Builds a three-pane status bar and gives the shell a service object that writes into it. The
 * bar's constructor registers that object, which keeps no pointer to a bar: each call finds one
 * through the main window. The style of pane 2 doubles as the record of whether the value box is
 * shown, and text sent by pane id to panes 1 and 2 is dropped while it is hidden. The enabled flag
 * is separate from that style, so hiding the box doesn't clear it.
 */
#include "viewer/viewer_status_bar.h"

#include <algorithm>
#include <cstdlib>

#include "common/utils/dpi_scale.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/gtk/control_widgets.h"
#include "ui/framework/win_app.h"
#include "viewer/main_frame.h"

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;
using mirova::utils::ScaleForDpi;

CViewerStatusBar::CViewerStatusBar()
    : font_(mirova::controls::GetDefaultGuiFont()),
      disabledColor_(mirova::controls::GetSysColor(mirova::controls::COLOR_BTNFACE)) {
  StatusBar::SetUI(&AppStatusBarUI::Instance());
}

CViewerStatusBar::~CViewerStatusBar() = default;

bool CViewerStatusBar::Create(mfc::CWnd* frame) {
  const int height = ScaleForDpi(kMinHeight);
  if (!mfc::CWnd::Create({}, mfc::WS_CHILD | mfc::WS_VISIBLE, mfc::CRect(0, 0, 0, height), frame, kBarId))
    return false;
  font_ = GetFont();
  // A negative height asks for character height rather than cell height; GetBarHeight takes the
  // absolute value.
  font_.lfHeight = -ScaleForDpi(kFontHeight);
  SetFont(font_);
  const bool panes = SetPanes(kIndicators, kIndicatorCount);
  if (panes) {
    SetPaneInfo(1, kLabelPaneId, mfc::SBPS_NOBORDERS, ScaleForDpi(kLabelWidth));
    SetPaneText(1, {});
    SetPaneInfo(2, kValuePaneId, mfc::SBPS_NORMAL, ScaleForDpi(kValueWidth));
    SetPaneText(2, {});
  }
  // Inert without the GTK backend.
  widget_ = std::make_unique<mirova::controls::gtk::PaintArea>(m_hWnd, [this](mfc::CDC* dc) { Paint(dc); });
  Invalidate();
  return panes;
}

void CViewerStatusBar::OnDestroy() {
  // The paint callback captures this bar, so its widget goes before the base class handles the
  // destruction.
  widget_.reset();
  CStatusBarEx::OnDestroy();
}

int CViewerStatusBar::GetBarHeight() const {
  // A line of text with the panes' top gap and edges.
  const int line = std::abs(font_.lfHeight) + ScaleForDpi(10);
  // At 96 DPI the 13-high font gives 13 + 10 = 23, so the minimum of 26 wins; a font of 20 would
  // give 30.
  return std::max(ScaleForDpi(kMinHeight), line);
}

// Reads back what ShowValueBox set: any style bit except the disabled one counts as hidden, so
// restyling pane 2 also blocks its text and highlight.
bool CViewerStatusBar::IsValueBoxHidden() const { return (GetPaneStyle(2) & ~mfc::SBPS_DISABLED) != 0; }

void CViewerStatusBar::SetPaneHighlight(int index, bool enabled) {
  if (index < 0 || index >= GetCount()) return;
  if (!((index == 1 || index == 2) && IsValueBoxHidden()))
    SetPaneBackground(index, enabled ? enabledColor_ : disabledColor_);
  // Recorded even when the colour was held back, so that ShowValueBox(true) can apply it later.
  valueEnabled_ = enabled;
  Invalidate();
}

void CViewerStatusBar::SetPaneTextById(uint32_t id, const mirova_ustring& text, bool update) {
  const int index = std::max(CommandToIndex(id), 0);
  if ((index == 1 || index == 2) && IsValueBoxHidden()) return;
  SetPaneText(index, text, update);
}

void CViewerStatusBar::ShowValueBox(bool show) {
  if (!show) {
    SetPaneBackground(2, disabledColor_);
    SetPaneStyle(2, mfc::SBPS_NOBORDERS);
    // Cleared by index, because SetPaneTextById refuses panes 1 and 2 once the borderless style is
    // set.
    SetPaneText(2, {});
    SetPaneText(1, {});
  } else {
    SetPaneStyle(2, mfc::SBPS_NORMAL);
    if (valueEnabled_) SetPaneBackground(2, enabledColor_);
  }
  Invalidate();
}

bool CViewerStatusBar::HitTestValuePanes(mfc::CPoint point) const {
  for (int index : {1, 2}) {
    mfc::CRect rect;
    GetItemRect(index, &rect);
    if (rect.PtInRect(point)) return true;
  }
  return false;
}

// --- the shell's status-bar service ----------------------------------------------------

namespace {

// The main frame's bar, or null while the main window is not the frame.
CViewerStatusBar* FrameBar() {
  mfc::CWnd* main = mfc::AfxGetMainWnd();
  // The kind check is what makes the downcast below valid.
  if (main == nullptr || !main->IsKindOf(MIROVA_RUNTIME_CLASS(CMainFrame))) return nullptr;
  return &static_cast<CMainFrame*>(main)->GetStatusBar();
}

}  // namespace

AppStatusBarUI& AppStatusBarUI::Instance() {
  static AppStatusBarUI ui;
  return ui;
}

void AppStatusBarUI::Clear() {
  if (CViewerStatusBar* bar = FrameBar()) bar->ClearPaneTexts();
}

void AppStatusBarUI::SetPrompt(const mirova_ustring& text) {
  if (CViewerStatusBar* bar = FrameBar()) bar->SetPaneText(0, text, true);
}

bool AppStatusBarUI::IsValueEnabled() {
  CViewerStatusBar* bar = FrameBar();
  return bar != nullptr && bar->IsValueEnabled();
}

void AppStatusBarUI::EnableValue(bool enable) {
  CViewerStatusBar* bar = FrameBar();
  if (bar == nullptr) return;
  const int index = bar->CommandToIndex(CViewerStatusBar::kValuePaneId);
  bar->SetPaneBackground(index, enable ? bar->GetEnabledColor() : bar->GetDisabledColor());
  bar->SetValueEnabled(enable);
  bar->Invalidate(false);
}

void AppStatusBarUI::SetValueLabel(const mirova_ustring& text) {
  if (CViewerStatusBar* bar = FrameBar()) bar->SetPaneTextById(CViewerStatusBar::kLabelPaneId, text, true);
}

void AppStatusBarUI::SetValue(const mirova_ustring& text, bool /*flag*/) {
  // Text sent while the box is hidden is not kept, so callers show the box first and then set the
  // value.
  if (CViewerStatusBar* bar = FrameBar()) bar->SetPaneTextById(CViewerStatusBar::kValuePaneId, text, true);
}
