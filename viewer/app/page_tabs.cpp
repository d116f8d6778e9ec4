/*
 * Keeps a row of tabs and its selection, and mirrors them in a GTK strip. Edits change the tab
 * list first and then push the whole list to the widget through Changed. Clicks come back from the
 * widget and go to the parent window as WM_NOTIFY messages. The page variant adds, moves, renames
 * and removes its tabs as page notifications arrive, so the parent hears of clicks and not of
 * changes made by the program.
 */
#include "viewer/app/page_tabs.h"

#include <algorithm>
#include <cstdlib>

#include "model/core/entity.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "ui/controls/draw/log_font.h"
#include "ui/controls/gtk/tab_strip_widget.h"
#include "ui/framework/messages.h"
#include "viewer/app/viewer_view.h"

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

namespace {

// The control-bar bits of a pane style (CBRS_ALL): they stay with the pane.
constexpr uint32_t kBarBits = 0x0040FFFF;
// What the status-bar host reports as its vertical border, and the system's
// one-pixel border, in the height of the strip.
constexpr int kHostVerticalBorder = 2;
constexpr int kSystemBorder = 1;

}  // namespace

CTabBar::CTabBar() = default;

CTabBar::~CTabBar() = default;

bool CTabBar::Create(mfc::CWnd* parent, uint32_t style, uint32_t id) {
  // The bar bits are kept aside and masked out of the window style, where they would mean
  // something else.
  barStyle_ = style & kBarBits;
  return mfc::CWnd::Create({}, (style & ~kBarBits) | mfc::WS_CHILD, mfc::CRect(), parent, id);
}

int CTabBar::OnCreate(mfc::CREATESTRUCT* cs) {
  if (mfc::CWnd::OnCreate(cs) == -1) return -1;
  // Inert without the GTK backend.
  widget_ = std::make_unique<mirova::controls::gtk::TabStripWidget>(
      m_hWnd, [this](int index) { OnTabClicked(index); }, [this](int index) { return GetTooltipText(index); });
  // Shows tabs that were inserted before the window existed.
  Changed();
  return 0;
}

void CTabBar::OnDestroy() {
  // The widget goes before the window it sits in. Later edits still change the list, but Changed
  // then has nothing to update.
  widget_.reset();
  mfc::CWnd::OnDestroy();
}

int CTabBar::InsertItem(ITabInfo* item, int index) {
  if (item == nullptr) return -1;
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  // The bar keeps the bare pointer, so an item must be deleted here before it dies. The text is a
  // copy, which a rename reaches only through UpdateItemText.
  tabs_.insert(tabs_.begin() + index, Tab{item, item->GetTabText(), false});
  if (selected_ >= index) ++selected_;
  HighlightOnly(index);
  // A new tab becomes the selected and highlighted one, without a notice to the parent.
  selected_ = index;
  Changed();
  return index;
}

int CTabBar::FindItem(const ITabInfo* item) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (tabs_[static_cast<size_t>(i)].item == item) return i;
  return -1;
}

bool CTabBar::DeleteItem(int index) {
  if (!Valid(index)) return false;
  tabs_.erase(tabs_.begin() + index);
  // As the tab control does: deleting the selected tab leaves none selected.
  if (selected_ == index) selected_ = -1;
  else if (selected_ > index) --selected_;
  Changed();
  return true;
}

void CTabBar::DeleteAllItems() {
  tabs_.clear();
  selected_ = -1;
  Changed();
}

// The target is the tab's index after the move. Of A, B, C, D, moving 0 to 2 gives B, C, A, D.
int CTabBar::MoveItem(int from, int to) {
  if (from < 0 || to < 0) return -1;
  if (from == to) return from;
  ITabInfo* item = GetItem(from);
  if (item == nullptr) return -1;
  // The selection follows its tab through the move.
  ITabInfo* selectedItem = GetItem(selected_);
  const int selectedIndex = selected_;
  tabs_.erase(tabs_.begin() + from);
  // Clamped after the removal, so that a target past the end means last: with four tabs, 9 becomes
  // 3.
  if (to > GetItemCount()) to = GetItemCount();
  tabs_.insert(tabs_.begin() + to, Tab{item, item->GetTabText(), false});
  if (selectedIndex == from) {
    selected_ = to;
  } else if (selectedItem != nullptr) {
    // Follows the selected tab through the removal and then the insertion. With C selected at 2 of
    // A, B, C, D, moving D from 3 to 1 leaves it at 2 after the removal, and the insertion pushes
    // it to 3.
    int shifted = selectedIndex;
    if (selectedIndex > from) --shifted;
    if (shifted >= to) ++shifted;
    selected_ = shifted;
  }
  // The moved tab was put back without its highlight, so this restores it.
  HighlightOnly(selected_);
  Changed();
  return to;
}

// An invalid index, such as FindItem's -1, clears the selection.
void CTabBar::SelectItem(int index) {
  if (!Valid(index)) index = -1;
  HighlightOnly(index);
  selected_ = index;
  Changed();
}

bool CTabBar::UpdateItemText(int index) {
  ITabInfo* item = GetItem(index);
  if (item == nullptr) return false;
  tabs_[static_cast<size_t>(index)].text = item->GetTabText();
  Changed();
  return true;
}

