// The shadow panel on the recording backend, against real shadow settings
// and rendering options at latitude 40°: what it shows, what it writes and
// redraws, which notifications reload it, and its layout.
#include "viewer/ui/shadow_ps.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/prefs/preferences.h"
#include "model/scenes/geo_location.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/style_manager.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"
#include "viewer/app/base_cursors.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/view/design_view.h"

namespace mirova::viewer {
namespace {

using mfc::CRect;
using utils::mirova_ustring;
using Id = CShadowPS::ControlId;

// The panel with the world outside it replaced: the settings are the
// test's, and the view calls are logged.
class TestShadowPS : public CShadowPS {
 public:
  // A test may change these between steps. The getters below hand out the current pointer at each
  // call, so setting info to null takes the settings away from a panel that is already open.
  CShadowInfo* info = nullptr;
  CRenderingOptions* options = nullptr;
  bool facesRenderer = true;
  bool debug = false;
  std::vector<std::string> calls;
  int fullUpdates = 0;

  // Counts the full reloads and still runs the panel's own update, so a test can check both how
  // often the panel reloaded and what it then shows.
  void UpdateControls(bool full) override {
    if (full) ++fullUpdates;
    CShadowPS::UpdateControls(full);
  }
  bool IsDebugMode() const override { return debug; }

 protected:
  CShadowInfo* GetShadowSettings() const override { return info; }
  CRenderingOptions* GetRenderingSettings() const override { return options; }
  bool CanDrawShadowsOnFaces() const override { return facesRenderer; }
  void SetRedrawDetailFlags(int mask) override { calls.push_back("flags " + std::to_string(mask)); }
  void ResetLevelOfDetail() override { calls.push_back("reset detail"); }
  void RefreshAllViews() override { calls.push_back("refresh"); }
  void NotifyModelModified(bool) override { calls.push_back("modified"); }
  void ShowDebugMenu(mfc::CPoint) override { calls.push_back("debug menu"); }
};

// What a change that needs the shadows drawn anew logs, in this order. The lists are compared
// whole, so a missing, extra or swapped call fails a test.
const std::vector<std::string> kRedraw = {"flags 97", "refresh"};

class ShadowPSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tzset();
    // The loaded preferences go before the paths change, so that nothing from an earlier test is
    // carried into this test's own directory.
    prefs::Destroy();
    prefs::SetPaths(mirova_ustring((dir / "Private.json").string()), mirova_ustring((dir / "Shared.json").string()),
                    u"");
    backend.SetDialogBaseUnits({4, 8});
    // Place, offset and date together fix sunrise and sunset. With longitude and offset both 0,
    // half past one falls well inside the long June day, so the time slider opens with a position
    // within its range.
    info.SetLatitude(40.0);
    info.SetLongitude(0.0);
    info.SetTZOffset(0.0);
    info.SetShadowTime(CLocalTime(2024, 6, 21, 13, 30, 0));
    info.SetDisplayShadows(true);
    ASSERT_TRUE(frame.Create(u"Frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
    panel.info = &info;
    panel.options = &options;
  }
  void TearDown() override {
    // The panel's window goes first, while the frame and the settings it works with still exist.
    panel.DestroyWindow();
    // Saving is off while the preferences are destroyed and on again afterwards, because the flags
    // outlast this test.
    prefs::SetSavePrefsFlag(false, false);
    prefs::Destroy();
    prefs::SetSavePrefsFlag(true, true);
    prefs::SetPaths(u"", u"", u"");
    // A test may have changed TZ for a while. The C library keeps the zone it read last, so it has
    // to read the restored value.
    tzset();
  }
  // Shows the panel under the frame and checks that it now listens for notices. The log and the
  // counter are cleared last, so that a test sees just what its own steps cause. A failed ASSERT
  // here leaves Open, not the test that called it.
  void Open() {
    ASSERT_TRUE(panel.CreateContent(&frame));
    panel.ShowWindow(mfc::SW_SHOW);
    ASSERT_TRUE(panel.IsObserving());
    panel.calls.clear();
    panel.fullUpdates = 0;
  }
  mfc::CWnd* Item(uint32_t id) { return panel.GetDlgItem(id); }
  std::string Text(uint32_t id) { return Item(id)->GetWindowText().ToUtf8(); }
  bool Checked(uint32_t id) { return Item(id)->SendMessage(mfc::BM_GETCHECK, 0, 0) == 1; }
  bool Enabled(uint32_t id) { return Item(id)->IsWindowEnabled(); }
  // Sends the panel the notice a pressed button would send. The button's own check state is not
  // touched.
  void Click(uint32_t id) {
    panel.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(id, mfc::BN_CLICKED), 0);
  }
  // The box gets its new state before the notice, as a real click would have it when the panel
  // hears of it.
  void ClickCheck(uint32_t id, bool check) {
    Item(id)->SendMessage(mfc::BM_SETCHECK, check ? 1 : 0, 0);
    Click(id);
  }
  // Setting the selection from code sends no CBN_SELCHANGE, so the notice a user's choice would
  // cause is sent by hand.
  void SelectZone(int index) {
    panel.GetTimeZoneList().SetCurSel(index);
    panel.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(Id::kTimeZone, mfc::CBN_SELCHANGE), 0);
  }
  // Moves the thumb first and then tells the panel. The default code stands for a drag still under
  // way; SB_ENDSCROLL stands for its end. The slider's window handle goes along as the LPARAM,
  // which is how a scroll message names its control.
  void Scroll(mfc::CSliderCtrl& slider, int pos, uint32_t code = mfc::TB_THUMBTRACK) {
    slider.SetPos(pos);
    panel.SendMessage(mfc::WM_HSCROLL, mfc::MAKEWPARAM(code, static_cast<uint32_t>(pos)),
                      reinterpret_cast<mfc::LPARAM>(slider.GetSafeHwnd()));
  }

