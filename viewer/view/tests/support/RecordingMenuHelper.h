// A menu helper for tests: its popup menus are recording menus, its key texts
// come from a table, and showing a popup "chooses" the item the test scripted
// (by position among the command items), runs it as the shell would, and then
// destroys the menu as the platform does. It keeps what it was asked.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "viewer/view/tests/support/RecordingMenu.h"
#include "viewer/view/vellomar_menu.h"

namespace mirova::testing {

class RecordingMenuHelper : public VellomarMenuHelper::UI {
 public:
  // Registers itself while it lives.
  RecordingMenuHelper() { MenuHelper::SetUI(this); }
  ~RecordingMenuHelper() override {
    if (MenuHelper::GetUI() == this) MenuHelper::SetUI(nullptr);
  }
  RecordingMenuHelper(const RecordingMenuHelper&) = delete;
  RecordingMenuHelper& operator=(const RecordingMenuHelper&) = delete;

  CVellomarMenu* CreatePopupMenu() override {
    auto* menu = new RecordingMenu();
    popups.push_back(menu->Shared());
    return menu;
  }
  CVellomarMenu* GetMainSubMenu(int index) override {
    if (index < 0 || index >= static_cast<int>(mainMenu.size())) return nullptr;
    return new RecordingMenu(mainMenu[static_cast<size_t>(index)]);
  }
  bool ShowContextMenu(int flags, IDesignView::WindowPoint point, IDesignView* /*view*/) override {
    contextRequests.push_back({flags, point});
    return showsContextMenu;
  }
  mirova::utils::mirova_ustring GetKeyText(int32_t key) override {
    const auto found = keyTexts.find(key);
    return found != keyTexts.end() ? found->second : mirova::utils::mirova_ustring();
  }
  bool TrackPopupMenu(CVellomarMenu* menu, int x, int y, IDesignView* /*view*/) override {
    auto* recording = dynamic_cast<RecordingMenu*>(menu);
    if (recording == nullptr) return false;
    tracked.push_back({x, y});
    int32_t chosenId = 0;
    int index = 0;
    for (const RecordedMenuItem& item : recording->Items()) {
      if (item.kind != RecordedMenuItem::kCommand) continue;
      if (index++ == choice) chosenId = item.id;
    }
    if (chosenId != 0) CommandQueue::ExecuteFromMenu(chosenId);
    recording->Menu().Destroy();
    return chosenId != 0;
  }
  bool QueryOption(int, int, int) override { return false; }
  bool IsContextMenuKey(int key, IDesignView* /*view*/, IDesignView::WindowPoint& point) override {
    if (key != contextMenuKey) return false;
    point = contextMenuPoint;
    return true;
  }

  // The command item chosen when a popup is shown; -1: none.
  int choice = -1;
  std::map<int32_t, mirova::utils::mirova_ustring> keyTexts;
  std::vector<std::shared_ptr<RecordedMenu>> mainMenu;
  bool showsContextMenu = false;
  int contextMenuKey = 0;
  IDesignView::WindowPoint contextMenuPoint;

  struct ContextRequest {
    int flags;
    IDesignView::WindowPoint point;
  };
  std::vector<ContextRequest> contextRequests;
  std::vector<IDesignView::WindowPoint> tracked;
  std::vector<std::shared_ptr<RecordedMenu>> popups;
};

}  // namespace mirova::testing
