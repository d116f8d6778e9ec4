// The desktop's menus behind the toolkit-free menu interfaces: a wrapper of
// a framework menu, and the viewer's menu helper.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/framework/menu.h"
#include "viewer/view/vellomar_menu.h"

// The id of the first recent-file item of the File menu.
inline constexpr uint32_t kFirstRecentFileCommand = 57616;

// Where items added to a menu go, by the menu's tag: 1 (the File menu)
// before the separator above the recent files, 2 before the last two items,
// 9 before the last four (-1, the end, for three items); otherwise, and
// for menus of two items or fewer, the end.
int InsertionPointOf(const mirova::mfc::CMenu& menu);

// Wraps a menu it does not own; a wrapper of no menu does nothing and
// answers null, 0 or -1.
class CVellomarMenuWin : public CVellomarMenu {
 public:
  explicit CVellomarMenuWin(mirova::mfc::CMenu* menu) : menu_(menu) {}

  void AddItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t flags, int32_t key) override;
  // At the insertion point when `position` lies beyond it. The item's id is
  // the command's; its text gets a tab and the key's text when there is one.
  void InsertItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t position, int32_t flags,
                  int32_t key) override;
  // Never two separators in a row.
  void AddSeparator() override;
  CVellomarMenu* AddSubMenu(const mirova::utils::mirova_ustring& text) override;
  CVellomarMenu* InsertSubMenu(const mirova::utils::mirova_ustring& text, int32_t position) override;
  // -1 without a menu.
  intptr_t GetMenuData() override;
  void SetMenuData(intptr_t tag) override;
  CVellomarMenu* FindSubMenu(intptr_t tag) override;

  // Shows the menu at the point (in the view's client coordinates when a
  // view is given) for the main window, whose command handlers get the
  // choice. Whether it was shown.
  bool TrackPopup(int x, int y, IDesignView* view);

  mirova::mfc::CMenu* GetMenu() const { return menu_; }

 protected:
  void SetMenu(mirova::mfc::CMenu* menu) { menu_ = menu; }

 private:
  mirova::mfc::CMenu* menu_;
};

// A popup menu of its own (a CQdxMenu, which gives its commands back),
// destroyed with the wrapper.
class CVellomarPopupMenuWin : public CVellomarMenuWin {
 public:
  CVellomarPopupMenuWin();
  ~CVellomarPopupMenuWin() override;

 private:
  std::unique_ptr<mirova::mfc::CMenu> popup_;
};

// The viewer's menu helper: popups and the main menu's sub-menus.
class ViewerMenuHelperUI : public VellomarMenuHelper::UI {
 public:
  // A new, empty popup menu that the caller deletes.
  CVellomarMenu* CreatePopupMenu() override;
  // The sub-menu at the 1-based index of the main window's menu; a wrapper
  // of no menu without a main window or menu.
  CVellomarMenu* GetMainSubMenu(int index) override;
  // Only for menus of this helper's kind.
  bool TrackPopupMenu(CVellomarMenu* menu, int x, int y, IDesignView* view) override;
};
