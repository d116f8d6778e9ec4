/*
 * Gives panels in a tray their common behaviour: remembered height and expanded state, show and
 * hide hooks, keyboard routing, tooltips and resizing, plus a variant that shows one of several
 * pages. Showing a panel runs OnPanelShown, then UpdatePanel, then applies the height; hiding runs
 * OnPanelHidden, then OnAfterPanelHidden. height_ is the shared state: it starts from the template
 * or the preferences, follows size messages and is saved on destruction. Expanding and ApplyResize
 * finish by telling the observer, so that it can react to the new size.
 */
#include "viewer/ui/panel_content.h"

#include "common/prefs/preferences.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/messages.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/view.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"
#include "viewer/ui/docking_observers.h"

namespace mirova::viewer {

namespace {

// A local static is built on first use, so a handler can be set even during the start-up of
// another source file.
ViewKeyHandler& KeyHandler() {
  static ViewKeyHandler handler;
  return handler;
}

// WM_SYSKEYDOWN brings the keys pressed with Alt, and F10, which WM_KEYDOWN does not report.
bool IsKeyDown(const mfc::MSG* msg) {
  return msg != nullptr && (msg->message == mfc::WM_KEYDOWN || msg->message == mfc::WM_SYSKEYDOWN);
}

// The control id a tooltip request is about: the tool's window id when the tool is a window.
uint32_t ToolControlId(const mfc::NMTTDISPINFO* info) {
  if ((info->uFlags & mfc::TTF_IDISHWND) == 0) return static_cast<uint32_t>(info->hdr.idFrom);
  const mfc::CWnd* tool = mfc::CWnd::FromHandle(reinterpret_cast<mfc::HWND>(info->hdr.idFrom));
  return tool != nullptr ? tool->GetDlgCtrlID() : 0;
}

// Reaches children at any depth but not the window itself. Earlier states are not remembered:
// enabling also turns on controls that had been disabled one by one.
void EnableTree(mfc::CWnd* window, bool enable) {
  for (mfc::CWnd* child : window->GetChildren()) {
    child->EnableWindow(enable);
    EnableTree(child, enable);
  }
}

// Climbs the parent chain from the window, so the root itself counts as below the root.
bool IsBelow(const mfc::CWnd* root, mfc::HWND window) {
  for (mfc::CWnd* w = mfc::CWnd::FromHandle(window); w != nullptr; w = w->GetParent()) {
    if (w == root) return true;
  }
  return false;
}

// An edit box the user can type into. Controls made from a template are
// plain windows: the template says which of them are edit boxes.
bool IsEditableEdit(const mfc::CWnd& dialog, uint32_t templateId, uint32_t controlId) {
  const mfc::CWnd* control = controlId != 0 ? dialog.GetDlgItem(controlId) : nullptr;
  if (control == nullptr) return false;
  bool edit = dynamic_cast<const mfc::CEdit*>(control) != nullptr;
  if (const mfc::DialogTemplate* dialogTemplate = mfc::DialogTemplates::Find(templateId)) {
    for (const mfc::DialogControl& item : dialogTemplate->controls) {
      if (item.id == controlId && item.kind == mfc::ControlKind::kEdit) edit = true;
    }
  }
  // A read-only edit box does not count, so keys pressed in it can go to the view.
  return edit && (control->GetStyle() & mfc::ES_READONLY) == 0;
}

}  // namespace

void SetViewKeyHandler(ViewKeyHandler handler) { KeyHandler() = std::move(handler); }

// A handler that is set replaces the default route completely: its answer is final, even when it
// is false. Setting an empty handler brings back the route through the main frame's active view.
bool OfferKeyToActiveView(mfc::MSG* msg) {
  if (KeyHandler()) return KeyHandler()(msg);
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
  mfc::CView* view = frame != nullptr ? frame->GetActiveView() : nullptr;
  return view != nullptr && view->PreTranslateMessage(msg);
}

CPanelContent::CPanelContent(uint32_t templateId) : mfc::CDialog(templateId, nullptr), templateId_(templateId) {}

void CPanelContent::GetTitle(utils::mirova_ustring& title) const { title = u"Panel Content"; }
int CPanelContent::GetMinHeight() const { return 100; }
void CPanelContent::OnPanelShown() {}
void CPanelContent::OnPanelHidden() {}
void CPanelContent::UpdatePanel() {}
void CPanelContent::OnAfterPanelHidden() {}
void CPanelContent::InvalidatePanel() { Invalidate(true); }
utils::mirova_ustring CPanelContent::GetToolTipText(uint32_t) const { return {}; }
// The base height is the same in both states, so a panel that should change size on expanding has
// to override this.
int CPanelContent::GetPanelHeight(bool) const { return height_; }
void CPanelContent::OnControlsEnabled() {}
mfc::CWnd* CPanelContent::GetWheelTarget(mfc::CPoint, bool) { return nullptr; }
bool CPanelContent::CanChangeExpanded(bool) const { return true; }
void CPanelContent::OnExpandedChanged() {}

// Tab stays with the panel whatever has the focus, since the dialog uses it to move between
// controls. Other keys stay only while the focus is in an editable edit box.
bool CPanelContent::WantsKey(uint32_t controlId, uint32_t key) const {
  return key == mfc::VK_TAB || IsEditableEdit(*this, templateId_, controlId);
}

// The section ends in the title, so panels with equal titles share their height and expanded
// state, and a changed title starts a new section.
utils::mirova_ustring CPanelContent::GetPreferenceSection() const {
  utils::mirova_ustring section = u"Workspace\\Trays\\Dialogs\\";
  section += GetTitle();
  return section;
}

// With a minimum of 100, a saved 240 gives 240, while a saved 80 or no value at all gives -1,
// meaning no usable height.
int CPanelContent::ReadSavedHeight() const {
  const int height = prefs::Get().GetInt(GetPreferenceSection(), u"height", -1);
  return height != -1 && height >= GetMinHeight() ? height : -1;
}

void CPanelContent::SaveHeight(int height) {
  if (height == -1) return;
  // A panel without a resizer stores -1, which reads back as no saved height, so next time it
  // starts from its template's height.
  prefs::Get().SetInt(GetPreferenceSection(), u"height", resizer_.GetSafeHwnd() != nullptr ? height : -1);
}

int CPanelContent::WindowHeight() const {
  mfc::CRect rect;
  GetWindowRect(&rect);
  return rect.bottom - rect.top;
}

void CPanelContent::ResizeWindowTo(int height) {
  mfc::CRect rect;
  GetWindowRect(&rect);
  SetWindowPos(nullptr, 0, 0, rect.right - rect.left, height,
               mfc::SWP_NOMOVE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
}

void CPanelContent::ApplySavedHeight() {
  // Skipping an equal height avoids a needless size message; a height below the minimum is not
  // applied.
  if (GetSafeHwnd() != nullptr && height_ >= GetMinHeight() && height_ != WindowHeight()) ResizeWindowTo(height_);
}

bool CPanelContent::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  mfc::CRect rect;
  GetWindowRect(&rect);
  // The template's size is measured first, as the fallback when the preferences hold no usable
  // height. A saved height changes only height_ here; the window itself follows in OnShowWindow.
  height_ = rect.bottom - rect.top;
  initialWidth_ = rect.right - rect.left;
  const int saved = prefs::Get().GetInt(GetPreferenceSection(), u"height", -1);
  if (saved != -1 && saved >= GetMinHeight()) height_ = saved;
  expanded_ = prefs::Get().GetBool(GetPreferenceSection(), u"Expand", expanded_);
  EnableToolTips(true);
  return true;
}

void CPanelContent::OnShowWindow(bool show, uint32_t status) {
  if (show) {
    // The height comes last, after the panel has had the chance to fill itself.
    OnPanelShown();
    UpdatePanel();
    ApplySavedHeight();
  } else {
    OnPanelHidden();
    OnAfterPanelHidden();
  }
  mfc::CDialog::OnShowWindow(show, status);
}

void CPanelContent::OnSize(uint32_t type, int cx, int cy) {
  mfc::CDialog::OnSize(type, cx, cy);
  // Takes the whole window's height, not cy, which covers only the client area; the saved value
  // and the resizing functions work with the whole window too.
  height_ = WindowHeight();
}

void CPanelContent::OnDestroy() {
  // Must happen now: the parent hears of its destruction before its children are destroyed, so
  // SaveHeight can still see the resizer's window.
  SaveHeight(height_);
  mfc::CDialog::OnDestroy();
}

bool CPanelContent::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  auto* header = reinterpret_cast<mfc::NMHDR*>(lParam);
  if (header != nullptr && header->code == mfc::TTN_NEEDTEXTW) {
    auto* info = reinterpret_cast<mfc::NMTTDISPINFO*>(lParam);
    const utils::mirova_ustring text = GetToolTipText(ToolControlId(info));
    // An empty text leaves the request to the base class.
    if (!text.empty()) {
      mfc::SetToolTipText(info, text);
      if (result != nullptr) *result = 0;
      return true;
    }
  }
  return mfc::CDialog::OnNotify(wParam, lParam, result);
}

