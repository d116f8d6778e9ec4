/*
 * Shows the active model's shadow settings in a panel and writes the user's changes back to them.
 * LoadFromShadowInfo copies the settings into members and UpdateControls puts the members on the
 * controls; the handlers go the other way, from control to member to settings, and then have the
 * views redrawn. Two flags break the loops between these paths: m_bUpdating makes handlers ignore
 * changes the panel makes to its own controls, and m_bOwnChange makes Reload ignore notifications
 * that arrive during the panel's own writes. FlagScope sets both. Without an active model the
 * members keep their last values.
 */
#include "viewer/ui/shadow_ps.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/utils/dpi_scale.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/string_table.h"
#include "common/utils/time.h"
#include "graphics/classic/renderer.h"
#include "graphics/shadows/shadow_debug_menu.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/geo_location.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/style_manager.h"
#include "platform/user_locale.h"
#include "ui/controls/control_helpers.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"
#include "viewer/app/base_cursors.h"
#include "viewer/app/viewer_view.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/view/design_view.h"
#include "viewer/view/viewer_hooks.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::GetString;
using utils::mirova_ustring;

constexpr uint32_t kShown = mfc::WS_VISIBLE;
constexpr uint32_t kTab = mfc::WS_VISIBLE | mfc::WS_TABSTOP;
// UDS_SETBUDDYINT is left out on purpose of the shared style: ApplyIntensity writes the light and
// dark boxes itself, and only the debug spin adds the flag.
constexpr uint32_t kSpinStyle = mfc::UDS_AUTOBUDDY | mfc::UDS_ALIGNRIGHT | mfc::UDS_ARROWKEYS;
constexpr uint32_t kIntensitySlider = kTab | mfc::TBS_NOTICKS | mfc::TBS_ENABLESELRANGE;
constexpr uint32_t kTimeSliderStyle = kTab | mfc::TBS_ENABLESELRANGE;

// Entry i shows the offset of the settings' zone index i.
constexpr const char* kTimeZoneList =
    "UTC-12:00;UTC-11:00;UTC-10:00;UTC-09:30;UTC-09:00;UTC-08:30;UTC-08:00;UTC-07:00;UTC-06:00;UTC-05:00;"
    "UTC-04:30;UTC-04:00;UTC-03:30;UTC-03:00;UTC-02:30;UTC-02:00;UTC-01:00;UTC\u00B10;UTC+01:00;UTC+02:00;"
    "UTC+03:00;UTC+03:30;UTC+04:00;UTC+04:30;UTC+05:00;UTC+05:30;UTC+05:45;UTC+06:00;UTC+06:30;UTC+06:45;"
    "UTC+07:00;UTC+07:30;UTC+08:00;UTC+08:45;UTC+09:00;UTC+09:30;UTC+09:45;UTC+10:00;UTC+10:30;UTC+11:00;"
    "UTC+11:30;UTC+12:00;UTC+12:30;UTC+12:45;UTC+13:00;UTC+13:45;UTC+14:00;UTC+15:00;";

// Positions are in dialog units, so pixel sizes are measured in OnInitDialog. The debug box and
// spin have no WS_VISIBLE and stay hidden until ShowDebugRow shows them. The bottom of
// kCollapsedEnd, 62 of the 166 units, marks the height of the collapsed panel.
const mfc::DialogTemplateRegistration shadowPanelTemplate(mfc::DialogTemplate{
    CShadowPS::kTemplateId,
    u"",
    u"MS Shell Dlg",
    8,
    {156, 166},
    {
        {CShadowPS::kToggle, ControlKind::kPushButton, u"", kTab, {2, 2, 20, 20}},
        // Only the closed box: on GTK the window's area covers what lies under it.
        {CShadowPS::kTimeZone, ControlKind::kComboBox, u"", kTab | mfc::CBS_DROPDOWNLIST | mfc::WS_VSCROLL,
         {24, 5, 122, 17}},
        {CShadowPS::kDetails, ControlKind::kPushButton, u"", kTab, {140, 5, 154, 17}},
        {CShadowPS::kCollapsedEnd, ControlKind::kStatic, u"", kShown | mfc::SS_ETCHEDHORZ, {0, 61, 156, 62}},
        {0, ControlKind::kStatic, u"Time", kShown, {2, 27, 22, 35}},
        {CShadowPS::kTimeSlider, ControlKind::kSlider, u"", kTimeSliderStyle, {24, 22, 100, 40}},
        {CShadowPS::kTimePicker, ControlKind::kCustom, u"", kTab | mfc::DTS_TIMEFORMAT | mfc::DTS_RIGHTALIGN,
         {104, 25, 154, 37}, "SysDateTimePick32"},
        {0, ControlKind::kStatic, u"Date", kShown, {2, 47, 22, 55}},
        {CShadowPS::kDateSlider, ControlKind::kSlider, u"", kTimeSliderStyle, {24, 42, 100, 60}},
        {CShadowPS::kDatePicker, ControlKind::kCustom, u"", kTab | mfc::DTS_RIGHTALIGN, {104, 45, 154, 57},
         "SysDateTimePick32"},
        {0, ControlKind::kStatic, u"Light", kShown, {2, 69, 22, 77}},
        {CShadowPS::kLightSlider, ControlKind::kSlider, u"", kIntensitySlider, {24, 66, 110, 80}},
        {CShadowPS::kLightEdit, ControlKind::kEdit, u"", kTab | mfc::WS_BORDER, {114, 67, 142, 79}},
        {CShadowPS::kLightSpin, ControlKind::kCustom, u"", kShown | kSpinStyle, {142, 67, 154, 79},
         "msctls_updown32"},
        {0, ControlKind::kStatic, u"Dark", kShown, {2, 87, 22, 95}},
        {CShadowPS::kDarkSlider, ControlKind::kSlider, u"", kIntensitySlider, {24, 84, 110, 98}},
        {CShadowPS::kDarkEdit, ControlKind::kEdit, u"", kTab | mfc::WS_BORDER, {114, 85, 142, 97}},
        {CShadowPS::kDarkSpin, ControlKind::kCustom, u"", kShown | kSpinStyle, {142, 85, 154, 97}, "msctls_updown32"},
        {CShadowPS::kDebugEdit, ControlKind::kEdit, u"", mfc::WS_TABSTOP | mfc::WS_BORDER, {114, 101, 142, 113}},
        {CShadowPS::kDebugSpin, ControlKind::kCustom, u"", kSpinStyle | mfc::UDS_SETBUDDYINT, {142, 101, 154, 113},
         "msctls_updown32"},
        {CShadowPS::kMiddleLine, ControlKind::kStatic, u"", kShown | mfc::SS_ETCHEDHORZ, {0, 117, 156, 118}},
        {CShadowPS::kOnFaces, ControlKind::kCheckBox, u"On faces", kTab, {38, 122, 90, 132}},
        {CShadowPS::kOnGround, ControlKind::kCheckBox, u"On ground", kTab, {94, 122, 154, 132}},
        {CShadowPS::kFromEdges, ControlKind::kCheckBox, u"From edges", kTab, {38, 135, 100, 145}},
        {0, ControlKind::kStatic, u"Display:", kShown, {2, 123, 36, 131}},
        {CShadowPS::kUseSun, ControlKind::kCheckBox, u"Use sun for shading", kTab, {2, 149, 120, 159}},
        {CShadowPS::kBottomLine, ControlKind::kStatic, u"", kShown | mfc::SS_ETCHEDHORZ, {0, 163, 156, 164}},
    },
    mfc::WS_CHILD});