  mirova::testing::TempDir dir;
  // Members are destroyed in reverse order: the panel, the frame, the settings, then the backend.
  // The backend thus outlives the windows made on it, and the settings outlive the panel that
  // points at them.
  mfc::RecordingBackend backend;
  CShadowInfo info;
  CRenderingOptions options;
  mfc::CWnd frame;
  TestShadowPS panel;
};

TEST_F(ShadowPSTest, ShowsTheSettingsAndTheTimeZoneListMapsBothWays) {
  // These are set before the panel exists, so the values below come from its first fill and not
  // from a later notice.
  info.SetLight(70);
  info.SetDark(15);
  info.SetEdgesCastShadows(true);
  Open();
  EXPECT_EQ(Text(Id::kLightEdit), "70");
  EXPECT_EQ(panel.GetLightSlider().GetPos(), 70);
  EXPECT_EQ(panel.GetLightSpin().GetPos(), 70);
  EXPECT_EQ(Text(Id::kDarkEdit), "15");
  EXPECT_EQ(panel.GetDarkSlider().GetRangeMax(), 100);
  EXPECT_EQ(panel.GetDarkSlider().GetPageSize(), 10);
  EXPECT_TRUE(panel.GetToggle().IsChecked());
  EXPECT_TRUE(Checked(Id::kFromEdges));
  // The slider counts days from 1. June 21 of the leap year 2024 is 31 + 29 + 31 + 30 + 31 + 21 =
  // 173.
  EXPECT_EQ(panel.GetDateSlider().GetPos(), CLocalTime(2024, 6, 21, 0, 0, 0).GetDayOfYear());

  mfc::CComboBox& zones = panel.GetTimeZoneList();
  ASSERT_EQ(zones.GetCount(), 48);
  EXPECT_EQ(zones.GetLBText(17), u"UTC\u00B10");
  EXPECT_EQ(zones.GetCurSel(), 17);
  // Both ends of the list, a quarter-hour zone and zero. Zero comes last so that the list stands
  // at 17 again for the check after the loop.
  const struct {
    int index;
    double hours;
  } cases[] = {{0, -12.0}, {26, 5.75}, {47, 15.0}, {17, 0.0}};
  for (const auto& c : cases) {
    panel.calls.clear();
    SelectZone(c.index);
    EXPECT_DOUBLE_EQ(info.GetTZOffset(), c.hours) << c.index;
    EXPECT_EQ(panel.calls, kRedraw) << c.index;
  }
  info.SetTZOffset(2.25);  // not in the list
  // No entry matches 2.25 hours, so the selection stays where the last case left it.
  EXPECT_EQ(zones.GetCurSel(), 17);
}

