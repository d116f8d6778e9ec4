/*
 * Checks how a panel's content keeps its height and expanded flag in preferences, limits resizing,
 * passes keys on to the view, enables its controls and switches stacked pages. The fixture
 * supplies a parent window, a registered template and empty preferences; a test creates the
 * content in that parent, acts on it, and compares the content's own answers with the window sizes
 * the backend recorded. Observers and overridden hooks count or log the notifications, so a
 * superfluous one fails a test as well.
 */
#include "viewer/ui/panel_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/virtual_keys.h"
#include "viewer/ui/docking_observers.h"

namespace mirova::viewer {
namespace {

using mfc::CRect;

constexpr uint32_t kTemplate = 9101;
constexpr uint32_t kEdit = 100, kReadOnlyEdit = 101, kCheck = 102, kGrip = 103;

// Counts only the resize notifications; the other two are required by the interface and do nothing
// here.
struct CountingObserver : IDockingPanelObserver {
  int resized = 0;
  void OnHidePanel(int) override {}
  void OnToggleCollapsed(int) override {}
  void OnPanelResized() override { ++resized; }
};

class TestContent : public CPanelContent {
 public:
  TestContent() : CPanelContent(kTemplate) {}
  // Equals the last part of the fixture's section string, under which the tests find this panel's
  // stored values; change both together.
  void GetTitle(utils::mirova_ustring& title) const override { title = u"Test Panel"; }
  // Collapsing gives a fixed 60, which the expanded-flag test looks for in the real window height.
  int GetPanelHeight(bool expanded) const override { return expanded ? GetHeight() : 60; }
  // Lets a test veto a change of the expanded state.
  bool CanChangeExpanded(bool) const override { return allowExpandChange; }
  bool allowExpandChange = true;
};

struct ContentFixture : ::testing::Test {
  mfc::RecordingBackend backend;
  mfc::CWnd tray;
  // With one unit per pixel, the template's height of 120 is what a panel gets when no usable
  // height is stored.
  const mfc::DialogTemplateRegistration registration{mfc::DialogTemplate{
      kTemplate,
      u"",
      u"MS Shell Dlg",
      8,
      {200, 120},
      {{kEdit, mfc::ControlKind::kEdit, u"", 0, {0, 0, 50, 10}},
       {kReadOnlyEdit, mfc::ControlKind::kEdit, u"", mfc::ES_READONLY, {0, 20, 50, 30}},
       {kCheck, mfc::ControlKind::kCheckBox, u"On", 0, {0, 40, 50, 50}},
       {kGrip, mfc::ControlKind::kStatic, u"", 0, {0, 110, 200, 114}}},
      mfc::WS_CHILD}};
  const utils::mirova_ustring section = u"Workspace\\Trays\\Dialogs\\Test Panel";

