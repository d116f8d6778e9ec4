/*
 * Joins a header and a content into one panel that can move between tray dialogs. CreateHeader
 * comes first, as the other calls skip a part that is absent. Attach makes or shows both windows
 * under a dialog and hands them its observer; Detach hides them and clears the observer but keeps
 * the windows. The collapsed flag is held here, not in the windows, so it survives such a move.
 */
#include "viewer/ui/docking_panel.h"

#include "ui/framework/messages.h"
#include "viewer/ui/docking_observers.h"

namespace mirova::viewer {

CDockingPanel::~CDockingPanel() { Destroy(); }

bool CDockingPanel::CreateHeader(int headerId, std::unique_ptr<CPanelContent> content) {
  content_ = std::move(content);
  if (content_ == nullptr) return false;
  header_ = std::make_unique<CPanelHeader>(content_->GetTitle(), headerId);
  RegisterPanelHeaderClass();
  SetCollapsed(false);
  return true;
}

// The flag is stored even before a content window exists; Attach reads it when it decides whether
// to show the content.
void CDockingPanel::SetCollapsed(bool collapsed) {
  collapsed_ = collapsed;
  if (header_ != nullptr) {
    header_->SetExpandedArrow(!collapsed);
    header_->SetToolTip(collapsed ? u"Expand" : u"Collapse");
  }
  if (content_ != nullptr && content_->GetSafeHwnd() != nullptr) {
    content_->ShowWindow(collapsed ? mfc::SW_HIDE : mfc::SW_SHOW);
  }
}

void CDockingPanel::Attach(mfc::CWnd* dialog, IDockingPanelObserver* observer) {
  // The framework cannot move a window to another parent: a window made in
  // another tray is made again in this one (the content keeps its fields).
  if (header_ != nullptr) {
    if (header_->GetSafeHwnd() == nullptr || header_->GetParent() != dialog) {
      header_->CreateHeaderWindow(dialog, observer);
    } else {
      header_->ShowWindow(mfc::SW_SHOW);
    }
    header_->SetObserver(observer);
  }
  if (content_ != nullptr) {
    if (content_->GetSafeHwnd() != nullptr && content_->GetParent() != dialog) content_->DestroyWindow();
    if (content_->GetSafeHwnd() == nullptr) content_->CreateContent(dialog);
    if (content_->GetSafeHwnd() != nullptr) content_->ShowWindow(collapsed_ ? mfc::SW_HIDE : mfc::SW_SHOW);
    content_->SetObserver(observer);
  }
}

// The hidden windows stay children of the old dialog, so attaching there again only has to show
// them.
void CDockingPanel::Detach() {
  if (header_ != nullptr) {
    if (header_->GetSafeHwnd() != nullptr) header_->ShowWindow(mfc::SW_HIDE);
    header_->SetObserver(nullptr);
  }
  if (content_ != nullptr) {
    if (content_->GetSafeHwnd() != nullptr) content_->ShowWindow(mfc::SW_HIDE);
    content_->SetObserver(nullptr);
  }
}

// Both pointers are null afterwards, so the destructor can follow an explicit call without
// repeating the work.
void CDockingPanel::Destroy() {
  header_.reset();
  if (content_ != nullptr) {
    content_->OnPanelHidden();
    // While the object is whole, so that its own destroy handling runs.
    if (content_->GetSafeHwnd() != nullptr) content_->DestroyWindow();
    content_.reset();
  }
}

bool CDockingPanel::ContainsWindow(mfc::HWND window) const {
  return (header_ != nullptr && header_->ContainsWindow(window)) ||
         (content_ != nullptr && content_->ContainsWindow(window));
}

mfc::CPoint CDockingPanel::GetCenter() const {
  // A collapsed panel is measured by its header, since its content window is hidden.
  const mfc::CWnd* window = ShowsContent() ? static_cast<const mfc::CWnd*>(content_.get()) : header_.get();
  mfc::CRect rect;
  if (window != nullptr && window->GetSafeHwnd() != nullptr) window->GetWindowRect(&rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The header's part comes from the last arrangement, not from its window. A header 20 high with a
// content of 150 gives 170, or 20 when collapsed.
int CDockingPanel::GetHeight() const {
  int height = headerRect.Height();
  if (ShowsContent()) height += content_->GetPanelHeight(content_->IsExpanded());
  return height;
}

void CDockingPanel::Enable() {
  if (header_ != nullptr && header_->GetSafeHwnd() != nullptr) header_->Enable();
  if (content_ != nullptr) content_->EnableControls();
}

void CDockingPanel::Disable() {
  if (header_ != nullptr && header_->GetSafeHwnd() != nullptr) header_->Disable();
  if (content_ != nullptr) content_->DisableControls();
}

}  // namespace mirova::viewer
