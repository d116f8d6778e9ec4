/*
 * Checks the viewer's menu wrappers, the commands behind their items, and the app's message boxes,
 * all on a recording backend instead of real windows. Adding an item ties a menu entry to a
 * command through the command's id, and choosing it in a popup sends that id to the main window.
 * The wrapper's insertion point, worked out from the menu's tag and item count, decides where new
 * entries land. The menu helper, the command queue and the message box service are global, so they
 * have to be cleared once a test is done with them.
 */
#include "viewer/app/viewer_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"
#include "ui/framework/wnd.h"
#include "viewer/app/message_box_ui.h"
#include "viewer/app/qdx_menu.h"
#include "viewer/view/command.h"

namespace {

using mirova::mfc::CMenu;
using mirova::utils::mirova_ustring;

// A command that counts its destructions.
class CountedCommand : public CCommand {
 public:
  // The counter must outlive the command. TearDown deletes commands that are still queued, and by
  // then the locals of a test are gone.
  explicit CountedCommand(int* destroyed) : destroyed_(destroyed) {}
  ~CountedCommand() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Key 1 has a display text, key 2 none.
class KeyTextHelper : public ViewerMenuHelperUI {
 public:
  mirova_ustring GetKeyText(int32_t key) override { return key == 1 ? u"Ctrl+K" : u""; }
};

class MenusTest : public ::testing::Test {
 protected:
  // The helper is registered by address, so TearDown has to take it out before helper_ is
  // destroyed.
  void SetUp() override { MenuHelper::SetUI(&helper_); }
  void TearDown() override {
    MenuHelper::SetUI(nullptr);
    // Deletes the commands that the test's menus left behind, so their ids do not carry over to
    // the next test.
    CommandQueue::DeleteAll();
  }
  // A menu of `count` plain items with ids 1…count.
  static std::unique_ptr<CMenu> MenuOf(int count, intptr_t tag) {
    auto menu = std::make_unique<CMenu>();
    for (int i = 0; i < count; ++i) menu->AppendMenu(mirova::mfc::MF_STRING, 1 + i, u"item");
    // The tag is what the insertion rule looks at, together with the number of items.
    menu->SetMenuData(tag);
    return menu;
  }
  // Separators have no text of their own and are shown as "-".
  static std::vector<std::string> Texts(const CMenu& menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      const bool separator = (menu.GetMenuState(i) & mirova::mfc::MF_SEPARATOR) != 0;
      texts.push_back(separator ? "-" : menu.GetMenuString(i).ToUtf8());
    }
    return texts;
  }

