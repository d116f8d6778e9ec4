/*
 * Keeps a menu as a tree of items that each menu owns, and brings it to the screen through the
 * window backend. Inserting or removing items bumps a revision counter; changes of state alone do
 * not. Before a popup is shown, UpdateItems asks a command target about each command item and
 * writes the answers back, using the counter to notice a handler that rebuilt the list. When a
 * top-level menu is destroyed, its command ids are passed to one process-wide function, if one is
 * set.
 */
#include "ui/framework/menu.h"

#include "ui/framework/cmd_ui.h"
#include "ui/framework/messages.h"
#include "ui/framework/window_backend.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

namespace {

// A function-local static is built on first use, so setting the walk and destroying a menu can
// come in either order.
std::function<void(uint32_t)>& DestroyWalk() {
  static std::function<void(uint32_t)> walk;
  return walk;
}

}  // namespace

// The walk runs in the destructor's body, while items_ and the sub-menus still exist.
CMenu::~CMenu() {
  // A sub-menu's items were walked with its parent's.
  if (const auto& walk = DestroyWalk(); walk && !isSubMenu_) Walk(walk);
}

void CMenu::SetDestroyWalk(std::function<void(uint32_t id)> walk) { DestroyWalk() = std::move(walk); }

void CMenu::Walk(const std::function<void(uint32_t)>& walk) const {
  for (const auto& item : items_) {
    if (item->subMenu != nullptr) item->subMenu->Walk(walk);
    else if ((item->state & MF_SEPARATOR) == 0) walk(item->id);
  }
}

// A separator drops the id and text it was given, so its id stays 0. For a command, flags outside
// the three state bits are discarded.
std::unique_ptr<CMenu::Item> CMenu::MakeItem(uint32_t flags, uint32_t id, const utils::mirova_ustring& text) {
  auto item = std::make_unique<Item>();
  if ((flags & MF_SEPARATOR) != 0) {
    item->state = MF_SEPARATOR;
    return item;
  }
  item->text = text;
  item->id = id;
  item->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  item->check = (flags & MF_CHECKED) != 0 ? 1 : 0;
  return item;
}

bool CMenu::AppendMenu(uint32_t flags, uint32_t id, const utils::mirova_ustring& text) {
  return InsertMenu(-1, flags, id, text);
}

bool CMenu::InsertMenu(int position, uint32_t flags, uint32_t id, const utils::mirova_ustring& text) {
  if ((flags & MF_POPUP) != 0) return false;  // sub-menus come through InsertSubMenu
  // With three items, positions -1 and 7 both become 3, the end; position 1 inserts before the
  // second item.
  const size_t at = position < 0 || static_cast<size_t>(position) > items_.size() ? items_.size()
                                                                                   : static_cast<size_t>(position);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), MakeItem(flags, id, text));
  ++revision_;
  return true;
}

CMenu* CMenu::AppendSubMenu(const utils::mirova_ustring& text) { return InsertSubMenu(-1, text); }

CMenu* CMenu::InsertSubMenu(int position, const utils::mirova_ustring& text) {
  const size_t at = position < 0 || static_cast<size_t>(position) > items_.size() ? items_.size()
                                                                                   : static_cast<size_t>(position);
  auto item = std::make_unique<Item>();
  item->text = text;
  item->state = MF_POPUP;
  item->subMenu = std::make_unique<CMenu>();
  // Keeps the sub-menu's destructor from reporting ids that its parent's walk has already
  // reported.
  item->subMenu->isSubMenu_ = true;
  // Taken before the move empties `item`. The menu sits behind a unique_ptr, so the pointer
  // survives later growth of items_, until its item is removed.
  CMenu* sub = item->subMenu.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  ++revision_;
  return sub;
}

bool CMenu::RemoveMenu(int position) {
  if (GetItem(position) == nullptr) return false;
  items_.erase(items_.begin() + position);
  ++revision_;
  return true;
}

