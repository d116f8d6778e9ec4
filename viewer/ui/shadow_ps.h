// The "Shadows" panel of the trays: the shadow switch, time zone, date and
// time of the sun, light and dark intensities and where shadows fall. Every
// change goes to the active model's shadow settings at once; the panel
// follows changes made elsewhere through the notification centre.
#pragma once

#include <cstdint>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "model/scenes/local_time.h"
#include "ui/controls/gradient_slider_ctrl.h"
#include "ui/framework/controls.h"
#include "ui/framework/date_time_ctrl.h"
#include "ui/framework/spin_button_ctrl.h"
#include "viewer/app/svg_button.h"
#include "viewer/ui/details_button.h"
#include "viewer/ui/panel_content.h"

class CRenderingOptions;
class CShadowInfo;

namespace mirova::viewer {

// The debug row's process-wide shadow transparency threshold, 0 to 1.
double GetShadowTransparencyThreshold();
void SetShadowTransparencyThreshold(double threshold);

class CShadowPS : public CPanelContent, public IObserver {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 361;
  enum ControlId : uint32_t {
    kToggle = 1020,
    kTimeZone = 2687,
    kDetails = 1294,
    kCollapsedEnd = 1310,
    kTimeSlider = 1098,
    kTimePicker = 1021,
    kDateSlider = 1097,
    kDatePicker = 1022,
    kLightSlider = 1095,
    kLightEdit = 1019,
    kLightSpin = 1099,
    kDarkSlider = 1096,
    kDarkEdit = 1012,
    kDarkSpin = 1200,
    kDebugEdit = 1289,
    kDebugSpin = 1290,
    kMiddleLine = 1270,
    kOnFaces = 1084,
    kOnGround = 1085,
    kFromEdges = 1086,
    kUseSun = 1087,
    kBottomLine = 1173,
  };
  // Fast drawing while values change.
  static constexpr int kRedrawDetailMask = 97;

  CShadowPS();
  ~CShadowPS() override;

  // --- panel content ----------------------------------------------------------
  using CPanelContent::GetTitle;
  void GetTitle(utils::mirova_ustring& title) const override;
  // Registers the observers once.
  void OnPanelShown() override;
  void OnPanelHidden() override;
  // Reloads the active model's settings and shows them.
  void UpdatePanel() override;
  utils::mirova_ustring GetToolTipText(uint32_t controlId) const override;
  int GetPanelHeight(bool expanded) const override;
  bool WantsKey(uint32_t controlId, uint32_t key) const override;
  // The focused control when it is an intensity edit, the zone list or a slider; else null.
  virtual mfc::HWND GetFocusedControl() const;

  // --- the panel's own ----------------------------------------------------------
  virtual void UpdateEnableState();
  // The settings given, or the active model's when null; nothing without any.
  virtual void LoadFromShadowInfo(CShadowInfo* info);
  virtual void UpdateControls(bool full);
  virtual bool IsDebugMode() const;

  void OnNotification(const char* name, void* payload) override;
  bool OnInitDialog() override;
  // Enter neither closes the panel nor writes anything.
  void OnOK() override {}
  void OnCancel() override {}

  // The sunrise-to-sunset range, its labels and the position of the shadow
  // time, kept inside the range.
  void UpdateTimeSlider();
  // The shadow time to the model when it differs, redrawn when shadows or
  // sun shading show it.
  void WriteShadowTime();
  // The pickers' fields into m_shadowTime; a year outside 1970 to 2037 tells
  // the user and fails.
  bool ReadPickers();

  mfc::CComboBox& GetTimeZoneList() { return m_comboTimeZone; }
  controls::CTimeSliderCtrl& GetTimeSlider() { return m_sliderTime; }
  controls::CDateSliderCtrl& GetDateSlider() { return m_sliderDate; }
  controls::CGradientSliderCtrl& GetLightSlider() { return m_sliderLight; }
  controls::CGradientSliderCtrl& GetDarkSlider() { return m_sliderDark; }
  mfc::CDateTimeCtrl& GetTimePicker() { return m_pickerTime; }
  mfc::CDateTimeCtrl& GetDatePicker() { return m_pickerDate; }
  mfc::CSpinButtonCtrl& GetLightSpin() { return m_spinLight; }
  mfc::CSpinButtonCtrl& GetDarkSpin() { return m_spinDark; }
  mfc::CSpinButtonCtrl& GetDebugSpin() { return m_spinDebug; }
  CSVGFlatButton& GetToggle() { return m_btnToggle; }
  CDetailsButton& GetDetailsButton() { return m_btnDetails; }
  bool IsObserving() const { return m_bObserving; }