  KeyTextHelper helper_;
};

// Below three items the point is always the end. From three items on, tag 2 and a File menu ending
// in a recent file stay two before the end (5 items give 3), and tag 9 stays four before it, so 3
// items give -1. An untagged menu, or a File menu without recent files, keeps to the end.
TEST_F(MenusTest, InsertionPointsByTag) {
  struct Case {
    const char* name;
    intptr_t tag;
    bool recentFiles;  // the last item is the first recent file
    int expected[7];   // for 0 … 6 items
  };
  const Case cases[] = {
      {"untagged", 0, false, {0, 1, 2, 3, 4, 5, 6}},
      {"File menu without recent files", 1, false, {0, 1, 2, 3, 4, 5, 6}},
      {"File menu with recent files", 1, true, {0, 1, 2, 1, 2, 3, 4}},
      {"tag 2", 2, false, {0, 1, 2, 1, 2, 3, 4}},
      {"tag 9", 9, false, {0, 1, 2, -1, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    for (int n = 0; n <= 6; ++n) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " items");
      auto menu = MenuOf(n, c.tag);
      if (c.recentFiles && n > 0) {
        // The last item is swapped rather than added to, so the menu still has n items.
        menu->RemoveMenu(n - 1);
        menu->AppendMenu(mirova::mfc::MF_STRING, kFirstRecentFileCommand, u"1 model.qdx");
      }
      EXPECT_EQ(InsertionPointOf(*menu), c.expected[n]);
      // An added item lands there (-1: at the end).
      CVellomarMenuWin wrapper(menu.get());
      wrapper.AddItem(u"new", new CCommand(), 0, 0);
      // With tag 9 and 3 items the point is -1, and the new item is found at index 3, behind the
      // old ones.
      const int at = c.expected[n] < 0 ? n : c.expected[n];
      EXPECT_EQ(menu->GetMenuString(at), u"new");
    }
  }
}

// The point moves along as items are added: 4 items give 2, 5 give 3, 6 give 4 and 7 give 5, so
// the additions stand in call order in front of the last two old items.
TEST_F(MenusTest, ItemsSeparatorsAndSubMenus) {
  auto menu = MenuOf(4, 2);  // insertion point 2
  CVellomarMenuWin wrapper(menu.get());
  // The raw pointer stays usable after the insert because the command lives on until the queue
  // deletes it.
  CCommand* keyed = new CCommand();
  wrapper.InsertItem(u"Keyed", keyed, 100, CCommand::kChecked, 1);  // past the point: lands at it
  // Key 2 has no display text, so no tab and no key follow the name.
  wrapper.AddItem(u"No key text", new CCommand(), CCommand::kGrayed, 2);
  wrapper.AddSeparator();
  // A second separator in a row is dropped; the texts below hold only one.
  wrapper.AddSeparator();
  // The caller owns the wrapper only. The submenu itself belongs to the parent menu, where it is
  // found again at index 5 below.
  std::unique_ptr<CVellomarMenu> sub(wrapper.AddSubMenu(u"Sub"));
  ASSERT_NE(sub, nullptr);
  sub->SetMenuData(7);
  sub->AddItem(u"Inner", new CCommand(), 0, 0);
  EXPECT_EQ(Texts(*menu), (std::vector<std::string>{"item", "item", "Keyed\tCtrl+K", "No key text", "-", "Sub",
                                                     "item", "item"}));
  EXPECT_EQ(menu->GetMenuItemID(2), static_cast<uint32_t>(keyed->GetId()));
  EXPECT_EQ(keyed->GetFlags(), CCommand::kChecked);
  EXPECT_EQ(keyed->GetKey(), 1);

  std::unique_ptr<CVellomarMenu> found(wrapper.FindSubMenu(7));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(static_cast<CVellomarMenuWin*>(found.get())->GetMenu(), menu->GetSubMenu(5));
  EXPECT_EQ(wrapper.FindSubMenu(8), nullptr);
  EXPECT_EQ(wrapper.GetMenuData(), 2);

  // A wrapper of no menu does nothing and gives a command back at once.
  int destroyed = 0;
  CVellomarMenuWin none(nullptr);
  none.AddItem(u"x", new CountedCommand(&destroyed), 0, 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(none.GetMenuData(), -1);
  EXPECT_EQ(none.AddSubMenu(u"x"), nullptr);
  EXPECT_FALSE(none.TrackPopup(0, 0, nullptr));
}

// Destroying the menu hands back the commands of its submenus at every depth, not just its own.
// They are only marked then and deleted by RunPending, and each counter must read exactly 1,
// neither missed nor deleted twice.
TEST_F(MenusTest, ADynamicMenuGivesEachCommandBackOnceAtIdleTime) {
  int destroyed[3] = {0, 0, 0};
  auto menu = std::make_unique<CQdxMenu>();
  CVellomarMenuWin wrapper(menu.get());
  wrapper.AddItem(u"a", new CountedCommand(&destroyed[0]), 0, 0);
  std::unique_ptr<CVellomarMenu> sub(wrapper.AddSubMenu(u"Sub"));
  sub->AddItem(u"b", new CountedCommand(&destroyed[1]), 0, 0);
  std::unique_ptr<CVellomarMenu> deeper(sub->AddSubMenu(u"Deeper"));
  deeper->AddItem(u"c", new CountedCommand(&destroyed[2]), 0, 0);
  // Ids of the frame's own commands, on both sides of the range.
  menu->AppendMenu(mirova::mfc::MF_STRING, 49999, u"below");
  menu->AppendMenu(mirova::mfc::MF_STRING, 53001, u"above");
  // Read now, as the menu that holds the id is gone by the time of the lookup.
  const int32_t firstId = menu->GetMenuItemID(0);

  menu.reset();
  EXPECT_EQ(destroyed[0] + destroyed[1] + destroyed[2], 0);  // deferred
  CommandQueue::RunPending();
  EXPECT_EQ(destroyed[0], 1);
  EXPECT_EQ(destroyed[1], 1);
  EXPECT_EQ(destroyed[2], 1);
  EXPECT_EQ(CommandQueue::Lookup(firstId), nullptr);
}

// The choice made in a popup goes to the main window as a command.
class CommandWindow : public mirova::mfc::CWnd {
 public:
  // Keeps the command ids in order of arrival and reports them as handled.
  bool OnCommand(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM) override {
    commands.push_back(static_cast<uint32_t>(wParam));
    return true;
  }
  std::vector<uint32_t> commands;
};


// Main submenus are counted from 1, so 2 is the Edit menu. Without a main window the helper still
// returns a wrapper, but an empty one whose tag reads -1.
TEST_F(MenusTest, MainSubMenusAndPopupsGoThroughTheMainWindow) {
  mirova::mfc::RecordingBackend backend;
  mirova::mfc::CWinApp app;
  // No main window: a wrapper of no menu.
  std::unique_ptr<CVellomarMenu> none(helper_.GetMainSubMenu(1));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetMenuData(), -1);

  CommandWindow main;
  ASSERT_TRUE(main.Create(u"Main", 0, mirova::mfc::CRect(0, 0, 200, 100), nullptr, 1));
  app.m_pMainWnd = &main;
  CMenu bar;
  CMenu* file = bar.AppendSubMenu(u"&File");
  CMenu* edit = bar.AppendSubMenu(u"&Edit");
  main.SetMenu(&bar);
  std::unique_ptr<CVellomarMenu> second(helper_.GetMainSubMenu(2));
  EXPECT_EQ(static_cast<CVellomarMenuWin*>(second.get())->GetMenu(), edit);
  std::unique_ptr<CVellomarMenu> first(helper_.GetMainSubMenu(1));
  EXPECT_EQ(static_cast<CVellomarMenuWin*>(first.get())->GetMenu(), file);

  std::unique_ptr<CVellomarMenu> popup(helper_.CreatePopupMenu());
  ASSERT_NE(popup, nullptr);
  CCommand* command = new CCommand();
  popup->AddItem(u"Choose me", command, 0, 0);
  // Queued before the popup is opened, because the backend gives this answer while the popup call
  // is running.
  backend.QueuePopupAnswer(static_cast<uint32_t>(command->GetId()));
  EXPECT_TRUE(MenuHelper::TrackPopupMenu(popup.get(), 30, 40, nullptr));
  EXPECT_EQ(main.commands, (std::vector<uint32_t>{static_cast<uint32_t>(command->GetId())}));
  EXPECT_NE(std::find(backend.Log().begin(), backend.Log().end(), "popup 30,40"), backend.Log().end());

  // A menu of the base class has no window menu behind it to open, so tracking it fails.
  CVellomarMenu plain;
  EXPECT_FALSE(MenuHelper::TrackPopupMenu(&plain, 0, 0, nullptr));
  // The bar was declared after the window and is destroyed before it, so the window has to let go
  // of it first. The app must likewise not keep a pointer to the window.
  main.SetMenu(nullptr);
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

// Answers every box with "Yes" and remembers what it was asked.
TEST(MessageBoxUITest, TheCaptionIsShownForOneBox) {
  mirova::mfc::RecordingBackend backend;
  mirova::mfc::CWinApp app;
  app.m_pszAppName = u"Viewer";
  // No service is installed yet, so the answer is 0 and no box reaches the backend; the total of
  // two boxes below depends on that.
  EXPECT_EQ(ShowAppMessageBox(u"nobody", 0, 0, u"x"), 0);
  SetMessageBoxUI();
  backend.QueueMessageBoxAnswer(mirova::mfc::IDYES);
  EXPECT_EQ(ShowAppMessageBox(u"Save?", mirova::mfc::MB_YESNO, mirova::mfc::MB_ICONQUESTION, u"Model"),
            mirova::mfc::IDYES);
  // The caption given above must not stick: this box, shown without one, carries the app's name
  // again.
  mirova::mfc::AfxMessageBox(u"Next");
  ASSERT_EQ(backend.MessageBoxes().size(), 2u);
  EXPECT_EQ(backend.MessageBoxes()[0].caption, u"Model");
  EXPECT_EQ(backend.MessageBoxes()[0].text, u"Save?");
  EXPECT_EQ(backend.MessageBoxes()[0].type, mirova::mfc::MB_YESNO | mirova::mfc::MB_ICONQUESTION);
  EXPECT_EQ(backend.MessageBoxes()[1].caption, u"Viewer");
  EXPECT_EQ(app.m_pszAppName, u"Viewer");
  // The service is global, and a later test may count on there being none.
  SetMessageBoxService(nullptr);
}

}  // namespace
