/*
 * Opens a frame's menus as real GTK widgets, by widget call, keyboard, mouse and queued popup
 * answers, and checks what the frame is told. The fixture puts one View menu on a shown, focused
 * frame, which writes its callbacks into a log of short strings. The tests act, pump the GTK loop
 * until the menu or the log has changed, and then compare. Entries pile up, so the keyboard test
 * clears the log before a new round.
 */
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
using testing::Key;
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
  // The ampersand marks the letter and the tab splits off the shortcut, so the item's label
  // becomes "_Renamed", without the F2.
  void OnUpdateRenamed(CCmdUI* ui) { ui->SetText(u"&Renamed\tF2"); }
  // The numbers are virtual-key codes, such as 18 for Alt, 38 for Up and 86 for V. KeysOf picks
  // entries by the words "key " and "up ", so the spelling here and there has to stay in step.
  void OnKeyDown(uint32_t key, uint32_t, uint32_t) override { log.push_back("key " + std::to_string(key)); }
  void OnKeyUp(uint32_t key, uint32_t, uint32_t) override { log.push_back("up " + std::to_string(key)); }
  void OnSysKeyDown(uint32_t key, uint32_t, uint32_t) override { log.push_back("syskey " + std::to_string(key)); }
  void OnSysKeyUp(uint32_t key, uint32_t, uint32_t) override { log.push_back("sysup " + std::to_string(key)); }
  // In MFC a frame deletes itself here; this one is a member of the fixture, which owns it.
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

// Gives the items in the order they were appended, so tests can index them. g_list_free releases
// the list's nodes alone; the widgets still belong to the shell.
std::vector<GtkWidget*> Children(GtkWidget* shell) {
  std::vector<GtkWidget*> result;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = children; at != nullptr; at = at->next) result.push_back(GTK_WIDGET(at->data));
  g_list_free(children);
  return result;
}

// Reads the label's raw text, in which an underscore stands before the marked letter: "&View"
// comes back as "_View". An item without a label gives an empty string.
std::string LabelOf(GtkWidget* item) {
  GtkWidget* label = FindOfType(item, GTK_TYPE_LABEL);
  return label != nullptr ? gtk_label_get_label(GTK_LABEL(label)) : "";
}

// The key messages of a log, without the release of the Escape that closed
// a menu (the window hears it, as it would on the system).
std::vector<std::string> KeysOf(const std::vector<std::string>& log) {
  // The search for "key " also finds "syskey 18", and "up " finds "sysup 18", so both kinds of
  // message are kept, while "show 6" and "open" fall out. An Escape press is dropped along with
  // its release.
  std::vector<std::string> keys;
  for (const std::string& entry : log)
    if ((entry.find("key ") != std::string::npos || entry.find("up ") != std::string::npos) &&
        entry.find(" 27") == std::string::npos)
      keys.push_back(entry);
  return keys;
}

class GtkMenusTest : public testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    // A skip in the base's SetUp returns from that function alone, so it has to be asked for here
    // before a window is made.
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
    // Read back in the first test from the GTK submenu. A value other than 0 is needed, as missing
    // object data reads as 0 too.
    view->SetMenuData(2);
    ASSERT_TRUE(frame.SetMenu(&bar));
    ASSERT_TRUE(testing::ShowAndFocus(frame));
  }
  // Runs while the frame and the bar are both still alive, so the window goes before the menu it
  // shows. The handle is null when SetUp skipped before creating the window.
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
  // Index 2, the separator, is left out. Grid and Mixed were appended as plain strings, yet must
  // be check items by the time the menu shows, since their handlers set a check.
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

  // The command has to run within this call: the log is read next without pumping the loop.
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
  // Without TPM_RETURNCMD the result is 1 for success, not the id 201, and the command itself is
  // run.
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, &frame), 1u);
  EXPECT_EQ(frame.log.back(), "open");
}

