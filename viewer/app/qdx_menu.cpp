/*
 * Walks a menu and its sub-menus on destruction and posts each command id inside the queue's
 * range.
 */
#include "viewer/app/qdx_menu.h"

#include "viewer/view/command.h"

namespace {

void PostDynamicCommands(const mirova::mfc::CMenu& menu) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (const mirova::mfc::CMenu* subMenu = menu.GetSubMenu(i)) {
      PostDynamicCommands(*subMenu);
      continue;
    }
    const uint32_t id = menu.GetMenuItemID(i);
    if (id >= static_cast<uint32_t>(CommandQueue::kFirstCommandId) &&
        id <= static_cast<uint32_t>(CommandQueue::kLastCommandId)) {
      CommandQueue::Post(static_cast<int32_t>(id), true);
    }
  }
}

}  // namespace

// Runs before the base destructor, while the items can still be read.
CQdxMenu::~CQdxMenu() { PostDynamicCommands(*this); }