const CMenu::Item* CMenu::GetItem(int position) const {
  return position >= 0 && static_cast<size_t>(position) < items_.size() ? items_[static_cast<size_t>(position)].get()
                                                                         : nullptr;
}

uint32_t CMenu::GetMenuItemID(int position) const {
  const Item* item = GetItem(position);
  if (item == nullptr || item->subMenu != nullptr) return 0xFFFFFFFFu;
  return item->id;
}

uint32_t CMenu::GetMenuState(int position) const {
  const Item* item = GetItem(position);
  return item != nullptr ? item->state : 0xFFFFFFFFu;
}

CMenu* CMenu::GetSubMenu(int position) const {
  const Item* item = GetItem(position);
  return item != nullptr ? item->subMenu.get() : nullptr;
}

utils::mirova_ustring CMenu::GetMenuString(int position) const {
  const Item* item = GetItem(position);
  return item != nullptr ? item->text : utils::mirova_ustring();
}

bool CMenu::EnableMenuItem(int position, bool enable) {
  if (GetItem(position) == nullptr) return false;
  Item& item = *items_[static_cast<size_t>(position)];
  // Enabling clears both bits, while disabling sets only MF_GRAYED.
  if (enable) item.state &= ~(MF_GRAYED | MF_DISABLED);
  else item.state |= MF_GRAYED;
  return true;
}

bool CMenu::CheckMenuItem(int position, int check) {
  if (GetItem(position) == nullptr) return false;
  Item& item = *items_[static_cast<size_t>(position)];
  item.check = check;
  // An indeterminate check (2) sets MF_CHECKED too; only item.check tells it from a plain 1.
  if (check != 0) item.state |= MF_CHECKED;
  else item.state &= ~MF_CHECKED;
  return true;
}

void CMenu::UpdateItems(CCmdTarget* target) {
  if (target == nullptr) return;
  for (uint32_t i = 0; i < items_.size(); ++i) {
    Item& item = *items_[i];
    if (item.subMenu != nullptr || (item.state & MF_SEPARATOR) != 0) continue;
    CCmdUI state(item.id);
    state.m_nIndex = i;
    state.m_nIndexMax = static_cast<uint32_t>(items_.size());
    state.m_pMenu = this;
    // GetCheck is written back below whatever the handler did, so the present mark goes in first.
    state.SetCheck(item.check);
    const uint64_t revision = revision_;
    state.DoUpdate(target, true);
    // A handler that put items in the entry's place (the recent files) has
    // given them their states: the walk goes on after the last of them.
    if (revision_ != revision) {
      // `item` may be destroyed by now and must not be touched. If the handler filled positions 4
      // to 6 and left m_nIndex at 6, the loop goes on at 7.
      i = state.m_nIndex;
      continue;
    }
    EnableMenuItem(static_cast<int>(i), state.IsEnabled());
    CheckMenuItem(static_cast<int>(i), state.GetCheck());
    if (state.HasText()) item.text = state.GetText();
  }
}

uint32_t CMenu::TrackPopupMenu(uint32_t flags, int x, int y, CWnd* owner) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr) return 0;
  // Read before the menu opens, because the owner may be destroyed while it is up. The check below
  // looks the handle up again and compares pointers, so a vanished owner is never dereferenced.
  HWND ownerHandle = owner != nullptr ? owner->m_hWnd : nullptr;
  const uint32_t chosen = backend->TrackPopupMenu(*this, flags, CPoint(x, y), ownerHandle);
  if ((flags & TPM_RETURNCMD) != 0) return chosen;
  if (chosen != 0 && owner != nullptr && CWnd::FromHandle(ownerHandle) == owner)
    owner->SendMessage(WM_COMMAND, chosen, 0);
  // Answers 1 for a choice even when there was no owner to send it to.
  return chosen != 0 ? 1 : 0;
}

}  // namespace mirova::mfc
