#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/menu.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;
using testing::PumpUntil;

constexpr uint32_t kOpen = 201, kGrid = 202, kMixed = 203, kOff = 204, kRenamed = 205;

class MenuFrame : public CFrameWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> log;
  bool OnShowPopupMenu(CMenu* popup) override {
    log.push_back("show " + std::to_string(popup->GetMenuItemCount()));
    return true;
  }
  void OnOpen() { log.push_back("open"); }
  void OnAny() {}
  void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(1); }
  void OnUpdateMixed(CCmdUI* ui) { ui->SetCheck(2); }
  void OnUpdateOff(CCmdUI* ui) { ui->Enable(false); }
  void OnUpdateRenamed(CCmdUI* ui) { ui->SetText(u"&Renamed\tF2"); }
  void PostNcDestroy() override {}
};

MIROVA_BEGIN_MESSAGE_MAP(MenuFrame, CFrameWnd)
MIROVA_ON_COMMAND(kOpen, OnOpen)
MIROVA_ON_COMMAND(kGrid, OnAny)
MIROVA_ON_COMMAND(kMixed, OnAny)
MIROVA_ON_COMMAND(kOff, OnAny)
MIROVA_ON_COMMAND(kRenamed, OnAny)
MIROVA_ON_UPDATE_COMMAND_UI(kGrid, OnUpdateGrid)
MIROVA_ON_UPDATE_COMMAND_UI(kMixed, OnUpdateMixed)
MIROVA_ON_UPDATE_COMMAND_UI(kOff, OnUpdateOff)
MIROVA_ON_UPDATE_COMMAND_UI(kRenamed, OnUpdateRenamed)
MIROVA_END_MESSAGE_MAP()

using mirova::gtk::testing::FindOfType;

std::vector<GtkWidget*> Children(GtkWidget* shell) {
  std::vector<GtkWidget*> result;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = children; at != nullptr; at = at->next) result.push_back(GTK_WIDGET(at->data));
  g_list_free(children);
  return result;
}

std::string LabelOf(GtkWidget* item) {
  GtkWidget* label = FindOfType(item, GTK_TYPE_LABEL);
  return label != nullptr ? gtk_label_get_label(GTK_LABEL(label)) : "";
}

class GtkMenusTest : public testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    GtkTestHooks::Clear();
    ASSERT_TRUE(frame.CreateEx(0, u"Menus", WS_OVERLAPPEDWINDOW, {100, 100, 500, 400}, nullptr, 1));
    CMenu* view = bar.AppendSubMenu(u"&View");
    view->AppendMenu(MF_STRING, kOpen, u"&Open...\tCtrl+O");
    view->AppendMenu(MF_STRING, kGrid, u"Grid");
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_STRING, kMixed, u"Mixed");
    view->AppendMenu(MF_STRING, kOff, u"Off");
    view->AppendMenu(MF_STRING, kRenamed, u"Old");
    view->SetMenuData(2);
    ASSERT_TRUE(frame.SetMenu(&bar));
    ASSERT_TRUE(testing::ShowAndFocus(frame));
  }
  void TearDown() override {
    if (frame.m_hWnd != nullptr) frame.DestroyWindow();
  }
  MenuFrame frame;
  CMenu bar;
};

TEST_F(GtkMenusTest, OpeningAMenuShowsTheUpdateStatesAndActivationRunsTheCommand) {
  GtkWidget* menuBar = FindOfType(Backend()->GetToplevelWidget(frame.m_hWnd), GTK_TYPE_MENU_BAR);
  ASSERT_NE(menuBar, nullptr);
  std::vector<GtkWidget*> top = Children(menuBar);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(LabelOf(top[0]), "_View");
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0]));
  ASSERT_NE(sub, nullptr);
  gtk_menu_shell_select_item(GTK_MENU_SHELL(menuBar), top[0]);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(sub); }));
  EXPECT_EQ(frame.log, (std::vector<std::string>{"show 6"}));
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(sub), "mirova-menu-tag")), 2);

  const std::vector<GtkWidget*> items = Children(sub);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[2]));
  struct Expected {
    int index;
    bool sensitive;
    bool check;
    bool active;
    bool inconsistent;
    const char* label;
  };
  const Expected expected[] = {
      {0, true, false, false, false, "_Open..."}, {1, true, true, true, false, "Grid"},
      {3, true, true, false, true, "Mixed"},      {4, false, false, false, false, "Off"},
      {5, true, false, false, false, "_Renamed"},
  };
  for (const Expected& e : expected) {
    GtkWidget* item = items[static_cast<size_t>(e.index)];
    EXPECT_EQ(gtk_widget_get_sensitive(item) != FALSE, e.sensitive) << e.index;
    ASSERT_EQ(GTK_IS_CHECK_MENU_ITEM(item) != FALSE, e.check) << e.index;
    if (e.check) {
      EXPECT_EQ(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE, e.active) << e.index;
      EXPECT_EQ(gtk_check_menu_item_get_inconsistent(GTK_CHECK_MENU_ITEM(item)) != FALSE, e.inconsistent) << e.index;
    }
    EXPECT_EQ(LabelOf(item), e.label) << e.index;
  }
  EXPECT_EQ(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(items[1]), "mirova-menu-state")), MF_CHECKED);

  gtk_menu_shell_activate_item(GTK_MENU_SHELL(sub), items[0], TRUE);
  EXPECT_EQ(frame.log.back(), "open");
}

TEST_F(GtkMenusTest, HookedPopupAnswersTheChosenIdOrZero) {
  CMenu popup;
  popup.AppendMenu(MF_STRING, kOpen, u"Open");
  popup.AppendMenu(MF_STRING, kOff, u"Off");
  CPoint at(50, 50);
  frame.ClientToScreen(&at);
  GtkTestHooks::QueuePopupAnswer(kOpen);
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, &frame), kOpen);
  EXPECT_EQ(frame.log, (std::vector<std::string>{"show 2"}));  // returned, not run
  GtkTestHooks::QueuePopupAnswer(0);
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, &frame), 0u);
  GtkTestHooks::QueuePopupAnswer(kOff);  // disabled by its update handler: the menu is dismissed
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, &frame), 0u);
  GtkTestHooks::QueuePopupAnswer(kOpen);
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, &frame), 1u);
  EXPECT_EQ(frame.log.back(), "open");
}

}  // namespace
}  // namespace mirova::gtk
