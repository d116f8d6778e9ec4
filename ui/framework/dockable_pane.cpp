/*
 * Moves panes between docked, tabbed, floating and undocked places, slides auto-hidden ones,
 * follows caption drags and stores the layout in the profile. A pane updates its own state and
 * then calls Changed, which tells the one global host; without a host the state still changes.
 * Leaving a tab container may delete it, so a container pointer must be read again after
 * LeaveTabs. Layouts come back in two passes: LoadState places a single pane, then LoadStates
 * rebuilds the tab containers.
 */
#include "ui/framework/dockable_pane.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/display.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {

namespace {

IPaneHost* g_paneHost = nullptr;

// The largest side a window can have; a stored size beyond it is damage.
constexpr int kLargestSide = 32767;

}  // namespace

// Shared by all panes: the number of timer ticks in an animated slide. Slide raises a value below
// 1 to 1.
int CDockablePane::m_nSlideSteps = 6;

void SetPaneHost(IPaneHost* host) { g_paneHost = host; }

IPaneHost* GetPaneHost() { return g_paneHost; }

void CTabbedPane::SetActivePane(CDockablePane* pane) {
  // A pane that is not a member is ignored. The host is not told here, so a caller that needs a
  // new layout calls Changed itself.
  if (std::find(panes_.begin(), panes_.end(), pane) != panes_.end()) active_ = pane;
}

CWnd* CTabbedPane::GetTabWnd() const { return panes_.empty() ? nullptr : panes_.front(); }

void CTabbedPane::SetMinSize(CSize size) {
  if (size == minSize_) return;
  minSize_ = size;
  // The first pane stands for the whole container when the host is told.
  if (g_paneHost != nullptr && !panes_.empty()) g_paneHost->OnPaneChanged(panes_.front());
}

CDockablePane::~CDockablePane() {
  // Done first, so the container holds no pointer to a dead pane and a sole remaining tab goes
  // back to being docked.
  LeaveTabs();
  if (g_paneHost != nullptr) g_paneHost->OnPaneDestroyed(this);
}

bool CDockablePane::Create(const utils::mirova_ustring& caption, CWnd* frame, const CRect& rect, bool, uint32_t id,
                           uint32_t style, uint32_t, uint32_t paneStyle) {
  paneStyle_ = paneStyle;
  // Shown by the host where it is placed; hidden until then.
  if (!CWnd::Create(caption, (style | WS_CHILD) & ~WS_VISIBLE, rect, frame, id)) return false;
  // The creation rectangle doubles as the first floating place, and its width as the docked width.
  floatingRect_ = rect;
  SetDockedWidth(rect.Width());
  return true;
}

