// A popup of the viewer's menu helper on the test display: the items of its
// run-time commands show with their key text, check and gray states, and an
// item clicked with the real pointer runs its command through the
// application, as the viewer's command range does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/win_app.h"
#include "viewer/app/viewer_menu.h"
#include "viewer/view/command.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::utils::mirova_ustring;

// Both ends belong to the range, and the two map entries below must use the same pair: an id
// outside it would reach neither handler of this class.
constexpr uint32_t kFirstRunTime = 50000;
constexpr uint32_t kLastRunTime = 53000;

// The application's part of the run-time commands.
class RunTimeApp : public mfc::CWinApp {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  void OnRunTimeCommand(uint32_t id) { CommandQueue::ExecuteFromMenu(static_cast<int32_t>(id)); }
  void OnUpdateRunTimeCommand(mfc::CCmdUI* ui) { CommandQueue::UpdateCmdUI(ui); }
};

MIROVA_BEGIN_MESSAGE_MAP(RunTimeApp, mfc::CWinApp)
  MIROVA_ON_COMMAND_RANGE(kFirstRunTime, kLastRunTime, OnRunTimeCommand)
  MIROVA_ON_UPDATE_COMMAND_UI_RANGE(kFirstRunTime, kLastRunTime, OnUpdateRunTimeCommand)
MIROVA_END_MESSAGE_MAP()

class MainFrame : public mfc::CFrameWnd {
 public:
  // The framework's frame deletes itself here when its window goes. The fixture holds this frame
  // as a member, so that delete must not happen.
  void PostNcDestroy() override {}
};

// Key 1 has a display text.
class KeyTextHelper : public ViewerMenuHelperUI {
 public:
  // The key is the last argument of AddItem and AddFunctionItem: 1 for Front Sides adds a second
  // label, while 0 for the others gives an empty text and their rows keep a single label.
  mirova_ustring GetKeyText(int32_t key) override { return key == 1 ? u"Ctrl+K" : u""; }
};

int g_frontSides = 0;
void CountFrontSides(CCommand*) { ++g_frontSides; }
void Nothing(CCommand*) {}

using mirova::gtk::testing::FindOfType;

// The labels of a widget, in order.
void Labels(GtkWidget* widget, std::vector<std::string>& labels) {
  if (GTK_IS_LABEL(widget)) labels.emplace_back(gtk_label_get_label(GTK_LABEL(widget)));
  if (!GTK_IS_CONTAINER(widget)) return;
  // gtk_container_get_children makes a new list: its nodes are freed below, its widgets stay the
  // container's.
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* at = children; at != nullptr; at = at->next) Labels(GTK_WIDGET(at->data), labels);
  g_list_free(children);
}

// The popup menu on the screen, or null.
GtkWidget* ShownPopup() {
  GtkWidget* shown = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at != nullptr && shown == nullptr; at = at->next) {
    // A menu can exist without being on the screen, so one that is not mapped does not count.
    GtkWidget* menu = FindOfType(GTK_WIDGET(at->data), GTK_TYPE_MENU);
    if (menu != nullptr && gtk_widget_get_mapped(menu)) shown = menu;
  }
  g_list_free(windows);
  return shown;
}

// What the running popup showed, and the real clicks on one of its items,
// a step per turn of the popup's own loop.
struct PopupScript {
  struct Row {
    std::vector<std::string> labels;
    bool separator = false;
    bool sensitive = false;
    bool check = false;
    bool active = false;
  };
  std::vector<Row> rows;
  int clickRow = 0;
  int step = 0;
  int turns = 0;
  guint source = 0;

