/*
 * Keeps a set of child pages of which ShowPage leaves at most one visible. Pages are created
 * hidden by AddPage; ShowPage then hides the active page before it activates the next, and each
 * change is reported first to the page and then to the derived dialog. The active page pointer and
 * the page list are shared by all these steps and are dropped when the window is destroyed.
 */
#include "ui/controls/stacked_dialog.h"

#include <algorithm>

#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::controls {

CStackedDialog::CStackedDialog(uint32_t placeholderId, uint32_t templateId, mfc::CWnd* parent)
    : CQdDialog(templateId, parent), placeholderId_(placeholderId) {}

bool CStackedDialog::OnInitDialog() {
  CQdDialog::OnInitDialog();
  ModifyStyleEx(0, mfc::WS_EX_CONTROLPARENT);
  return true;
}

int32_t CStackedDialog::AddPage(CStackedPage* page) {
  // A failed page never enters the list, so the indexes already given out stay valid.
  if (page == nullptr || !page->Create(page->GetTemplateId(), this)) return -1;
  // The framework shows a child template as it makes it; a page waits for ShowPage.
  if ((page->GetStyle() & mfc::WS_VISIBLE) != 0) page->ShowWindow(mfc::SW_HIDE);
  pages_.push_back(page);
  if (mfc::CWnd* placeholder = GetDlgItem(placeholderId_)) {
    mfc::CRect area;
    placeholder->GetWindowRect(&area);
    mfc::CPoint origin = area.TopLeft();
    // Window rectangles are in screen coordinates, but a child is moved in its parent's client
    // area. Only the corner is converted, the page keeps its own size: a corner at (10, 40) and a
    // 300 by 200 page give {10, 40, 310, 240}.
    ScreenToClient(&origin);
    mfc::CRect rect;
    page->GetWindowRect(&rect);
    page->MoveWindow({origin.x, origin.y, origin.x + rect.Width(), origin.y + rect.Height()}, false);
  }
  page->EnableWindow(true);
  return static_cast<int32_t>(pages_.size()) - 1;
}

void CStackedDialog::ShowPage(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return;
  ShowPage(pages_[static_cast<size_t>(index)]);
}

void CStackedDialog::ShowPage(CStackedPage* page) {
  // Showing the active page again must not run its hooks twice.
  if (page == activePage_) return;
  HidePage(activePage_);
  if (page != nullptr) ActivatePage(page);
}

void CStackedDialog::ActivatePage(CStackedPage* page) {
  if (page != nullptr) {
    page->ShowWindow(mfc::SW_SHOW);
    page->Invalidate();
    page->UpdateWindow();
    page->OnPageShown();
    OnPageActivated(page, true);
  }
  // Set after the hooks, so during them GetActivePage still answers the earlier value, which is
  // null when called from ShowPage.
  activePage_ = page;
}

void CStackedDialog::HidePage(CStackedPage* page) {
  if (page != nullptr) {
    // The page is told while it is still the active one and not yet hidden.
    page->OnPageHidden();
    page->ShowWindow(mfc::SW_HIDE);
    OnPageActivated(page, false);
  }
  activePage_ = nullptr;
}

void CStackedDialog::UpdateActivePage(CVellomarModel* model) {
  if (activePage_ != nullptr) activePage_->UpdateFromModel(model);
}

std::vector<mfc::CWnd*> CStackedDialog::GetTabOrder() const {
  // The pages come where they are shown, at their placeholder, not where
  // their late making would put them.
  std::vector<mfc::CWnd*> order = CQdDialog::GetTabOrder();
  const auto isPage = [this](const mfc::CWnd* window) {
    return std::find(pages_.begin(), pages_.end(), window) != pages_.end();
  };
  // Taken out first so that no page is listed twice. With placeholder P, the order A, P, B, page
  // becomes A, P, page, B.
  order.erase(std::remove_if(order.begin(), order.end(), isPage), order.end());
  const mfc::CWnd* placeholder = GetDlgItem(placeholderId_);
  auto at = std::find(order.begin(), order.end(), placeholder);
  // Without the placeholder in the order, the pages go last.
  at = at == order.end() ? order.end() : at + 1;
  order.insert(at, pages_.begin(), pages_.end());
  return order;
}

void CStackedDialog::OnShowWindow(bool show, uint32_t status) {
  CQdDialog::OnShowWindow(show, status);
  // Hidden pages are told too, not just the active one.
  for (CStackedPage* page : pages_) page->OnParentShow(show);
}

void CStackedDialog::OnDestroy() {
  pages_.clear();
  // The page windows go with this one; their objects stay the derived dialog's.
  activePage_ = nullptr;
  CQdDialog::OnDestroy();
}

}  // namespace mirova::controls