TEST_F(GtkMenusTest, AltWithTheMarkedLetterAndF10OpenTheMenuFromTheKeyboard) {
  GtkWidget* menuBar = FindOfType(Backend()->GetToplevelWidget(frame.m_hWnd), GTK_TYPE_MENU_BAR);
  ASSERT_NE(menuBar, nullptr);
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Children(menuBar)[0]));
  struct Case {
    const char* name;
    std::vector<KeySym> keys;  // pressed in order, released in reverse
  };
  const Case cases[] = {{"Alt+V", {XK_Alt_L, XK_v}}, {"F10", {XK_F10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame.log.clear();
    for (KeySym key : c.keys) Key(key, true);
    for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key) Key(*key, false);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(sub); }));
    // Escape closes it again.
    Key(XK_Escape, true);
    Key(XK_Escape, false);
    ASSERT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(sub); }));
    testing::Settle();
    // The letter and F10 went to the menu alone; the Alt held when it opened
    // is let go to the window.
    const std::vector<std::string> keys = KeysOf(frame.log);
    if (c.keys.size() == 2) {
      EXPECT_EQ(keys, (std::vector<std::string>{"syskey 18", "up 18"}));
    } else {
      EXPECT_TRUE(keys.empty()) << keys.front();
    }
  }

  // The marked letter of an item chooses it; a letter no title marks and
  // Ctrl+Alt with a marked one stay the window's keys.
  frame.log.clear();
  Key(XK_Alt_L, true);
  Key(XK_v, true);
  Key(XK_v, false);
  Key(XK_Alt_L, false);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(sub); }));
  Key(XK_o, true);
  Key(XK_o, false);
  ASSERT_TRUE(PumpUntil([&] { return !frame.log.empty() && frame.log.back() == "open"; }));
  testing::Settle();
  frame.log.clear();
  for (const std::vector<KeySym>& keys :
       {std::vector<KeySym>{XK_Alt_L, XK_q}, std::vector<KeySym>{XK_Control_L, XK_Alt_L, XK_v}}) {
    for (KeySym key : keys) Key(key, true);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) Key(*key, false);
  }
  // Ten is two messages per key: Alt+Q gives four and Ctrl+Alt+V six. The Settle after it lets an
  // unwanted extra message arrive, so that the exact comparison catches it.
  ASSERT_TRUE(PumpUntil([&] { return KeysOf(frame.log).size() >= 10; }));
  testing::Settle();
  EXPECT_FALSE(gtk_widget_get_mapped(sub));
  // Alt alone makes system keys, while Ctrl held with it makes plain ones: V is then "key 86", not
  // "syskey 86".
  EXPECT_EQ(KeysOf(frame.log), (std::vector<std::string>{"syskey 18", "syskey 81", "sysup 81", "sysup 18", "key 17",
                                                         "key 18", "key 86", "up 86", "up 18", "up 17"}));
}

// A key held in the window is let go there when a menu takes the keyboard:
// its release goes to the menu.
TEST_F(GtkMenusTest, KeysHeldWhenAMenuOpensAreReleasedToTheWindow) {
  GtkWidget* menuBar = FindOfType(Backend()->GetToplevelWidget(frame.m_hWnd), GTK_TYPE_MENU_BAR);
  ASSERT_NE(menuBar, nullptr);
  GtkWidget* title = Children(menuBar)[0];
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
  int x = 0, y = 0;
  // A menu item's allocation is relative to its GDK window, so the window's screen origin and the
  // allocation are added to reach the title's middle.
  gdk_window_get_origin(gtk_widget_get_window(title), &x, &y);
  GtkAllocation box;
  gtk_widget_get_allocation(title, &box);
  Key(XK_Up, true);
  // The press must be logged before the click; otherwise the menu could take it and there would be
  // no held key to let go.
  ASSERT_TRUE(PumpUntil([&] { return !frame.log.empty(); }));
  testing::MovePointer(x + box.x + box.width / 2, y + box.y + box.height / 2);
  testing::Button(1, true);
  testing::Button(1, false);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(sub); }));
  Key(XK_Up, false);
  testing::Settle();
  gtk_menu_shell_cancel(GTK_MENU_SHELL(menuBar));
  ASSERT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(sub); }));
  testing::Settle();
  // One "up 38" in all: the window gets it when the menu opens, and the real release, sent while
  // the menu is up, must not add a second.
  EXPECT_EQ(KeysOf(frame.log), (std::vector<std::string>{"key 38", "up 38"}));
}

}  // namespace
}  // namespace mirova::gtk
