#include "ui/controls/stacked_dialog.h"

#include <algorithm>

#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/window_backend.h"

namespace mirova::controls {

CStackedDialog::CStackedDialog(uint32_t placeholderId, uint32_t templateId, mfc::CWnd* parent)
    : CQdDialog(templateId, parent), placeholderId_(placeholderId) {}

bool CStackedDialog::OnInitDialog() {
  CQdDialog::OnInitDialog();
  exStyle_ |= mfc::WS_EX_CONTROLPARENT;
  return true;
}

int32_t CStackedDialog::AddPage(CStackedPage* page) {
  if (page == nullptr || !page->Create(page->GetTemplateId(), this)) return -1;
  // The framework shows a child template as it makes it; a page waits for ShowPage.
  if ((page->GetStyle() & mfc::WS_VISIBLE) != 0) page->ShowWindow(mfc::SW_HIDE);
  pages_.push_back(page);
  if (mfc::CWnd* placeholder = GetDlgItem(placeholderId_)) {
    mfc::CRect area;
    placeholder->GetWindowRect(&area);
    mfc::CPoint origin = area.TopLeft();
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
  activePage_ = page;
}

void CStackedDialog::HidePage(CStackedPage* page) {
  if (page != nullptr) {
    page->OnPageHidden();
    page->ShowWindow(mfc::SW_HIDE);
    OnPageActivated(page, false);
  }
  activePage_ = nullptr;
}

void CStackedDialog::UpdateActivePage(CVellomarModel* model) {
  if (activePage_ != nullptr) activePage_->UpdateFromModel(model);
}

namespace {

// The tab stops under `parent` in creation order, entering the shown pages
// that take part in their parent's chain. A template's controls carry no
// WS_VISIBLE of their own (they show with their dialog), so only the pages'
// flag, which ShowPage keeps, tells what is hidden.
void CollectTabStops(const mfc::CWnd& parent, std::vector<mfc::CWnd*>& out) {
  for (mfc::CWnd* child : parent.GetChildren()) {
    if (!child->IsWindowEnabled()) continue;
    const auto* page = dynamic_cast<const CStackedPage*>(child);
    if (page != nullptr) {
      if ((page->GetStyle() & mfc::WS_VISIBLE) != 0 && (page->GetExStyle() & mfc::WS_EX_CONTROLPARENT) != 0)
        CollectTabStops(*child, out);
    } else if ((child->GetStyle() & mfc::WS_TABSTOP) != 0) {
      out.push_back(child);
    }
  }
}

}  // namespace

mfc::CWnd* CStackedDialog::GetNextTabItem(const mfc::CWnd* from, bool previous) const {
  std::vector<mfc::CWnd*> stops;
  CollectTabStops(*this, stops);
  if (stops.empty()) return nullptr;
  const auto at = std::find(stops.begin(), stops.end(), from);
  if (at == stops.end()) return previous ? stops.back() : stops.front();
  const auto index = static_cast<size_t>(at - stops.begin());
  const size_t count = stops.size();
  return stops[previous ? (index + count - 1) % count : (index + 1) % count];
}

bool CStackedDialog::PreTranslateMessage(mfc::MSG* msg) {
  if (msg != nullptr && msg->message == mfc::WM_KEYDOWN && msg->wParam == mfc::VK_TAB && m_hWnd != nullptr) {
    bool ours = false;
    for (mfc::CWnd* w = mfc::CWnd::FromHandle(msg->hwnd); w != nullptr && !ours; w = w->GetParent()) ours = w == this;
    mfc::IWindowBackend* backend = mfc::AfxGetWindowBackend();
    const bool control = backend != nullptr && (backend->GetAsyncKeyState(mfc::VK_CONTROL) & mfc::kKeyDownState) != 0;
    if (ours && !control) {
      const bool shift = backend != nullptr && (backend->GetAsyncKeyState(mfc::VK_SHIFT) & mfc::kKeyDownState) != 0;
      if (mfc::CWnd* next = GetNextTabItem(mfc::CWnd::GetFocus(), shift)) next->SetFocus();
      return true;
    }
  }
  return CQdDialog::PreTranslateMessage(msg);
}

void CStackedDialog::OnShowWindow(bool show, uint32_t status) {
  CQdDialog::OnShowWindow(show, status);
  for (CStackedPage* page : pages_) page->OnParentShow(show);
}

void CStackedDialog::OnDestroy() {
  pages_.clear();
  // The page windows go with this one; their objects stay the derived dialog's.
  activePage_ = nullptr;
  CQdDialog::OnDestroy();
}

}  // namespace mirova::controls
