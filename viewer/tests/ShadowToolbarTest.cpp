// The Shadows toolbar on the recording backend: its slider rectangles, the
// sliders following the current model's shadow time, and the time edits.
#include "viewer/shadow_toolbar.h"

#include <gtest/gtest.h>

#include "common/utils/dpi_scale.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/shadow_info.h"
#include "ui/controls/toolbar_slider_button.h"
#include "ui/framework/recording_backend.h"
#include "viewer/toolbars.h"
#include "viewer/view/base_doc.h"
#include "viewer/view/level_of_detail_helper.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/viewer_hooks.h"

namespace {

namespace mfc = mirova::mfc;
using mirova::viewer::kShadowsButtons;

// Each scale places the date slider after two buttons and a gap of 10, and the time slider
// directly after the date slider with the same width. At scale 1 the date spans 58 to 226 and the
// time 226 to 394; at 1.5 they span 58 to 322 and 322 to 586.
TEST(ShadowToolbarLayout, SliderRectanglesFollowTheButtonSizeAndScale) {
  mfc::CMFCToolBar::SetSizes(mfc::CSize(24, 30), mfc::CSize(24, 20));
  struct Case {
    float scale;
    // The scaled count is rounded up to whole buttons: 7 * 1.5 = 10.5 gives 11.
    int width;  // 7 buttons, scaled
  };
  for (const Case& c : {Case{1.0f, 7 * 24}, Case{1.5f, 11 * 24}}) {
    mirova::utils::SetDpiScaleFactor(c.scale);
    CShadowToolBar bar;
    // The left edge and the height of 25 stay the same at both scales; only the width grows.
    const int left = 2 * 24 + 10;
    EXPECT_EQ(bar.GetDateRect(), mfc::CRect(left, 0, left + c.width, 25)) << c.scale;
    EXPECT_EQ(bar.GetTimeRect(), mfc::CRect(left + c.width, 0, left + 2 * c.width, 25)) << c.scale;
  }
  // The scale and the toolbar sizes are shared by the whole process, so both go back to their
  // defaults for the tests that follow.
  mirova::utils::SetDpiScaleFactor(1.0f);
  mfc::CMFCToolBar::ResetShared();
}

class ShadowToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The document's model becomes the current one before the toolbar exists, because the sliders
    // take their values from the current model.
    active = std::make_unique<ActiveModelScope>(&doc.GetModel());
    ViewerHooks::Functions hooks;
    hooks.refreshAllViews = [this] { ++refreshes; };
    // Handing out the fixture's own view lets the tests read back the redraw flags and level of
    // detail the toolbar sets on it.
    hooks.getActiveView = [this]() -> IDesignView* { return &view; };
    ViewerHooks::Install(std::move(hooks));
    frame.Create(u"frame", mfc::WS_OVERLAPPEDWINDOW, mfc::CRect(0, 0, 800, 200), nullptr, 0);
    ASSERT_TRUE(bar.CreateToolBar(&frame, 103, u"Shadows", 3, kShadowsButtons));
    bar.RebuildSliders();
    ASSERT_NE(bar.GetDateButton(), nullptr);
    ASSERT_NE(bar.GetTimeButton(), nullptr);
  }
  // Takes things down in reverse: the bar before its parent frame, then the hooks, whose lambdas
  // hold this fixture, and last the scope that points at the document's model.
  void TearDown() override {
    bar.DestroyWindow();
    frame.DestroyWindow();
    ViewerHooks::Reset();
    active.reset();
  }
  CShadowInfo& Shadows() { return *doc.GetModel().GetShadowInfo(); }
  void SetTime(int year, int month, int day, int hour, int minute) {
    Shadows().SetShadowTime(CLocalTime(year, month, day, hour, minute, 0));
  }
  mirova::controls::CToolBarTimeSliderButton& Time() { return *bar.GetTimeButton(); }
  // A scroll message as the slider sends it.
  void Scroll(uint32_t sliderId, uint32_t code) {
    // The temporary window carries only the control id that tells the two sliders apart. The
    // position argument below is 0, so a test puts the wanted position on the slider button before
    // it scrolls.
    mfc::CWnd slider;
    slider.Create(u"", mfc::WS_CHILD, mfc::CRect(0, 0, 1, 1), &bar, sliderId);
    bar.OnHScroll(code, 0, &slider);
    slider.DestroyWindow();
  }

  // Declared first so that it is constructed before the windows below and destroyed after them.
  mfc::RecordingBackend backend;
  CBaseDoc doc;
  std::unique_ptr<ActiveModelScope> active;
  mfc::CWnd frame;
  CShadowToolBar bar;
  mirova::testing::RecordingDesignView view;
  int refreshes = 0;
};

TEST_F(ShadowToolbarTest, CreationKeepsTheSliderCommands) {
  EXPECT_EQ(bar.GetDateCommand(), 10632u);
  EXPECT_EQ(bar.GetTimeCommand(), 10633u);
}

// Nothing here calls UpdateSliders, so the labels must already be in place when SetUp has rebuilt
// the sliders.
TEST_F(ShadowToolbarTest, TheTimeSliderShowsNoonInItsMiddleOnceMade) {
  const mirova::controls::CTimeSliderCtrl* slider = Time().GetTimeSlider();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->m_strMiddleLabel, u"Noon");
  EXPECT_FALSE(slider->m_strLeftLabel.empty()) << "the sunrise";
}

