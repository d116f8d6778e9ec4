/*
 * Edits framework menus in place on behalf of menu code that knows nothing of the toolkit.
 * Additions made through a wrapper take their place from InsertionPointOf, which reads the menu's
 * tag, so the tag has to be set before items are added for the fixed entries at the bottom to stay
 * there. Wrappers hold a bare pointer to their menu; the popup wrapper also owns the menu it
 * points to. The helper at the end hands out wrappers and shows them again through TrackPopup.
 */
#include "viewer/app/viewer_menu.h"

#include <algorithm>

#include "ui/framework/win_app.h"
#include "ui/framework/wnd.h"
#include "viewer/app/qdx_menu.h"
#include "viewer/view/command.h"

using mirova::mfc::CMenu;

// The answer is an index to insert before. In a File menu whose first recent file is at index 6,
// the separator is at 5 and new items go in at 5. With tag 2 and seven items the answer is 5, with
// tag 9 it is 3.
int InsertionPointOf(const CMenu& menu) {
  const int count = menu.GetMenuItemCount();
  if (count <= 2) return count;
  switch (menu.GetMenuData()) {
    case 1:
      // Starting at 1 keeps i - 1 from going below 0.
      for (int i = 1; i < count; ++i) {
        if (menu.GetMenuItemID(i) == kFirstRecentFileCommand) return i - 1;
      }
      return count;
    case 2:
      return count - 2;
    case 9:
      return count - 4;
    default:
      return count;
  }
}

void CVellomarMenuWin::AddItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t flags,
                               int32_t key) {
  if (menu_ == nullptr) {
    CVellomarMenu::AddItem(text, command, flags, key);
    return;
  }
  InsertItem(text, command, InsertionPointOf(*menu_), flags, key);
}

void CVellomarMenuWin::InsertItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t position,
                                  int32_t flags, int32_t key) {
  if (menu_ == nullptr) {
    CVellomarMenu::InsertItem(text, command, position, flags, key);
    return;
  }
  MenuItemText item;
  // On false nothing is inserted.
  if (!PrepareMenuItem(text, command, flags, key, item)) return;
  // A position may move an item up but not past the insertion point: with the point at 5, position
  // 2 stays 2 and position 9 becomes 5.
  const int at = std::min(InsertionPointOf(*menu_), static_cast<int>(position));
  // Nothing would show the command: its registration goes back at once.
  if (!menu_->InsertMenu(at, mirova::mfc::MF_BYPOSITION | mirova::mfc::MF_STRING, static_cast<uint32_t>(item.id),
                         item.text)) {
    CommandQueue::Post(item.id, true);
  }
}

void CVellomarMenuWin::AddSeparator() {
  if (menu_ == nullptr) return;
  const int at = InsertionPointOf(*menu_);
  // -1 is the end of the menu.
  const int before = (at < 0 ? menu_->GetMenuItemCount() : at) - 1;
  if (before >= 0) {
    const uint32_t state = menu_->GetMenuState(before);
    // In the Win32 convention the state of an item with a sub-menu holds that menu's item count in
    // its high byte, so eight items would set the same bit as MF_SEPARATOR. The MF_POPUP test
    // tells the two apart.
    if ((state & mirova::mfc::MF_SEPARATOR) != 0 && (state & mirova::mfc::MF_POPUP) == 0) return;
  }
  menu_->InsertMenu(at, mirova::mfc::MF_BYPOSITION | mirova::mfc::MF_SEPARATOR);
}

CVellomarMenu* CVellomarMenuWin::AddSubMenu(const mirova::utils::mirova_ustring& text) {
  return menu_ != nullptr ? InsertSubMenu(text, InsertionPointOf(*menu_)) : nullptr;
}

CVellomarMenu* CVellomarMenuWin::InsertSubMenu(const mirova::utils::mirova_ustring& text, int32_t position) {
  if (menu_ == nullptr) return nullptr;
  const int at = std::min(InsertionPointOf(*menu_), static_cast<int>(position));
  CMenu* subMenu = menu_->InsertSubMenu(at, text);
  // The wrapper is new and nothing here keeps it, so it is the caller's to delete; the sub-menu
  // itself is not deleted with it.
  return subMenu != nullptr ? new CVellomarMenuWin(subMenu) : nullptr;
}

intptr_t CVellomarMenuWin::GetMenuData() { return menu_ != nullptr ? menu_->GetMenuData() : -1; }

void CVellomarMenuWin::SetMenuData(intptr_t tag) {
  if (menu_ != nullptr) menu_->SetMenuData(tag);
}

// Looks at direct sub-menus and stops at the first match. Each successful call makes another
// wrapper for the caller to delete.
CVellomarMenu* CVellomarMenuWin::FindSubMenu(intptr_t tag) {
  if (menu_ == nullptr) return nullptr;
  for (int i = 0; i < menu_->GetMenuItemCount(); ++i) {
    CMenu* subMenu = menu_->GetSubMenu(i);
    if (subMenu != nullptr && subMenu->GetMenuData() == tag) return new CVellomarMenuWin(subMenu);
  }
  return nullptr;
}

bool CVellomarMenuWin::TrackPopup(int x, int y, IDesignView* view) {
  if (menu_ == nullptr) return false;
  // Without a view the point is used as it stands, as screen coordinates.
  IDesignView::WindowPoint point{x, y};
  if (view != nullptr) view->ClientToScreen(point);
  return menu_->TrackPopupMenu(mirova::mfc::TPM_RIGHTBUTTON, point.x, point.y, mirova::mfc::AfxGetMainWnd()) != 0;
}

// The base is built before popup_ exists, so it starts with no menu and gets the pointer once the
// popup has been made.
CVellomarPopupMenuWin::CVellomarPopupMenuWin() : CVellomarMenuWin(nullptr) {
  popup_ = std::make_unique<CQdxMenu>();
  SetMenu(popup_.get());
}

CVellomarPopupMenuWin::~CVellomarPopupMenuWin() = default;

CVellomarMenu* ViewerMenuHelperUI::CreatePopupMenu() { return new CVellomarPopupMenuWin(); }

CVellomarMenu* ViewerMenuHelperUI::GetMainSubMenu(int index) {
  mirova::mfc::CWnd* main = mirova::mfc::AfxGetMainWnd();
  CMenu* menu = main != nullptr ? main->GetMenu() : nullptr;
  return new CVellomarMenuWin(menu != nullptr ? menu->GetSubMenu(index - 1) : nullptr);
}

bool ViewerMenuHelperUI::TrackPopupMenu(CVellomarMenu* menu, int x, int y, IDesignView* view) {
  // A null menu fails the cast like a foreign kind does, and the answer is false.
  auto* desktop = dynamic_cast<CVellomarMenuWin*>(menu);
  return desktop != nullptr && desktop->TrackPopup(x, y, view);
}
