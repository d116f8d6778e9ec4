/*
 * Hosts the tray dialog inside a dockable pane and leaves the panel list to that dialog. Two
 * one-shot timers delay work: one, whose id is the tray id, passes the latest size on to the
 * dialog; the other slides an auto-hidden tray out after a hover or ShowPanel. OnShowWindow
 * suspends view drawing when an auto-hidden tray appears, and OnSlideEnded resumes it. The hooks
 * that do this are shared by all trays.
 */
#include "viewer/ui/docking_tray.h"

#include <algorithm>
#include <utility>

#include "common/prefs/preferences.h"
#include "ui/framework/messages.h"
#include "ui/framework/win_app.h"
#include "viewer/ui/docking_tray_manager.h"
#include "viewer/ui/panel_header.h"

namespace mirova::viewer {

namespace {

// A function-local static is built on first use, so the hooks can be set from any other static
// initialiser.
TrayShellHooks& Hooks() {
  static TrayShellHooks hooks;
  return hooks;
}

void SetViewDrawingSuspended(bool suspended) {
  if (Hooks().setViewDrawingSuspended) Hooks().setViewDrawingSuspended(suspended);
}

void FocusMainWindow() {
  if (mfc::CWnd* main = mfc::AfxGetMainWnd()) main->SetFocus();
}

}  // namespace

void SetTrayShellHooks(TrayShellHooks hooks) { Hooks() = std::move(hooks); }

const TrayShellHooks& GetTrayShellHooks() { return Hooks(); }

CDockingTray::CDockingTray() { m_nSlideSteps = 6; }

CDockingTray::~CDockingTray() {
  // Done here while the object is still a CDockingTray, so that its own OnDestroy can run.
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

bool CDockingTray::Create(const utils::mirova_ustring& name, int trayId, CDockingTrayManager* manager,
                          mfc::CWnd* frame) {
  manager_ = manager;
  const bool created = CDockablePane::Create(name, frame, mfc::CRect(0, 0, 280, 200), true,
                                             static_cast<uint32_t>(trayId), kTrayStyle, 0,
                                             mfc::AFX_CBRS_FLOAT | mfc::AFX_CBRS_AUTOHIDE | mfc::AFX_CBRS_RESIZE |
                                                 mfc::AFX_CBRS_CLOSE);
  if (created) EnableDocking(mfc::CBRS_ALIGN_ANY);
  dropTarget_ = std::make_unique<CDockingTrayDropTarget>(manager);
  if (created) dropTarget_->Register(this);
  return created;
}

int CDockingTray::OnCreate(mfc::CREATESTRUCT* cs) {
  if (CDockablePane::OnCreate(cs) == -1) return -1;
  // Set before the dialog is created, so that the dialog already has its observer during creation.
  dialog_.SetTrayObserver(this);
  // Returning -1 makes the creation of the tray window itself fail.
  if (!dialog_.CreateTrayDialog(this)) return -1;
  dialog_.ShowWindow(mfc::SW_SHOW);
  return 0;
}

void CDockingTray::OnDestroy() {
  if (resizeTimer_ != 0) KillTimer(static_cast<mfc::UINT_PTR>(GetTrayId()));
  if (slideTimer_ != 0) KillTimer(kSlideTimerId);
  resizeTimer_ = slideTimer_ = 0;
  if (dropTarget_ != nullptr) dropTarget_->Revoke();
  CDockablePane::OnDestroy();
}

int CDockingTray::GetPanelCount() const {
  int count = 0;
  for (CDockingPanel* e = dialog_.GetFirstPanel(); e != nullptr; e = e->next) ++count;
  return count;
}

// Counts from 0 and gives null outside the list: with three panels, 2 is the last one and both 3
// and -1 give null.
CDockingPanel* CDockingTray::GetPanelAt(int position) const {
  CDockingPanel* e = dialog_.GetFirstPanel();
  for (int k = 0; e != nullptr && k < position; ++k) e = e->next;
  return position >= 0 ? e : nullptr;
}

mfc::CPoint CDockingTray::GetPanelCenter(int panelId) const {
  CDockingPanel* entry = dialog_.FindPanelById(panelId);
  if (entry == nullptr) return {};
  mfc::CWnd* shown = entry->ShowsContent() ? static_cast<mfc::CWnd*>(entry->GetContent()) : entry->GetHeader();
  if (shown == nullptr || shown->GetSafeHwnd() == nullptr) return {};
  mfc::CRect rect;
  shown->GetWindowRect(&rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void CDockingTray::ShowPanel(int panelId) {
  dialog_.ShowPanel(panelId);
  if (IsDocked() && IsAutoHideMode()) {
    pendingPanel_ = panelId;
    // Marks the slide as requested, not hovered: leaving the button no longer cancels it, and
    // OnTimer does not take the focus.
    hoverSlide_ = false;
    slideTimer_ = SetTimer(kSlideTimerId, kTimerDelayMs);
  } else {
    ShowPane(true, false, true);
  }
}

// The widest panel sets the minimum width, with room for the scroll bar always added; the minimum
// height is one panel header. Call it when the set of panels changes.
void CDockingTray::UpdateMinSize() {
  int width = kMinContentWidth;
  for (CDockingPanel* e = dialog_.GetFirstPanel(); e != nullptr; e = e->next) width = std::max(width, e->GetMinWidth());
  const mfc::CSize minimum(width + kScrollBarWidth, GetPanelHeaderHeight());
  SetMinSize(minimum);
  // In a tabbed group the tabbed pane gets the minimum too, and this tray does not resize itself.
  if (mfc::CTabbedPane* tabbed = GetParentTabbedPane()) {
    tabbed->SetMinSize(minimum);
  } else if (GetSafeHwnd() != nullptr) {
    mfc::CRect rect;
    GetWindowRect(&rect);
    if (rect.Width() < minimum.cx) {
      SetWindowPos(nullptr, 0, 0, minimum.cx, rect.Height(),
                   mfc::SWP_NOMOVE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
      Invalidate();
    }
  }
  if (dialog_.GetSafeHwnd() != nullptr) dialog_.ArrangePanels();
}

bool CDockingTray::ContainsWindow(mfc::HWND window) const {
  // Without this test a null handle would match a tray or dialog whose window does not exist yet.
  if (window == nullptr) return false;
  if (window == GetSafeHwnd() || window == dialog_.GetSafeHwnd()) return true;
  for (CDockingPanel* e = dialog_.GetFirstPanel(); e != nullptr; e = e->next)
    if (e->ContainsWindow(window)) return true;
  return false;
}

mfc::CWnd* CDockingTray::GetWheelTarget(mfc::CPoint screenPoint, bool forward) {
  if (mfc::CWnd* target = dialog_.GetWheelTarget(screenPoint, forward)) return target;
  return this;
}

void CDockingTray::EnablePanels(bool enable) {
  for (CDockingPanel* e = dialog_.GetFirstPanel(); e != nullptr; e = e->next) {
    if (enable) e->Enable();
    else e->Disable();
  }
}

utils::mirova_ustring CDockingTray::GetPreferenceSection() const {
  return u"Workspace\\Trays\\" + GetWindowText();
}

void CDockingTray::Slide(bool slideOut, bool animate) {
  // Only sliding out can be animated; sliding in ignores the animate argument and then gives the
  // focus back to the main window.
  CDockablePane::Slide(slideOut, slideOut && animate);
  if (!slideOut) FocusMainWindow();
}

bool CDockingTray::LoadState(const utils::mirova_ustring& section) {
  // OnBeforeFloat reads this flag, so a float during loading keeps the rectangle it is given.
  loadingState_ = true;
  const bool loaded = CDockablePane::LoadState(section);
  loadingState_ = false;
  if (!loaded) return false;
  UpdateMinSize();
  return true;
}

void CDockingTray::OnAutoHideButtonHover(bool entered) {
  if (entered) {
    if (!IsAutoHideMode() || GetSlide() != mfc::PaneSlide::kIn || slideTimer_ != 0) return;
    hoverSlide_ = true;
    slideTimer_ = SetTimer(kSlideTimerId, kTimerDelayMs);
  } else if (hoverSlide_ && slideTimer_ != 0) {
    KillTimer(kSlideTimerId);
    slideTimer_ = 0;
    hoverSlide_ = false;
  }
}

bool CDockingTray::OnShowPaneMenu(mfc::CPoint) {
  // The viewer's manager fills no menu, so there is nothing to show.
  return manager_ != nullptr && manager_->BuildTrayMenu(nullptr);
}

void CDockingTray::OnSize(uint32_t type, int cx, int cy) {
  CDockablePane::OnSize(type, cx, cy);
  RestartResizeTimer(mfc::CSize(cx, cy));
}

// Each new size restarts the wait, so the dialog is resized once the sizes stop coming. If widths
// 300, 310 and 320 arrive within the delay of each other, only 320 reaches the dialog.
void CDockingTray::RestartResizeTimer(mfc::CSize size) {
  pendingSize_ = size;
  const auto id = static_cast<mfc::UINT_PTR>(GetTrayId());
  if (resizeTimer_ != 0) KillTimer(id);
  resizeTimer_ = SetTimer(id, kTimerDelayMs);
}

void CDockingTray::OnTimer(mfc::UINT_PTR id) {
  if (id == kSlideTimerId) {
    // Windows timers repeat until killed, so this makes the slide happen once.
    KillTimer(kSlideTimerId);
    slideTimer_ = 0;
    const bool hovered = std::exchange(hoverSlide_, false);
    Slide(true, true);
    if (hovered && GetSafeHwnd() != nullptr && IsWindowVisible()) SetFocus();
    return;
  }
  // KillTimer does not remove a timer message already queued; the second test keeps such a late
  // one from resizing the dialog.
  if (id == static_cast<mfc::UINT_PTR>(GetTrayId()) && resizeTimer_ != 0) {
    KillTimer(id);
    resizeTimer_ = 0;
    if (dialog_.GetSafeHwnd() != nullptr)
      dialog_.SetWindowPos(nullptr, 0, 0, pendingSize_.cx, pendingSize_.cy,
                           mfc::SWP_NOMOVE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
    return;
  }
  CDockablePane::OnTimer(id);
}

void CDockingTray::OnShowWindow(bool show, uint32_t status) {
  CDockablePane::OnShowWindow(show, status);
  // Showing suspends drawing in auto-hide mode and resumes it otherwise; hiding resumes it in
  // auto-hide mode and leaves it alone otherwise.
  if (show || IsAutoHideMode()) SetViewDrawingSuspended(show && IsAutoHideMode());
  if (dialog_.GetSafeHwnd() != nullptr) dialog_.ShowContents(show);
}

void CDockingTray::OnSlideEnded(bool slidOut) {
  if (!slidOut) return;
  SetViewDrawingSuspended(false);
  // A slide started by hovering has no pending panel, so the cursor stays where it is.
  if (pendingPanel_ == kNoPendingPanel) return;
  const mfc::CPoint centre = GetPanelCenter(pendingPanel_);
  mfc::SetCursorPos(centre.x, centre.y);
  pendingPanel_ = kNoPendingPanel;
}

bool CDockingTray::OnMouseWheel(uint32_t flags, int16_t delta, mfc::CPoint point) {
  if (dialog_.GetSafeHwnd() != nullptr && dialog_.IsScrollBarShown()) {
    int low = 0, high = 0;
    dialog_.GetScrollRange(mfc::SB_VERT, &low, &high);
    const int old = dialog_.GetScrollPos(mfc::SB_VERT);
    // A positive delta scrolls up: from position 100 a delta of 120 gives -20, which is clamped to
    // the low end, 0 in a range starting there.
    const int wanted = std::clamp(old - delta, low, high);
    if (wanted != old)
      dialog_.SendMessage(mfc::WM_VSCROLL, mfc::MAKEWPARAM(mfc::SB_THUMBPOSITION, static_cast<uint16_t>(wanted)), 0);
  }
  mfc::CRect rect;
  GetWindowRect(&rect);
  mfc::CWnd* focus = mfc::CWnd::GetFocus();
  // Turning the wheel over the tray while one of its windows has the focus hands the focus to the
  // main window.
  if (rect.PtInRect(point) && focus != nullptr && ContainsWindow(focus->GetSafeHwnd())) FocusMainWindow();
  (void)flags;
  return true;
}

bool CDockingTray::OnBeforeFloat(mfc::CRect& rect) {
  int floated = 0;
  {
    floated = prefs::Get().GetInt(GetPreferenceSection(), u"previously_floated", 0);
  }
  firstFloat_ = floated == 0;
  // The first float starts from the tray's present place on screen instead of the proposed
  // rectangle, except while saved state is loading.
  if (firstFloat_ && !loadingState_) GetWindowRect(&rect);
  // Widens to the right only: with left 50, right 200 and a minimum of 280, right becomes 330.
  if (rect.Width() < GetMinSize().cx) rect.right = rect.left + GetMinSize().cx;
  EnableDocking(mfc::CBRS_ALIGN_ANY);
  return CDockablePane::OnBeforeFloat(rect);
}

void CDockingTray::OnAfterFloat() {
  CDockablePane::OnAfterFloat();
  // Recorded only after the float has happened, under a section named by the window text, so a
  // tray with another title counts as not yet floated.
  if (firstFloat_) prefs::Get().SetInt(GetPreferenceSection(), u"previously_floated", 1);
  firstFloat_ = false;
  mfc::CRect client;
  GetClientRect(&client);
  RestartResizeTimer(client.Size());
}

}  // namespace mirova::viewer