// Ground goes off while faces stay on. Clearing faces would then leave neither, so ground is
// switched back on, and clearing ground next brings faces back in the same way.
TEST_F(ShadowPSTest, FacesAndGroundNeverBothOff) {
  Open();
  ClickCheck(Id::kOnGround, false);
  EXPECT_TRUE(info.GetDisplayOnAllFaces());
  EXPECT_FALSE(info.GetDisplayOnGroundPlane());
  // Choosing where shadows fall logs a refresh alone, without the detail flags or the modified
  // mark.
  EXPECT_EQ(panel.calls, std::vector<std::string>{"refresh"});
  ClickCheck(Id::kOnFaces, false);
  EXPECT_TRUE(Checked(Id::kOnGround)) << "ground comes back";
  EXPECT_FALSE(info.GetDisplayOnAllFaces());
  EXPECT_TRUE(info.GetDisplayOnGroundPlane());
  ClickCheck(Id::kOnGround, false);
  EXPECT_TRUE(Checked(Id::kOnFaces)) << "faces come back";
  EXPECT_TRUE(info.GetDisplayOnAllFaces());
  EXPECT_FALSE(info.GetDisplayOnGroundPlane());
}

TEST_F(ShadowPSTest, FacesNeedAStencilRendererAndAnOpaqueModel) {
  struct Case {
    bool facesRenderer;
    bool transparency;
    bool shadows;
    bool facesEnabled, facesChecked, groundEnabled, groundChecked;
  };
  // With shadows merely off, both boxes are disabled but keep their checks. With a transparent
  // model or without a suitable renderer, faces show unchecked and ground shows checked, and
  // neither can be changed.
  const Case cases[] = {
      {true, false, true, true, true, true, false},  {true, false, false, false, true, false, false},
      {true, true, true, false, false, false, true}, {false, false, true, false, false, false, true},
  };
  // Ground is stored as off, so a checked ground box in the last two cases must come from the
  // panel's rule and not from the settings.
  info.SetDisplayOnGroundPlane(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.facesRenderer << c.transparency << c.shadows);
    info.SetDisplayShadows(c.shadows);
    options.SetModelTransparency(c.transparency);
    panel.facesRenderer = c.facesRenderer;
    // The first case opens the panel with its values already in place; the later ones update the
    // same window.
    if (panel.GetSafeHwnd() == nullptr) Open();
    // facesRenderer is a plain field that notifies nobody, so the panel has to be told to look
    // again.
    panel.UpdatePanel();
    EXPECT_EQ(Enabled(Id::kOnFaces), c.facesEnabled);
    EXPECT_EQ(Checked(Id::kOnFaces), c.facesChecked);
    EXPECT_EQ(Enabled(Id::kOnGround), c.groundEnabled);
    EXPECT_EQ(Checked(Id::kOnGround), c.groundChecked);
    EXPECT_EQ(Enabled(Id::kFromEdges), c.shadows);
  }
}