  // Runs every 50 ms inside the popup's loop. Turns without a menu just count toward the limit;
  // after that step 0 records the rows and moves the pointer, step 2 presses and step 4 releases.
  // The odd steps do nothing, which gives GTK a turn to handle each event: a move on turn 1 means
  // a press on turn 3 and a release on turn 5.
  static gboolean Step(gpointer data) {
    auto* script = static_cast<PopupScript*>(data);
    GtkWidget* menu = ShownPopup();
    if (++script->turns > 200) {  // never shown or never chosen: let the test fail, not hang
      if (menu != nullptr) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
      // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared first; the destructor
      // would otherwise remove it a second time. 200 turns of 50 ms are 10 seconds.
      script->source = 0;
      return G_SOURCE_REMOVE;
    }
    if (menu == nullptr) return G_SOURCE_CONTINUE;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    std::vector<GtkWidget*> items;
    for (GList* at = children; at != nullptr; at = at->next) items.push_back(GTK_WIDGET(at->data));
    g_list_free(children);
    if (script->step == 0) {
      for (GtkWidget* item : items) {
        Row row;
        Labels(item, row.labels);
        row.separator = GTK_IS_SEPARATOR_MENU_ITEM(item);
        row.sensitive = gtk_widget_is_sensitive(item) != FALSE;
        row.check = GTK_IS_CHECK_MENU_ITEM(item);
        // The test of row.check comes first because the cast is valid for check items only.
        row.active = row.check && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
        script->rows.push_back(std::move(row));
      }
      if (script->clickRow >= static_cast<int>(items.size())) return G_SOURCE_CONTINUE;
      GtkWidget* target = items[static_cast<size_t>(script->clickRow)];
      const mfc::CPoint at = gtktest::OnScreen(target, gtk_widget_get_allocated_width(target) / 2,
                                               gtk_widget_get_allocated_height(target) / 2);
      gtktest::MovePointer(at.x, at.y);
    } else if (script->step == 2) {
      gtktest::Button(1, true);
    } else if (script->step == 4) {
      gtktest::Button(1, false);
    }
    ++script->step;
    return G_SOURCE_CONTINUE;
  }
  void Start() { source = g_timeout_add(50, &PopupScript::Step, this); }
  ~PopupScript() {
    // The timeout holds a bare pointer to this object and goes on after the button's release, so
    // it must end before the object does.
    if (source != 0) g_source_remove(source);
  }
};

class MenusGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    // The helper and the main window are registered as bare pointers to fixture members, so
    // TearDown takes both back before the members are destroyed.
    MenuHelper::SetUI(&helper);
    ASSERT_TRUE(frame.CreateEx(0, u"Menus", mfc::WS_OVERLAPPEDWINDOW, {120, 120, 520, 420}, nullptr, 1));
    app.m_pMainWnd = &frame;
    ASSERT_TRUE(gtktest::ShowAndFocus(frame));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
    MenuHelper::SetUI(nullptr);
    CommandQueue::DeleteAll();
  }

  RunTimeApp app;
  KeyTextHelper helper;
  MainFrame frame;
};

TEST_F(MenusGuiTest, APopupShowsItsCommandsAndTheClickedOneRunsThroughTheApplication) {
  std::unique_ptr<CVellomarMenu> popup(MenuHelper::CreatePopupMenu());
  ASSERT_NE(popup, nullptr);
  auto* front = new CCommandFunction(&CountFrontSides);
  popup->AddItem(u"Front Sides", front, 0, 1);
  popup->AddFunctionItem(u"Back Sides", &Nothing, CCommand::kChecked, 0);
  popup->AddFunctionItem(u"Edges", &Nothing, CCommand::kGrayed, 0);
  popup->AddSeparator();
  popup->AddSeparator();
  std::unique_ptr<CVellomarMenu> more(popup->AddSubMenu(u"More"));
  ASSERT_NE(more, nullptr);
  more->AddFunctionItem(u"Deeper", &Nothing, 0, 0);
  // Below the first run-time id the command would miss the application's message map, and the
  // click would count nothing.
  const int32_t frontId = front->GetId();
  ASSERT_GE(frontId, static_cast<int32_t>(kFirstRunTime));

  g_frontSides = 0;
  PopupScript script;
  // TrackPopupMenu runs its own loop and returns when the popup is done, so the timer has to be
  // running beforehand.
  script.Start();
  mfc::CRect client;
  frame.GetClientRect(&client);
  frame.ClientToScreen(&client);
  EXPECT_TRUE(MenuHelper::TrackPopupMenu(popup.get(), client.left + 20, client.top + 20, nullptr));

  // Front Sides, Back Sides, Edges, one separator and More make five; Deeper belongs to the
  // submenu and is no child of this menu.
  ASSERT_EQ(script.rows.size(), 5u);
  using Labels = std::vector<std::string>;
  EXPECT_EQ(script.rows[0].labels, (Labels{"Front Sides", "Ctrl+K"}));
  EXPECT_TRUE(script.rows[0].sensitive);
  EXPECT_EQ(script.rows[1].labels, Labels{"Back Sides"});
  EXPECT_TRUE(script.rows[1].check && script.rows[1].active);
  EXPECT_EQ(script.rows[2].labels, Labels{"Edges"});
  EXPECT_FALSE(script.rows[2].sensitive);
  EXPECT_TRUE(script.rows[3].separator) << "one separator for two asked";
  EXPECT_EQ(script.rows[4].labels, Labels{"More"});
  EXPECT_EQ(g_frontSides, 1);
}

}  // namespace
