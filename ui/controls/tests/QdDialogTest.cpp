/*
 * Drives a dialog class through messages, injected mouse and key input and a recording backend,
 * then compares its rectangle, visibility and hooks and the values left in the preferences. A test
 * usually stores a position under a section name, makes a ToolDialog with that name, shows it and
 * acts on it; storing has to come first because showing restores the placement. The fixture points
 * the preferences at a temporary folder, installs a fake screen and resets the drag manager, a
 * singleton shared by the dialogs. The last two tests need no fixture: they check the caption's
 * hit test and drawing directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "ui/controls/qd_dialog.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/screen.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/controls/tool_caption.h"
#include "ui/framework/messages.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/view.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"

namespace mirova::controls {
namespace {

using mfc::CPoint;
using mfc::CRect;
using utils::mirova_ustring;

constexpr uint32_t kTemplate = 9401;
constexpr uint32_t kEdit = 10;
constexpr uint32_t kReadOnlyEdit = 11;
constexpr uint32_t kButton = 12;

// 150 × 130 pixels at the recording backend's base units.
const mfc::DialogTemplateRegistration kRegistration({kTemplate, u"Tool", u"Sans", 8, {100, 80},
    {{kEdit, mfc::ControlKind::kEdit, u"", 0, {5, 5, 60, 17}},
     {kReadOnlyEdit, mfc::ControlKind::kEdit, u"", mfc::ES_READONLY, {5, 20, 60, 32}},
     {kButton, mfc::ControlKind::kPushButton, u"Apply", 0, {5, 40, 60, 54}}}});

// A dialog whose answers to the base class's questions are set by the test. Unless told otherwise
// it is fixed in both directions and may stick. The name doubles as the preferences section, so
// two dialogs with one name would share their stored state.
class ToolDialog : public CQdDialog {
 public:
  explicit ToolDialog(mirova_ustring name, bool fixedWidth = true, bool fixedHeight = true, bool stick = true)
      : CQdDialog(kTemplate, nullptr), name_(std::move(name)), fixedWidth_(fixedWidth), fixedHeight_(fixedHeight),
        stick_(stick) {}
  void GetSettingsName(mirova_ustring& name) const override { name = name_; }
  bool IsFixedWidth() const override { return fixedWidth_; }
  bool IsFixedHeight() const override { return fixedHeight_; }
  bool CanStick() const override { return stick_; }
  void OnActivated() override { hooks.push_back("activated"); }
  void OnDeactivated() override { hooks.push_back("deactivated"); }
  // An id without an entry yields an empty text, which the tooltip test relies on to see a request
  // left unanswered.
  void GetTooltipText(mirova_ustring& text, uint32_t id) const override {
    auto it = tips.find(id);
    text = it != tips.end() ? it->second : mirova_ustring();
  }
  using CQdDialog::OnWndMsg;
  bool Make() { return Create(kTemplate, nullptr); }
  CRect Rect() const { return GetRect(); }
  // A press on the caption at an offset from the window's corner, as the widget sends it.
  void PressCaption(CPoint offset = {30, 8}) {
    // The message carries screen coordinates, so the window's corner is added: with the window at
    // (500, 400) the default offset gives (530, 408).
    const CPoint p = GetRect().TopLeft() + offset;
    SendMessage(mfc::WM_NCLBUTTONDOWN, mfc::HTCAPTION, mfc::MAKELPARAM(p.x, p.y));
  }

  // Activation calls in the order they came; tests compare the whole sequence, so a doubled or
  // missing call shows.
  std::vector<std::string> hooks;
  std::map<uint32_t, mirova_ustring> tips;

 private:
  mirova_ustring name_;
  bool fixedWidth_, fixedHeight_, stick_;
};

// Holds what must outlive the dialogs. They are locals of the test bodies, so they are gone before
// TearDown runs and before the backend and screen members are destroyed.
class QdDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // in one process reuse the same path, which is why TearDown removes it.
    folder_ = std::filesystem::temp_directory_path() / ("qd_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    prefs::SetPaths(mirova_ustring((folder_ / "private.json").string()),
                    mirova_ustring((folder_ / "shared.json").string()), mirova_ustring());
    previousScreen_ = SetScreen(&screen_);
    Manager().Reset();
    // The main window stands far to the lower right. The caption drags around (500, 400) stay
    // hundreds of pixels away from it, so it has no part in their results.
    Manager().SetMainWindowRectSource([] { return CRect(1500, 900, 1900, 1000); });
  }
  void TearDown() override {
    // The manager outlives the test, so its column and the rectangle source are cleared here
    // rather than left for the next one.
    Manager().Reset();
    Manager().SetMainWindowRectSource(nullptr);
    // Must happen before the fixture goes: screen_ is a member, and the global pointer would
    // otherwise refer to a destroyed object.
    SetScreen(previousScreen_);
    prefs::Destroy();
    std::filesystem::remove_all(folder_);
  }
  static CStickyDragManager& Manager() { return CStickyDragManager::Instance(); }
  // The default of -99 stands for a key that was never written; no test stores that value, so
  // getting it back proves the absence.
  static int Int(const char16_t* section, const char16_t* key) { return prefs::Get().GetInt(section, key, -99); }
  // Callers pass the opposite of what they expect as the default. Expecting false with a default
  // of true, for example, fails if the key is missing, so the check also proves that the value was
  // written.
  static bool StoredBool(const char16_t* section, const char16_t* key, bool def = false) {
    return prefs::Get().GetBool(section, key, def);
  }
  void Store(const char16_t* section, int x, int y) {
    prefs::Get().SetInt(section, u"x", x);
    prefs::Get().SetInt(section, u"y", y);
  }
  // Takes client coordinates, where PressCaption takes an offset from the window's corner. The
  // defaults agree, (30, 8) for both, so a plain press and release is a click without movement.
  void Release(ToolDialog& d, CPoint client = {30, 8}) {
    backend_.InjectMouse(d.m_hWnd, mfc::WM_LBUTTONUP, client, 0);
  }
  void MoveMouse(ToolDialog& d, CPoint client) {
    backend_.InjectMouse(d.m_hWnd, mfc::WM_MOUSEMOVE, client, mfc::MK_LBUTTON);
  }

  std::filesystem::path folder_;
  mfc::RecordingBackend backend_;
  FakeScreen screen_;
  IScreen* previousScreen_ = nullptr;
};

// Size and position are saved at different moments: the size follows a WM_MOVE at once, while the
// position waits until the dialog is closed or destroyed.
TEST_F(QdDialogTest, ResizableDialogKeepsItsPlacementInTheKeyTable) {
  Store(u"Tool", 100, 200);
  prefs::Get().SetInt(u"Tool", u"cx", 300);
  prefs::Get().SetInt(u"Tool", u"cy", 250);
  {
    ToolDialog d(u"Tool", false, false);
    ASSERT_TRUE(d.Make());
    d.ShowDialog(true);
    // The stored values give the far corner: 100 + 300 = 400 and 200 + 250 = 450.
    EXPECT_EQ(d.Rect(), CRect(100, 200, 400, 450));
    EXPECT_TRUE(StoredBool(u"Tool", u"show"));

    // The new size is 470 - 120 = 350 by 500 - 210 = 290. MoveWindow is followed by an explicit
    // WM_MOVE, the message whose handling is under test.
    d.MoveWindow({120, 210, 470, 500}, false);
    d.SendMessage(mfc::WM_MOVE);
    EXPECT_EQ(Int(u"Tool", u"cx"), 350);
    EXPECT_EQ(Int(u"Tool", u"cy"), 290);
    EXPECT_EQ(Int(u"Tool", u"x"), 100) << "the position is written on close and destroy only";

    // Closing a modeless dialog hides it and keeps the window, which is why it can be moved and
    // destroyed below.
    d.SendMessage(mfc::WM_CLOSE);
    EXPECT_FALSE(d.IsWindowVisible());
    EXPECT_EQ(Int(u"Tool", u"x"), 120);
    EXPECT_EQ(Int(u"Tool", u"y"), 210);
    EXPECT_FALSE(StoredBool(u"Tool", u"show", true));
    EXPECT_FALSE(StoredBool(u"Tool", u"sticky", true));

    // Moved while hidden and without a WM_MOVE, so the position found afterwards, (10, 20), can
    // only have been written by the destruction.
    d.MoveWindow({10, 20, 360, 310}, false);
    d.DestroyWindow();
    EXPECT_FALSE(d.IsWindowCreated());
  }
  EXPECT_EQ(Int(u"Tool", u"x"), 10);
  EXPECT_EQ(Int(u"Tool", u"y"), 20);
}

// A stored width of 300 is neither applied nor overwritten: the window keeps the template's 150 ×
// 130 and so ends at (250, 330). The height key was never set and stays absent through showing and
// closing.
TEST_F(QdDialogTest, FixedDialogNeitherReadsNorWritesItsSize) {
  Store(u"Fixed", 100, 200);
  prefs::Get().SetInt(u"Fixed", u"cx", 300);
  ToolDialog d(u"Fixed");
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  EXPECT_EQ(d.Rect(), CRect(100, 200, 250, 330));
  EXPECT_EQ(Int(u"Fixed", u"cy"), -99);
  d.SendMessage(mfc::WM_CLOSE);
  EXPECT_EQ(Int(u"Fixed", u"cx"), 300);
  EXPECT_EQ(Int(u"Fixed", u"cy"), -99);
}

// The minimum height is 100, so 99 is the largest value that is refused. The template's 130 is
// used instead, and showing the dialog writes it over the refused value.
TEST_F(QdDialogTest, StoredHeightBelowTheMinimumIsIgnored) {
  Store(u"Tall", 100, 200);
  prefs::Get().SetInt(u"Tall", u"cy", 99);
  ToolDialog d(u"Tall", true, false);
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  EXPECT_EQ(d.Rect().Height(), 130);
  EXPECT_EQ(Int(u"Tall", u"cy"), 130);
}

// The section name "CQdDialog" is a special case on reading. Both sections hold Minimized as true,
// but only the dialog called "Named" comes up rolled up.
TEST_F(QdDialogTest, BaseNameIgnoresStoredRollUpAndExpansionButWritesThem) {
  for (const char16_t* name : {u"CQdDialog", u"Named"}) {
    prefs::Get().SetBool(name, u"Minimized", true);
    prefs::Get().SetBool(name, u"Expand", false);
  }
  ToolDialog base(u"CQdDialog");
  ASSERT_TRUE(base.Make());
  EXPECT_FALSE(base.IsRolledUp());
  EXPECT_FALSE(base.IsExpanded());
  // The dialog is not rolled up at this point, yet the call still writes: the stored true becomes
  // false. Writing must not depend on a change of state.
  base.SetRolledUp(false);
  base.SetExpanded(true);
  EXPECT_FALSE(StoredBool(u"CQdDialog", u"Minimized", true));
  EXPECT_TRUE(StoredBool(u"CQdDialog", u"Expand"));

  Store(u"Named", 300, 300);
  ToolDialog named(u"Named");
  ASSERT_TRUE(named.Make());
  EXPECT_TRUE(named.IsRolledUp());
  EXPECT_FALSE(named.IsExpanded());
  named.ShowDialog(true);
  // Rolled up, the dialog keeps its width of 150 and shrinks to the caption's height plus 3
  // pixels.
  EXPECT_EQ(named.Rect(), CRect(300, 300, 450, 300 + ToolCaption::kHeight + 3));
  // Either no hook has run or the last one was a deactivation; both are accepted, as long as the
  // dialog is not left activated.
  EXPECT_TRUE(named.hooks.empty() || named.hooks.back() == "deactivated") << "a rolled-up dialog is not activated";
}

TEST_F(QdDialogTest, RestoredPositionIsKeptOnTheScreen) {
  struct Case {
    int monitors;
    CPoint stored;
    CPoint expected;
  };
  // On one monitor (-50, -10) comes back as (50, 10), while with two it is kept, since a negative
  // position can then be real. The other cases stand on both sides of a limit: 1041 + 40 = 1081
  // passes the bottom at 1080 and moves the dialog up to 950, but 1040 + 40 just fits; 1901 + 20
  // passes the right side at 1920 and gives 1770, but 1900 + 20 fits.
  const Case cases[] = {
      {1, {-50, -10}, {50, 10}},
      {2, {-50, -10}, {-50, -10}},
      {1, {400, 1041}, {400, 1080 - 130}},  // y + 40 beyond the bottom
      {1, {400, 1040}, {400, 1040}},
      {1, {1901, 300}, {1920 - 150, 300}},  // x + 20 beyond the right side
      {1, {1900, 300}, {1900, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.monitors << " monitors, " << c.stored.x << "," << c.stored.y);
    // The same rectangle is repeated for each monitor, so the cases with one and two monitors
    // differ in the count alone.
    screen_.monitors.assign(c.monitors, CRect(0, 0, 1920, 1080));
    // Stored afresh for each case, so nothing that the previous case's dialog wrote to the section
    // carries over.
    Store(u"Placed", c.stored.x, c.stored.y);
    ToolDialog d(u"Placed");
    ASSERT_TRUE(d.Make());
    d.ShowDialog(true);
    EXPECT_EQ(d.Rect().TopLeft(), c.expected);
  }
}

// A press on the caption is decided at the release: little or no movement toggles the rolled-up
// state, more makes it a drag. The threshold lies between 2 and 3 pixels.
TEST_F(QdDialogTest, CaptionClickRollsUpAndDragDoesNot) {
  Store(u"Click", 500, 400);
  ToolDialog d(u"Click");
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  const int rolled = ToolCaption::kHeight + 3;

  d.PressCaption();
  Release(d);
  EXPECT_TRUE(d.IsRolledUp());
  EXPECT_EQ(d.Rect().Height(), rolled);
  EXPECT_TRUE(StoredBool(u"Click", u"Minimized"));
  // A capture left behind would keep sending the mouse to this dialog after the button is up.
  EXPECT_EQ(mfc::CWnd::GetCapture(), nullptr);

  d.PressCaption();
  Release(d);
  EXPECT_FALSE(d.IsRolledUp());
  EXPECT_EQ(d.Rect().Height(), 130);

  d.PressCaption();
  MoveMouse(d, {32, 10});
  Release(d, {32, 10});
  EXPECT_TRUE(d.IsRolledUp()) << "2 pixels is still a click";
  // One more click unrolls the dialog again, so that the drag below starts from the full height
  // and a wrong toggle would be seen.
  d.PressCaption();
  Release(d);

  const CPoint before = d.Rect().TopLeft();
  d.PressCaption();
  MoveMouse(d, {33, 8});
  Release(d, {33, 8});
  EXPECT_FALSE(d.IsRolledUp()) << "3 pixels is a drag";
  EXPECT_EQ(d.Rect().TopLeft(), before + CPoint(3, 0));
  EXPECT_EQ(Int(u"Click", u"x"), 500) << "written on close";
  d.SendMessage(mfc::WM_CLOSE);
  EXPECT_EQ(Int(u"Click", u"x"), 503);
}

// The two dialogs differ only in CanStick, which decides whether a double click on the caption has
// an effect on rolling up.
TEST_F(QdDialogTest, DoubleClickUnrollsStickyDialogsOnly) {
  Store(u"Sticky", 500, 400);
  Store(u"Loose", 100, 400);
  ToolDialog sticky(u"Sticky"), loose(u"Loose", true, true, false);
  ASSERT_TRUE(sticky.Make() && loose.Make());
  sticky.ShowDialog(true);
  loose.ShowDialog(true);

  // A whole double click: the first click rolls up, the second press unrolls.
  sticky.PressCaption();
  Release(sticky);
  // This press unrolls at once. The release that follows must not count as another click, or the
  // dialog would end up rolled up again.
  sticky.SendMessage(mfc::WM_NCLBUTTONDBLCLK, mfc::HTCAPTION, 0);
  Release(sticky);
  EXPECT_FALSE(sticky.IsRolledUp());
  EXPECT_EQ(sticky.Rect().Height(), 130);

  // In a standard window this message maximises. Here the rectangle must stay the stored corner
  // plus 150 × 130.
  loose.SendMessage(mfc::WM_NCLBUTTONDBLCLK, mfc::HTCAPTION, 0);
  EXPECT_FALSE(loose.IsRolledUp());
  EXPECT_EQ(loose.Rect(), CRect(100, 400, 250, 530)) << "never maximised";
}

// A minimise that arrives as WM_SIZE is turned into the dialog's own rolled-up state. The dialog
// is not shown first, so this works for a hidden one too.
TEST_F(QdDialogTest, SystemMinimiseStoresRolledUp) {
  ToolDialog d(u"Min");
  ASSERT_TRUE(d.Make());
  d.SendMessage(mfc::WM_SIZE, mfc::SIZE_MINIMIZED, 0);
  EXPECT_TRUE(d.IsRolledUp());
  EXPECT_TRUE(StoredBool(u"Min", u"Minimized"));
}

// Being active means shown and not rolled up. Showing and unrolling enter that state, rolling up
// and hiding leave it, so the four steps give four alternating calls.
TEST_F(QdDialogTest, ActivationHooksFollowShowRollAndHide) {
  Store(u"Hooks", 500, 400);
  ToolDialog d(u"Hooks");
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  EXPECT_TRUE(d.IsActive());
  d.SetRolledUp(true);
  EXPECT_FALSE(d.IsActive());
  d.SetRolledUp(false);
  d.ShowDialog(false);
  EXPECT_FALSE(d.IsActive());
  EXPECT_EQ(d.hooks, (std::vector<std::string>{"activated", "deactivated", "activated", "deactivated"}));
  EXPECT_FALSE(StoredBool(u"Hooks", u"show", true));
}

TEST_F(QdDialogTest, SizingKeepsTheRulesOfFixedDockedAndMinimumSizes) {
  // The window stands at (500, 400, 650, 530); its stored size is 150 × 130.
  struct Case {
    const char* what;
    bool stick, docked, fixedWidth, fixedHeight;
    uint32_t side;
    CRect proposed, expected;
  };
  // Docked, a drag of the left or top side is measured back from the opposite side with the stored
  // size: right 650 - 150 = left 500. The minimum height is 100, so a drag of the top to 480 is
  // pushed back to 530 - 100 = 430. A sticky dialog that is too narrow grows to the right
  // whichever side is dragged, 600 + 150 = 750, while a loose one grows on the dragged side, 650 -
  // 150 = 500.
  const Case cases[] = {
      {"fixed width keeps its sides", true, false, true, false, mfc::WMSZ_RIGHT, {500, 400, 700, 560}, {500, 400, 650, 560}},
      {"fixed height keeps top and bottom", true, false, false, true, mfc::WMSZ_BOTTOM, {500, 400, 700, 600}, {500, 400, 700, 530}},
      {"docked, left: stored size from the right", true, true, false, false, mfc::WMSZ_LEFT, {450, 400, 650, 530}, {500, 400, 650, 530}},
      {"docked, top: stored size from the bottom", true, true, false, false, mfc::WMSZ_TOP, {500, 380, 650, 530}, {500, 400, 650, 530}},
      {"docked, bottom-left: width only", true, true, false, false, mfc::WMSZ_BOTTOMLEFT, {450, 400, 650, 600}, {500, 400, 650, 600}},
      {"docked, bottom: free", true, true, false, false, mfc::WMSZ_BOTTOM, {500, 400, 650, 600}, {500, 400, 650, 600}},
      {"too low, top side grows up", true, false, false, false, mfc::WMSZ_TOP, {500, 480, 650, 530}, {500, 430, 650, 530}},
      {"too low, bottom side grows down", true, false, false, false, mfc::WMSZ_BOTTOM, {500, 400, 650, 450}, {500, 400, 650, 500}},
      {"too narrow grows right", true, false, false, false, mfc::WMSZ_LEFT, {600, 400, 650, 530}, {600, 400, 750, 530}},
      {"loose, too low, top-right grows up", false, false, false, false, mfc::WMSZ_TOPRIGHT, {500, 480, 650, 530}, {500, 430, 650, 530}},
      {"loose, too narrow, left grows left", false, false, false, false, mfc::WMSZ_TOPLEFT, {600, 400, 650, 530}, {500, 400, 650, 530}},
      {"loose, too narrow, right grows right", false, false, false, false, mfc::WMSZ_RIGHT, {500, 400, 550, 530}, {500, 400, 650, 530}},
      {"loose, fixed height not grown", false, false, false, true, mfc::WMSZ_BOTTOM, {500, 400, 650, 450}, {500, 400, 650, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Manager().Reset();
    // Position and size are written again for each case, because showing and sizing may change
    // them and the docked cases compute from the stored size.
    Store(u"Sizing", 500, 400);
    prefs::Get().SetInt(u"Sizing", u"cx", 150);
    prefs::Get().SetInt(u"Sizing", u"cy", 130);
    ToolDialog d(u"Sizing", c.fixedWidth, c.fixedHeight, c.stick);
    ASSERT_TRUE(d.Make());
    d.ShowDialog(true);
    if (c.docked) {
      // InsertAt places the dialog in the column and ApplyMoves carries out the resulting moves. A
      // column of one leaves the dialog where it was, which the assertion below confirms.
      Manager().InsertAt(&d, 0);
      Manager().ApplyMoves();
    }
    ASSERT_EQ(d.Rect(), CRect(500, 400, 650, 530));
    // A copy, because WM_SIZING passes the rectangle both ways: the handler reads the proposal and
    // writes its correction into the same place.
    CRect rect = c.proposed;
    d.SendMessage(mfc::WM_SIZING, c.side, reinterpret_cast<mfc::LPARAM>(&rect));
    EXPECT_EQ(rect, c.expected);
  }
}

TEST_F(QdDialogTest, DockedSizingWithoutAUsableStoredHeightKeepsTheEdge) {
  Store(u"Low", 500, 400);
  ToolDialog d(u"Low", false, false);
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  Manager().InsertAt(&d, 0);
  // Written after ShowDialog, since showing replaces a refused height with the real one. With no
  // usable height to measure from the bottom, the proposed top of 380 has to stand.
  prefs::Get().SetInt(u"Low", u"cy", 50);  // below the minimum: reads as none
  CRect rect(500, 380, 650, 530);
  d.SendMessage(mfc::WM_SIZING, mfc::WMSZ_TOP, reinterpret_cast<mfc::LPARAM>(&rect));
  EXPECT_EQ(rect, CRect(500, 380, 650, 530)) << "never a top below the bottom";
}

// A view that notes the keys it is offered and, with takes set, claims them, so that a test can
// tell whether the dialog passed a key on.
class KeyView : public mfc::CView {
 public:
  void OnDraw(mfc::CDC*) override {}
  bool PreTranslateMessage(mfc::MSG* msg) override {
    keys.push_back(static_cast<uint32_t>(msg->wParam));
    return takes;
  }
  std::vector<uint32_t> keys;
  bool takes = true;
};

// The view is found through the application's main window and that frame's active view, so both
// links are set up first. An edit that can be typed in keeps its keys, including Escape. On the
// read-only edit and the button Escape hides the dialog, and on the button a letter goes to the
// view. Tab is not passed to the view in either case tried.
TEST_F(QdDialogTest, KeysTheControlDoesNotWantGoToTheViewAndEscapeHides) {
  mfc::CWinApp app;
  mfc::CFrameWnd frame;
  KeyView view;
  frame.m_pViewActive = &view;
  app.m_pMainWnd = &frame;
  Store(u"Keys", 500, 400);
  ToolDialog d(u"Keys");
  ASSERT_TRUE(d.Make());
  struct Case {
    uint32_t focus;
    uint32_t key;
    bool staysVisible;
    bool viewGetsIt;
  };
  const Case cases[] = {
      {kEdit, mfc::VK_ESCAPE, true, false},
      {kReadOnlyEdit, mfc::VK_ESCAPE, false, false},
      {kButton, mfc::VK_ESCAPE, false, false},
      {kEdit, mfc::VK_TAB, true, false},
      {kButton, mfc::VK_TAB, true, false},
      {kButton, 'A', true, true},
      {kEdit, 'A', true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "control " << c.focus << " key " << c.key);
    // Shown again for each case, because an Escape in the one before may have hidden it.
    d.ShowDialog(true);
    view.keys.clear();
    mfc::CWnd* control = d.GetDlgItem(c.focus);
    control->SetFocus();
    backend_.InjectKeyDown(control->m_hWnd, c.key);
    EXPECT_EQ(d.IsWindowVisible(), c.staysVisible);
    EXPECT_EQ(view.keys, c.viewGetsIt ? std::vector<uint32_t>{c.key} : std::vector<uint32_t>{});
  }
  // Locals are destroyed in reverse order, the view before the frame and the frame before the
  // application, so the pointers are cleared while their targets still exist.
  app.m_pMainWnd = nullptr;
  frame.m_pViewActive = nullptr;
}

// Run modally, every way out ends the dialog's loop once, with the result of
// that way, where the same keys and close box only hide it when it is
// modeless (above): a hidden dialog would hold its loop, and the program,
// for good.
TEST_F(QdDialogTest, RunModallyEachWayOutEndsTheDialogOnceWithItsResult) {
  using Action = mfc::RecordingBackend::ControlAction;
  struct Case {
    const char* name;
    Action action;
    intptr_t result;
  } cases[] = {
      {"Escape on a button", Action::Key(kButton, mfc::VK_ESCAPE), mfc::IDCANCEL},
      {"Escape in an edit", Action::Key(kEdit, mfc::VK_ESCAPE), mfc::IDCANCEL},
      {"Escape in a read-only edit", Action::Key(kReadOnlyEdit, mfc::VK_ESCAPE), mfc::IDCANCEL},
      {"the close box", Action::Close(), mfc::IDCANCEL},
      {"Enter on a button", Action::Key(kButton, mfc::VK_RETURN), mfc::IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDialog d(u"Modal", true, true, false);
    backend_.ScriptDialog(kTemplate, {c.action}, 0);
    // Emptied just before the run, so that the count of end lines below covers this dialog alone.
    backend_.ClearLog();
    EXPECT_EQ(d.DoModal(), c.result);
    ASSERT_FALSE(backend_.Dialogs().empty());
    EXPECT_TRUE(backend_.Dialogs().back().scripted) << "ended by the way out, not by the test's own cancel";
    // The search with rfind at position 0 matches only lines that begin with the word. Exactly one
    // such line means that no second handler ended the dialog again.
    EXPECT_EQ(std::count_if(backend_.Log().begin(), backend_.Log().end(),
                            [](const std::string& line) { return line.rfind("enddialog", 0) == 0; }),
              1);
    EXPECT_FALSE(d.IsRunningModal());
    // Unlike the modeless close, the end of a modal run also destroys the window.
    EXPECT_EQ(d.m_hWnd, nullptr);
  }
}

// The dialogs are 130 high and stored one below the other at 100, 230 and 360, so they already
// touch. Their widths differ: 150 from the template, then 250 and 200 from the preferences.
TEST_F(QdDialogTest, ClosingADockedDialogRepositionsAndEqualisesTheColumn) {
  ToolDialog top(u"Top", false), middle(u"Middle", false), bottom(u"Bottom", false);
  Store(u"Top", 100, 100);
  Store(u"Middle", 100, 230);
  Store(u"Bottom", 100, 360);
  prefs::Get().SetInt(u"Middle", u"cx", 250);
  prefs::Get().SetInt(u"Bottom", u"cx", 200);
  ASSERT_TRUE(top.Make() && middle.Make() && bottom.Make());
  int i = 0;
  for (ToolDialog* d : {&top, &middle, &bottom}) d->ShowDialog(true);
  for (ToolDialog* d : {&top, &middle, &bottom}) Manager().InsertAt(d, i++);
  Manager().ApplyMoves();
  // Docking alone does not equalise the widths: the lowest dialog still has its own 200 although
  // the middle one has 250.
  ASSERT_EQ(bottom.Rect(), CRect(100, 360, 300, 490));

  ASSERT_EQ(Manager().GetColumn().size(), 3u);
  // With the middle dialog gone the widest one left is 200, so the top one grows from 150 to 200
  // and the two remaining dialogs meet edge to edge.
  middle.SendMessage(mfc::WM_CLOSE);
  EXPECT_EQ(Manager().GetColumn().size(), 2u);
  EXPECT_FALSE(Manager().IsDocked(&middle));
  EXPECT_EQ(top.Rect().bottom, bottom.Rect().top) << "the column closes up";
  EXPECT_EQ(top.Rect().Width(), 200) << "the widest left is the column's width";
  EXPECT_EQ(bottom.Rect().Width(), 200);
  EXPECT_FALSE(StoredBool(u"Middle", u"sticky", true));
}

// Here the dialog goes out of scope without being closed first. Both of the manager's lists hold
// plain pointers, so the destruction itself has to take the dialog out of them.
TEST_F(QdDialogTest, DestroyedDialogLeavesTheColumn) {
  ToolDialog stays(u"Stays");
  {
    ToolDialog gone(u"Gone");
    ASSERT_TRUE(gone.Make() && stays.Make());
    gone.ShowDialog(true);
    stays.ShowDialog(true);
    Manager().InsertAt(&gone, 0);
    Manager().InsertAt(&stays, 1);
    Manager().ApplyMoves();
  }
  EXPECT_EQ(Manager().GetColumn(), std::vector<IStickyDialog*>{&stays});
  EXPECT_EQ(Manager().GetRegistered(), std::vector<IStickyDialog*>{&stays});
}

TEST_F(QdDialogTest, TooltipRequestsAreAnsweredFromTheDialogsTexts) {
  ToolDialog d(u"Tips");
  ASSERT_TRUE(d.Make());
  d.tips[kButton] = mirova_ustring(std::u16string(100, u'x'));
  d.tips[kEdit] = u"Type here";

  // The text buffer of the structure holds 80 characters with the terminator, so of the 100
  // characters of the tip 79 arrive.
  mfc::NMTTDISPINFO wide;
  wide.hdr.code = mfc::TTN_NEEDTEXTW;
  wide.hdr.idFrom = kButton;
  mfc::LRESULT result = -1;
  EXPECT_TRUE(d.SendMessage(mfc::WM_NOTIFY, 0, reinterpret_cast<mfc::LPARAM>(&wide.hdr)) == 0);
  EXPECT_EQ(std::u16string(wide.szText), std::u16string(79, u'x'));

  mfc::NMTTDISPINFOA narrow;
  narrow.hdr.code = mfc::TTN_NEEDTEXTA;
  // With TTF_IDISHWND the sender gives the control's window handle in place of its id. The dialog
  // has to turn it back into an id before it looks up the text.
  narrow.hdr.idFrom = reinterpret_cast<mfc::UINT_PTR>(d.GetDlgItem(kEdit)->m_hWnd);
  narrow.uFlags = mfc::TTF_IDISHWND;
  d.SendMessage(mfc::WM_NOTIFY, 0, reinterpret_cast<mfc::LPARAM>(&narrow.hdr));
  EXPECT_STREQ(narrow.szText, "Type here");

  mfc::NMTTDISPINFO none;
  none.hdr.code = mfc::TTN_NEEDTEXTW;
  none.hdr.idFrom = kReadOnlyEdit;
  // Called directly because the return value tells whether the message was handled, which
  // SendMessage would not show. An empty text leaves the request unhandled and the buffer
  // untouched.
  EXPECT_FALSE(d.OnWndMsg(mfc::WM_NOTIFY, 0, reinterpret_cast<mfc::LPARAM>(&none.hdr), &result));
  EXPECT_EQ(none.szText[0], 0);

  // The pointer over a control: the dialog has tips enabled and is asked.
  d.ShowDialog(true);
  // The template gives these two controls no visible style, so they are shown before the pointer
  // is placed over them.
  for (uint32_t id : {kEdit, kReadOnlyEdit}) d.GetDlgItem(id)->ShowWindow(mfc::SW_SHOW);
  mirova_ustring shown;
  ASSERT_TRUE(mfc::AfxQueryToolTip(d.GetDlgItem(kEdit)->m_hWnd, {1, 1}, &shown));
  EXPECT_EQ(shown, u"Type here");
  EXPECT_FALSE(mfc::AfxQueryToolTip(d.GetDlgItem(kReadOnlyEdit)->m_hWnd, {1, 1}, &shown));
}

// A dialog that does not stick is moved and sized by the framework's own handling of frame
// presses. The caption drag shifts it by (40, 25), from (500, 400) to (540, 425).
TEST_F(QdDialogTest, FramePressesTheDialogLeavesMoveAndSizeIt) {
  Store(u"Frame", 500, 400);
  ToolDialog d(u"Frame", false, false, false);
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  d.PressCaption();
  MoveMouse(d, {30 + 40, 8 + 25});
  Release(d, {70, 33});
  EXPECT_EQ(d.Rect(), CRect(540, 425, 690, 555));
  d.SendMessage(mfc::WM_CLOSE);
  EXPECT_EQ(Int(u"Frame", u"x"), 540);

  d.ShowDialog(true);
  // The last pixel inside a window of 150 × 130, where the bottom right sizing corner lies.
  const CPoint corner = d.Rect().TopLeft() + CPoint(149, 129);
  d.SendMessage(mfc::WM_NCLBUTTONDOWN, mfc::HTBOTTOMRIGHT, mfc::MAKELPARAM(corner.x, corner.y));
  // The pointer asks for a width of 150 - 100 = 50, which is held at 150, and a height of 130 + 20
  // = 150, which is granted: the bottom becomes 425 + 150 = 575.
  MoveMouse(d, {149 - 100, 129 + 20});  // narrower than at the start: held at the initial width
  Release(d, {49, 149});
  EXPECT_EQ(d.Rect(), CRect(540, 425, 690, 575));
  EXPECT_EQ(Int(u"Frame", u"cy"), 150);
}

// One dialog has a stored position to move to and the other has none. Raising must not hang on
// that move, and must not happen twice when there is one.
TEST_F(QdDialogTest, ShowingRaisesTheDialogMovedOrNot) {
  Store(u"Placed", 500, 400);
  ToolDialog placed(u"Placed"), fresh(u"Fresh");
  ASSERT_TRUE(placed.Make());
  ASSERT_TRUE(fresh.Make());
  for (ToolDialog* d : {&placed, &fresh}) {
    backend_.ClearLog();
    d->ShowDialog(true);
    const std::string raise = "raise " + std::to_string(mfc::RecordingBackend::Number(d->m_hWnd));
    const auto& log = backend_.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), raise), 1) << (d == &placed ? "placed" : "fresh");
  }
}

// The hit test the widget and the GTK backend ask: sizing edges only where
// the dialog may be sized, the caption strip, the close box and the client.
TEST_F(QdDialogTest, TheHitTestAnswersEdgesOnlyWhereTheDialogSizes) {
  Store(u"Hits", 500, 400);
  ToolDialog sizable(u"Hits", false, false, false), fixed(u"Fixed");
  ASSERT_TRUE(sizable.Make());
  ASSERT_TRUE(fixed.Make());
  sizable.ShowDialog(true);
  fixed.ShowDialog(true);
  struct Case {
    CPoint offset;
    uint32_t sizableHit, fixedHit;
  };
  // Offsets are from the corner of a window of 150 × 130, so 1 and 148 fall on the side edges and
  // 128 on the bottom one. The fixed dialog reports the same points as client area, and x = 200
  // lies outside both.
  const Case cases[] = {
      {{1, 60}, mfc::HTLEFT, mfc::HTCLIENT},         {{148, 60}, mfc::HTRIGHT, mfc::HTCLIENT},
      {{75, 128}, mfc::HTBOTTOM, mfc::HTCLIENT},     {{148, 128}, mfc::HTBOTTOMRIGHT, mfc::HTCLIENT},
      {{30, 8}, mfc::HTCAPTION, mfc::HTCAPTION},     {{75, 60}, mfc::HTCLIENT, mfc::HTCLIENT},
      {{200, 60}, mfc::HTNOWHERE, mfc::HTNOWHERE},
  };
  for (const Case& c : cases) {
    for (ToolDialog* d : {&sizable, &fixed}) {
      const CPoint p = d->Rect().TopLeft() + c.offset;
      EXPECT_EQ(d->SendMessage(mfc::WM_NCHITTEST, 0, mfc::MAKELPARAM(p.x, p.y)),
                static_cast<mfc::LRESULT>(d == &sizable ? c.sizableHit : c.fixedHit))
          << c.offset.x << "," << c.offset.y << (d == &sizable ? " sizable" : " fixed");
    }
  }
}

TEST_F(QdDialogTest, CloseBoxClickClosesAndAReleaseElsewhereDoesNot) {
  Store(u"Box", 500, 400);
  ToolDialog d(u"Box");
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  const CRect box = ToolCaption::CloseBox(d.Rect().Size());
  // The box is given relative to the window. The press needs screen coordinates and so adds the
  // corner, while the release takes the client point as it is.
  const CPoint middle((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  const CPoint inBox = d.Rect().TopLeft() + middle;
  d.SendMessage(mfc::WM_NCLBUTTONDOWN, mfc::HTCLOSE, mfc::MAKELPARAM(inBox.x, inBox.y));
  // Released at the same x but far below the caption, so the press is abandoned and the dialog
  // stays open.
  Release(d, {middle.x, 60});
  EXPECT_TRUE(d.IsWindowVisible());
  d.SendMessage(mfc::WM_NCLBUTTONDOWN, mfc::HTCLOSE, mfc::MAKELPARAM(inBox.x, inBox.y));
  Release(d, middle);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_FALSE(StoredBool(u"Box", u"show", true));
}

// Gives the two states different heights. The 80 lies below the minimum of 100 for stored heights
// and is still used as it stands.
class TwoHeightDialog : public ToolDialog {
 public:
  TwoHeightDialog() : ToolDialog(u"TwoHeights") {}
  int GetExpandedHeight(bool expanded) const override { return expanded ? 200 : 80; }
};

// The top stays at 400 while the bottom follows the state: 400 + 80 = 480 and 400 + 200 = 600.
// Rolling up and back must return to the height of the current state, not the template's 130.
TEST_F(QdDialogTest, ExpandingChoosesTheHeightAndIsStored) {
  Store(u"TwoHeights", 500, 400);
  TwoHeightDialog d;
  ASSERT_TRUE(d.Make());
  d.ShowDialog(true);
  d.SetExpanded(false);
  EXPECT_EQ(d.Rect(), CRect(500, 400, 650, 480));
  EXPECT_FALSE(StoredBool(u"TwoHeights", u"Expand", true));
  d.ToggleExpanded();
  EXPECT_EQ(d.Rect(), CRect(500, 400, 650, 600));
  EXPECT_TRUE(StoredBool(u"TwoHeights", u"Expand"));
  d.SetRolledUp(true);
  d.SetRolledUp(false);
  EXPECT_EQ(d.Rect().Height(), 200) << "unrolled to the expanded height";
}

TEST(ToolCaptionTest, HitTest) {
  const mfc::CSize window(200, 100);
  struct Case {
    CPoint p;
    bool sizable;
    uint32_t hit;
  };
  // In a window of 200 × 100 the last column is 199, and -1 is just outside. The point (1, 50) is
  // client area or left edge depending on the flag alone. Where sizing is allowed, the edge wins
  // over the caption, as at (50, 1).
  const Case cases[] = {
      {{50, 8}, false, mfc::HTCAPTION},   {{190, 8}, false, mfc::HTCLOSE},  {{50, 50}, false, mfc::HTCLIENT},
      {{-1, 50}, false, mfc::HTNOWHERE},  {{1, 50}, false, mfc::HTCLIENT}, {{1, 50}, true, mfc::HTLEFT},
      {{199, 50}, true, mfc::HTRIGHT},    {{50, 1}, true, mfc::HTTOP},     {{50, 99}, true, mfc::HTBOTTOM},
      {{1, 1}, true, mfc::HTTOPLEFT},     {{199, 1}, true, mfc::HTTOPRIGHT}, {{1, 99}, true, mfc::HTBOTTOMLEFT},
      {{199, 99}, true, mfc::HTBOTTOMRIGHT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToolCaption::HitTest(window, c.p, c.sizable, c.sizable), c.hit) << c.p.x << "," << c.p.y;
}

TEST(ToolCaptionTest, DrawsTheTitleAndTheCloseBoxOnTheFace) {
  const COLORREF face = GetSysColor(COLOR_BTNSHADOW);
  const CRect box = ToolCaption::CloseBox({200, ToolCaption::kHeight});
  const CRect titleArea(0, 0, box.left, ToolCaption::kHeight);
  for (const char16_t* title : {u"Tool", u""}) {
    // The surface starts in a colour other than the face, so a pixel that Draw leaves unpainted
    // fails the two corner checks.
    testing::PixelSurface surface(200, ToolCaption::kHeight, 0x00FF00);
    DrawContext dc(surface.Cairo());
    ToolCaption::Draw(dc, 200, title);
    EXPECT_EQ(surface.At(0, 0), face);
    EXPECT_EQ(surface.At(199, ToolCaption::kHeight - 1), face);
    const CRect cross = surface.InkBox(box, face);
    EXPECT_FALSE(cross.IsRectEmpty());
    // The title area ends where the close box begins, so the cross is not counted as text. An
    // empty title must leave the area plain, any other must mark it.
    EXPECT_EQ(surface.InkBox(titleArea, face).IsRectEmpty(), *title == 0);
  }
}

}  // namespace
}  // namespace mirova::controls
