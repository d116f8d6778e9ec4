/*
 * Drives a date and time picker through a RecordingBackend and checks its text, its stored fields
 * and what it tells its parent. The picker holds a SYSTEMTIME, and its format string decides both
 * the text and which fields the user can step through by index. Times set by the program are
 * silent, while changes made through the User calls or the keyboard reach PickerParent, whose log
 * the tests compare.
 */
#include "ui/framework/date_time_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/time.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::mfc {
namespace {

class PickerParent : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> heard;
  void OnChange(NMHDR* header, LRESULT*) {
    const SYSTEMTIME& st = reinterpret_cast<NMDATETIMECHANGE*>(header)->st;
    // The numbers are logged without padding, so 31 January at ten reads "change 1/31 10:0".
    heard.push_back("change " + std::to_string(st.wMonth) + "/" + std::to_string(st.wDay) + " " +
                    std::to_string(st.wHour) + ":" + std::to_string(st.wMinute));
  }
  void OnCloseUp(NMHDR*, LRESULT*) { heard.push_back("closeup"); }
};

MIROVA_BEGIN_MESSAGE_MAP(PickerParent, CWnd)
  MIROVA_ON_NOTIFY(DTN_DATETIMECHANGE, 4, OnChange)
  MIROVA_ON_NOTIFY(DTN_CLOSEUP, 4, OnCloseUp)
MIROVA_END_MESSAGE_MAP()

class DateTimeCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    // The id 4 must match the one in PickerParent's message map, or the notifications would find
    // no handler.
    ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 30), &parent, 4));
  }
  RecordingBackend backend;
  PickerParent parent;
  CDateTimeCtrl picker;
};

TEST_F(DateTimeCtrlTest, ShowsItsFieldsInTheFormat) {
  // The fields run year, month, day, hour, minute, second, with no weekday among them.
  picker.SetTime(SYSTEMTIME{2024, 2, 9, 15, 7, 3});
  const struct {
    const char16_t* format;
    const char16_t* text;
  } cases[] = {{u"MM/dd", u"02/09"}, {u"HH:mm", u"15:07"}, {u"hh:mm tt", u"03:07 PM"}, {u"yyyy-MM-dd ss", u"2024-02-09 03"}};
  for (const auto& c : cases) {
    picker.SetFormat(c.format);
    EXPECT_EQ(picker.GetText(), c.text);
  }
  // Hour 0 has to read as 12 AM on a twelve-hour clock, not as 00.
  picker.SetTime(SYSTEMTIME{2024, 2, 9, 0, 5, 0});
  picker.SetFormat(u"hh:mm tt");
  EXPECT_EQ(picker.GetText(), u"12:05 AM");
}

TEST_F(DateTimeCtrlTest, TakesLocalFieldsOfATime) {
  testing::ScopedEnvironment tz("TZ", "Europe/Berlin");
  // The C library takes up a changed TZ when tzset is called. Berlin is two hours ahead of UTC in
  // July, so 14:25 becomes 16:25.
  tzset();
  ASSERT_TRUE(picker.SetTime(utils::Time(1720967100)));  // 2024-07-14 14:25 UTC
  EXPECT_EQ(picker.GetTime(), (SYSTEMTIME{2024, 7, 14, 16, 25, 0}));
  // A time before the epoch is refused.
  EXPECT_FALSE(picker.SetTime(utils::Time(-1)));
  tzset();
}

TEST_F(DateTimeCtrlTest, TheUsersStepsWrapWithinTheirFieldAndTellTheParent) {
  picker.SetFormat(u"MM/dd");
  picker.SetTime(SYSTEMTIME{2023, 12, 31, 10, 0, 0});
  picker.UserStepField(0, 1);  // month wraps, the day fits it
  picker.UserStepField(1, 1);
  // The keys act on the day: Down takes it from 1 round to 31 and the month stays at 1.
  backend.InjectKeyDown(picker.GetSafeHwnd(), VK_RIGHT);
  backend.InjectKeyDown(picker.GetSafeHwnd(), VK_DOWN);
  picker.UserSetTime(picker.GetTime());  // unchanged: no notice
  picker.CloseUp();
  EXPECT_EQ(parent.heard, (std::vector<std::string>{"change 1/31 10:0", "change 1/1 10:0", "change 1/31 10:0",
                                                    "closeup"}));
  picker.SetFormat(u"hh:mm tt");
  // Field 2 of this format is the AM/PM mark, so one step moves 10:00 to 22:00.
  picker.UserStepField(2, 1);
  EXPECT_EQ(picker.GetTime().wHour, 22);
}

}  // namespace
}  // namespace mirova::mfc
