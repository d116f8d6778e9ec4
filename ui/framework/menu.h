// A menu as a tree of items: the menu bar of a frame and popup menus, with the state update handlers give them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

class CCmdTarget;
class CWnd;

// Item flags and state bits.
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_DISABLED = 0x0002;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_BYPOSITION = 0x0400;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags.
inline constexpr uint32_t TPM_LEFTALIGN = 0x0000;
inline constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;
inline constexpr uint32_t TPM_RETURNCMD = 0x0100;

// Sent to the owner of a popup menu as it opens: wParam the CMenu*, lParam its position in its parent.
inline constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
// Sent to the owner as an item is highlighted: wParam MAKEWPARAM(the item's
// command, or its position for a sub-menu; its MF_* flags), lParam the
// CMenu*. The menu's closing is the flags 0xFFFF with lParam 0.
inline constexpr uint32_t WM_MENUSELECT = 0x011F;
inline constexpr uint32_t kMenuClosedFlags = 0xFFFF;

class CMenu {
 public:
  struct Item {
    utils::mirova_ustring text;  // "&" marks the mnemonic, "&&" is a literal "&", "\t" starts the key text
    uint32_t id = 0;
    uint32_t state = 0;  // MF_* bits
    // 0 unchecked, 1 checked, 2 indeterminate (MF_CHECKED follows it).
    int check = 0;
    std::unique_ptr<CMenu> subMenu;
  };

  CMenu() = default;
  // Runs the destroy walk over every item.
  virtual ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // MF_SEPARATOR, or a command item with MF_GRAYED / MF_CHECKED.
  bool AppendMenu(uint32_t flags, uint32_t id = 0, const utils::mirova_ustring& text = {});
  // Before the item at `position`; past the end appends, as does -1.
  bool InsertMenu(int position, uint32_t flags, uint32_t id = 0, const utils::mirova_ustring& text = {});
  // An empty sub-menu, owned by this menu.
  CMenu* AppendSubMenu(const utils::mirova_ustring& text);
  CMenu* InsertSubMenu(int position, const utils::mirova_ustring& text);
  bool RemoveMenu(int position);

  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  // 0 for a separator, 0xFFFFFFFF for a sub-menu or a position outside the menu.
  uint32_t GetMenuItemID(int position) const;
  // The MF_* bits; 0xFFFFFFFF outside the menu.
  uint32_t GetMenuState(int position) const;
  CMenu* GetSubMenu(int position) const;
  utils::mirova_ustring GetMenuString(int position) const;
  const Item* GetItem(int position) const;
  bool EnableMenuItem(int position, bool enable);
  bool CheckMenuItem(int position, int check);

  // The run-time tag of the menu (0 until set).
  intptr_t GetMenuData() const { return data_; }
  void SetMenuData(intptr_t data) { data_ = data; }

  // Bumped by every change of the items (not of their states), so that a
  // backend knows when to build its widgets again.
  uint64_t Revision() const { return revision_; }

  // Each command item's enabled, check and text state from the target's
  // update handlers (disabled when no handler takes the command); separators
  // and sub-menus are left as they are.
  void UpdateItems(CCmdTarget* target);

  // Called for every command id of a menu being destroyed, sub-menus
  // included, deepest first; the dynamic commands give themselves back here.
  static void SetDestroyWalk(std::function<void(uint32_t id)> walk);

  // Shows the menu at a screen point for `owner` until an item is chosen or
  // the menu is dismissed. With TPM_RETURNCMD it answers the chosen id (0
  // when none); otherwise the choice is sent to the owner as WM_COMMAND and
  // it answers whether one was made.
  uint32_t TrackPopupMenu(uint32_t flags, int x, int y, CWnd* owner);

 private:
  static std::unique_ptr<Item> MakeItem(uint32_t flags, uint32_t id, const utils::mirova_ustring& text);
  void Walk(const std::function<void(uint32_t)>& walk) const;

  std::vector<std::unique_ptr<Item>> items_;
  intptr_t data_ = 0;
  uint64_t revision_ = 0;
  bool isSubMenu_ = false;
};

}  // namespace mirova::mfc