  int32_t m_nDark = 0;
  int32_t m_nLight = 0;
  int32_t m_nLightSlider = 0;
  int32_t m_nDarkSlider = 0;
  int32_t m_bEdgesCast = 0;
  int32_t m_bOnFaces = 0;
  int32_t m_bOnGround = 0;
  int32_t m_bUseSun = 0;
  double m_dThreshold = 0.0;
  int32_t m_bShadowsOn = 0;
  bool m_bCreated = false;
  CLocalTime m_shadowTime;
  bool m_bUpdating = false;
  bool m_bOwnChange = false;
  int32_t m_nExpandedHeight = 0;
  int32_t m_nCollapsedHeight = 0;
  bool m_bObserving = false;

 protected:
  // What the panel reaches outside itself; tests stand in for them.
  virtual CShadowInfo* GetShadowSettings() const;
  virtual CRenderingOptions* GetRenderingSettings() const;
  // The main model view's renderer can draw shadows on faces.
  virtual bool CanDrawShadowsOnFaces() const;
  virtual void SetRedrawDetailFlags(int mask);
  virtual void ResetLevelOfDetail();
  virtual void RefreshAllViews();
  virtual void NotifyModelModified(bool modified);
  virtual void ShowDebugMenu(mfc::CPoint screen);

  void OnSize(uint32_t type, int cx, int cy) override;
  void OnDestroy() override;
  void OnRButtonDown(uint32_t flags, mfc::CPoint point) override;

 private:
  void OnToggle();
  void OnDetails();
  void OnTimeZoneChanged();
  void OnLightEditChanged() { OnIntensityEdit(kLightEdit); }
  void OnDarkEditChanged() { OnIntensityEdit(kDarkEdit); }
  void OnIntensityEdit(uint32_t editId);
  void OnDebugEditChanged();
  void OnOnFaces() { OnFacesOrGround(kOnFaces, kOnGround); }
  void OnOnGround() { OnFacesOrGround(kOnGround, kOnFaces); }
  void OnFacesOrGround(uint32_t clicked, uint32_t other);
  void OnFromEdges();
  void OnUseSun();
  mfc::LRESULT OnHScrollMessage(mfc::WPARAM wParam, mfc::LPARAM lParam);
  void OnSpinDelta(mfc::NMHDR* header, mfc::LRESULT* result);
  void OnDatePickerChanged(mfc::NMHDR* header, mfc::LRESULT* result);
  void OnTimePickerChanged(mfc::NMHDR* header, mfc::LRESULT* result);
  // An integer 0 to 100 from the edit; the framework's message for anything else.
  bool ReadPercent(uint32_t editId, int& value);
  void OnSliderScrolled(mfc::CWnd* slider, uint32_t code);

  void SetUpIntensity(controls::CGradientSliderCtrl& slider, mfc::CSpinButtonCtrl& spin, uint32_t editId,
                      int value);
  void SetUpDateAndTime();
  void ShowPickers();
  // Light (or dark) to the model under the own-change flag and to the other
  // two controls of its row.
  void ApplyIntensity(uint32_t editId, int value, mfc::CWnd* from);
  void ApplyWithRedraw();
  void Reload();
  void ShowDebugRow(bool show);
  void SetCheck(uint32_t id, bool check);
  bool GetCheck(uint32_t id) const;
  void SetText(uint32_t id, const utils::mirova_ustring& text);
  void PlaceRow(mfc::CWnd* slider, mfc::CWnd* edit, mfc::CWnd* right, int cx);

  CSVGFlatButton m_btnToggle;
  CDetailsButton m_btnDetails;
  mfc::CComboBox m_comboTimeZone;
  controls::CTimeSliderCtrl m_sliderTime;
  controls::CDateSliderCtrl m_sliderDate;
  controls::CGradientSliderCtrl m_sliderLight;
  controls::CGradientSliderCtrl m_sliderDark;
  mfc::CDateTimeCtrl m_pickerTime;
  mfc::CDateTimeCtrl m_pickerDate;
  mfc::CSpinButtonCtrl m_spinLight;
  mfc::CSpinButtonCtrl m_spinDark;
  mfc::CSpinButtonCtrl m_spinDebug;
};

}  // namespace mirova::viewer