TEST_F(ShadowPSTest, TheDateSliderPicksDaysOfTheShadowYear) {
  struct Case {
    int year;
    int day;
    int month, dayOfMonth;
  };
  // Day 366 exists in a leap year only. Day 60 shows the shift: January and February have 59 days
  // in 2023, which makes it March 1, and 60 in 2024, which makes it February 29.
  const Case cases[] = {{2024, 366, 12, 31}, {2023, 365, 12, 31}, {2023, 60, 3, 1}, {2024, 60, 2, 29}, {2024, 1, 1, 1}};
  info.SetDisplayShadows(false);
  Open();
  for (const Case& c : cases) {
    // The year is set before the scroll, since the same slider position means different dates in
    // different years. The calls this causes are cleared before the part under test.
    info.SetShadowTime(CLocalTime(c.year, 5, 5, 10, 20, 0));
    panel.calls.clear();
    Scroll(panel.GetDateSlider(), c.day);
    const CLocalTime time = info.GetShadowTime();
    EXPECT_EQ(time.GetYear(), c.year);
    EXPECT_EQ(time.GetMonth(), c.month) << c.year << " " << c.day;
    EXPECT_EQ(time.GetDay(), c.dayOfMonth) << c.year << " " << c.day;
    // Picking a day keeps the time of day: 10:20 is minute 620 before and after.
    EXPECT_EQ(time.GetMinuteOfDay(), 10 * 60 + 20);
    // Without shadows or sun shading nothing shows the time: no redraw.
    EXPECT_EQ(panel.calls, std::vector<std::string>{"modified"});
    EXPECT_EQ(panel.GetDatePicker().GetTime().wMonth, c.month);
  }
  // The end of a drag logs the detail reset last, after whatever the new position itself caused.
  Scroll(panel.GetDateSlider(), 100, mfc::SB_ENDSCROLL);
  EXPECT_EQ(panel.calls.back(), "reset detail");
}

TEST_F(ShadowPSTest, TheTimeSliderRunsFromSunriseToSunset) {
  Open();
  // At this latitude June has a long day and December a short one, so the slider's ends must move
  // with the date.
  for (int month : {6, 12}) {
    info.SetShadowTime(CLocalTime(2024, month, 21, 12, 0, 0));
    const int rise = info.GetSunRise().GetMinuteOfDay();
    const int set = info.GetSunSet().GetMinuteOfDay();
    EXPECT_EQ(panel.GetTimeSlider().GetRangeMin(), rise) << month;
    EXPECT_EQ(panel.GetTimeSlider().GetRangeMax(), set) << month;
    EXPECT_EQ(panel.GetTimeSlider().GetPos(), 12 * 60) << month;
    EXPECT_EQ(panel.GetTimeSlider().m_strLeftLabel.ToUtf8(), info.GetSunRise().Format("%I:%M %p"));

    panel.calls.clear();
    // The slider counts minutes of the day while adding to a time counts seconds, hence 90 here
    // and 90 * 60 below.
    Scroll(panel.GetTimeSlider(), rise + 90, mfc::SB_ENDSCROLL);
    EXPECT_EQ(info.GetShadowTime(), info.GetSunRise() + 90 * 60) << month;
    // One end-of-drag message both writes the new time and closes the drag, so the full redraw
    // comes before the detail reset.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"modified", "flags 97", "refresh", "reset detail"}));
  }
  info.SetShadowTime(CLocalTime(2024, 6, 21, 12, 0, 0));
  const int summerRise = info.GetSunRise().GetMinuteOfDay();
  // Two o'clock is minute 120, below the slider's minimum, so the thumb rests at sunrise. The
  // sunrise was read at noon of the same date and is therefore the same.
  info.SetShadowTime(CLocalTime(2024, 6, 21, 2, 0, 0));  // before sunrise
  EXPECT_EQ(panel.GetTimeSlider().GetPos(), summerRise);
}