bool CPanelContent::PreTranslateMessage(mfc::MSG* msg) {
  if (IsKeyDown(msg)) {
    mfc::CWnd* focus = mfc::CWnd::GetFocus();
    const uint32_t focusId = focus != nullptr ? focus->GetDlgCtrlID() : 0;
    // A key goes to the view only if the panel does not want it, and reaches the dialog if the
    // view does not take it. Delete pressed on a button is offered to the view, while in an
    // editable edit box it stays there.
    if (!WantsKey(focusId, static_cast<uint32_t>(msg->wParam)) && OfferKeyToActiveView(msg)) return true;
  }
  return mfc::CDialog::PreTranslateMessage(msg);
}

void CPanelContent::SetExpanded(bool expanded) {
  // A panel can refuse the change through CanChangeExpanded; a refused or repeated state is
  // neither saved nor announced.
  if (!CanChangeExpanded(expanded) || expanded_ == expanded) return;
  expanded_ = expanded;
  prefs::Get().SetBool(GetPreferenceSection(), u"Expand", expanded_);
  // The flag is already switched when the height is asked for and the window resized, so code run
  // by the size message sees the new state. Without a window the state is still saved and
  // announced.
  const int height = GetPanelHeight(expanded_);
  if (GetSafeHwnd() != nullptr && height != WindowHeight()) ResizeWindowTo(height);
  OnExpandedChanged();
  if (observer_ != nullptr) observer_->OnPanelResized();
}

