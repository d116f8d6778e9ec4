// The menus that tools, the view and debug code build at run time, without
// knowing the windowing toolkit: a menu wrapper, the registered menu helper
// and the forwarders in front of it. Without a registered helper every
// forwarder answers null, false or an empty text.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "model/core/design_view.h"
#include "viewer/view/command.h"

// One menu to which command items, separators and sub-menus are added. The
// base class shows nothing: it gives every command it is handed back at once
// and answers null or 0.
class CVellomarMenu {
 public:
  // Leaves the menu it wraps alone.
  virtual ~CVellomarMenu() = default;
  // The menu takes the command's registration reference and gives it back
  // when the menu it wraps is destroyed.
  virtual void AddItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t flags, int32_t key);
  virtual void InsertItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t position,
                          int32_t flags, int32_t key);
  virtual void AddSeparator() {}
  // A new wrapper of the new sub-menu, which the caller deletes.
  virtual CVellomarMenu* AddSubMenu(const mirova::utils::mirova_ustring& /*text*/) { return nullptr; }
  virtual CVellomarMenu* InsertSubMenu(const mirova::utils::mirova_ustring& /*text*/, int32_t /*position*/) {
    return nullptr;
  }
  // The integer tag stored with the menu.
  virtual intptr_t GetMenuData() { return 0; }
  virtual void SetMenuData(intptr_t /*tag*/) {}
  // A new wrapper of the first sub-menu with the tag, or null.
  virtual CVellomarMenu* FindSubMenu(intptr_t /*tag*/) { return nullptr; }

  // An item that runs a plain function. Flags: CCommand::kChecked,
  // CCommand::kGrayed; key 0: no shortcut.
  void AddFunctionItem(const mirova::utils::mirova_ustring& text, CCommandFunction::Function function,
                       int32_t flags, int32_t key);
};

// What an implementation of AddItem and InsertItem shows for a command: the
// command's id (which registers it) and the text, followed by a tab and the
// key's text when that is not empty. The flags, and a key other than 0, are
// stored into the command. When no id is free, the command's reference is
// given back and the answer is false: the item must not be added.
struct MenuItemText {
  int32_t id = 0;
  mirova::utils::mirova_ustring text;
};
bool PrepareMenuItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t flags, int32_t key,
                     MenuItemText& item);

namespace VellomarMenuHelper {

// The application's menu helper; every answer of the base class is null,
// false or empty.
class UI {
 public:
  virtual ~UI() = default;
  // A new wrapper of a new, empty popup menu.
  virtual CVellomarMenu* CreatePopupMenu() { return nullptr; }
  // A wrapper of the sub-menu of the main menu at the index.
  virtual CVellomarMenu* GetMainSubMenu(int /*index*/) { return nullptr; }
  // The context menu of a mouse event in a view; whether one was shown.
  virtual bool ShowContextMenu(int /*flags*/, IDesignView::WindowPoint /*point*/, IDesignView* /*view*/) {
    return false;
  }
  // The display text of a shortcut key.
  virtual mirova::utils::mirova_ustring GetKeyText(int32_t /*key*/) { return {}; }
  // Shows the menu at a screen point and runs the chosen item; whether one
  // was chosen.
  virtual bool TrackPopupMenu(CVellomarMenu* /*menu*/, int /*x*/, int /*y*/, IDesignView* /*view*/) {
    return false;
  }
  virtual bool QueryOption(int /*first*/, int /*second*/, int /*third*/) { return false; }
  // Whether a released key opens the context menu, and where.
  virtual bool IsContextMenuKey(int /*key*/, IDesignView* /*view*/, IDesignView::WindowPoint& /*point*/) {
    return false;
  }
};

}  // namespace VellomarMenuHelper

namespace MenuHelper {

// The registered helper is owned by whoever registered it; null unregisters.
void SetUI(VellomarMenuHelper::UI* ui);
VellomarMenuHelper::UI* GetUI();

CVellomarMenu* CreatePopupMenu();
CVellomarMenu* GetMainSubMenu(int index);
// The tool stack's answer to a right button press that the active tool did
// not take.
bool ShowContextMenu(int flags, IDesignView::WindowPoint point, IDesignView* view);
mirova::utils::mirova_ustring GetKeyText(int32_t key);
// The point in screen coordinates; the caller deletes the menu afterwards.
bool TrackPopupMenu(CVellomarMenu* menu, int x, int y, IDesignView* view);
bool QueryOption(int first, int second, int third);
bool IsContextMenuKey(int key, IDesignView* view, IDesignView::WindowPoint& point);

}  // namespace MenuHelper
