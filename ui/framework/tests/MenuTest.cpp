/*
 * Exercises menus from the item list up to the commands they send, with a RecordingBackend
 * standing in for the window system. The first tests work on bare menus. The later ones create a
 * frame whose message map and update handlers decide how popup items look, and whose log shows
 * which commands ran. Popup choices are queued and keys injected through the backend before the
 * result is read. The prompt test sends menu and hover messages to the frame and follows the text
 * in its message pane.
 */
#include "ui/framework/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_strings.h"
#include "ui/framework/messages.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::mfc {
namespace {

constexpr uint32_t kOpen = 101, kGrid = 102, kMixed = 103, kRenamed = 104, kNoHandler = 105, kNextScene = 10535;

// Update handlers: kGrid checked, kMixed indeterminate and disabled, kRenamed
// gets a new text; kOpen and kNextScene run.
class MenuFrame : public CFrameWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> log;
  bool OnShowPopupMenu(CMenu* popup) override {
    log.push_back("show " + std::to_string(popup->GetMenuItemCount()));
    return true;
  }
  void OnOpen() { log.push_back("open"); }
  void OnNextScene() { log.push_back("next"); }
  void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(1); }
  void OnUpdateMixed(CCmdUI* ui) {
    ui->SetCheck(2);
    ui->Enable(false);
  }
  void OnUpdateRenamed(CCmdUI* ui) { ui->SetText(u"Renamed"); }
  // Gives kGrid, kMixed and kRenamed a command handler. kNoHandler has none, and the popup test
  // expects it to come out grayed for that reason.
  void OnAny() {}
  void PostNcDestroy() override {}  // lives on the stack
};

MIROVA_BEGIN_MESSAGE_MAP(MenuFrame, CFrameWnd)
MIROVA_ON_COMMAND(kOpen, OnOpen)
MIROVA_ON_COMMAND(kNextScene, OnNextScene)
MIROVA_ON_COMMAND(kGrid, OnAny)
MIROVA_ON_COMMAND(kMixed, OnAny)
MIROVA_ON_COMMAND(kRenamed, OnAny)
MIROVA_ON_UPDATE_COMMAND_UI(kGrid, OnUpdateGrid)
MIROVA_ON_UPDATE_COMMAND_UI(kMixed, OnUpdateMixed)
MIROVA_ON_UPDATE_COMMAND_UI(kRenamed, OnUpdateRenamed)
MIROVA_END_MESSAGE_MAP()

TEST(MenuTest, InsertionPositionsIdsAndStates) {
  CMenu menu;
  menu.AppendMenu(MF_STRING, kOpen, u"&Open...\tCtrl+O");
  menu.AppendMenu(MF_SEPARATOR);
  menu.InsertMenu(0, MF_STRING | MF_CHECKED, kGrid, u"Grid");
  menu.InsertMenu(99, MF_STRING | MF_GRAYED, kMixed, u"Mixed");  // past the end appends
  CMenu* sub = menu.InsertSubMenu(1, u"&View");
  ASSERT_NE(sub, nullptr);
  // InsertMenu refuses MF_POPUP; a sub-menu goes in through InsertSubMenu or AppendSubMenu. The
  // count of 5 below shows that the refused call inserted nothing.
  EXPECT_FALSE(menu.InsertMenu(0, MF_POPUP, 0, u"x"));
  ASSERT_EQ(menu.GetMenuItemCount(), 5);
  // The order follows from the calls: Open and the separator are appended, Grid goes in front,
  // Mixed goes to the end, then View is put at 1. That gives Grid, View, Open, separator, Mixed. A
  // sub-menu has no command id and answers 0xFFFFFFFF, a separator answers 0.
  const uint32_t ids[] = {kGrid, 0xFFFFFFFFu, kOpen, 0, kMixed};
  const uint32_t states[] = {MF_CHECKED, MF_POPUP, 0, MF_SEPARATOR, MF_GRAYED};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(menu.GetMenuItemID(i), ids[i]) << i;
    EXPECT_EQ(menu.GetMenuState(i), states[i]) << i;
  }
  EXPECT_EQ(menu.GetSubMenu(1), sub);
  // A position outside 0 to 4 also answers 0xFFFFFFFF, so the id alone does not tell a sub-menu
  // from a bad position.
  EXPECT_EQ(menu.GetMenuItemID(5), 0xFFFFFFFFu);
  EXPECT_EQ(menu.GetMenuState(-1), 0xFFFFFFFFu);
  const uint64_t revision = menu.Revision();
  menu.CheckMenuItem(0, 0);
  EXPECT_EQ(menu.Revision(), revision);  // states are not structure
  // Position 3 is the separator. With five items 9 is out of range, so that call fails, and the
  // higher revision at the end comes from the one removal that worked.
  EXPECT_TRUE(menu.RemoveMenu(3));
  EXPECT_FALSE(menu.RemoveMenu(9));
  EXPECT_GT(menu.Revision(), revision);
}