bool CPanelContent::CreateResizer(uint32_t placeholderId) {
  mfc::CWnd* placeholder = GetDlgItem(placeholderId);
  if (placeholder == nullptr) return false;
  mfc::CRect rect;
  // The rectangle has to be read before the placeholder is destroyed, and converted because
  // GetWindowRect gives screen coordinates. If creating the grip then fails, the placeholder is
  // gone all the same.
  placeholder->GetWindowRect(&rect);
  ScreenToClient(&rect);
  // The grip takes the placeholder's place and id.
  placeholder->DestroyWindow();
  if (!resizer_.Create(mfc::WS_CHILD | mfc::WS_VISIBLE, rect, this, placeholderId)) return false;
  resizer_.SetResizee(this);
  return true;
}

// Puts the grip at the bottom, keeping its left edge and height, and returns the lowest position
// left for other controls. With bottom 200 and a grip 6 high, the grip covers 194 to 200 and the
// result is 193; without a grip it is 200.
int CPanelContent::PlaceResizer(int right, int bottom) {
  if (resizer_.GetSafeHwnd() == nullptr) return bottom;
  mfc::CRect rect;
  resizer_.GetWindowRect(&rect);
  ScreenToClient(&rect);
  const int height = rect.bottom - rect.top;
  resizer_.MoveWindow(mfc::CRect(rect.left, bottom - height, right, bottom));
  return bottom - height - 1;
}

void CPanelContent::SetControlsEnabled(bool enable) {
  // Repeated calls stop here; otherwise a second EnableControls would turn on controls that
  // EnableControl had disabled since.
  if (controlsEnabled_ == enable) return;
  controlsEnabled_ = enable;
  EnableTree(this, enable);
  // EnableTree has just enabled everything below, so this is the place for a panel to disable
  // again what its state does not allow.
  if (enable) OnControlsEnabled();
}

void CPanelContent::DisableControls() { SetControlsEnabled(false); }
void CPanelContent::EnableControls() { SetControlsEnabled(true); }

