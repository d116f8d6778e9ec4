// The small modal dialog that plays the scenes: it starts the animation on
// the view when it shows, pauses and resumes it, and finishes it when it
// closes. The frames come from the view's animation timer meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "common/utils/ustring.h"
#include "ui/framework/dialog.h"
#include "ui/framework/message_box.h"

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

  // What a button shows: its picture (an SVG file of the image folder) and tip.
  struct ButtonFace {
    std::string icon;
    mirova::utils::mirova_ustring tip;
  };
  const ButtonFace& GetFace(uint32_t id) const { return id == kPauseId ? pauseFace_ : stopFace_; }
  IAnimation* GetHeldAnimation() const { return animation_; }

 protected:
  void OnShowWindow(bool show, uint32_t status) override;
  // The buttons' picture and tip; the SVG flat buttons take them over once
  // the shell has them, the framework's plain buttons keep them until then.
  virtual void SetButtonFace(uint32_t id, const char* icon, const mirova::utils::mirova_ustring& tip);

 private:
  void Finish(intptr_t result);

  IDesignView* view_;
  IAnimation* animation_;
  bool handedOver_ = false;
  ButtonFace pauseFace_;
  ButtonFace stopFace_;
};