// A fraction, while the panel works in percent: 0.5 here is 50 in the debug box. It is one value
// for the whole process and does not belong to a model.
double g_shadowTransparencyThreshold = 0.5;

mirova_ustring Digits(int value) { return mirova_ustring(std::to_string(value)); }

// Sets a flag for a scope and puts the previous value back.
class FlagScope {
 public:
  // The old value is remembered rather than assumed false, because scopes nest: OnInitDialog holds
  // m_bUpdating while UpdateControls sets it again, and the end of the inner scope must not let
  // the handlers loose.
  explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = previous_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

// Gives the child's rectangle in the parent's client coordinates, the ones MoveWindow takes. A
// missing or not yet created child gives an empty rectangle.
mfc::CRect ChildRect(const mfc::CWnd& parent, const mfc::CWnd* child) {
  mfc::CRect rect;
  if (child == nullptr || child->GetSafeHwnd() == nullptr) return rect;
  child->GetWindowRect(&rect);
  parent.ScreenToClient(&rect);
  return rect;
}

// Null when no view is active or the active one is of another kind, so callers have to test the
// result.
CDesignView* ActiveDesignView() { return dynamic_cast<CDesignView*>(ViewerHooks::GetActiveView()); }

}  // namespace

double GetShadowTransparencyThreshold() { return g_shadowTransparencyThreshold; }
void SetShadowTransparencyThreshold(double threshold) { g_shadowTransparencyThreshold = threshold; }

// An edit sends EN_CHANGE for text set by the program as well, which is why the handlers test
// m_bUpdating. The three spins share one handler that tells them apart by idFrom, and the sliders
// arrive together through WM_HSCROLL. The date picker reports both a change and the closing of its
// calendar to one handler; a repeated equal date is dropped in WriteShadowTime.
MIROVA_BEGIN_MESSAGE_MAP(CShadowPS, CPanelContent)
  MIROVA_ON_BN_CLICKED(CShadowPS::kToggle, OnToggle)
  MIROVA_ON_BN_CLICKED(CShadowPS::kDetails, OnDetails)
  MIROVA_ON_CBN_SELCHANGE(CShadowPS::kTimeZone, OnTimeZoneChanged)
  MIROVA_ON_EN_CHANGE(CShadowPS::kLightEdit, OnLightEditChanged)
  MIROVA_ON_EN_CHANGE(CShadowPS::kDarkEdit, OnDarkEditChanged)
  MIROVA_ON_EN_CHANGE(CShadowPS::kDebugEdit, OnDebugEditChanged)
  MIROVA_ON_BN_CLICKED(CShadowPS::kOnFaces, OnOnFaces)
  MIROVA_ON_BN_CLICKED(CShadowPS::kOnGround, OnOnGround)
  MIROVA_ON_BN_CLICKED(CShadowPS::kFromEdges, OnFromEdges)
  MIROVA_ON_BN_CLICKED(CShadowPS::kUseSun, OnUseSun)
  MIROVA_ON_NOTIFY(mfc::UDN_DELTAPOS, CShadowPS::kLightSpin, OnSpinDelta)
  MIROVA_ON_NOTIFY(mfc::UDN_DELTAPOS, CShadowPS::kDarkSpin, OnSpinDelta)
  MIROVA_ON_NOTIFY(mfc::UDN_DELTAPOS, CShadowPS::kDebugSpin, OnSpinDelta)
  MIROVA_ON_NOTIFY(mfc::DTN_DATETIMECHANGE, CShadowPS::kDatePicker, OnDatePickerChanged)
  MIROVA_ON_NOTIFY(mfc::DTN_CLOSEUP, CShadowPS::kDatePicker, OnDatePickerChanged)
  MIROVA_ON_NOTIFY(mfc::DTN_DATETIMECHANGE, CShadowPS::kTimePicker, OnTimePickerChanged)
  MIROVA_ON_MESSAGE(mfc::WM_HSCROLL, OnHScrollMessage)
