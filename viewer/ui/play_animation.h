// The small modal dialog that plays the scenes: it starts the animation on
// the view when it shows, pauses and resumes it, and finishes it when it
// closes. The frames come from the view's animation timer meanwhile.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/dialog.h"
#include "ui/framework/message_box.h"
#include "viewer/app/svg_button.h"

class IAnimation;
class IDesignView;

class CPlayAnimation : public mirova::mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 325;
  static constexpr uint32_t kPauseId = 1217;
  static constexpr uint32_t kStopId = 1;  // IDOK

  // The animation stays the dialog's until the view takes it on show.
  CPlayAnimation(IDesignView* view, IAnimation* animation, mirova::mfc::CWnd* parent);
  ~CPlayAnimation() override;

  bool OnInitDialog() override;
  // Pause, or resume with one frame at once.
  void OnPause();
  // Stop and Escape alike.
  void OnOK() override { Finish(mirova::mfc::IDOK); }
  void OnCancel() override { Finish(mirova::mfc::IDCANCEL); }

  // The SVG flat buttons that take the template's two places.
  CSVGFlatButton& GetButton(uint32_t id) { return id == kPauseId ? pauseButton_ : stopButton_; }
  IAnimation* GetHeldAnimation() const { return animation_; }

 protected:
  void OnShowWindow(bool show, uint32_t status) override;

 private:
  // The picture (an SVG file of the image folder, square) and the tip.
  void SetButtonFace(uint32_t id, const char* icon, const mirova::utils::mirova_ustring& tip);
  void Finish(intptr_t result);

  CSVGFlatButton pauseButton_;
  CSVGFlatButton stopButton_;
  IDesignView* view_;
  IAnimation* animation_;
  bool handedOver_ = false;
};