TEST_F(ShadowPSTest, IntensityEditsTakeWholeNumbersUpToAHundred) {
  info.SetLight(40);
  Open();
  // One above the range, one below it, one empty and one that is no number. None of them may reach
  // the settings.
  for (const char16_t* text : {u"101", u"-1", u"", u"abc"}) {
    Item(Id::kLightEdit)->SetWindowText(text);
    EXPECT_EQ(info.GetLight(), 40) << mirova_ustring(text).ToUtf8();
    EXPECT_EQ(panel.GetLightSlider().GetPos(), 40);
    // After the message the box is back at the value in force; empty, it waits for the next key.
    EXPECT_EQ(Text(Id::kLightEdit), *text == u'\0' ? "" : "40") << mirova_ustring(text).ToUtf8();
  }
  EXPECT_EQ(backend.MessageBoxes().size(), 3u) << "all but the empty text are told";
  // A refused text changes no setting, so nothing is redrawn either.
  EXPECT_TRUE(panel.calls.empty());

  // 100 is the upper limit and still allowed. The edit's value has to reach the settings, the
  // slider and the spin.
  Item(Id::kDarkEdit)->SetWindowText(u"100");
  EXPECT_EQ(info.GetDark(), 100);
  EXPECT_EQ(panel.GetDarkSlider().GetPos(), 100);
  EXPECT_EQ(panel.GetDarkSpin().GetPos(), 100);
  EXPECT_EQ(panel.calls, kRedraw);
  EXPECT_EQ(panel.fullUpdates, 0) << "its own write does not reload the panel";

  // A step past the limit is refused and leaves 100 standing, while a step down takes effect and
  // also shows in the edit.
  EXPECT_FALSE(panel.GetDarkSpin().Step(1));
  EXPECT_EQ(info.GetDark(), 100);
  EXPECT_TRUE(panel.GetDarkSpin().Step(-1));
  EXPECT_EQ(info.GetDark(), 99);
  EXPECT_EQ(Text(Id::kDarkEdit), "99");
  Item(Id::kLightEdit)->SetWindowText(u"0");
  EXPECT_FALSE(panel.GetLightSpin().Step(-1));
  EXPECT_EQ(info.GetLight(), 0);

  panel.calls.clear();
  Scroll(panel.GetLightSlider(), 33);
  EXPECT_EQ(info.GetLight(), 33);
  EXPECT_EQ(Text(Id::kLightEdit), "33");
  EXPECT_EQ(panel.GetLightSpin().GetPos(), 33);
  EXPECT_EQ(panel.calls, kRedraw);
  EXPECT_EQ(panel.fullUpdates, 0);
}

TEST_F(ShadowPSTest, PickersShowTheStoredFieldsInAnyZoneAndRefuseYearsPast2037) {
  for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns"}) {
    SCOPED_TRACE(zone);
    // The zone holds for one pass of the loop. tzset is needed after it because changing the
    // environment alone does not refresh what the C library has read.
    mirova::testing::ScopedEnvironment tz("TZ", zone);
    tzset();
    // The window of the previous pass goes first, so that the panel is created and filled anew
    // under this zone.
    panel.DestroyWindow();
    info.SetShadowTime(CLocalTime(2024, 7, 14, 16, 45, 0));
    Open();
    // Python reads the stored seconds as UTC, which gives the fields independently of the local
    // zone. The pickers must show the same ones; a conversion to local time would shift them in
    // Berlin and St. John's.
    const auto expected = mirova::testing::RunPython(
        "import datetime\n"
        "t=datetime.datetime.fromtimestamp(" + std::to_string(info.GetShadowTime().GetSeconds()) +
        ", datetime.timezone.utc)\n"
        "print(t.year,t.month,t.day,t.hour,t.minute)\n");
    ASSERT_TRUE(expected.has_value());
    const mfc::SYSTEMTIME date = panel.GetDatePicker().GetTime();
    const mfc::SYSTEMTIME clock = panel.GetTimePicker().GetTime();
    EXPECT_EQ(std::to_string(date.wYear) + " " + std::to_string(date.wMonth) + " " + std::to_string(date.wDay) + " " +
                  std::to_string(clock.wHour) + " " + std::to_string(clock.wMinute) + "\n",
              *expected);
    EXPECT_EQ(panel.GetDatePicker().GetText(), u"07/14");

    mfc::SYSTEMTIME later = clock;
    later.wHour = 9;
    later.wMinute = 5;
    // Changing the clock to 9:05 keeps the date and moves the time slider to minute 9 * 60 + 5 =
    // 545.
    panel.GetTimePicker().UserSetTime(later);
    EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 7, 14, 9, 5, 0));
    EXPECT_EQ(panel.GetTimeSlider().GetPos(), 9 * 60 + 5);
  }
  panel.calls.clear();
  // One year on each side of what is accepted. The year before 1970 is refused with the same
  // message, and the stored time stays at the 9:05 set in the last pass.
  for (int year : {1969, 2038}) {
    mfc::SYSTEMTIME date = panel.GetDatePicker().GetTime();
    date.wYear = year;
    panel.GetDatePicker().UserSetTime(date);
    ASSERT_FALSE(backend.MessageBoxes().empty());
    EXPECT_EQ(backend.MessageBoxes().back().text, u"Year must be less than 2038!");
    EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 7, 14, 9, 5, 0));
  }
  EXPECT_EQ(backend.MessageBoxes().size(), 2u);
  EXPECT_TRUE(panel.calls.empty());

  mfc::SYSTEMTIME date = panel.GetDatePicker().GetTime();
  date.wYear = 2025;
  date.wMonth = 3;
  date.wDay = 2;
  panel.GetDatePicker().UserSetTime(date);
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2025, 3, 2, 9, 5, 0));
  EXPECT_EQ(panel.GetDateSlider().GetRangeMax(), 365);
  // March 2 of 2025 is day 31 + 28 + 2 = 61, and the slider's range shrinks to 365 as the year is
  // not a leap year. The time of day stays 9:05.
  EXPECT_EQ(panel.GetDateSlider().GetPos(), 61);
}