MIROVA_END_MESSAGE_MAP()

CShadowPS::CShadowPS() : CPanelContent(kTemplateId), m_shadowTime(CLocalTime::Now()) {}

// The notification centre was given this pointer, so it has to be withdrawn even if neither
// OnPanelHidden nor OnDestroy ran before.
CShadowPS::~CShadowPS() { CNotificationCenter::GetInstance().RemoveObserver(this); }

// --- the world outside the panel -----------------------------------------------------

CShadowInfo* CShadowPS::GetShadowSettings() const {
  // Null without an active model; the pointer is fetched anew for each use and not stored, since
  // the active model can change between two messages.
  return g_activeModel != nullptr ? g_activeModel->GetShadowInfo() : nullptr;
}

CRenderingOptions* CShadowPS::GetRenderingSettings() const {
  return g_activeModel != nullptr ? g_activeModel->GetRenderingOptions() : nullptr;
}

// Answers false as soon as one link is missing: no frame as main window, no viewer view in it, or
// no renderer yet. UpdateEnableState then allows shadows on the ground only.
bool CShadowPS::CanDrawShadowsOnFaces() const {
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
  auto* view = frame != nullptr ? dynamic_cast<CViewerView*>(frame->GetActiveView()) : nullptr;
  return view != nullptr && view->GetRenderer() != nullptr && view->GetRenderer()->HasEightBitStencil();
}

void CShadowPS::SetRedrawDetailFlags(int mask) {
  if (CDesignView* view = ActiveDesignView()) view->SetRedrawDetailFlags(mask);
}

void CShadowPS::ResetLevelOfDetail() {
  if (CDesignView* view = ActiveDesignView()) view->ResetLevelOfDetail();
}

void CShadowPS::RefreshAllViews() { ViewerHooks::RefreshAllViews(); }

// The shell has nothing to do when a model changes yet.
void CShadowPS::NotifyModelModified(bool) {}

// Takes screen coordinates, so OnRButtonDown converts the client point first. When the builder
// gives no menu, nothing is shown.
void CShadowPS::ShowDebugMenu(mfc::CPoint screen) {
  if (std::unique_ptr<vellomar::graphics::ShadowDebugMenu> menu = vellomar::graphics::BuildShadowDebugMenu())
    menu->Track(screen.x, screen.y);
}

bool CShadowPS::IsDebugMode() const { return IsDebugModeEnabled(); }

// --- panel content ------------------------------------------------------------------------

void CShadowPS::GetTitle(mirova_ustring& title) const { title = GetString("Shadows"); }

void CShadowPS::OnPanelShown() {
  // Showing the panel twice in a row must not register it twice; m_bObserving is cleared again by
  // OnPanelHidden and OnDestroy.
  if (m_bObserving) return;
  CNotificationCenter& centre = CNotificationCenter::GetInstance();
  for (const char* name : {kRenderingOptionsChangeNotification, kAnimationNotification, kShadowNotification,
                           geoutils::kResynchUINotification, kTerminateUINotification, kDebugNotification})
    centre.AddObserver(name, this);
  m_bObserving = true;
}

void CShadowPS::OnPanelHidden() {
  CNotificationCenter::GetInstance().RemoveObserver(this);
  m_bObserving = false;
}

// The order matters: UpdateControls shows the members, so they have to be loaded first. Before the
// window exists only the loading has an effect.
void CShadowPS::UpdatePanel() {
  LoadFromShadowInfo(nullptr);
  UpdateControls(true);
}

mirova_ustring CShadowPS::GetToolTipText(uint32_t controlId) const {
  if (controlId == kToggle) return GetString("Show/Hide Shadows");
  if (controlId == kDetails) return m_btnDetails.GetToolTipText();
  return CPanelContent::GetToolTipText(controlId);
}

// Both heights are pixels measured once in OnInitDialog, before the panel is first resized.
int CShadowPS::GetPanelHeight(bool expanded) const { return expanded ? m_nExpandedHeight : m_nCollapsedHeight; }

// Tab is claimed whichever control has the focus. The two pickers and the zone list claim every
// key, as they use letters, digits and arrows themselves; for the rest the base class decides.
bool CShadowPS::WantsKey(uint32_t controlId, uint32_t key) const {
  if (key == mfc::VK_TAB || controlId == kTimePicker || controlId == kDatePicker || controlId == kTimeZone)
    return true;
  return CPanelContent::WantsKey(controlId, key);
}

// Only direct children of the panel count, and of those only the listed ones: focus in a picker, a
// check box or the debug box gives null.
mfc::HWND CShadowPS::GetFocusedControl() const {
  mfc::CWnd* focus = mfc::CWnd::GetFocus();
  if (focus == nullptr || focus->GetParent() != this) return nullptr;
  switch (focus->GetDlgCtrlID()) {
    case kLightEdit:
    case kDarkEdit:
    case kTimeZone:
    case kLightSlider:
    case kDarkSlider:
    case kTimeSlider:
    case kDateSlider: return focus->GetSafeHwnd();
    default: return nullptr;
  }
}

// --- start-up -------------------------------------------------------------------------------

