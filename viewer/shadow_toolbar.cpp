/*
 * Turns two toolbar slider buttons into an editor for the active model's shadow date and time, and
 * follows changes made elsewhere. CreateToolBar has to run before RebuildSliders, which depends on
 * the command ids it stores. A scroll message passes through OnHScroll into currentTime_, and
 * ApplyTime hands that to the model; notifications go the other way, through OnNotification and
 * UpdateSliders, from the model into the sliders. updating_ is held while the bar itself writes to
 * the model, so notifications arriving during the write don't feed back into the sliders.
 */
#include "viewer/shadow_toolbar.h"

#include <algorithm>
#include <string_view>

#include "common/utils/dpi_scale.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "ui/controls/toolbar_slider_button.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/messages.h"
#include "viewer/view/design_view.h"
#include "viewer/view/viewer_hooks.h"

namespace mfc = mirova::mfc;
using mirova::controls::CToolBarDateSliderButton;
using mirova::controls::CToolBarTimeSliderButton;
using mirova::utils::GetString;
using mirova::utils::mirova_ustring;

namespace {
constexpr const char* kAnimationNotification = "Animation Notification";
constexpr int kSliderWidthInButtons = 7;
constexpr int kAnimationStopped = 2;
// The rendering-option changes that move the sun.
constexpr int kSunOptionCodes[] = {42, 43};

// Looked up afresh on each use, because the active model can change between messages; null without
// a model, so callers check it.
CShadowInfo* CurrentShadowInfo() { return g_activeModel != nullptr ? g_activeModel->GetShadowInfo() : nullptr; }

// The pattern passes through the string table, so a translation can change the clock style;
// untranslated, 18:05 reads "06:05 PM".
mirova_ustring FormatClock(const CLocalTime& time) {
  return mirova_ustring(time.Format(GetString("%I:%M %p").ToUtf8().c_str()));
}
}  // namespace

// Commands 10632 and 10633 end in empty handlers: slider edits arrive through WM_HSCROLL instead.
MIROVA_BEGIN_MESSAGE_MAP(CShadowToolBar, mirova::controls::CToolBarWrapper)
MIROVA_ON_MESSAGE(mfc::WM_HSCROLL, OnHScrollMessage)
MIROVA_ON_COMMAND(kToggleCommand, OnToggleShadows)
MIROVA_ON_UPDATE_COMMAND_UI(kToggleCommand, OnUpdateToggleShadows)
MIROVA_ON_COMMAND(10632, OnSliderCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10632, OnUpdateSliderCommand)
MIROVA_ON_COMMAND(10633, OnSliderCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10633, OnUpdateSliderCommand)
MIROVA_END_MESSAGE_MAP()

CShadowToolBar::CShadowToolBar() : currentTime_(CLocalTime::Now()) {
  const mfc::CSize image = GetImageSize();
  const mfc::CSize button = GetButtonSize();
  // With a factor of 7 and buttons 24 wide, each slider is 168 wide: left is 58, so the date spans
  // 58 to 226 and the time 226 to 394.
  const int width = mirova::utils::ScaleForDpi(kSliderWidthInButtons) * button.cx;
  // Our toolbars have no menu mode, so the button width always applies.
  const int left = 2 * button.cx + 10;
  const int bottom = image.cy + (button.cy - image.cy) / 2;
  dateRect_ = mfc::CRect(left, 0, left + width, bottom);
  timeRect_ = mfc::CRect(left + width, 0, left + 2 * width, bottom);
}

// Drops whatever registrations are left, since the notification centre is shared and outlives the
// bar.
CShadowToolBar::~CShadowToolBar() { CNotificationCenter::GetInstance().RemoveObserver(this); }

bool CShadowToolBar::CreateToolBar(mfc::CWnd* frame, uint32_t id, const mirova_ustring& name, uint32_t count,
                                   const mirova::controls::ToolBarButtonRecord* records) {
  // Index 2 is read, so at least three records are needed; with fewer the ids stay 0, and
  // RebuildSliders then skips both sliders.
  if (records != nullptr && count > 2) {
    dateCommand_ = records[1].command;
    timeCommand_ = records[2].command;
  }
  return CreateBar(frame, id, name, count, records);
}

int CShadowToolBar::OnCreate(mfc::CREATESTRUCT* cs) {
  if (CToolBarWrapper::OnCreate(cs) == -1) return -1;
  auto& centre = CNotificationCenter::GetInstance();
  centre.AddObserver(kRenderingOptionsChangeNotification, this);
  centre.AddObserver(kAnimationNotification, this);
  centre.AddObserver(kShadowNotification, this);
  return 0;
}

