/*
 * Puts the shadow debug menu onto the application's popup menus. SetMenuHelperUI stores the helper
 * and installs one UI object; the menu code can then get a popup from CreateMenu, fill it through
 * AppendItem and AppendSubMenu and show it with Track. Creating and tracking both go through the
 * same file-level helper pointer, so without a helper no popup is made. The view definition and
 * model come from the active view at the moment of asking, and are null when there is none.
 */
#include "viewer/app/shadow_debug_shell.h"

#include <memory>
#include <vector>

#include "graphics/shadows/shadow_debug_menu.h"
#include "model/core/design_view.h"
#include "viewer/view/command.h"
#include "viewer/view/viewer_hooks.h"

namespace {

using vellomar::graphics::ShadowMenuCommand;

// Read again at each CreateMenu and Track, so a new helper also serves menus that already exist.
VellomarMenuHelper::UI* g_menuHelperUI = nullptr;

// A menu command that runs one of the switches' functions.
class ShadowMenuItemCommand : public CCommand {
 public:
  explicit ShadowMenuItemCommand(ShadowMenuCommand function) : function_(function) {}
  void Execute() override {
    // An item made with a null function can be chosen but does nothing.
    if (function_ != nullptr) function_();
  }

 private:
  ShadowMenuCommand function_;
};

class ShellShadowDebugMenu : public vellomar::graphics::ShadowDebugMenu {
 public:
  explicit ShellShadowDebugMenu(CVellomarMenu* menu) : menu_(menu) {}

  void AppendItem(const mirova::utils::mirova_ustring& text, ShadowMenuCommand command, uint32_t flags) override {
    menu_->AddItem(text, new ShadowMenuItemCommand(command), static_cast<int32_t>(flags), 0);
  }
  vellomar::graphics::ShadowDebugMenu* AppendSubMenu(const mirova::utils::mirova_ustring& text) override {
    CVellomarMenu* subMenu = menu_->AddSubMenu(text);
    if (subMenu == nullptr) return nullptr;
    // The vector holds pointers, so a wrapper's address stays good when later sub-menus make the
    // vector grow. The caller borrows it for as long as this menu lives.
    subMenus_.push_back(std::make_unique<ShellShadowDebugMenu>(subMenu));
    return subMenus_.back().get();
  }
  void Track(int x, int y) override {
    if (g_menuHelperUI != nullptr) g_menuHelperUI->TrackPopupMenu(menu_.get(), x, y, nullptr);
  }

 private:
  // The sub-menus' wrappers go before the menu that holds them.
  std::unique_ptr<CVellomarMenu> menu_;
  // Members are destroyed in reverse order of declaration, so this must stay below menu_.
  std::vector<std::unique_ptr<ShellShadowDebugMenu>> subMenus_;
};

class ShellShadowDebugUI : public vellomar::graphics::ShadowDebugUI {
 public:
  std::unique_ptr<vellomar::graphics::ShadowDebugMenu> CreateMenu() override {
    CVellomarMenu* menu = g_menuHelperUI != nullptr ? g_menuHelperUI->CreatePopupMenu() : nullptr;
    if (menu == nullptr) return nullptr;
    return std::make_unique<ShellShadowDebugMenu>(menu);
  }
  void RefreshAllViews() override { ViewerHooks::RefreshAllViews(); }
  CViewDefinition* GetCommandTargetViewDefinition() override {
    IDesignView* view = ViewerHooks::GetActiveView();
    return view != nullptr ? view->GetViewDefinition() : nullptr;
  }
  CVellomarModel* GetCommandTargetModel() override {
    IDesignView* view = ViewerHooks::GetActiveView();
    return view != nullptr ? view->GetModel() : nullptr;
  }
};

}  // namespace

void SetMenuHelperUI(VellomarMenuHelper::UI* helper) {
  // Static because its address is handed on and used after this function returns; a second call
  // installs the same object and changes only the helper.
  static ShellShadowDebugUI shadowDebugUI;
  g_menuHelperUI = helper;
  vellomar::graphics::SetShadowDebugUI(&shadowDebugUI);
}

VellomarMenuHelper::UI* GetMenuHelperUI() { return g_menuHelperUI; }