bool CShadowPS::OnInitDialog() {
  ReplaceDlgItemWithWindow(*this, kToggle, m_btnToggle);
  ReplaceDlgItemWithWindow(*this, kDetails, m_btnDetails);
  ReplaceDlgItem(*this, kTimeZone, m_comboTimeZone);
  ReplaceDlgItem(*this, kTimeSlider, m_sliderTime);
  ReplaceDlgItem(*this, kTimePicker, m_pickerTime);
  ReplaceDlgItem(*this, kDateSlider, m_sliderDate);
  ReplaceDlgItem(*this, kDatePicker, m_pickerDate);
  ReplaceDlgItem(*this, kLightSlider, m_sliderLight);
  ReplaceDlgItem(*this, kLightSpin, m_spinLight);
  ReplaceDlgItem(*this, kDarkSlider, m_sliderDark);
  ReplaceDlgItem(*this, kDarkSpin, m_spinDark);
  ReplaceDlgItem(*this, kDebugSpin, m_spinDebug);
  if (!CPanelContent::OnInitDialog()) return false;
  // OnSize returns early until this is set, because its row layout moves the member controls,
  // which take the template items' places only in the lines above.
  m_bCreated = true;
  m_spinLight.SetBuddy(GetDlgItem(kLightEdit));
  m_spinDark.SetBuddy(GetDlgItem(kDarkEdit));
  m_spinDebug.SetBuddy(GetDlgItem(kDebugEdit));

  // The position in the list is the zone index itself: UpdateControls selects by GetTimeZoneIndex
  // and OnTimeZoneChanged writes GetCurSel back. Index 17, for example, is UTC±0. A translated
  // list must therefore keep the number and order of its entries.
  controls::FillComboFromList(m_comboTimeZone, GetString(kTimeZoneList), 0);

  mfc::CRect panel, line;
  GetWindowRect(&panel);
  // Has to be measured while the window still has its template size; the SetWindowPos at the end
  // may shrink it to the collapsed height.
  m_nExpandedHeight = panel.Height();
  if (mfc::CWnd* end = GetDlgItem(kCollapsedEnd)) {
    end->GetWindowRect(&line);
    // Both values are screen coordinates, so their difference is the distance from the panel's top
    // to the lower edge of the line.
    m_nCollapsedHeight = line.bottom - panel.top;
  }

  m_sliderDate.m_bToolBarStyle = true;
  m_sliderTime.m_bToolBarStyle = true;
  m_pickerDate.SetFormat(u"MM/dd");
  // When the user's clock preference is unknown, the picker keeps the format it was created with.
  if (const std::optional<bool> clock24 = platform::UserUses24HourClock())
    m_pickerTime.SetFormat(*clock24 ? u"HH:mm" : u"hh:mm tt");
  m_btnToggle.SetSvgImage(u"dlg_shadow_toggle.svg");
  m_btnToggle.SetTooltip(GetString("Show/Hide Shadows"));
  m_btnDetails.SetDetailsShown(IsExpanded());

  {
    // Filling the controls sends change messages; with the flag set, none of them is written back
    // to the model as if the user had typed it.
    FlagScope updating(m_bUpdating);
    LoadFromShadowInfo(nullptr);
    ShowDebugRow(IsDebugMode());
    m_spinDebug.SetRange(0, 100);
    UpdateControls(true);
    const int height = GetPanelHeight(IsExpanded());
    GetWindowRect(&panel);
    // Needed when the panel starts collapsed, since the template creates it at full height. A
    // height of zero or less is not applied.
    if (height > 0 && height != panel.Height())
      SetWindowPos(nullptr, 0, 0, panel.Width(), height, mfc::SWP_NOMOVE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
  }
  return true;
}

// The controls go away with the window, so notifications must stop and OnSize must no longer lay
// out the rows.
void CShadowPS::OnDestroy() {
  CNotificationCenter::GetInstance().RemoveObserver(this);
  m_bObserving = false;
  m_bCreated = false;
  CPanelContent::OnDestroy();
}

// --- filling the controls ------------------------------------------------------------------

void CShadowPS::LoadFromShadowInfo(CShadowInfo* info) {
  if (info == nullptr) info = GetShadowSettings();
  if (info == nullptr) return;
  m_shadowTime = info->GetShadowTime();
  m_nLight = m_nLightSlider = info->GetLight();
  m_nDark = m_nDarkSlider = info->GetDark();
  m_bShadowsOn = info->GetDisplayShadows();
  m_bEdgesCast = info->GetEdgesCastShadows();
  m_bOnGround = info->GetDisplayOnGroundPlane();
  m_bUseSun = info->GetUseSunForAllShading();
  m_bOnFaces = info->GetDisplayOnAllFaces();
  // The one value that does not come from the model but from the process-wide fraction, turned
  // into percent: 0.5 becomes 50.
  m_dThreshold = 100.0 * GetShadowTransparencyThreshold();
}

// A full update also sets ranges, colours, labels, pickers and intensities; otherwise only the
// date slider's position is moved among these. The zone, the check boxes, the enabling and the
// time slider are brought up to date in both cases.
void CShadowPS::UpdateControls(bool full) {
  if (GetSafeHwnd() == nullptr) return;
  // Covers the whole method, because the texts set below send EN_CHANGE, and OnIntensityEdit would
  // take them for typing and write to the model.
  FlagScope updating(m_bUpdating);
  if (full) {
    SetUpIntensity(m_sliderLight, m_spinLight, kLightEdit, m_nLight);
    SetUpIntensity(m_sliderDark, m_spinDark, kDarkEdit, m_nDark);
    SetUpDateAndTime();
    InvalidateRect(nullptr, false);
  } else {
    m_sliderDate.SetPos(m_shadowTime.GetDayOfYear());
  }
  if (CShadowInfo* info = GetShadowSettings()) m_comboTimeZone.SetCurSel(info->GetTimeZoneIndex());
  if (IsDebugMode()) {
    const int threshold = static_cast<int>(m_dThreshold);
    SetText(kDebugEdit, Digits(threshold));
    m_spinDebug.SetPos(threshold);
  }
  SetCheck(kOnGround, m_bOnGround != 0);
  SetCheck(kUseSun, m_bUseSun != 0);
  SetCheck(kOnFaces, m_bOnFaces != 0);
  SetCheck(kFromEdges, m_bEdgesCast != 0);
  m_btnToggle.SetChecked(m_bShadowsOn != 0);
  UpdateEnableState();
  UpdateTimeSlider();
  UpdateEnableState();
}

// Prepares one row of slider, box and spin, all on the same scale from 0 to 100. The ranges are
// set before the positions, as a control holds its position within the range it has at that
// moment. The slider's colours run from black at 0 to white at 100.
void CShadowPS::SetUpIntensity(controls::CGradientSliderCtrl& slider, mfc::CSpinButtonCtrl& spin, uint32_t editId,
                               int value) {
  slider.SetRange(0, 100, false);
  slider.SetStartColor(mfc::RGB(0, 0, 0));
  slider.SetEndColor(mfc::RGB(255, 255, 255));
  slider.SetThumbWidth(5);
  slider.m_bToolBarStyle = true;
  slider.SetPos(value);
  slider.SetLineSize(1);
  slider.SetPageSize(10);
  spin.SetRange(0, 100);
  spin.SetPos(value);
  SetText(editId, Digits(value));
}

void CShadowPS::SetUpDateAndTime() {
  ShowPickers();
  CShadowInfo* info = GetShadowSettings();
  // Without settings the northern hemisphere is assumed, and the equator itself, latitude 0,
  // counts as northern too.
  const bool northern = info == nullptr || info->GetLatitude() >= 0.0;
  // The number of days comes from the shown year, so the slider has 366 steps in a leap year and
  // 365 otherwise.
  m_sliderDate.InitDateSlider(m_shadowTime.GetDaysInYear(), m_shadowTime.GetDayOfYear(), northern);
  m_sliderDate.SetFontAndLabels(GetString("Arial"), GetString("J,F,M,A,M,J,J,A,S,O,N,D"));
  m_sliderTime.InitTimeSlider(GetString("Noon"));
}

// On a computer two hours ahead of UTC, a setting of 14:00 is passed on as 12:00 UTC, which the
// picker turns back into 14:00. ReadPickers needs no shift, since it takes the displayed fields as
// they are.
void CShadowPS::ShowPickers() {
  // The pickers break times down in the computer's zone; shifted so, they
  // show the settings' own fields.
  const utils::Time shown = utils::LocalToUtcTime(utils::Time(m_shadowTime.GetSeconds()));
  m_pickerDate.SetTime(shown);
  m_pickerTime.SetTime(shown);
}

void CShadowPS::UpdateTimeSlider() {
  CShadowInfo* info = GetShadowSettings();
  if (info == nullptr || m_sliderTime.GetSafeHwnd() == nullptr) return;
  // Keeps a notification that arrives meanwhile from coming back here through Reload and
  // UpdateControls.
  FlagScope own(m_bOwnChange);
  // The slider counts minutes of the day between sunrise and sunset: 6:30 gives 390 and 20:15
  // gives 1215. Both depend on date and zone, so this method has to run after either has been
  // written to the settings.
  const int first = info->GetSunRise().GetMinuteOfDay();
  const int last = info->GetSunSet().GetMinuteOfDay();
  m_sliderTime.SetRange(first, last, false);
  const std::string pattern = GetString("%I:%M %p").ToUtf8();
  m_sliderTime.SetLeftLabel(mirova_ustring(info->GetSunRise().Format(pattern.c_str())));
  m_sliderTime.SetRightLabel(mirova_ustring(info->GetSunSet().Format(pattern.c_str())));
  // std::clamp needs its lower bound first, but a sunset after midnight has a smaller minute than
  // the sunrise, hence min and max. With a range of 390 to 1215, a time of 22:00, minute 1320,
  // puts the thumb at 1215. Only the thumb is limited; m_shadowTime keeps its 22:00.
  const int position = std::clamp(m_shadowTime.GetMinuteOfDay(), std::min(first, last), std::max(first, last));
  // One step away first, so that the control repaints the thumb even when
  // the position stays.
  m_sliderTime.SetPos(position - 1);
  m_sliderTime.SetPos(position);
  m_sliderTime.InvalidateRect(nullptr, false);
}

// Greys the shadow boxes while shadows are off. Where faces cannot take shadows, for want of an
// eight-bit stencil or because the model is drawn transparent, the boxes show ground only and are
// locked. That changes the boxes alone: m_bOnFaces, m_bOnGround and the settings keep the user's
// choice, which returns with the next update.
void CShadowPS::UpdateEnableState() {
  const bool on = m_bShadowsOn != 0;
  EnableControl(kOnGround, on);
  EnableControl(kFromEdges, on);
  const CRenderingOptions* options = GetRenderingSettings();
  const bool transparent = options != nullptr && options->GetModelTransparency();
  if (CanDrawShadowsOnFaces() && !transparent) {
    EnableControl(kOnFaces, on);
  } else {
    SetCheck(kOnFaces, false);
    EnableControl(kOnFaces, false);
    SetCheck(kOnGround, true);
    EnableControl(kOnGround, false);
  }
}

void CShadowPS::ShowDebugRow(bool show) {
  for (uint32_t id : {kDebugEdit, kDebugSpin})
    if (mfc::CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? mfc::SW_SHOW : mfc::SW_HIDE);
}

// --- writing -------------------------------------------------------------------------------

bool CShadowPS::ReadPickers() {
  const mfc::SYSTEMTIME date = m_pickerDate.GetTime();
  const mfc::SYSTEMTIME clock = m_pickerTime.GetTime();
  // The accepted years are 1970 to 2037 inclusive, the whole years that a signed 32-bit count of
  // seconds since 1970 can hold. A year before 1970 gets the same message.
  if (date.wYear < 1970 || date.wYear > 2037) {
    mfc::AfxMessageBox(GetString("Year must be less than 2038!"), mfc::MB_OK);
    return false;
  }
  m_shadowTime = CLocalTime(date.wYear, date.wMonth, date.wDay, clock.wHour, clock.wMinute, clock.wSecond);
  return true;
}

// Hands m_shadowTime to the settings, with m_bOwnChange set so that a resulting notification does
// not reload the controls under the user's hand.
void CShadowPS::WriteShadowTime() {
  FlagScope own(m_bOwnChange);
  CShadowInfo* info = GetShadowSettings();
  // An unchanged time neither marks the model as modified nor costs a redraw; sliders and pickers
  // often report the same value again.
  if (info == nullptr || m_shadowTime == info->GetShadowTime()) return;
  info->SetShadowTime(m_shadowTime);
  NotifyModelModified(true);
  // The sun's position is visible only through shadows or sun shading. With both off the new time
  // is stored without redrawing the views.
  if (info->GetDisplayShadows() || info->GetUseSunForAllShading()) {
    SetRedrawDetailFlags(kRedrawDetailMask);
    RefreshAllViews();
  }
}

void CShadowPS::ApplyWithRedraw() {
  SetRedrawDetailFlags(kRedrawDetailMask);
  RefreshAllViews();
}

// Reads a whole number from 0 to 100 out of an edit box. The data exchange routines show their own
// message and then throw, which is turned into false here; value is assigned only after both
// checks have passed, so a refused text leaves it alone.
bool CShadowPS::ReadPercent(uint32_t editId, int& value) {
  mfc::CDataExchange dx(this, true);
  try {
    int read = 0;
    mfc::DDX_Text(&dx, editId, read);
    mfc::DDV_MinMaxInt(&dx, read, 0, 100);
    value = read;
    return true;
  } catch (mfc::CException* e) {
    mfc::ExceptionGuard guard(e);
    return false;
  }
}

// The common path for box, spin and slider: it stores the value in the members and the settings,
// then brings the other two controls into line. The control named by from is left out, because it
// already shows the value, and setting it again would disturb the user's typing or dragging.
// Callers pass 0 to 100 and redraw afterwards.
void CShadowPS::ApplyIntensity(uint32_t editId, int value, mfc::CWnd* from) {
  const bool light = editId == kLightEdit;
  (light ? m_nLight : m_nDark) = value;
  (light ? m_nLightSlider : m_nDarkSlider) = value;
  if (CShadowInfo* info = GetShadowSettings()) {
    FlagScope own(m_bOwnChange);
    if (light) info->SetLight(value);
    else info->SetDark(value);
  }
  FlagScope updating(m_bUpdating);
  controls::CGradientSliderCtrl& slider = light ? m_sliderLight : m_sliderDark;
  mfc::CSpinButtonCtrl& spin = light ? m_spinLight : m_spinDark;
  if (from != &slider) slider.SetPos(value);
  if (from != &spin) spin.SetPos(value);
  if (from != GetDlgItem(editId)) SetText(editId, Digits(value));
}

// --- the user's doing ---------------------------------------------------------------------

void CShadowPS::OnToggle() {
  if (m_bUpdating) return;
  m_bShadowsOn = !m_btnToggle.IsChecked();
  CShadowInfo* info = GetShadowSettings();
  // Writing only a real change keeps the model from being marked as modified for nothing; the
  // views are refreshed either way.
  if (info != nullptr && info->GetDisplayShadows() != (m_bShadowsOn != 0)) {
    info->SetDisplayShadows(m_bShadowsOn != 0);
    NotifyModelModified(true);
  }
  RefreshAllViews();
  UpdateEnableState();
}

void CShadowPS::OnDetails() {
  if (m_bUpdating) return;
  SetExpanded(!IsExpanded());
  m_btnDetails.SetDetailsShown(IsExpanded());
}

// Everything is read back after the zone is written, so that the pickers and the sunrise and
// sunset labels show what the settings now answer.
void CShadowPS::OnTimeZoneChanged() {
  if (m_bUpdating) return;
  CShadowInfo* info = GetShadowSettings();
  if (info == nullptr) return;
  info->SetTimeZoneIndex(m_comboTimeZone.GetCurSel());
  LoadFromShadowInfo(nullptr);
  UpdateControls(true);
  ApplyWithRedraw();
}

void CShadowPS::OnDatePickerChanged(mfc::NMHDR*, mfc::LRESULT* result) {
  if (result != nullptr) *result = 0;
  if (m_bUpdating || !ReadPickers()) return;
  // Must come before UpdateTimeSlider, which asks the settings for the sunrise and sunset of the
  // new date.
  WriteShadowTime();
  FlagScope updating(m_bUpdating);
  // The picker can change the year, and with it the length of the slider between 365 and 366 days.
  m_sliderDate.SetRange(1, m_shadowTime.GetDaysInYear(), false);
  m_sliderDate.SetPos(m_shadowTime.GetDayOfYear());
  UpdateTimeSlider();
}

void CShadowPS::OnTimePickerChanged(mfc::NMHDR*, mfc::LRESULT* result) {
  if (result != nullptr) *result = 0;
  if (m_bUpdating || !ReadPickers()) return;
  WriteShadowTime();
  FlagScope updating(m_bUpdating);
  m_sliderTime.SetPos(m_shadowTime.GetMinuteOfDay());
}

// Runs at each keystroke, so a valid number takes effect while it is typed: entering 45 applies 4
// first and then 45. An empty box is left alone, and a refused text such as 150 is replaced by the
// last accepted value.
void CShadowPS::OnIntensityEdit(uint32_t editId) {
  if (m_bUpdating) return;
  // The user is between two numbers.
  if (mfc::CWnd* edit = GetDlgItem(editId); edit == nullptr || edit->GetWindowText().empty()) return;
  int value = 0;
  if (!ReadPercent(editId, value)) {
    // After the validation message the box shows the value the model keeps:
    // a box never stands outside its range, however the text came in.
    FlagScope updating(m_bUpdating);
    SetText(editId, Digits(editId == kLightEdit ? m_nLight : m_nDark));
    return;
  }
  ApplyIntensity(editId, value, GetDlgItem(editId));
  ApplyWithRedraw();
}

void CShadowPS::OnDebugEditChanged() {
  if (m_bUpdating) return;
  mfc::CWnd* edit = GetDlgItem(kDebugEdit);
  if (edit == nullptr) return;
  const std::string text = edit->GetWindowText().ToUtf8();
  if (text.empty()) return;
  // The order of the tests protects std::stoi, which throws on text without digits and on
  // overflow: it sees at most three characters, all of them digits. 100 passes, 101 and -5 are
  // refused.
  if (text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) > 100) {
    // Refused without a word: the box goes back to the value in force.
    FlagScope updating(m_bUpdating);
    SetText(kDebugEdit, Digits(static_cast<int>(m_dThreshold)));
    return;
  }
  const int value = std::stoi(text);
  m_dThreshold = value;
  // The box holds percent and the threshold is a fraction: 35 is stored as 0.35.
  SetShadowTransparencyThreshold(value / 100.0);
  ApplyWithRedraw();
}