TEST(MenuTest, DestroyWalkVisitsEveryCommandOfTheTree) {
  std::vector<uint32_t> walked;
  // The callback belongs to the class, not to one menu, and it refers to the local vector. It has
  // to be cleared before the test returns, or a menu destroyed later would write to a vector that
  // is gone.
  CMenu::SetDestroyWalk([&](uint32_t id) { walked.push_back(id); });
  {
    // The inner block ends the menu's life while the callback is still set; the walk runs from the
    // destructor.
    CMenu menu;
    menu.AppendMenu(MF_STRING, 50001, u"a");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendSubMenu(u"sub")->AppendMenu(MF_STRING, 50002, u"b");
    menu.AppendMenu(MF_STRING, 7, u"c");
  }
  CMenu::SetDestroyWalk(nullptr);
  // The walk goes in item order and enters a sub-menu where it stands, so 50002 comes between
  // 50001 and 7. The separator is skipped.
  EXPECT_EQ(walked, (std::vector<uint32_t>{50001, 50002, 7}));
}

// Gives each test a created frame. The backend is declared before the frame, so it is built first
// and destroyed last, and the frame has it for its whole life.
class MenuFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(frame.CreateEx(0, u"Frame", WS_OVERLAPPEDWINDOW, {0, 0, 400, 300}, nullptr, 1)); }
  RecordingBackend backend;
  MenuFrame frame;
};

TEST_F(MenuFrameTest, PopupRunsTheShowHookThenTheUpdateHandlers) {
  CMenu popup;
  popup.AppendMenu(MF_STRING, kOpen, u"Open");
  popup.AppendMenu(MF_STRING, kGrid, u"Grid");
  popup.AppendMenu(MF_STRING, kMixed, u"Mixed");
  popup.AppendMenu(MF_STRING, kRenamed, u"Old");
  popup.AppendMenu(MF_STRING, kNoHandler, u"None");
  popup.AppendMenu(MF_SEPARATOR);
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 30, 40, &frame), 0u);  // dismissed
  EXPECT_EQ(frame.log, (std::vector<std::string>{"show 6"}));
  EXPECT_EQ(backend.Log().back(), "popup 30,40");
  struct Expected {
    uint32_t state;
    int check;
    const char16_t* text;
  };
  // Open has a command handler but no update handler and stays enabled, while None has neither and
  // is grayed. The indeterminate check of Mixed shows as MF_CHECKED in the state; only the check
  // value 2 tells it from a plain check mark.
  const Expected expected[] = {{0, 0, u"Open"},       {MF_CHECKED, 1, u"Grid"},  {MF_CHECKED | MF_GRAYED, 2, u"Mixed"},
                               {0, 0, u"Renamed"},    {MF_GRAYED, 0, u"None"},   {MF_SEPARATOR, 0, u""}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(popup.GetMenuState(i), expected[i].state) << i;
    EXPECT_EQ(popup.GetItem(i)->check, expected[i].check) << i;
    EXPECT_EQ(popup.GetMenuString(i), expected[i].text) << i;
  }
}

TEST_F(MenuFrameTest, ChoiceIsReturnedOrSentAsCommand) {
  CMenu popup;
  popup.AppendMenu(MF_STRING, kOpen, u"Open");
  backend.QueuePopupAnswer(kOpen);
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &frame), kOpen);
  EXPECT_EQ(frame.log.back(), "show 1");  // returned, not run
  backend.QueuePopupAnswer(kOpen);
  // Without TPM_RETURNCMD the choice is sent to the frame as a command, and the result 1 reports
  // success, not the chosen id.
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, &frame), 1u);
  EXPECT_EQ(frame.log.back(), "open");
}

TEST_F(MenuFrameTest, FrameMenuIsHandedToTheBackend) {
  CMenu bar;
  EXPECT_TRUE(frame.SetMenu(&bar));
  EXPECT_EQ(frame.GetMenu(), &bar);
  EXPECT_EQ(backend.MenuOf(frame.m_hWnd), &bar);
  // Taking the menu off matters beyond the check: bar dies with the test body, while the frame of
  // the fixture lives on until after it.
  EXPECT_TRUE(frame.SetMenu(nullptr));
  EXPECT_EQ(backend.MenuOf(frame.m_hWnd), nullptr);
}

class PagingView : public CWnd {
 public:
  bool takePageDown = false;
  // Answering true means that the window has used up the message, so the frame's accelerators
  // don't get to see it.
  bool PreTranslateMessage(MSG* msg) override { return takePageDown && msg->wParam == VK_NEXT; }
};