ITabInfo* CTabBar::GetItem(int index) const { return Valid(index) ? tabs_[static_cast<size_t>(index)].item : nullptr; }

mirova_ustring CTabBar::GetItemText(int index) const {
  return Valid(index) ? tabs_[static_cast<size_t>(index)].text : mirova_ustring();
}

bool CTabBar::IsHighlighted(int index) const { return Valid(index) && tabs_[static_cast<size_t>(index)].highlighted; }

mirova_ustring CTabBar::GetTooltipText(int index) const {
  ITabInfo* item = GetItem(index);
  return item != nullptr ? item->GetTabTooltip() : mirova_ustring();
}

mfc::CSize CTabBar::CalcFixedSize() const {
  const mirova::controls::LogFontW font = mirova::controls::GetDefaultGuiFont();
  // A negative height is the character height without the internal leading.
  const int textHeight = std::abs(font.lfHeight);
  // With a font height of -11 this is 11 - 1 + 4 + 5 = 19 pixels; a widget that asks for more gets
  // it.
  int height = textHeight - 1 + 2 * kHostVerticalBorder + 5 * kSystemBorder;
  if (widget_ != nullptr) height = std::max(height, widget_->GetPreferredHeight());
  return {kFixedWidth, height};
}

int CTabBar::GetMinimumWidth() const { return widget_ != nullptr ? widget_->GetMinimumWidth() : 0; }

void CTabBar::OnTabClicked(int index) {
  ITabInfo* item = GetItem(index);
  if (item != nullptr && index != selected_) {
    // Only the selection moves on a click; the highlight stays on the old tab until SelectItem is
    // called.
    selected_ = index;
    Changed();
    Notify(kSelChangeCode, nullptr);
  }
  // Sent for a click on the selected tab too, and with null data when no tab was hit. On a change
  // it follows the selection notice.
  Notify(kClickCode, item != nullptr ? ClickData(item) : nullptr);
}

void CTabBar::Notify(uint32_t code, void* itemData) {
  mfc::CWnd* parent = GetParent();
  if (parent == nullptr) return;
  // The notice lives on the stack and SendMessage returns after the parent has handled it, so the
  // parent must not keep its address.
  NMSCENETABCLICK notice;
  notice.hdr.hwndFrom = m_hWnd;
  notice.hdr.idFrom = GetDlgCtrlID();
  notice.hdr.code = code;
  notice.itemData = itemData;
  parent->SendMessage(mfc::WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<mfc::LPARAM>(&notice));
}

void CTabBar::HighlightOnly(int index) {
  for (int i = 0; i < GetItemCount(); ++i) tabs_[static_cast<size_t>(i)].highlighted = i == index;
}

void CTabBar::Changed() {
  if (widget_ == nullptr) return;
  std::vector<mirova::controls::gtk::TabStripWidget::Tab> shown;
  shown.reserve(tabs_.size());
  for (const Tab& tab : tabs_) shown.push_back({tab.text, tab.highlighted});
  widget_->SetTabs(shown, selected_);
}

// --- scene tabs ---------------------------------------------------------------------

CPageTabs::~CPageTabs() {
  // The notification centre holds a plain pointer to this bar, which must be withdrawn before the
  // bar goes.
  if (registered_) CNotificationCenter::GetInstance().RemoveObserver(kPageNotification, this);
}

bool CPageTabs::Create(mfc::CWnd* parent, uint32_t style, uint32_t id) {
  if (!CTabBar::Create(parent, style, id)) return false;
  if (!registered_) CNotificationCenter::GetInstance().AddObserver(kPageNotification, this);
  registered_ = true;
  return true;
}

int CPageTabs::AddPage(CVellomarPage* page) {
  if (page == nullptr) return -1;
  // The page's own index decides the place; one beyond the end of the bar appends.
  return InsertItem(page, page->GetIndex());
}

void CPageTabs::OnNotification(const char* name, void* data) {
  if (name == nullptr || std::string_view(name) != kPageNotification || data == nullptr) return;
  const auto* notice = static_cast<const PageNotification*>(data);
  CVellomarPage* page = notice->page;
  switch (notice->code) {
    case 0:
      // Adding uses the page's index, and the index InsertItem really used is what gets selected.
      if (page != nullptr) SelectItem(AddPage(page));
      else SelectItem(-1);
      break;
    case 1:
      if (page != nullptr) DeleteItem(FindItem(page));
      break;
    case 2:
      // The page already answers its new index, while the bar still finds it at the old one.
      if (page != nullptr) MoveItem(FindItem(page), page->GetIndex());
      break;
    case 3:
      SelectItem(page != nullptr ? FindItem(page) : -1);
      break;
    case 4:
      if (page != nullptr) UpdateItemText(FindItem(page));
      break;
    case 5:
      SelectItem(-1);
      DeleteAllItems();
      break;
    default:
      break;
  }
}

void* CPageTabs::ClickData(ITabInfo* item) const {
  auto* page = dynamic_cast<CVellomarPage*>(item);
  // The cast to CEntity comes before the pointer turns into void, as the base may lie at another
  // address than the page. A receiver must cast back to CEntity first.
  return page != nullptr ? static_cast<CEntity*>(page) : nullptr;
}