// The notice arrives before the spin moves, so the new value is the old position plus the step. A
// result of 1 forbids the move and 0 allows it; at 100 a step of +1 would give 101 and is refused.
void CShadowPS::OnSpinDelta(mfc::NMHDR* header, mfc::LRESULT* result) {
  auto* step = reinterpret_cast<mfc::NMUPDOWN*>(header);
  if (result != nullptr) *result = 0;
  if (m_bUpdating) return;
  const int value = step->iPos + step->iDelta;
  if (value < 0 || value > 100) {
    if (result != nullptr) *result = 1;
    return;
  }
  switch (header->idFrom) {
    case kLightSpin: ApplyIntensity(kLightEdit, value, &m_spinLight); break;
    case kDarkSpin: ApplyIntensity(kDarkEdit, value, &m_spinDark); break;
    case kDebugSpin: {
      m_dThreshold = value;
      SetShadowTransparencyThreshold(value / 100.0);
      // Without the flag, setting the text would run OnDebugEditChanged and apply the same value a
      // second time.
      FlagScope updating(m_bUpdating);
      SetText(kDebugEdit, Digits(value));
      break;
    }
    default: return;
  }
  ApplyWithRedraw();
}

// WM_HSCROLL carries the slider's window handle in lParam and the scroll code in the low word of
// wParam.
mfc::LRESULT CShadowPS::OnHScrollMessage(mfc::WPARAM wParam, mfc::LPARAM lParam) {
  OnSliderScrolled(mfc::CWnd::FromHandle(reinterpret_cast<mfc::HWND>(lParam)), mfc::LOWORD(wParam));
  return 0;
}