  void SetUp() override {
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    backend.SetDialogBaseUnits({4, 8});  // one dialog unit is one pixel
    ASSERT_TRUE(tray.Create(u"tray", mfc::WS_VISIBLE, CRect(0, 0, 400, 400), nullptr, 0));
  }
  void TearDown() override {
    // The key test installs a lambda that captures a local vector by reference, so it must not
    // stay installed after the test.
    SetViewKeyHandler(nullptr);
    prefs::Destroy();
  }
  // Reads the rectangle the backend recorded, which can differ from GetHeight until the height is
  // applied.
  int WindowHeight(mfc::CWnd& window) { return backend.Find(window.GetSafeHwnd())->rect.Height(); }
};

TEST_F(ContentFixture, StoredHeightBelowTheMinimumIsIgnored) {
  struct Case {
    int stored, expected;
  };
  // The minimum is 100. A stored 80 falls below it and gives the template's 120, as does -1, which
  // stands for no height; 100 itself is accepted.
  const Case cases[] = {{80, 120}, {150, 150}, {-1, 120}, {100, 100}};
  for (const Case& c : cases) {
    prefs::Get().SetInt(section, u"height", c.stored);
    TestContent content;
    ASSERT_TRUE(content.CreateContent(&tray));
    EXPECT_EQ(content.GetHeight(), c.expected) << c.stored;
    // A height under the minimum is reported as -1 and not as the number that was stored.
    EXPECT_EQ(content.ReadSavedHeight(), c.stored >= 100 ? c.stored : -1);
    content.ShowWindow(mfc::SW_HIDE);
    content.ShowWindow(mfc::SW_SHOW);  // showing applies it
    EXPECT_EQ(WindowHeight(content), c.expected) << c.stored;
  }
}

TEST_F(ContentFixture, HeightIsStoredOnlyWithAResizer) {
  {
    TestContent content;
    ASSERT_TRUE(content.CreateContent(&tray));
    content.DestroyWindow();
  }
  // The default passed is 0, so reading -1 proves that an entry was written, and it is the value
  // that counts as no height.
  EXPECT_EQ(prefs::Get().GetInt(section, u"height", 0), -1);
  {
    TestContent content;
    ASSERT_TRUE(content.CreateContent(&tray));
    ASSERT_TRUE(content.CreateResizer(kGrip));
    EXPECT_EQ(content.PlaceResizer(300, 200), 195);
    // 120 + 30 gives the 150 that is read back after the window is destroyed.
    content.ApplyResize(30);
    content.DestroyWindow();
  }
  EXPECT_EQ(prefs::Get().GetInt(section, u"height", 0), 150);
}

TEST_F(ContentFixture, ResizeIsBoundedByTheMinimum) {
  TestContent content;
  ASSERT_TRUE(content.CreateContent(&tray));
  CountingObserver observer;
  content.SetObserver(&observer);
  ASSERT_EQ(content.GetHeight(), 120);
  // From 120 down to the minimum of 100 there are only 20 pixels, so -30 becomes -20 while -10 and
  // 40 pass unchanged.
  EXPECT_EQ(content.LimitResize(-30), -20);
  EXPECT_EQ(content.LimitResize(-10), -10);
  EXPECT_EQ(content.LimitResize(40), 40);
  // A change of zero is not reported to the observer.
  content.ApplyResize(0);
  EXPECT_EQ(observer.resized, 0);
  // ApplyResize enforces the limit itself: 120 - 50 would be 70, but the window stops at 100 and
  // one resize is reported.
  content.ApplyResize(-50);
  EXPECT_EQ(WindowHeight(content), 100);
  EXPECT_EQ(observer.resized, 1);
}

TEST_F(ContentFixture, ExpandedFlagIsWrittenOnlyOnAChange) {
  TestContent content;
  ASSERT_TRUE(content.CreateContent(&tray));
  CountingObserver observer;
  content.SetObserver(&observer);
  // The panel is already expanded, so nothing is written and nobody is notified.
  content.SetExpanded(true);
  EXPECT_FALSE(prefs::Get().SectionExists(section));
  EXPECT_EQ(observer.resized, 0);

  content.allowExpandChange = false;
  content.SetExpanded(false);
  EXPECT_TRUE(content.IsExpanded());
  EXPECT_EQ(observer.resized, 0);

  content.allowExpandChange = true;
  content.SetExpanded(false);
  EXPECT_FALSE(content.IsExpanded());
  // The default is true, so a false result can only come from the stored flag.
  EXPECT_FALSE(prefs::Get().GetBool(section, u"Expand", true));
  EXPECT_EQ(WindowHeight(content), 60);
  EXPECT_EQ(observer.resized, 1);

  // The next panel reads the stored flag.
  TestContent again;
  // The first panel still exists at this point, so the flag must have been written at the change
  // and not on destruction.
  ASSERT_TRUE(again.CreateContent(&tray));
  EXPECT_FALSE(again.IsExpanded());
}

TEST_F(ContentFixture, KeysReachTheViewUnlessTheFocusedControlWantsThem) {
  TestContent content;
  ASSERT_TRUE(content.CreateContent(&tray));
  std::vector<uint32_t> viewKeys;
  SetViewKeyHandler([&](mfc::MSG* msg) {
    viewKeys.push_back(static_cast<uint32_t>(msg->wParam));
    return true;
  });
  struct Case {
    uint32_t focus;
    uint32_t key;
    bool toView;
  };
  // An editable field keeps letters for itself, while a read-only field or a check box lets them
  // through to the view. Tab stays with the dialog in both cases tried.
  const Case cases[] = {
      {kEdit, 'A', false}, {kReadOnlyEdit, 'A', true}, {kCheck, 'A', true}, {kCheck, mfc::VK_TAB, false},
      {kEdit, mfc::VK_TAB, false},
  };
  for (const Case& c : cases) {
    viewKeys.clear();
    content.GetDlgItem(c.focus)->SetFocus();
    mfc::MSG msg;
    msg.hwnd = content.GetDlgItem(c.focus)->GetSafeHwnd();
    msg.message = mfc::WM_KEYDOWN;
    msg.wParam = c.key;
    const bool handled = content.PreTranslateMessage(&msg);
    EXPECT_EQ(!viewKeys.empty(), c.toView) << c.focus << " " << c.key;
    // The return value is checked only for keys the view took; for the others the test leaves it
    // open.
    if (c.toView) {
      EXPECT_TRUE(handled);
    }
  }
}

TEST_F(ContentFixture, ControlsAreDisabledDeepAndEnablingIsReportedOnce) {
  struct Counting : TestContent {
    int enabled = 0;
    void OnControlsEnabled() override { ++enabled; }
  } content;
  ASSERT_TRUE(content.CreateContent(&tray));
  mfc::CWnd inner;
  // A child of the check box, so two levels below the content: disabling must reach further than
  // the direct children.
  ASSERT_TRUE(inner.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 0, 5, 5), content.GetDlgItem(kCheck), 7));
  content.DisableControls();
  EXPECT_FALSE(content.GetDlgItem(kEdit)->IsWindowEnabled());
  EXPECT_FALSE(inner.IsWindowEnabled());
  content.EnableControls();
  // The second call finds the controls enabled already and must not raise the count again.
  content.EnableControls();
  EXPECT_TRUE(inner.IsWindowEnabled());
  EXPECT_EQ(content.enabled, 1);
  EXPECT_TRUE(content.ContainsWindow(inner.GetSafeHwnd()));
  EXPECT_FALSE(content.ContainsWindow(tray.GetSafeHwnd()));
}