TEST_F(ShadowPSTest, ChangesFromElsewhereReloadButOwnWritesDoNot) {
  Open();
  // The test writes straight to the settings, as some other part of the program would, and this
  // costs exactly one full reload.
  info.SetLight(12);
  EXPECT_EQ(panel.fullUpdates, 1);
  EXPECT_EQ(Text(Id::kLightEdit), "12");

  struct Case {
    const char* name;
    int code;
    bool reloads;
  };
  // For the rendering and animation notices the code in the payload decides, so each name appears
  // with codes that reload and one that does not. The last two carry no choice of code.
  const Case cases[] = {{kRenderingOptionsChangeNotification, 42, true},
                        {kRenderingOptionsChangeNotification, 43, true},
                        {kRenderingOptionsChangeNotification, 1, false},
                        {kAnimationNotification, 2, true},
                        {kAnimationNotification, 0, false},
                        {geoutils::kResynchUINotification, 0, true},
                        {kTerminateUINotification, 0, false}};
  for (const Case& c : cases) {
    panel.fullUpdates = 0;
    RenderingOptionsChange rendering{c.code, &options};
    AnimationNotice animation{c.code, nullptr, nullptr};
    // Each notice needs the payload type that goes with its name. The names are compared by
    // content through string_view, since comparing the char pointers would compare addresses.
    void* payload = std::string_view(c.name) == kRenderingOptionsChangeNotification ? static_cast<void*>(&rendering)
                                                                                     : static_cast<void*>(&animation);
    CNotificationCenter::GetInstance().Post(c.name, payload);
    // The count is read right after Post, so the reload has to happen within that call.
    EXPECT_EQ(panel.fullUpdates, c.reloads ? 1 : 0) << c.name << " " << c.code;
  }

  // Hiding the panel ends its listening, so a change made while it is hidden causes no reload.
  panel.ShowWindow(mfc::SW_HIDE);
  EXPECT_FALSE(panel.IsObserving());
  panel.fullUpdates = 0;
  info.SetLight(13);
  EXPECT_EQ(panel.fullUpdates, 0);
}

