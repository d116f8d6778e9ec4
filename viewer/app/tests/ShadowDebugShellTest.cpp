/*
 * Drives the shadow debug menu through the application shell, with a recording backend in place of
 * a real screen. A test main window writes the items of each opened popup into a list and keeps
 * their ids, and the test feeds one of those ids back as the answer to the next popup. The choice
 * then travels through the window's command handler to the command queue, which changes the shadow
 * globals and refreshes the views. Globals and hooks must be set before the menu is built and
 * tracked.
 */
#include "viewer/app/shadow_debug_shell.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/shadows/shadow_debug_menu.h"
#include "ui/framework/menu.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"
#include "ui/framework/wnd.h"
#include "viewer/app/viewer_menu.h"
#include "viewer/view/command.h"
#include "viewer/view/viewer_hooks.h"

namespace {

using mirova::mfc::CMenu;

// The main window: writes down each popup as it opens ("text [flags]", a
// sub-menu's items indented) and runs the chosen command as the application would.
class MainWindow : public mirova::mfc::CWnd {
 public:
  mirova::mfc::LRESULT WindowProc(uint32_t message, mirova::mfc::WPARAM wParam,
                                  mirova::mfc::LPARAM lParam) override {
    if (message == mirova::mfc::WM_INITMENUPOPUP) {
      // The list holds just the latest popup, while ids keeps growing, so an id read from one
      // popup can answer a later one.
      shown.clear();
      Dump(*reinterpret_cast<CMenu*>(wParam), "");
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  bool OnCommand(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM) override {
    CommandQueue::ExecuteFromMenu(static_cast<int32_t>(wParam));
    return true;
  }
  void Dump(const CMenu& menu, const std::string& indent) {
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      std::string line = indent + menu.GetMenuString(i).ToUtf8();
      if (const CMenu* sub = menu.GetSubMenu(i)) {
        shown.push_back(line);
        Dump(*sub, indent + "  ");
        continue;
      }
      // Keyed before the flags are appended, so a key keeps its indent but has no bracket: "
      // Front Sides", not "  Front Sides [0]".
      ids[line] = menu.GetMenuItemID(i);
      CCommand* command = CommandQueue::Lookup(static_cast<int32_t>(menu.GetMenuItemID(i)));
      if (command != nullptr) {
        line += " [" + std::to_string(command->GetFlags()) + "]";
        // Lookup hands out a reference that has to be given back once the flags are read. An id
        // without a command leaves the line without a bracket.
        command->Release();
      }
      shown.push_back(line);
    }
  }
  std::vector<std::string> shown;
  std::map<std::string, uint32_t> ids;
};

TEST(ShadowDebugShellTest, TheDebugMenuWorksThroughTheShellsMenus) {
  namespace shadows = vellomar::graphics;
  mirova::mfc::RecordingBackend backend;
  mirova::mfc::CWinApp app;
  MainWindow main;
  ASSERT_TRUE(main.Create(u"Main", 0, mirova::mfc::CRect(0, 0, 200, 100), nullptr, 1));
  app.m_pMainWnd = &main;
  int refreshes = 0;
  ViewerHooks::Install({nullptr, nullptr, nullptr, [&] { ++refreshes; }});
  ViewerMenuHelperUI helper;
  MenuHelper::SetUI(&helper);
  SetMenuHelperUI(&helper);
  // Fixed start values, since the expected flags depend on them: here "Never" and the tweak item
  // are the two lines with nonzero flags.
  shadows::zppMode = 0;
  shadows::zppTweak = true;
  shadows::usePolygonOffset = false;
  shadows::debugVolumeFlags = 0;

  std::unique_ptr<shadows::ShadowDebugMenu> menu = shadows::BuildShadowDebugMenu();
  ASSERT_NE(menu, nullptr);
  // Nothing chosen the first time: the menu only shows.
  menu->Track(10, 20);
  EXPECT_EQ(main.shown, (std::vector<std::string>{"Use Zpass+", "  Always [0]", "  When Inside [0]", "  Never [8]",
                                                  "Use Zpass+ tweak [9]", "Use Polygon Offset [0]",
                                                  "Do Stencil Snapshot [0]", "Add Eye/Sun Ray [0]",
                                                  "Draw Debug Volumes", "  All [0]", "  Front Sides [0]",
                                                  "  Back Sides [0]", "  ZPP Caps [0]"}));

  // "Front Sides" chosen: bit 0 set and every view refreshed once.
  backend.QueuePopupAnswer(main.ids.at("  Front Sides"));
  menu->Track(10, 20);
  EXPECT_EQ(shadows::debugVolumeFlags, 1);
  EXPECT_EQ(refreshes, 1);
  menu.reset();
  CommandQueue::RunPending();
  MenuHelper::SetUI(nullptr);
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
  // The refresh hook captures a local counter by reference, so it must not outlive this test.
  ViewerHooks::Reset();
}

}  // namespace
