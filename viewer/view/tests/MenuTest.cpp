/*
 * Checks how menu items become queued commands, and how the menu and status bar forwarders behave
 * with and without an object behind them. Adding a function item creates a command under a numeric
 * id; choosing the item runs it, and the commands of a destroyed menu stay in the queue until
 * RunPending. The recording helper and status bar take effect just by existing, so their scope
 * decides which behaviour a test sees.
 */
#include "viewer/view/vellomar_menu.h"

#include <gtest/gtest.h>

#include <memory>

#include "viewer/view/command.h"
#include "viewer/view/status_bar.h"
#include "viewer/view/tests/support/RecordingMenu.h"
#include "viewer/view/tests/support/RecordingMenuHelper.h"
#include "viewer/view/tests/support/RecordingStatusBar.h"

namespace {

using mirova::testing::RecordedMenuItem;
using mirova::testing::RecordingMenu;
using mirova::testing::RecordingMenuHelper;
using mirova::testing::RecordingStatusBar;

int g_runs = 0;
// The callback receives only the command, so runs are counted in a global that SetUp clears.
void CountRun(CCommand* /*command*/) { ++g_runs; }

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue is shared by all tests, and the expected ids starting at 50000 need it empty.
    CommandQueue::DeleteAll();
    g_runs = 0;
  }
  void TearDown() override { CommandQueue::DeleteAll(); }
};

TEST_F(MenuTest, FunctionItemsCarryTheirIdTextFlagsAndKey) {
  RecordingMenuHelper helper;
  helper.keyTexts[0x1046] = u"Ctrl+F";
  RecordingMenu menu;
  menu.AddFunctionItem(u"Find", &CountRun, CCommand::kChecked, 0x1046);
  menu.AddFunctionItem(u"Keyless", &CountRun, CCommand::kGrayed, 0);
  menu.AddFunctionItem(u"Unnamed key", &CountRun, 0, 0x2222);
  ASSERT_EQ(menu.Items().size(), 3u);
  const RecordedMenuItem& find = menu.Items()[0];
  EXPECT_EQ(find.id, 50000);
  EXPECT_EQ(find.text, u"Find\tCtrl+F");
  EXPECT_EQ(menu.Items()[1].text, u"Keyless");
  // A key without a display text shows no tab.
  EXPECT_EQ(menu.Items()[2].text, u"Unnamed key");

  // Lookup hands the caller a reference, so a successful one has to be paired with Release.
  CCommand* command = CommandQueue::Lookup(find.id);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetFlags(), CCommand::kChecked);
  EXPECT_EQ(command->GetKey(), 0x1046);
  command->Release();
  CCommand* keyless = CommandQueue::Lookup(menu.Items()[1].id);
  EXPECT_EQ(keyless->QueryState(), CCommand::kGrayed);
  EXPECT_EQ(keyless->GetKey(), 0);
  keyless->Release();

  // Shown and chosen: the second item runs; the destroyed menu's commands go
  // at the next idle time, and their ids are free again.
  helper.choice = 1;
  EXPECT_TRUE(MenuHelper::TrackPopupMenu(&menu, 10, 20, nullptr));
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(CommandQueue::GetLastMenuCommandId(), 50001);
  CCommand* stillThere = CommandQueue::Lookup(50000);
  ASSERT_NE(stillThere, nullptr);
  stillThere->Release();
  CommandQueue::RunPending();
  EXPECT_EQ(CommandQueue::Lookup(50000), nullptr);
  // The third item held 50002, so getting it back shows that the id was freed. The lower free ids,
  // 50000 and 50001, are not handed out first.
  EXPECT_EQ(CommandQueue::AllocateId(), 50002);
}