TEST_F(ShadowPSTest, DebugRowFollowsTheDebugModeAndWritesTheThreshold) {
  Open();
  EXPECT_FALSE(Item(Id::kDebugEdit)->IsWindowVisible());
  // Two switches are in play. This one is global, and changing it shows or hides the row; the
  // debug field below is what the panel's overridden IsDebugMode answers. The test therefore sets
  // both, on the way in and on the way out.
  SetDebugModeEnabled(true);
  EXPECT_TRUE(Item(Id::kDebugEdit)->IsWindowVisible());
  EXPECT_TRUE(Item(Id::kDebugSpin)->IsWindowVisible());
  panel.debug = true;
  // The box holds percent and the threshold a fraction: 25 becomes 0.25, and one step up makes it
  // 0.26.
  Item(Id::kDebugEdit)->SetWindowText(u"25");
  EXPECT_DOUBLE_EQ(GetShadowTransparencyThreshold(), 0.25);
  EXPECT_EQ(panel.calls, kRedraw);
  EXPECT_TRUE(panel.GetDebugSpin().Step(1));
  EXPECT_DOUBLE_EQ(GetShadowTransparencyThreshold(), 0.26);
  EXPECT_EQ(Text(Id::kDebugEdit), "26");
  // 140 is over a hundred percent, so the threshold keeps 0.26 and the box goes back to 26.
  Item(Id::kDebugEdit)->SetWindowText(u"140");
  EXPECT_DOUBLE_EQ(GetShadowTransparencyThreshold(), 0.26);
  EXPECT_EQ(Text(Id::kDebugEdit), "26");

  panel.calls.clear();
  panel.SendMessage(mfc::WM_RBUTTONDOWN, 0, mfc::MAKELPARAM(5, 5));
  EXPECT_EQ(panel.calls, std::vector<std::string>{"debug menu"});
  SetDebugModeEnabled(false);
  EXPECT_FALSE(Item(Id::kDebugEdit)->IsWindowVisible());
  panel.debug = false;
  panel.calls.clear();
  panel.SendMessage(mfc::WM_RBUTTONDOWN, 0, mfc::MAKELPARAM(5, 5));
  EXPECT_TRUE(panel.calls.empty());
  // The threshold is held outside the panel and would otherwise stay at 0.26 for the tests that
  // follow.
  SetShadowTransparencyThreshold(0.5);
}

TEST_F(ShadowPSTest, WithoutSettingsNothingIsWrittenAndTheControlsStay) {
  info.SetLight(40);
  Open();
  // Only the panel loses its settings. The fixture's object lives on, so the checks below can show
  // that none of these actions wrote to it.
  panel.info = nullptr;
  panel.calls.clear();
  Item(Id::kLightEdit)->SetWindowText(u"60");
  Scroll(panel.GetDateSlider(), 10);
  Scroll(panel.GetTimeSlider(), panel.GetTimeSlider().GetRangeMin() + 5);
  ClickCheck(Id::kUseSun, true);
  SelectZone(3);
  // An update without settings must leave the controls alone, so the 60 and the checked box typed
  // and clicked above are still there afterwards.
  panel.UpdatePanel();
  EXPECT_EQ(info.GetLight(), 40);
  EXPECT_FALSE(info.GetUseSunForAllShading());
  EXPECT_DOUBLE_EQ(info.GetTZOffset(), 0.0);
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 21, 13, 30, 0));
  EXPECT_EQ(Text(Id::kLightEdit), "60");
  EXPECT_TRUE(Checked(Id::kUseSun));
}

TEST_F(ShadowPSTest, TheToggleAndTheDetailsButton) {
  Open();
  // Only the command is sent, so the panel itself turns the setting over, and the toggle then
  // shows the new state.
  Click(Id::kToggle);
  EXPECT_FALSE(info.GetDisplayShadows());
  EXPECT_FALSE(panel.GetToggle().IsChecked()) << "the settings' notice reloads the panel";
  EXPECT_FALSE(Enabled(Id::kOnGround));
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"modified", "refresh"}));

  ASSERT_TRUE(panel.IsExpanded());
  // Without two different heights the size checks below would prove nothing.
  ASSERT_GT(panel.m_nExpandedHeight, panel.m_nCollapsedHeight);
  EXPECT_EQ(panel.GetDetailsButton().GetState(), CDetailsButton::kDetailsShown);
  // The tip names what the next click will do, not the present state.
  EXPECT_EQ(panel.GetToolTipText(Id::kDetails), u"Hide Details");
  Click(Id::kDetails);
  EXPECT_FALSE(panel.IsExpanded());
  EXPECT_EQ(panel.GetDetailsButton().GetState(), CDetailsButton::kDetailsHidden);
  EXPECT_EQ(panel.GetToolTipText(Id::kDetails), u"Show Details");
  CRect rect;
  panel.GetWindowRect(&rect);
  EXPECT_EQ(rect.Height(), panel.m_nCollapsedHeight);
  Click(Id::kDetails);
  panel.GetWindowRect(&rect);
  EXPECT_EQ(rect.Height(), panel.m_nExpandedHeight);
}

