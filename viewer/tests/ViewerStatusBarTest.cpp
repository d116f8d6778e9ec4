// The status bar of the main frame and the shell's status-bar service that
// writes into it: pane sizes, the value box hidden and shown, and the pane colours.
#include "viewer/viewer_status_bar.h"

#include <gtest/gtest.h>

#include "ui/controls/draw/sys_colors.h"
#include "viewer/tests/FrameFixture.h"
#include "viewer/view/status_bar.h"

namespace {

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

// The helpers read the bar through the fixture's frame and not through the service, so a test
// checks what really reached the panes. Pane 0 holds the prompt, pane 1 the label and pane 2 the
// value.
class ViewerStatusBarTest : public mirova::viewer::test::FrameFixture {
 protected:
  CViewerStatusBar& Bar() { return frame->GetStatusBar(); }
  mirova_ustring Text(int pane) { return Bar().GetPaneText(pane); }
  // Asked from the system on each call, because the face colour depends on the desktop's settings
  // and cannot be written here as a constant.
  static mirova::controls::COLORREF Face() { return mirova::controls::GetSysColor(mirova::controls::COLOR_BTNFACE); }
};

TEST_F(ViewerStatusBarTest, PanesAndSizesFollowTheScale) {
  struct Case {
    float scale;
    int label;
    int value;
    int minHeight;
  };
  // The larger case is the base size times 1.5: 125 gives 187.5 and rounds up to 188, 200 gives
  // 300 and 26 gives 39.
  for (const Case& c : {Case{1.0f, 125, 200, 26}, Case{1.5f, 188, 300, 39}}) {
    SCOPED_TRACE(c.scale);
    // The scale is set before the frame opens and the frame is closed at the end of the round, so
    // each case measures a bar built at its own scale.
    mirova::utils::SetDpiScaleFactor(c.scale);
    ASSERT_NE(OpenFrame(), nullptr);
    ASSERT_EQ(Bar().GetCount(), 3);
    EXPECT_EQ(Bar().GetItemID(1), 1301u);
    EXPECT_EQ(Bar().GetItemID(2), 1302u);
    EXPECT_EQ(Bar().GetPaneStyle(1), mfc::SBPS_NOBORDERS);
    EXPECT_EQ(Bar().GetPaneStyle(2), mfc::SBPS_NORMAL);
    mfc::CRect label, value, bar;
    Bar().GetItemRect(1, &label);
    Bar().GetItemRect(2, &value);
    EXPECT_EQ(label.Width(), c.label);
    EXPECT_EQ(value.Width(), c.value);
    Bar().GetClientRect(&bar);
    EXPECT_GE(bar.Height(), c.minHeight);
    // A negative lfHeight asks the platform for a character height, a positive one for a cell
    // height.
    EXPECT_EQ(Bar().GetFont().lfHeight, -mirova::utils::ScaleForDpi(13));
    CloseFrame();
  }
}

TEST_F(ViewerStatusBarTest, LabelAndValueWaitForTheValueBox) {
  ASSERT_NE(OpenFrame(), nullptr);
  StatusBar::SetValueLabel(u"Distance");
  StatusBar::SetValue(u"12 m", false);
  EXPECT_EQ(Text(1), u"Distance");
  EXPECT_EQ(Text(2), u"12 m");

  Bar().ShowValueBox(false);
  EXPECT_TRUE(Bar().IsValueBoxHidden());
  EXPECT_TRUE(Text(1).empty());
  EXPECT_TRUE(Text(2).empty());
  // While the box is hidden, texts are dropped whether they come through the service or directly
  // by id; 1302 is the id of pane 2.
  StatusBar::SetValueLabel(u"Radius");
  StatusBar::SetValue(u"3 m", false);
  Bar().SetPaneTextById(1302, u"4 m");
  EXPECT_TRUE(Text(1).empty());
  EXPECT_TRUE(Text(2).empty());

  // Both texts are written again after the box returns; what the panes hold between the two steps
  // is left unchecked.
  Bar().ShowValueBox(true);
  StatusBar::SetValueLabel(u"Radius");
  StatusBar::SetValue(u"3 m", false);
  EXPECT_EQ(Text(1), u"Radius");
  EXPECT_EQ(Text(2), u"3 m");
  // An id without a pane writes the prompt pane.
  Bar().SetPaneTextById(4711, u"Pick a point");
  EXPECT_EQ(Text(0), u"Pick a point");
}

TEST_F(ViewerStatusBarTest, EnableValueColoursOnlyTheValueBox) {
  ASSERT_NE(OpenFrame(), nullptr);
  EXPECT_FALSE(StatusBar::IsValueEnabled());
  StatusBar::EnableValue(true);
  EXPECT_TRUE(StatusBar::IsValueEnabled());
  EXPECT_EQ(Bar().GetPaneBackground(2), 0xFFFFFFu);
  EXPECT_EQ(Bar().GetPaneBackground(1), Face());
  EXPECT_EQ(Bar().GetPaneBackground(0), Face());

  // Hidden, the box takes the face colour; shown again, the enabled white.
  Bar().ShowValueBox(false);
  EXPECT_EQ(Bar().GetPaneBackground(2), Face());
  // A highlight set while the box is hidden must not show through the face colour.
  Bar().SetPaneHighlight(2, true);
  EXPECT_EQ(Bar().GetPaneBackground(2), Face());
  Bar().ShowValueBox(true);
  EXPECT_EQ(Bar().GetPaneBackground(2), 0xFFFFFFu);
  // Disabling brings the face colour back although the test has not itself withdrawn the highlight
  // set above.
  StatusBar::EnableValue(false);
  EXPECT_EQ(Bar().GetPaneBackground(2), Face());
}

TEST_F(ViewerStatusBarTest, ClearEmptiesEveryPane) {
  ASSERT_NE(OpenFrame(), nullptr);
  StatusBar::SetPrompt(u"Select");
  StatusBar::SetValueLabel(u"Length");
  StatusBar::SetValue(u"1", false);
  StatusBar::Clear();
  for (int pane : {0, 1, 2}) EXPECT_TRUE(Text(pane).empty()) << pane;
}

TEST_F(ViewerStatusBarTest, WithoutTheFrameEveryCallDoesNothing) {
  ASSERT_NE(OpenFrame(), nullptr);
  StatusBar::SetPrompt(u"kept");
  // Without a main window the service has no bar to write to, while the frame itself stays open
  // with its texts.
  app.m_pMainWnd = nullptr;
  StatusBar::SetPrompt(u"lost");
  StatusBar::SetValueLabel(u"lost");
  StatusBar::SetValue(u"lost", true);
  StatusBar::EnableValue(true);
  StatusBar::Clear();
  EXPECT_FALSE(StatusBar::IsValueEnabled());
  // Bar() goes through the frame, so the checks below look at the same bar the calls would have
  // changed.
  app.m_pMainWnd = frame;
  EXPECT_EQ(Text(0), u"kept");
  EXPECT_TRUE(Text(1).empty());
  EXPECT_EQ(Bar().GetPaneBackground(2), Face());
}

TEST_F(ViewerStatusBarTest, HitTestCoversTheLabelAndValuePanes) {
  ASSERT_NE(OpenFrame(), nullptr);
  mfc::CRect prompt, label, value;
  Bar().GetItemRect(0, &prompt);
  Bar().GetItemRect(1, &label);
  Bar().GetItemRect(2, &value);
  // The middle of each rectangle keeps the points clear of the borders between panes.
  auto centre = [](const mfc::CRect& r) { return mfc::CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  EXPECT_FALSE(Bar().HitTestValuePanes(centre(prompt)));
  EXPECT_TRUE(Bar().HitTestValuePanes(centre(label)));
  EXPECT_TRUE(Bar().HitTestValuePanes(centre(value)));
}

}  // namespace
