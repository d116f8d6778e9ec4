// The Shadows toolbar: the shadow toggle and two sliders that edit the
// current model's shadow date and time of day.
#pragma once

#include <cstdint>

#include "common/utils/notification_center.h"
#include "model/scenes/local_time.h"
#include "ui/controls/tool_bar_wrapper.h"

namespace mirova::controls {
class CToolBarDateSliderButton;
class CToolBarTimeSliderButton;
}  // namespace mirova::controls

class CShadowToolBar : public mirova::controls::CToolBarWrapper, public mirova::IObserver {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kToggleCommand = 1213;
  static constexpr uint32_t kDateSliderId = 1097;
  static constexpr uint32_t kTimeSliderId = 1098;
  static constexpr uint32_t kEndScroll = 8;  // SB_ENDSCROLL
  static constexpr int kRedrawDetailMask = 97;

  CShadowToolBar();
  ~CShadowToolBar() override;

  // Keeps the second and third entries' commands as the slider commands.
  bool CreateToolBar(mirova::mfc::CWnd* frame, uint32_t id, const mirova::utils::mirova_ustring& name, uint32_t count,
                     const mirova::controls::ToolBarButtonRecord* records);
  // Puts the slider buttons in place of the plain ones; the frame calls it
  // after making the toolbar and on each reset of the toolbar.
  void RebuildSliders();
  // Reads the shadow date and time into the sliders; force sets the date
  // slider up again even when its day count is unchanged.
  void UpdateSliders(bool force);
  void OnHScroll(uint32_t code, uint32_t position, mirova::mfc::CWnd* control);
  void OnToggleShadows();
  void OnUpdateToggleShadows(mirova::mfc::CCmdUI* cmdUI);
  void OnNotification(const char* name, void* payload) override;

  const mirova::mfc::CRect& GetDateRect() const { return dateRect_; }
  const mirova::mfc::CRect& GetTimeRect() const { return timeRect_; }
  uint32_t GetDateCommand() const { return dateCommand_; }
  uint32_t GetTimeCommand() const { return timeCommand_; }
  CLocalTime GetCurrentTime() const { return currentTime_; }
  mirova::controls::CToolBarDateSliderButton* GetDateButton() const;
  mirova::controls::CToolBarTimeSliderButton* GetTimeButton() const;

 protected:
  int OnCreate(mirova::mfc::CREATESTRUCT* cs) override;
  void OnDestroy() override;
  uint32_t GetAlignStyle() const override { return mirova::mfc::CBRS_ALIGN_TOP; }

 private:
  mirova::mfc::LRESULT OnHScrollMessage(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);
  void OnSliderCommand() {}
  void OnUpdateSliderCommand(mirova::mfc::CCmdUI* /*cmdUI*/) {}
  // The shadow time set from the current time, redrawing as needed.
  void ApplyTime();
  // Range sunrise..sunset, labels and the clamped position of the current time.
  void SetUpTimeSlider(mirova::controls::CToolBarTimeSliderButton& button);

  CLocalTime currentTime_;
  mirova::mfc::CRect dateRect_;
  mirova::mfc::CRect timeRect_;
  uint32_t dateCommand_ = 0;
  uint32_t timeCommand_ = 0;
  bool updating_ = false;
};