TEST_F(ContentFixture, StackedPagesHearTheirHooksInOrder) {
  // Has to be registered before AddPage, after which the page's window exists with the template's
  // size.
  const mfc::DialogTemplateRegistration page{
      mfc::DialogTemplate{9102, u"", u"MS Shell Dlg", 8, {50, 50}, {}, mfc::WS_CHILD}};
  std::vector<std::string> calls;
  // Pages and container write to the same vector, so the order between their hooks can be
  // compared.
  struct Page : controls::CStackedPage {
    Page(std::vector<std::string>& log, std::string name)
        : controls::CStackedPage(9102, nullptr), log_(log), name_(std::move(name)) {}
    void OnPageHidden() override { log_.push_back("leave " + name_); }
    void OnPageShown() override { log_.push_back("enter " + name_); }
    void OnParentShow(bool show) override { log_.push_back((show ? "show " : "hide ") + name_); }
    void GetTooltipText(utils::mirova_ustring& text, uint32_t id) const override {
      text = id == 42 ? utils::mirova_ustring(u"tip of ") + utils::mirova_ustring(name_) : utils::mirova_ustring();
    }
    std::vector<std::string>& log_;
    std::string name_;
  };
  struct Stacked : CPanelContentStacked {
    explicit Stacked(std::vector<std::string>& log) : CPanelContentStacked(kTemplate), log_(log) {}
    void OnPageChanged(controls::CStackedPage* page, bool shown) override {
      // The cast holds because the pages added in this test are all of type Page.
      log_.push_back(std::string(shown ? "changed in " : "changed out ") + static_cast<Page*>(page)->name_);
    }
    std::vector<std::string>& log_;
  } content(calls);
  ASSERT_TRUE(content.CreateContent(&tray));
  Page one(calls, "one"), two(calls, "two");
  // A null page is refused with -1 and takes no index; the first real page still gets 0.
  EXPECT_EQ(content.AddPage(nullptr, 0, 0), -1);
  EXPECT_EQ(content.AddPage(&one, 5, 6), 0);
  EXPECT_EQ(content.AddPage(&two, 5, 6), 1);
  EXPECT_EQ(backend.Find(two.GetSafeHwnd())->rect, CRect(5, 6, 55, 56));
  // Selecting the current page again, or index 7 with two pages, adds no calls. On a real switch
  // the old page is left and reported before the new one is entered.
  content.SelectPage(0);
  content.SelectPage(0);
  content.SelectPage(7);
  content.SelectPage(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"enter one", "changed in one", "leave one", "changed out one",
                                             "enter two", "changed in two"}));
  EXPECT_FALSE(one.IsWindowVisible());
  EXPECT_EQ(content.GetCurrentPage(), &two);

  // A tooltip request to the content is answered by the current page.
  mfc::NMTTDISPINFO info;
  info.hdr.code = mfc::TTN_NEEDTEXTW;
  info.hdr.idFrom = 42;
  content.SendMessage(mfc::WM_NOTIFY, 42, reinterpret_cast<mfc::LPARAM>(&info));
  // The answer may arrive through the pointer or in the structure's own buffer, so both are
  // accepted.
  const std::u16string shown(info.lpszText != nullptr && info.lpszText != mfc::LPSTR_TEXTCALLBACKW ? info.lpszText
                                                                                                   : info.szText);
  EXPECT_EQ(shown, u"tip of two");
}

}  // namespace
}  // namespace mirova::viewer