void CDockablePane::SetDockedWidth(int width) {
  // A width outside 1 to 32767 leaves the old one standing, so the 0 that LoadState reads for a
  // missing entry does no harm.
  if (width > 0 && width <= kLargestSide) dockedWidth_ = width;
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
  // place_ is left as it was; the callers that go on using the pane set its new place themselves.
  tabbed_ = nullptr;
  std::erase(tabbed->panes_, this);
  if (tabbed->active_ == this) tabbed->active_ = tabbed->panes_.empty() ? nullptr : tabbed->panes_.front();
  if (tabbed->panes_.size() == 1) {
    // One pane left is a docked pane again.
    CDockablePane* last = tabbed->panes_.front();
    // With tabs A and B, A leaving makes B plainly docked. B's pointer is cleared before the
    // container is deleted, and the host is told last, so it finds no trace of the container.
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
  // Bits other than the sides are dropped, and a value naming no side docks at the right.
  alignment_ = alignment & CBRS_ALIGN_ANY;
  if (alignment_ == 0) alignment_ = CBRS_ALIGN_RIGHT;
  Changed();
}

bool CDockablePane::AttachToTabWnd(CDockablePane* target, bool setActive) {
  if (target == nullptr || target == this || !target->IsDocked()) return false;
  // Must come before target->tabbed_ is read. If the two panes are the only tabs of one container,
  // this deletes it and clears the target's pointer, and a new container is then made below.
  LeaveTabs();
  if (target->tabbed_ == nullptr) {
    auto* tabbed = new CTabbedPane();
    tabbed->panes_.push_back(target);
    tabbed->active_ = target;
    target->tabbed_ = tabbed;
    target->place_ = PanePlace::kTabbed;
    // Called while the target is still the container's single pane; this pane joins afterwards.
    target->OnTabbedPaneCreated(tabbed);
  }
  tabbed_ = target->tabbed_;
  tabbed_->panes_.push_back(this);
  place_ = PanePlace::kTabbed;
  // Tabs share one dock, so the newcomer takes the target's side.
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
  // The hook may move or resize the rectangle, or refuse. It is asked before LeaveTabs, so a
  // refusal leaves the pane where it was.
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
  // Showing a tab also brings it to the front of its container; hiding one leaves the active tab
  // as it is.
  if (show && tabbed_ != nullptr) tabbed_->active_ = this;
  if (show && activate) SetFocus();
  Changed();
}

void CDockablePane::SetAutoHideMode(bool autoHide) {
  // The style is needed only for switching auto-hide on; switching it off is allowed without it.
  if (autoHide && (paneStyle_ & AFX_CBRS_AUTOHIDE) == 0) return;
  if (autoHide == autoHide_) return;
  if (autoHide) LeaveTabs();
  autoHide_ = autoHide;
  slide_ = PaneSlide::kIn;
  if (autoHide) {
    // Auto-hide starts from a dock, so a floating, undocked or formerly tabbed pane becomes
    // docked. Its window then stays hidden until Slide brings it out.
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
    // EndSlide ignores a pane that is not sliding, so even an unanimated slide passes through this
    // state.
    slide_ = PaneSlide::kSliding;
    EndSlide();
    return;
  }
  slide_ = PaneSlide::kSliding;
  // When the host answers true it runs the animation and no timer is started here; the pane stays
  // in kSliding until EndSlide is called.
  if (g_paneHost != nullptr && g_paneHost->OnPaneSlide(this, slideOut, steps)) return;
  slideStepsLeft_ = steps;
  SetTimer(kSlideTimerId, kSlideStepMs);
}

void CDockablePane::EndSlide() {
  if (slide_ != PaneSlide::kSliding) return;
  // Steps are left when the slide is cut short. OnTimer comes here with the count at 0 and the
  // timer already killed.
  if (slideStepsLeft_ > 0) {
    slideStepsLeft_ = 0;
    KillTimer(kSlideTimerId);
  }
  slide_ = slidingOut_ ? PaneSlide::kOut : PaneSlide::kIn;
  // The window stays visible while sliding in and is hidden once it has arrived.
  if (!slidingOut_) ShowWindow(SW_HIDE);
  Changed();
  OnSlideEnded(slidingOut_);
}

void CDockablePane::OnAutoHideButtonHover(bool entered) {
  // Hovering counts only while the pane is fully in, so it does not restart a slide under way.
  if (entered && autoHide_ && slide_ == PaneSlide::kIn) Slide(true, true);
}

void CDockablePane::OnTimer(UINT_PTR id) {
  if (id != kSlideTimerId) {
    CWnd::OnTimer(id);
    return;
  }
  // With 6 steps, the first five ticks leave 5 to 1 and return; the sixth reaches 0 and ends the
  // slide.
  if (--slideStepsLeft_ > 0) return;
  KillTimer(kSlideTimerId);
  EndSlide();
}

void CDockablePane::BeginCaptionDrag(CPoint screen, const CRect& shownRect) {
  drag_ = {};
  drag_.pressed = true;
  drag_.start = screen;
  // The pointer's offset inside the pane: a press at (110, 205) on a pane shown at (100, 200)
  // gives (10, 5), which later moves subtract to find the corner.
  drag_.grip = CPoint(screen.x - shownRect.left, screen.y - shownRect.top);
  drag_.size = CSize(shownRect.Width(), shownRect.Height());
}

void CDockablePane::CaptionDragTo(CPoint screen, const CRect& dockRect) {
  if (!drag_.pressed) return;
  if (!drag_.moving) {
    // The drag starts once either axis reaches the threshold; after that, moving back near the
    // start does not stop it.
    if (std::abs(screen.x - drag_.start.x) < kDragThreshold && std::abs(screen.y - drag_.start.y) < kDragThreshold)
      return;
    // A floating pane keeps the size it has; one leaving its dock the size it
    // showed there, which the float may change (the first float of a tray
    // takes its docked place).
    if (IsFloating() && floatingRect_.Width() > 0 && floatingRect_.Height() > 0)
      drag_.size = CSize(floatingRect_.Width(), floatingRect_.Height());
    drag_.moving = true;
  }
  // The pane's rectangle with the grip point kept under the pointer.
  const CRect under(screen.x - drag_.grip.x, screen.y - drag_.grip.y, screen.x - drag_.grip.x + drag_.size.cx,
                    screen.y - drag_.grip.y + drag_.size.cy);
  if (!IsFloating()) {
    // A docked pane is floated by its first real move. If that is refused, the drag is dropped and
    // further moves do nothing until the next BeginCaptionDrag.
    if (!FloatPane(under)) {
      drag_ = {};
      return;
    }
    // Whatever place the float chose, the pane goes under the pointer.
    if (floatingRect_.Width() > 0 && floatingRect_.Height() > 0)
      drag_.size = CSize(floatingRect_.Width(), floatingRect_.Height());
  }
  const CRect moved(under.left, under.top, under.left + drag_.size.cx, under.top + drag_.size.cy);
  // The preview shows the dock area while a release here would dock the pane, and is empty
  // otherwise.
  drag_.preview = CanDockAt(dockRect, screen) ? dockRect : CRect();
  floatingRect_ = moved;
  Changed();
}

bool CDockablePane::CanDockAt(const CRect& dockRect, CPoint screen) const {
  // The right side is the one place a drag can dock to, and the pane must allow it.
  return (dockAlignment_ & CBRS_ALIGN_RIGHT) != 0 && dockRect.PtInRect(screen);
}

bool CDockablePane::EndCaptionDrag(CPoint screen, const CRect& dockRect) {
  const bool moving = drag_.pressed && drag_.moving;
  // Cleared before the host is told of anything, so no preview is left when it looks at the pane.
  drag_ = {};
  if (!moving || !IsFloating() || !CanDockAt(dockRect, screen)) {
    if (moving) Changed();  // the preview goes
    return false;
  }
  DockToFrame(CBRS_ALIGN_RIGHT);
  ShowPane(true, false, true);
  return true;
}

bool CDockablePane::OnShowPaneMenu(CPoint) { return false; }

bool CDockablePane::SaveState(const utils::mirova_ustring& section) const {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return false;
  // An auto-hidden pane counts as shown, although its window is hidden while it is in.
  const bool shown = m_hWnd != nullptr && (autoHide_ || (GetStyle() & WS_VISIBLE) != 0);
  // A tab names its container by the control id of the container's first
  // pane, which every member writes alike; 0 when the pane is no tab.
  int group = 0, index = 0, active = 0;
  if (tabbed_ != nullptr && place_ == PanePlace::kTabbed) {
    const auto& members = tabbed_->GetPanes();
    group = static_cast<int>(members.front()->GetDlgCtrlID());
    index = static_cast<int>(std::find(members.begin(), members.end(), this) - members.begin());
    active = tabbed_->GetActivePane() == this ? 1 : 0;
  }
  // Place is stored one higher than its value, so a missing entry, read as 0, becomes -1 in
  // LoadState. The chain stops at the first failed write, and entries written before it remain.
  return app->WriteProfileInt(section, u"Place", static_cast<int>(place_) + 1) &&
         app->WriteProfileInt(section, u"Alignment", static_cast<int>(alignment_)) &&
         app->WriteProfileInt(section, u"AutoHide", autoHide_ ? 1 : 0) &&
         app->WriteProfileInt(section, u"Visible", shown ? 1 : 0) &&
         app->WriteProfileInt(section, u"FloatLeft", floatingRect_.left) &&
         app->WriteProfileInt(section, u"FloatTop", floatingRect_.top) &&
         app->WriteProfileInt(section, u"FloatRight", floatingRect_.right) &&
         app->WriteProfileInt(section, u"FloatBottom", floatingRect_.bottom) &&
         app->WriteProfileInt(section, u"Width", dockedWidth_) && app->WriteProfileInt(section, u"TabGroup", group) &&
         app->WriteProfileInt(section, u"TabIndex", index) && app->WriteProfileInt(section, u"TabActive", active);
}

namespace {

// Without a display nothing is known of the screens, and every place counts.
bool OnSomeScreen(const CRect& rect) {
  int width = 0, height = 0;
  platform::VirtualScreenSize(width, height);
  if (width <= 0 || height <= 0) return true;
  // Touching the screen area is enough: at a width of 1920, a pane from 1900 to 2100 counts, while
  // one starting at 1920 does not.
  return rect.left < width && rect.right > 0 && rect.top < height && rect.bottom > 0;
}

}  // namespace

bool CDockablePane::LoadState(const utils::mirova_ustring& section) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr || m_hWnd == nullptr) return false;
  const int stored = app->GetProfileInt(section, u"Place", 0) - 1;
  // Relies on kNone and kFloating being the lowest and highest places in the enum.
  if (stored < static_cast<int>(PanePlace::kNone) || stored > static_cast<int>(PanePlace::kFloating)) return false;
  const auto place = static_cast<PanePlace>(stored);
  uint32_t alignment = static_cast<uint32_t>(app->GetProfileInt(section, u"Alignment", 0)) & CBRS_ALIGN_ANY;
  // Exactly one side must be set. Taking 1 away and masking clears the lowest bit, so anything
  // left means two or more sides, and the right is used.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = CBRS_ALIGN_RIGHT;
  const bool autoHide = app->GetProfileInt(section, u"AutoHide", 0) != 0;
  const bool shown = app->GetProfileInt(section, u"Visible", 1) != 0;
  SetDockedWidth(app->GetProfileInt(section, u"Width", 0));
  // The profile answers a rectangle whole and within X's 16-bit coordinates
  // only, so these differences cannot overflow. A rectangle no window can
  // have, or one off every screen, is no place to float at: docked instead.
  CRect floating;
  const bool read = app->Profile().GetRect(section, {u"FloatLeft", u"FloatTop", u"FloatRight", u"FloatBottom"}, floating);
  const bool floatable = read && floating.Width() > 0 && floating.Height() > 0 && floating.Width() <= kLargestSide &&
                         floating.Height() <= kLargestSide && OnSomeScreen(floating);
  // A stored kTabbed matches none of these branches: the pane keeps its present place until
  // LoadStates joins the tabs.
  if (place == PanePlace::kFloating && floatable) {
    floatingRect_ = floating;
    if (!FloatPane(floating)) DockToFrame(alignment);
  } else if (place == PanePlace::kDocked || place == PanePlace::kFloating) {
    // A pane already docked on that side is left alone, which saves the host a needless change.
    if (place_ != PanePlace::kDocked || alignment_ != alignment) DockToFrame(alignment);
    if (floatable) floatingRect_ = floating;
  } else if (place == PanePlace::kNone) {
    UndockPane();
  }
  // Comes after the placing, because DockToFrame does not touch auto-hide and UndockPane and
  // FloatPane switch it off.
  if (autoHide && IsDocked() && !IsFloating()) SetAutoHideMode(true);
  // Tests the pane's own flag, not the stored one, since SetAutoHideMode may have refused. An
  // auto-hidden pane stays hidden until it slides out.
  if (!autoHide_) ShowPane(shown, false, false);
  return true;
}

