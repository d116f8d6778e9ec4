#include "ui/framework/dockable_pane.h"

#include <algorithm>

namespace mirova::mfc {

namespace {

IPaneHost* g_paneHost = nullptr;

}  // namespace

int CDockablePane::m_nSlideSteps = 6;

void SetPaneHost(IPaneHost* host) { g_paneHost = host; }

IPaneHost* GetPaneHost() { return g_paneHost; }

void CTabbedPane::SetActivePane(CDockablePane* pane) {
  if (std::find(panes_.begin(), panes_.end(), pane) != panes_.end()) active_ = pane;
}

CWnd* CTabbedPane::GetTabWnd() const { return panes_.empty() ? nullptr : panes_.front(); }

void CTabbedPane::SetMinSize(CSize size) {
  if (size == minSize_) return;
  minSize_ = size;
  if (g_paneHost != nullptr && !panes_.empty()) g_paneHost->OnPaneChanged(panes_.front());
}

CDockablePane::~CDockablePane() {
  LeaveTabs();
  if (g_paneHost != nullptr) g_paneHost->OnPaneDestroyed(this);
}

bool CDockablePane::Create(const utils::mirova_ustring& caption, CWnd* frame, const CRect& rect, bool, uint32_t id,
                           uint32_t style, uint32_t, uint32_t paneStyle) {
  paneStyle_ = paneStyle;
  // Shown by the host where it is placed; hidden until then.
  if (!CWnd::Create(caption, (style | WS_CHILD) & ~WS_VISIBLE, rect, frame, id)) return false;
  floatingRect_ = rect;
  return true;
}

void CDockablePane::SetMinSize(CSize size) {
  if (size == minSize_) return;
  minSize_ = size;
  Changed();
}

void CDockablePane::Changed() {
  if (g_paneHost != nullptr) g_paneHost->OnPaneChanged(this);
}

void CDockablePane::LeaveTabs() {
  if (tabbed_ == nullptr) return;
  CTabbedPane* tabbed = tabbed_;
  tabbed_ = nullptr;
  std::erase(tabbed->panes_, this);
  if (tabbed->active_ == this) tabbed->active_ = tabbed->panes_.empty() ? nullptr : tabbed->panes_.front();
  if (tabbed->panes_.size() == 1) {
    // One pane left is a docked pane again.
    CDockablePane* last = tabbed->panes_.front();
    last->tabbed_ = nullptr;
    if (last->place_ == PanePlace::kTabbed) last->place_ = PanePlace::kDocked;
    tabbed->panes_.clear();
    delete tabbed;
    last->Changed();
  } else if (tabbed->panes_.empty()) {
    delete tabbed;
  }
}

void CDockablePane::DockToFrame(uint32_t alignment) {
  LeaveTabs();
  place_ = PanePlace::kDocked;
  alignment_ = alignment & CBRS_ALIGN_ANY;
  if (alignment_ == 0) alignment_ = CBRS_ALIGN_RIGHT;
  Changed();
}

bool CDockablePane::AttachToTabWnd(CDockablePane* target, bool setActive) {
  if (target == nullptr || target == this || !target->IsDocked()) return false;
  LeaveTabs();
  if (target->tabbed_ == nullptr) {
    auto* tabbed = new CTabbedPane();
    tabbed->panes_.push_back(target);
    tabbed->active_ = target;
    target->tabbed_ = tabbed;
    target->place_ = PanePlace::kTabbed;
    target->OnTabbedPaneCreated(tabbed);
  }
  tabbed_ = target->tabbed_;
  tabbed_->panes_.push_back(this);
  place_ = PanePlace::kTabbed;
  alignment_ = target->alignment_;
  autoHide_ = false;
  if (setActive) tabbed_->active_ = this;
  Changed();
  target->Changed();
  return true;
}

void CDockablePane::DetachFromTabWnd() {
  if (tabbed_ == nullptr) return;
  LeaveTabs();
  place_ = PanePlace::kDocked;
  Changed();
}

void CDockablePane::UndockPane() {
  LeaveTabs();
  place_ = PanePlace::kNone;
  autoHide_ = false;
  slide_ = PaneSlide::kIn;
  Changed();
}

bool CDockablePane::FloatPane(const CRect& rect) {
  CRect place = rect;
  if (!OnBeforeFloat(place)) return false;
  LeaveTabs();
  autoHide_ = false;
  slide_ = PaneSlide::kIn;
  floatingRect_ = place;
  place_ = PanePlace::kFloating;
  Changed();
  OnAfterFloat();
  return true;
}

bool CDockablePane::OnBeforeFloat(CRect& rect) {
  (void)rect;
  return (paneStyle_ & AFX_CBRS_FLOAT) != 0;
}

void CDockablePane::ShowPane(bool show, bool, bool activate) {
  if (GetSafeHwnd() == nullptr) return;
  ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (show && tabbed_ != nullptr) tabbed_->active_ = this;
  if (show && activate) SetFocus();
  Changed();
}

void CDockablePane::SetAutoHideMode(bool autoHide) {
  if (autoHide && (paneStyle_ & AFX_CBRS_AUTOHIDE) == 0) return;
  if (autoHide == autoHide_) return;
  if (autoHide) LeaveTabs();
  autoHide_ = autoHide;
  slide_ = PaneSlide::kIn;
  if (autoHide) {
    if (place_ != PanePlace::kDocked) place_ = PanePlace::kDocked;
    ShowWindow(SW_HIDE);
  } else {
    ShowWindow(SW_SHOW);
  }
  Changed();
}

void CDockablePane::Slide(bool slideOut, bool animate) {
  if (!autoHide_ || GetSafeHwnd() == nullptr) return;
  slidingOut_ = slideOut;
  if (slideOut) ShowWindow(SW_SHOW);
  const int steps = animate ? std::max(m_nSlideSteps, 1) : 0;
  if (steps == 0) {
    slide_ = PaneSlide::kSliding;
    EndSlide();
    return;
  }
  slide_ = PaneSlide::kSliding;
  if (g_paneHost != nullptr && g_paneHost->OnPaneSlide(this, slideOut, steps)) return;
  slideStepsLeft_ = steps;
  SetTimer(kSlideTimerId, kSlideStepMs);
}

void CDockablePane::EndSlide() {
  if (slide_ != PaneSlide::kSliding) return;
  if (slideStepsLeft_ > 0) {
    slideStepsLeft_ = 0;
    KillTimer(kSlideTimerId);
  }
  slide_ = slidingOut_ ? PaneSlide::kOut : PaneSlide::kIn;
  if (!slidingOut_) ShowWindow(SW_HIDE);
  Changed();
  OnSlideEnded(slidingOut_);
}

void CDockablePane::OnTimer(UINT_PTR id) {
  if (id != kSlideTimerId) {
    CWnd::OnTimer(id);
    return;
  }
  if (--slideStepsLeft_ > 0) return;
  KillTimer(kSlideTimerId);
  EndSlide();
}

bool CDockablePane::OnShowPaneMenu(CPoint) { return false; }

void CDockablePane::OnDestroy() {
  if (slideStepsLeft_ > 0) KillTimer(kSlideTimerId);
  slideStepsLeft_ = 0;
  CWnd::OnDestroy();
}

}  // namespace mirova::mfc