void CShadowToolBar::OnDestroy() {
  CToolBarWrapper::OnDestroy();
  auto& centre = CNotificationCenter::GetInstance();
  centre.RemoveObserver(kRenderingOptionsChangeNotification, this);
  centre.RemoveObserver(kAnimationNotification, this);
  centre.RemoveObserver(kShadowNotification, this);
}

CToolBarDateSliderButton* CShadowToolBar::GetDateButton() const {
  if (dateCommand_ == 0) return nullptr;
  const int index = CommandToIndex(dateCommand_);
  // The cast also gives null while a plain button still holds the command, before RebuildSliders
  // has replaced it.
  return index < 0 ? nullptr : dynamic_cast<CToolBarDateSliderButton*>(GetButton(index));
}

CToolBarTimeSliderButton* CShadowToolBar::GetTimeButton() const {
  if (timeCommand_ == 0) return nullptr;
  const int index = CommandToIndex(timeCommand_);
  return index < 0 ? nullptr : dynamic_cast<CToolBarTimeSliderButton*>(GetButton(index));
}

void CShadowToolBar::OnNotification(const char* name, void* payload) {
  // The payload is read as an int below, so whoever posts one of these notifications must pass a
  // pointer to one.
  if (updating_ || name == nullptr || payload == nullptr) return;
  const int code = *static_cast<const int*>(payload);
  const std::string_view notice(name);
  bool refresh = false;
  if (notice == kRenderingOptionsChangeNotification)
    refresh = code == kSunOptionCodes[0] || code == kSunOptionCodes[1];
  else if (notice == kAnimationNotification)
    refresh = code == kAnimationStopped;
  else if (notice == kShadowNotification)
    refresh = code == 0 || code == 1 || code == 3 || code == 6;
  if (refresh) UpdateSliders(true);
}

void CShadowToolBar::SetUpTimeSlider(CToolBarTimeSliderButton& button) {
  const CShadowInfo* shadows = CurrentShadowInfo();
  if (shadows == nullptr) return;
  const int rise = shadows->GetSunRise().GetMinuteOfDay();
  const int set = shadows->GetSunSet().GetMinuteOfDay();
  button.SetRange(rise, set);
  button.SetLeftLabel(FormatClock(shadows->GetSunRise()));
  button.SetRightLabel(FormatClock(shadows->GetSunSet()));
  // The current time may lie in the night: with sunrise at 360 and sunset at 1080, a time of 1200
  // puts the thumb at 1080. currentTime_ itself keeps its value.
  const int position = std::min(set, std::max(rise, currentTime_.GetMinuteOfDay()));
  // Moving the thumb away first makes it repaint even when it stays put.
  button.SetPos(position - 1);
  button.SetPos(position);
  button.InvalidateSlider();
}

void CShadowToolBar::UpdateSliders(bool force) {
  if (GetSafeHwnd() != nullptr) UpdateData(false);
  const CShadowInfo* shadows = CurrentShadowInfo();
  if (shadows == nullptr) return;
  if (CToolBarDateSliderButton* date = GetDateButton()) {
    // Has to precede the time slider's set-up below, which places its thumb from currentTime_.
    currentTime_ = shadows->GetShadowTime();
    const int days = currentTime_.GetDaysInYear();
    const int day = currentTime_.GetDayOfYear();
    // The range maximum is the day count, so going from a 365-day to a 366-day year sets the
    // slider up again even without force. The equator counts as northern.
    if (force || days != date->GetRangeMax())
      date->SetDateInfo(days, day, shadows->GetLatitude() >= 0);
    else
      date->SetPos(day);
  }
  if (CToolBarTimeSliderButton* time = GetTimeButton()) SetUpTimeSlider(*time);
}

void CShadowToolBar::RebuildSliders() {
  const uint32_t style = mfc::WS_CHILD | mfc::WS_VISIBLE;
  if (dateCommand_ != 0) {
    CToolBarDateSliderButton date(dateCommand_);
    date.SetCtrlInfo(kDateSliderId, dateRect_, style);
    date.SetFontAndLabels(GetString("Arial"), GetString("J,F,M,A,M,J,J,A,S,O,N,D"));
    date.m_iImage = GetCommandImages().count(dateCommand_) != 0 ? GetCommandImages().at(dateCommand_) : -1;
    if (const CShadowInfo* shadows = CurrentShadowInfo()) {
      currentTime_ = shadows->GetShadowTime();
      date.SetDateInfo(currentTime_.GetDaysInYear(), currentTime_.GetDayOfYear(), shadows->GetLatitude() >= 0);
    }
    ReplaceButton(dateCommand_, date);
  }
  if (timeCommand_ != 0) {
    CToolBarTimeSliderButton time(timeCommand_);
    time.SetCtrlInfo(kTimeSliderId, timeRect_, style);
    time.SetMiddleLabel(GetString("Noon"));
    // The slider's set-up makes the noon label its middle one: without it the
    // label set just now would be cleared as the slider is made.
    time.SetNoonLabel(GetString("Noon"));
    time.m_iImage = GetCommandImages().count(timeCommand_) != 0 ? GetCommandImages().at(timeCommand_) : -1;
    // Refreshes the buttons already in the bar, the new date slider among them. The local time
    // slider isn't in the bar yet, so GetTimeButton can't find it and it needs its own set-up
    // next.
    UpdateSliders(true);
    SetUpTimeSlider(time);
    ReplaceButton(timeCommand_, time);
  }
  AdjustLayout();
}