// The slider is recognised by comparing addresses, which works because FromHandle gives back the
// member object attached to that window. The values are applied during the drag, not only at its
// end.
void CShadowPS::OnSliderScrolled(mfc::CWnd* slider, uint32_t code) {
  if (slider == nullptr || m_bUpdating) return;
  if (slider == &m_sliderLight || slider == &m_sliderDark) {
    const bool light = slider == &m_sliderLight;
    ApplyIntensity(light ? kLightEdit : kDarkEdit, (light ? m_sliderLight : m_sliderDark).GetPos(), slider);
    ApplyWithRedraw();
    return;
  }
  if (slider == &m_sliderDate) {
    int month = 0, day = 0;
    // Turns the day of the year back into month and day for the shown year: position 60 is 1
    // March, but 29 February in a leap year. The clock time stays as it was.
    if (m_shadowTime.MonthDayFromDayOfYear(m_sliderDate.GetPos(), month, day)) {
      m_shadowTime = CLocalTime(m_shadowTime.GetYear(), month, std::min(day, 31), m_shadowTime.GetHour(),
                                m_shadowTime.GetMinute(), m_shadowTime.GetSecond());
      WriteShadowTime();
      UpdateTimeSlider();
      FlagScope updating(m_bUpdating);
      ShowPickers();
    }
  } else if (slider == &m_sliderTime) {
    if (CShadowInfo* info = GetShadowSettings()) {
      // Counts from the sunrise in seconds: with the range starting at 390 and the thumb at 450,
      // the result is sunrise plus 3600. Starting from the sunrise, and not from midnight, also
      // carries over its seconds.
      m_shadowTime = info->GetSunRise() + 60 * static_cast<int64_t>(m_sliderTime.GetPos() - m_sliderTime.GetRangeMin());
      WriteShadowTime();
      FlagScope updating(m_bUpdating);
      ShowPickers();
      m_pickerTime.Invalidate();
    }
  } else {
    return;
  }
  // The end of a date or time drag; the moves before it asked for redraws with the detail flags,
  // and the normal level of detail comes back here.
  if (code == mfc::SB_ENDSCROLL) ResetLevelOfDetail();
}