void CDockablePane::LoadStates(const std::vector<std::pair<CDockablePane*, utils::mirova_ustring>>& panes) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return;
  struct Tab {
    int index;
    CDockablePane* pane;
    bool active;
  };
  std::map<int, std::vector<Tab>> containers;
  for (const auto& [pane, section] : panes) {
    if (pane == nullptr || !pane->LoadState(section)) continue;
    // LoadState answers only whether it worked, so the place is read again to pick out the tabs.
    if (app->GetProfileInt(section, u"Place", 0) - 1 != static_cast<int>(PanePlace::kTabbed)) continue;
    const int container = app->GetProfileInt(section, u"TabGroup", 0);
    if (container <= 0) continue;
    containers[container].push_back(
        {app->GetProfileInt(section, u"TabIndex", 0), pane, app->GetProfileInt(section, u"TabActive", 0) != 0});
  }
  // Whoever docked the panes may have made other containers: each stored one
  // is made again from its first member, docked alone where it was stored.
  for (auto& [container, tabs] : containers) {
    // Tabs with equal stored indices keep the order in which the caller listed them.
    std::stable_sort(tabs.begin(), tabs.end(), [](const Tab& a, const Tab& b) { return a.index < b.index; });
    CDockablePane* first = tabs.front().pane;
    // Takes the first pane out of whatever container it is in, so the first attach below makes a
    // fresh one. For stored indices 2, 0, 1 the pane with 0 is docked and those with 1 and 2 join
    // it in that order.
    first->DockToFrame(first->alignment_);
    CDockablePane* active = first;
    for (const Tab& tab : tabs) {
      if (tab.pane != first) tab.pane->AttachToTabWnd(first, false);
      if (tab.active) active = tab.pane;
    }
    // A lone member has no container, and a pane that could not be attached is not in this one; in
    // both cases no tab is activated.
    if (first->tabbed_ != nullptr && active->tabbed_ == first->tabbed_) {
      first->tabbed_->SetActivePane(active);
      active->Changed();
    }
  }
}

void CDockablePane::OnDestroy() {
  // The timer is stopped while the window is being destroyed, and the zeroed count keeps a later
  // EndSlide from killing it again.
  if (slideStepsLeft_ > 0) KillTimer(kSlideTimerId);
  slideStepsLeft_ = 0;
  CWnd::OnDestroy();
}

}  // namespace mirova::mfc