TEST_F(ShadowPSTest, TheRowsFollowThePanelsRightEdge) {
  Open();
  // Window rectangles come in screen coordinates. They are turned into the panel's own so that
  // they can be compared with its width.
  auto place = [this](uint32_t id) {
    CRect rect;
    Item(id)->GetWindowRect(&rect);
    panel.ScreenToClient(&rect);
    return rect;
  };
  for (int width : {200, 400}) {
    // SWP_NOMOVE makes the two zeros for the position meaningless; only the size changes.
    panel.SetWindowPos(nullptr, 0, 0, width, panel.m_nExpandedHeight, mfc::SWP_NOMOVE | mfc::SWP_NOZORDER);
    SCOPED_TRACE(width);
    EXPECT_EQ(place(Id::kDetails).right, width - 1);
    for (uint32_t line : {Id::kCollapsedEnd, Id::kMiddleLine, Id::kBottomLine}) EXPECT_EQ(place(line).right, width);
    // Each row is laid out from the right. At width 200 the picker ends at 199 and the slider ends
    // 5 before the picker's left edge.
    for (auto [slider, picker] : {std::pair{Id::kTimeSlider, Id::kTimePicker}, {Id::kDateSlider, Id::kDatePicker}}) {
      EXPECT_EQ(place(picker).right, width - 1);
      EXPECT_EQ(place(slider).right, place(picker).left - 5);
    }
    // Here the spin ends one short of the edge, the edit touches it without a gap, and the slider
    // again stops 5 before the edit.
    for (auto [slider, edit, spin] : {std::tuple{Id::kLightSlider, Id::kLightEdit, Id::kLightSpin},
                                      {Id::kDarkSlider, Id::kDarkEdit, Id::kDarkSpin}}) {
      EXPECT_EQ(place(spin).right, width - 1);
      EXPECT_EQ(place(edit).right, place(spin).left);
      EXPECT_EQ(place(slider).right, place(edit).left - 5);
    }
    EXPECT_EQ(place(Id::kDebugSpin).right, width - 1);
    EXPECT_EQ(place(Id::kTimePicker).Width(), place(Id::kDatePicker).Width());
  }
}

TEST_F(ShadowPSTest, KeysFocusAndTips) {
  Open();
  // These controls use letters themselves, so the panel must claim the key for them. A slider has
  // no use for a letter but still needs Tab to move the focus on.
  for (uint32_t id : {Id::kTimePicker, Id::kDatePicker, Id::kTimeZone, Id::kLightEdit})
    EXPECT_TRUE(panel.WantsKey(id, 'A')) << id;
  EXPECT_FALSE(panel.WantsKey(Id::kLightSlider, 'A'));
  EXPECT_TRUE(panel.WantsKey(Id::kLightSlider, mfc::VK_TAB));
  Item(Id::kDarkEdit)->SetFocus();
  EXPECT_EQ(panel.GetFocusedControl(), Item(Id::kDarkEdit)->GetSafeHwnd());
  Item(Id::kOnFaces)->SetFocus();
  // A focused check box is not reported, unlike the edit above, so null does not mean that nothing
  // has the focus.
  EXPECT_EQ(panel.GetFocusedControl(), nullptr);
  EXPECT_EQ(panel.GetToolTipText(Id::kToggle), u"Show/Hide Shadows");
  EXPECT_EQ(panel.GetTitle(), u"Shadows");
}

}  // namespace
}  // namespace mirova::viewer