// If only the ground was checked and the user clears it, both boxes read as off; with the faces
// box as other, that one is checked and the settings receive faces on, ground off.
void CShadowPS::OnFacesOrGround(uint32_t clicked, uint32_t other) {
  if (m_bUpdating) return;
  bool faces = GetCheck(kOnFaces);
  bool ground = GetCheck(kOnGround);
  if (!faces && !ground) {
    // One of the two always stays on: the other one comes back.
    SetCheck(other, true);
    (other == kOnGround ? ground : faces) = true;
  }
  (void)clicked;
  m_bOnFaces = faces;
  m_bOnGround = ground;
  if (CShadowInfo* info = GetShadowSettings()) {
    info->SetDisplayOnAllFaces(faces);
    info->SetDisplayOnGroundPlane(ground);
  }
  RefreshAllViews();
}

void CShadowPS::OnFromEdges() {
  if (m_bUpdating) return;
  m_bEdgesCast = GetCheck(kFromEdges);
  if (CShadowInfo* info = GetShadowSettings()) info->SetEdgesCastShadows(m_bEdgesCast != 0);
  RefreshAllViews();
}

void CShadowPS::OnUseSun() {
  if (m_bUpdating) return;
  m_bUseSun = GetCheck(kUseSun);
  if (CShadowInfo* info = GetShadowSettings()) info->SetUseSunForAllShading(m_bUseSun != 0);
  RefreshAllViews();
}