// Positions are minutes of the day. 02:00 lies before sunrise and is held at the range's minimum,
// 23:30 is held at its maximum, and 13:15 falls between them and shows as 795.
TEST_F(ShadowToolbarTest, TheTimeThumbStaysBetweenSunriseAndSunset) {
  SetTime(2024, 6, 21, 2, 0);
  bar.UpdateSliders(true);
  const int rise = Shadows().GetSunRise().GetMinuteOfDay();
  const int set = Shadows().GetSunSet().GetMinuteOfDay();
  EXPECT_EQ(Time().GetRangeMin(), rise);
  EXPECT_EQ(Time().GetRangeMax(), set);
  EXPECT_EQ(Time().GetPos(), rise);
  SetTime(2024, 6, 21, 23, 30);
  bar.UpdateSliders(false);
  EXPECT_EQ(Time().GetPos(), set);
  SetTime(2024, 6, 21, 13, 15);
  bar.UpdateSliders(false);
  EXPECT_EQ(Time().GetPos(), 13 * 60 + 15);
  EXPECT_EQ(bar.GetDateButton()->m_nDay, CLocalTime(2024, 6, 21, 0, 0, 0).GetDayOfYear());
}

// Goes from day 366 of a leap year to day 1, which must stay in 2024 and not roll into the next
// year. The time range then has to follow the new day's sunrise and sunset.
TEST_F(ShadowToolbarTest, MovingTheDateKeepsTheTimeOfDayAndReRangesTheTime) {
  SetTime(2024, 12, 31, 14, 25);
  // SetTime always gives zero seconds, so 17 are added to show that a date move keeps the seconds
  // too.
  Shadows().SetShadowTime(CLocalTime(Shadows().GetShadowTime().GetSeconds() + 17));
  bar.UpdateSliders(true);
  // Set after UpdateSliders, which would otherwise put the thumb back on the model's day.
  bar.GetDateButton()->SetPos(1);
  Scroll(CShadowToolBar::kDateSliderId, 5);
  const CLocalTime now = Shadows().GetShadowTime();
  EXPECT_EQ(now.GetYear(), 2024);
  EXPECT_EQ(now.GetDayOfYear(), 1);
  EXPECT_EQ(now.GetHour(), 14);
  EXPECT_EQ(now.GetMinute(), 25);
  EXPECT_EQ(now.GetSecond(), 17);
  EXPECT_EQ(Time().GetRangeMin(), Shadows().GetSunRise().GetMinuteOfDay());
  EXPECT_EQ(Time().GetRangeMax(), Shadows().GetSunSet().GetMinuteOfDay());
}

TEST_F(ShadowToolbarTest, TheTimeSliderSetsMinutesAfterSunriseAndRedrawsOnlyWhenShadowsShow) {
  SetTime(2024, 3, 20, 12, 0);
  bar.UpdateSliders(true);
  Shadows().SetDisplayShadows(false);
  Time().SetPos(Time().GetRangeMin() + 90);
  refreshes = 0;
  Scroll(CShadowToolBar::kTimeSliderId, 5);
  // 90 steps past the minimum are 90 minutes, or 5400 seconds, counted from the exact sunrise, so
  // its own seconds carry over.
  EXPECT_EQ(Shadows().GetShadowTime().GetSeconds(), Shadows().GetSunRise().GetSeconds() + 90 * 60);
  EXPECT_EQ(refreshes, 0);
  Shadows().SetDisplayShadows(true);
  Time().SetPos(Time().GetRangeMin() + 100);
  Scroll(CShadowToolBar::kTimeSliderId, 5);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(view.GetRedrawDetailFlags(), CShadowToolBar::kRedrawDetailMask);
}

TEST_F(ShadowToolbarTest, OnlyTheEndOfAScrollResetsTheViewsLevelOfDetail) {
  LevelOfDetailHelper* detail = view.GetLevelOfDetailHelper();
  ASSERT_NE(detail, nullptr);
  for (const uint32_t slider : {CShadowToolBar::kDateSliderId, CShadowToolBar::kTimeSliderId}) {
    // The pushed value is a marker: popping it back non-zero means the scroll left the helper
    // alone, and zero means the scroll reset it.
    detail->PushFlags(1);
    Scroll(slider, 5);  // a thumb drag
    EXPECT_NE(detail->PopFlags(), 0) << slider;
    detail->PushFlags(1);
    Scroll(slider, CShadowToolBar::kEndScroll);
    EXPECT_EQ(detail->PopFlags(), 0) << slider;
  }
}

TEST_F(ShadowToolbarTest, NoticesRefreshTheSlidersUnlessTheToolbarMadeThem) {
  SetTime(2024, 3, 20, 12, 0);
  bar.UpdateSliders(true);
  struct Case {
    const char* name;
    int code;
    bool refreshes;
  };
  const Case cases[] = {
      {"Animation Notification", 2, true},      {"Animation Notification", 0, false},
      {"Animation Notification", 1, false},     {"ShadowNotification", 1, true},
      {"ShadowNotification", 2, false},         {"ShadowNotification", 7, false},
      {"Rendering Options Change", 42, true},   {"Rendering Options Change", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    // No real day has a sunset at minute 1, so a maximum still at 1 shows that no refresh took
    // place.
    Time().SetRange(0, 1);  // a refresh puts sunrise..sunset back
    int code = c.code;
    bar.OnNotification(c.name, &code);
    EXPECT_EQ(Time().GetRangeMax() != 1, c.refreshes);
  }
  // The toolbar's own toggle posts code 1 while it is updating.
  Time().SetRange(0, 1);
  refreshes = 0;
  // The table above shows that this same code refreshes the sliders when it comes from elsewhere.
  // Here the range must stay untouched while the views are still redrawn once.
  bar.OnToggleShadows();
  EXPECT_EQ(Time().GetRangeMax(), 1);
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