TEST_F(MenuTest, WithoutAHelperEveryForwarderIsInert) {
  ASSERT_EQ(MenuHelper::GetUI(), nullptr);
  EXPECT_EQ(MenuHelper::CreatePopupMenu(), nullptr);
  EXPECT_EQ(MenuHelper::GetMainSubMenu(0), nullptr);
  EXPECT_FALSE(MenuHelper::ShowContextMenu(2, {5, 5}, nullptr));
  EXPECT_EQ(MenuHelper::GetKeyText(0x1046), u"");
  RecordingMenu menu;
  EXPECT_FALSE(MenuHelper::TrackPopupMenu(&menu, 0, 0, nullptr));
  EXPECT_FALSE(MenuHelper::QueryOption(1, 2, 3));
  IDesignView::WindowPoint point{7, 8};
  EXPECT_FALSE(MenuHelper::IsContextMenuKey(93, nullptr, point));
  // The point is an output argument; on a false result it keeps the caller's value.
  EXPECT_EQ(point.x, 7);

  // Items still get their ids, without a tab for the key.
  menu.AddFunctionItem(u"Find", &CountRun, 0, 0x1046);
  ASSERT_EQ(menu.Items().size(), 1u);
  EXPECT_EQ(menu.Items()[0].text, u"Find");

  // The base menu shows nothing and holds nothing.
  CVellomarMenu bare;
  bare.AddFunctionItem(u"Gone", &CountRun, 0, 0);
  // AddRef brings the count to 1, the test's own reference. A count still at 1 after InsertItem
  // shows that the base menu kept none, and the Release below gives up the last one.
  auto* held = new CCommand();
  held->AddRef();
  bare.InsertItem(u"Held", held, 0, 0, 0);
  EXPECT_EQ(held->GetRefCount(), 1);
  held->Release();
  EXPECT_EQ(bare.AddSubMenu(u"Sub"), nullptr);
  EXPECT_EQ(bare.InsertSubMenu(u"Sub", 0), nullptr);
  EXPECT_EQ(bare.FindSubMenu(3), nullptr);
  bare.SetMenuData(3);
  EXPECT_EQ(bare.GetMenuData(), 0);
}

TEST_F(MenuTest, SubMenusAndTagsAreFoundAgain) {
  RecordingMenu menu;
  std::unique_ptr<CVellomarMenu> sub(menu.AddSubMenu(u"More"));
  sub->SetMenuData(42);
  sub->AddFunctionItem(u"Deep", &CountRun, 0, 0);
  menu.AddSeparator();
  // The caller owns what AddSubMenu and FindSubMenu return. The two must therefore be separate
  // objects for the same sub-menu, or it would be deleted twice; the tag 42 set through one is
  // read through the other.
  std::unique_ptr<CVellomarMenu> found(menu.FindSubMenu(42));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetMenuData(), 42);
  EXPECT_EQ(menu.FindSubMenu(41), nullptr);
  // Destroying the menu posts the sub-menu's items too.
  menu.Menu().Destroy();
  // Destroy only posts the removal, so the lookup below needs this step first.
  CommandQueue::RunPending();
  EXPECT_EQ(CommandQueue::Lookup(50000), nullptr);
}

TEST(StatusBarHooks, InertWithoutAnObjectAndRecordedWithOne) {
  StatusBar::ResetUI();
  StatusBar::Clear();
  StatusBar::SetPrompt(u"Pick a point");
  StatusBar::EnableValue(true);
  EXPECT_FALSE(StatusBar::IsValueEnabled());
  // An explicit null has to be as harmless as the state after ResetUI.
  StatusBar::SetUI(nullptr);
  StatusBar::SetValueLabel(u"Length");
  StatusBar::SetValue(u"12", false);
  EXPECT_FALSE(StatusBar::IsValueEnabled());
  StatusBar::ResetUI();

  {
    // No SetUI call is needed: the bar receives the calls from its construction to the end of this
    // block, after which IsValueEnabled is false again.
    RecordingStatusBar bar;
    StatusBar::SetPrompt(u"Pick a point");
    StatusBar::SetValueLabel(u"Length");
    StatusBar::SetValue(u"12.345", true);
    StatusBar::EnableValue(true);
    EXPECT_EQ(bar.Pane(0), u"Pick a point");
    EXPECT_EQ(bar.Pane(1301), u"Length");
    EXPECT_EQ(bar.Pane(1302), u"12.345");
    EXPECT_TRUE(StatusBar::IsValueEnabled());
    StatusBar::Clear();
    EXPECT_EQ(bar.Pane(0), u"");
    EXPECT_EQ(bar.Pane(1302), u"");
  }
  EXPECT_FALSE(StatusBar::IsValueEnabled());
}

}  // namespace