mfc::LRESULT CShadowToolBar::OnHScrollMessage(mfc::WPARAM wParam, mfc::LPARAM lParam) {
  OnHScroll(mfc::LOWORD(wParam), mfc::HIWORD(wParam), mfc::CWnd::FromHandle(reinterpret_cast<mfc::HWND>(lParam)));
  return 0;
}

// Applies a drag at every scroll code, so the model follows the thumb as it moves. The position
// argument goes unused: the value is read from the button itself.
void CShadowToolBar::OnHScroll(uint32_t code, uint32_t /*position*/, mfc::CWnd* control) {
  if (control == nullptr) return;
  const uint32_t id = control->GetDlgCtrlID();
  if (id == kDateSliderId) {
    CToolBarDateSliderButton* date = GetDateButton();
    const int day = date != nullptr ? date->GetPos() : 0;
    int month = 0;
    int dayOfMonth = 0;
    // Only the month and day change; year and time of day carry over. A day that can't be
    // converted leaves the model untouched.
    if (currentTime_.MonthDayFromDayOfYear(day, month, dayOfMonth)) {
      currentTime_ = CLocalTime(currentTime_.GetYear(), month, dayOfMonth, currentTime_.GetHour(),
                                currentTime_.GetMinute(), currentTime_.GetSecond());
      ApplyTime();
    }
    // Sunrise and sunset depend on the date, so the time slider needs a new range and labels after
    // each date move.
    if (CToolBarTimeSliderButton* time = GetTimeButton()) SetUpTimeSlider(*time);
  } else if (id == kTimeSliderId) {
    if (const CShadowInfo* shadows = CurrentShadowInfo()) {
      CToolBarTimeSliderButton* time = GetTimeButton();
      const int minutes = time != nullptr ? time->GetPos() - time->GetRangeMin() : 0;
      // Counts from sunrise in seconds, so the thumb at the left end gives sunrise exactly: with a
      // minimum of 360, position 500 means 140 minutes, or 8400 seconds, after it.
      currentTime_ = CLocalTime(shadows->GetSunRise().GetSeconds() + static_cast<int64_t>(minutes) * 60);
      ApplyTime();
    }
  } else {
    return;
  }
  // The level of detail is reset only when the scroll ends, not at each step of the drag.
  if (code == kEndScroll)
    if (auto* view = dynamic_cast<CDesignView*>(ViewerHooks::GetActiveView())) view->ResetLevelOfDetail();
}

void CShadowToolBar::ApplyTime() {
  // The earlier value is restored rather than false, so a call nested in another update doesn't
  // lift the outer guard.
  const bool wasUpdating = updating_;
  updating_ = true;
  CShadowInfo* shadows = CurrentShadowInfo();
  // An unchanged time is neither written nor redrawn, so repeated scroll messages at one position
  // cost little.
  if (shadows != nullptr && shadows->GetShadowTime().GetSeconds() != currentTime_.GetSeconds()) {
    shadows->SetShadowTime(currentTime_);
    // The sun's place shows in the picture only through shadows or sun shading; with both off the
    // new time is stored without a redraw.
    if (shadows->GetDisplayShadows() || shadows->GetUseSunForAllShading()) {
      if (auto* view = dynamic_cast<CDesignView*>(ViewerHooks::GetActiveView()))
        view->SetRedrawDetailFlags(kRedrawDetailMask);
      ViewerHooks::RefreshAllViews();
    }
  }
  updating_ = wasUpdating;
}

void CShadowToolBar::OnToggleShadows() {
  CShadowInfo* shadows = CurrentShadowInfo();
  if (shadows == nullptr) return;
  const bool wasUpdating = updating_;
  // Guards the write alone: the flag is back to its old value before the views refresh.
  updating_ = true;
  shadows->SetDisplayShadows(!shadows->GetDisplayShadows());
  updating_ = wasUpdating;
  ViewerHooks::RefreshAllViews();
}

void CShadowToolBar::OnUpdateToggleShadows(mfc::CCmdUI* cmdUI) {
  const CShadowInfo* shadows = CurrentShadowInfo();
  cmdUI->SetCheck(shadows != nullptr && shadows->GetDisplayShadows() ? 1 : 0);
}