TEST_F(MenuFrameTest, AcceleratorRunsOnlyWhenTheFocusWindowDeclinesTheKey) {
  // The modifiers are part of the match: Page Down runs kNextScene when pressed alone, and O runs
  // kOpen only together with Ctrl.
  frame.SetAccelerators({{FVIRTKEY, static_cast<uint16_t>(VK_NEXT), static_cast<uint16_t>(kNextScene)},
                         {FVIRTKEY | FCONTROL, 'O', static_cast<uint16_t>(kOpen)}});
  PagingView view;
  ASSERT_TRUE(view.Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &frame, 2));
  backend.InjectKeyDown(view.m_hWnd, VK_NEXT);
  EXPECT_EQ(frame.log, (std::vector<std::string>{"next"}));
  view.takePageDown = true;
  backend.InjectKeyDown(view.m_hWnd, VK_NEXT);
  backend.InjectKeyDown(view.m_hWnd, 'O');  // without Ctrl: no accelerator
  EXPECT_EQ(frame.log, (std::vector<std::string>{"next"}));
  // An injected key carries no modifiers. Ctrl has to be set as held before the key goes in, and
  // is let go again afterwards.
  backend.SetKeyState(VK_CONTROL, true);
  backend.InjectKeyDown(view.m_hWnd, 'O');
  backend.SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(frame.log, (std::vector<std::string>{"next", "open"}));
}

// A frame whose message pane is a text of its own.
class PromptFrame : public MenuFrame {
 public:
  utils::mirova_ustring pane;
  void SetMessageText(const utils::mirova_ustring& text) override { pane = text; }
  utils::mirova_ustring GetMessageText() const override { return pane; }
};

// Covers the three kinds of command text: one with a line break, one without, and an empty one for
// ids that have no text.
utils::mirova_ustring TestCommandString(uint32_t id) {
  if (id == kOpen) return u"Open a model\nOpen";
  if (id == kGrid) return u"Grid";
  return {};
}

TEST(FramePromptTest, PromptsCoverTheMessagePaneAndGiveBackWhatItShowed) {
  RecordingBackend backend;
  PromptFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Frame", WS_OVERLAPPEDWINDOW, {0, 0, 400, 300}, nullptr, 1));
  SetCommandStringLookup(&TestCommandString);
  // Packs the id into the low word and the flags into the high word, as WM_MENUSELECT expects. The
  // closing message differs from a selection in its flags and in a zero lParam.
  const auto select = [&](uint32_t id, uint32_t flags) {
    frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(id, flags), flags == kMenuClosedFlags ? 0 : 1);
  };
  const auto hover = [&](uint32_t id, const char16_t* text) {
    frame.SendMessage(WM_SETMESSAGESTRING, id, reinterpret_cast<LPARAM>(text));
  };
  const auto leave = [&] { frame.SendMessage(WM_POPMESSAGESTRING, 0, 0); };

  frame.pane = u"Pick a point";
  select(kOpen, 0);
  EXPECT_EQ(frame.pane, u"Open a model") << "the part before the line break";
  select(kGrid, MF_CHECKED);
  EXPECT_EQ(frame.pane, u"Grid") << "a text without a line break is the prompt";
  // With MF_POPUP the low word is a position in the menu and not a command id, so it must not be
  // looked up as a command.
  select(2, MF_POPUP);
  EXPECT_EQ(frame.pane, u"") << "a sub-menu has no prompt";
  select(kNoHandler, 0);
  EXPECT_EQ(frame.pane, u"");
  select(0, kMenuClosedFlags);
  EXPECT_EQ(frame.pane, u"Pick a point") << "the closed menu gives the pane back";

  hover(0, u"Zoom in or out");
  EXPECT_EQ(frame.pane, u"Zoom in or out");
  hover(kOpen, nullptr);
  EXPECT_EQ(frame.pane, u"Open a model") << "without a text, the command's prompt";
  leave();
  EXPECT_EQ(frame.pane, u"Pick a point");
  leave();
  EXPECT_EQ(frame.pane, u"Pick a point") << "nothing to give back twice";

  // A click starts a tool that writes its own prompt: it stays, and is what
  // the next button's prompt gives back.
  hover(kOpen, nullptr);
  frame.pane = u"Drag to zoom";
  leave();
  EXPECT_EQ(frame.pane, u"Drag to zoom");
  hover(kOpen, nullptr);
  frame.pane = u"Click a corner";
  // The pane no longer shows the prompt for kOpen, so its present text becomes the one to restore.
  // Leaving kGrid then brings back "Click a corner", not the older "Drag to zoom".
  hover(kGrid, nullptr);
  leave();
  EXPECT_EQ(frame.pane, u"Click a corner");
  // The lookup is shared by the whole program. Clearing it keeps these texts out of later tests,
  // and without a lookup every command text is empty.
  SetCommandStringLookup(nullptr);
  EXPECT_TRUE(LoadCommandString(kOpen).empty());
  frame.DestroyWindow();
}

TEST_F(MenuFrameTest, TrackMouseEventIsRecorded) {
  EXPECT_TRUE(TrackMouseEvent(frame.m_hWnd));
  EXPECT_EQ(backend.Log().back(), "track " + std::to_string(RecordingBackend::Number(frame.m_hWnd)));
  EXPECT_FALSE(TrackMouseEvent(nullptr));
}

}  // namespace
}  // namespace mirova::mfc