void CShadowPS::OnRButtonDown(uint32_t flags, mfc::CPoint point) {
  if (IsDebugMode()) {
    mfc::CPoint screen = point;
    ClientToScreen(&screen);
    ShowDebugMenu(screen);
  }
  CPanelContent::OnRButtonDown(flags, point);
}

// --- notifications ------------------------------------------------------------------------

void CShadowPS::Reload() {
  // The controls already show what the panel has just written; reloading in the middle of it would
  // overwrite the control in use.
  if (m_bOwnChange) return;
  LoadFromShadowInfo(nullptr);
  UpdateControls(true);
}

// The notice decides the type of the payload, so each cast is valid only within its own branch,
// and a null payload is ignored there. Names are compared by their characters, not by address.
void CShadowPS::OnNotification(const char* name, void* payload) {
  if (name == nullptr) return;
  const std::string_view notice(name);
  if (notice == kRenderingOptionsChangeNotification) {
    const auto* change = static_cast<const RenderingOptionsChange*>(payload);
    if (change != nullptr && (change->code == RenderingChange::kModelTransparency || change->code == 43)) Reload();
  } else if (notice == kAnimationNotification) {
    const auto* animation = static_cast<const AnimationNotice*>(payload);
    if (animation != nullptr && animation->state == 2) Reload();
  } else if (notice == kShadowNotification || notice == geoutils::kResynchUINotification) {
    Reload();
  } else if (notice == kDebugNotification) {
    // Only the visibility of the row changes here; its value is filled in by UpdateControls while
    // debug mode is on.
    ShowDebugRow(IsDebugModeEnabled());
  }
}

// --- layout -------------------------------------------------------------------------------

void CShadowPS::PlaceRow(mfc::CWnd* slider, mfc::CWnd* edit, mfc::CWnd* right, int cx) {
  if (right == nullptr || right->GetSafeHwnd() == nullptr) return;
  mfc::CRect box = ChildRect(*this, right);
  const int width = box.Width();
  box.right = cx - 1;
  box.left = box.right - width;
  right->MoveWindow(box);
  int sliderEnd = box.left;
  if (edit != nullptr && edit->GetSafeHwnd() != nullptr) {
    mfc::CRect field = ChildRect(*this, edit);
    const int fieldWidth = field.Width();
    field.right = box.left;
    field.left = field.right - fieldWidth;
    edit->MoveWindow(field);
    sliderEnd = field.left;
  }
  if (slider != nullptr && slider->GetSafeHwnd() != nullptr) {
    mfc::CRect bar = ChildRect(*this, slider);
    bar.right = sliderEnd - utils::ScaleForDpi(5);
    slider->MoveWindow(bar);
  }
}

void CShadowPS::OnSize(uint32_t type, int cx, int cy) {
  CPanelContent::OnSize(type, cx, cy);
  if (!m_bCreated) return;
  if (mfc::CWnd* details = GetDlgItem(kDetails)) {
    mfc::CRect box = ChildRect(*this, details);
    const int width = box.Width();
    box.right = cx - 1;
    box.left = box.right - width;
    details->MoveWindow(box);
  }
  for (uint32_t id : {kCollapsedEnd, kMiddleLine, kBottomLine}) StretchControl(GetDlgItem(id), cx);
  PlaceRow(&m_sliderTime, nullptr, &m_pickerTime, cx);
  PlaceRow(&m_sliderDate, nullptr, &m_pickerDate, cx);
  PlaceRow(&m_sliderLight, GetDlgItem(kLightEdit), &m_spinLight, cx);
  PlaceRow(&m_sliderDark, GetDlgItem(kDarkEdit), &m_spinDark, cx);
  // The debug row has no slider. It is placed even while hidden, so that it stands right when
  // debug mode shows it.
  PlaceRow(nullptr, GetDlgItem(kDebugEdit), &m_spinDebug, cx);
}

// --- control helpers ------------------------------------------------------------------------

void CShadowPS::SetCheck(uint32_t id, bool check) {
  // BM_SETCHECK sends no click message, so the click handlers do not run for a check set here.
  if (mfc::CWnd* box = GetDlgItem(id)) box->SendMessage(mfc::BM_SETCHECK, check ? mfc::BST_CHECKED : 0, 0);
}

bool CShadowPS::GetCheck(uint32_t id) const {
  mfc::CWnd* box = GetDlgItem(id);
  return box != nullptr && box->SendMessage(mfc::BM_GETCHECK, 0, 0) == static_cast<mfc::LRESULT>(mfc::BST_CHECKED);
}

// An equal text is not set again: that would send another EN_CHANGE and move the caret in a box
// the user is typing in.
void CShadowPS::SetText(uint32_t id, const mirova_ustring& text) {
  if (mfc::CWnd* control = GetDlgItem(id); control != nullptr && control->GetWindowText() != text)
    control->SetWindowText(text);
}

}  // namespace mirova::viewer