void CPanelContent::EnableControl(uint32_t id, bool enable) {
  if (mfc::CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
}

bool CPanelContent::ContainsWindow(mfc::HWND window) const {
  return window != nullptr && GetSafeHwnd() != nullptr && IsBelow(this, window);
}

// Moves only the right edge; the other three stay where they are.
void CPanelContent::StretchControl(mfc::CWnd* control, int right) {
  if (control == nullptr || control->GetSafeHwnd() == nullptr) return;
  mfc::CRect rect;
  control->GetWindowRect(&rect);
  ScreenToClient(&rect);
  control->MoveWindow(mfc::CRect(rect.left, rect.top, right, rect.bottom));
}

// Runs the same hooks as OnShowWindow, but touches neither the window nor its height.
void CPanelContent::SetShown(bool shown) {
  if (shown) {
    OnPanelShown();
    UpdatePanel();
  } else {
    OnPanelHidden();
    OnAfterPanelHidden();
  }
}

// Shortens a change that would go below the minimum: at height 150 with a minimum of 100, a change
// of -80 becomes -50. Growth has no limit here.
int CPanelContent::LimitResize(int heightChange) {
  if (height_ + heightChange < GetMinHeight()) return GetMinHeight() - height_;
  return heightChange;
}

void CPanelContent::ApplyResize(int heightChange) {
  if (heightChange == 0) return;
  int height = height_ + heightChange;
  // The minimum is enforced again, so a change that did not pass through LimitResize cannot make
  // the panel too small.
  if (height < GetMinHeight()) height = GetMinHeight();
  if (GetSafeHwnd() != nullptr) {
    mfc::CRect rect;
    GetWindowRect(&rect);
    // MoveWindow places a child in its parent's client coordinates, while GetWindowRect gives
    // screen coordinates; without the conversion the panel would jump.
    if (mfc::CWnd* parent = GetParent()) parent->ScreenToClient(&rect);
    MoveWindow(mfc::CRect(rect.left, rect.top, rect.right, rect.top + height), true);
  }
  // Set here as well as in OnSize, so the height is also kept while there is no window. The
  // observer then finds the new value.
  height_ = height;
  if (observer_ != nullptr) observer_->OnPanelResized();
}

// Creates the page's window as a child at x, y, keeping its own size, and returns the index
// SelectPage takes, or -1 for a null page or a failed creation. The page is not owned and must
// outlive its use here.
int CPanelContentStacked::AddPage(controls::CStackedPage* page, int x, int y) {
  if (page == nullptr || !page->Create(page->GetTemplateId(), this)) return -1;
  page->SetWindowPos(nullptr, x, y, 0, 0, mfc::SWP_NOSIZE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
  page->EnableWindow(true);
  pages_.push_back(page);
  return static_cast<int>(pages_.size()) - 1;
}

void CPanelContentStacked::SelectPage(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  controls::CStackedPage* page = pages_[static_cast<size_t>(index)];
  if (page == current_) return;
  // The old page is told and hidden before the new one appears. OnPageChanged runs with current_
  // still on the old page for the first call, but null for the second, so an override should use
  // its argument.
  if (current_ != nullptr) {
    current_->OnPageHidden();
    current_->ShowWindow(mfc::SW_HIDE);
    OnPageChanged(current_, false);
    current_ = nullptr;
  }
  page->ShowWindow(mfc::SW_SHOW);
  page->Invalidate(true);
  page->UpdateWindow();
  page->OnPageShown();
  OnPageChanged(page, true);
  current_ = page;
}

// A handle that belongs to none of the pages leaves the selection as it is.
void CPanelContentStacked::SelectPage(mfc::HWND pageWindow) {
  for (size_t k = 0; k < pages_.size(); ++k) {
    if (pages_[k]->GetSafeHwnd() == pageWindow) SelectPage(static_cast<int>(k));
  }
}

bool CPanelContentStacked::OnInitDialog() { return CPanelContent::OnInitDialog(); }

bool CPanelContentStacked::WantsKey(uint32_t controlId, uint32_t key) const {
  if (CPanelContent::WantsKey(controlId, key)) return true;
  // The base looks at the panel's own controls and template, so an edit box on the current page
  // has to be looked up in that page and its template.
  return current_ != nullptr && IsEditableEdit(*current_, current_->GetTemplateId(), controlId);
}

void CPanelContentStacked::OnShowWindow(bool show, uint32_t status) {
  // Each page hears of the change, not just the current one, and before the panel's own hooks run.
  for (controls::CStackedPage* page : pages_) page->OnParentShow(show);
  CPanelContent::OnShowWindow(show, status);
}

void CPanelContentStacked::OnDestroy() {
  // Forgets the pages without deleting them, since they belong to someone else.
  pages_.clear();
  current_ = nullptr;
  CPanelContent::OnDestroy();
}

bool CPanelContentStacked::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  auto* header = reinterpret_cast<mfc::NMHDR*>(lParam);
  // Only tooltip text requests go to the current page; other notifications, and requests made
  // while no page is selected, are handled by the panel.
  if (header != nullptr && header->code == mfc::TTN_NEEDTEXTW && current_ != nullptr) {
    // The page answers through its own notification handling (its tooltip text).
    return static_cast<mfc::CWnd*>(current_)->OnWndMsg(mfc::WM_NOTIFY, wParam, lParam, result);
  }
  return CPanelContent::OnNotify(wParam, lParam, result);
}

}  // namespace mirova::viewer
