/*
 * Plays an animation on a view while a small dialog with a pause and a stop button is open.
 * Showing the dialog hands the animation to the view and requests the first frame; closing it by
 * either way runs through Finish. The delicate part is ownership: the animation must be released
 * once, by the dialog until the view has taken it and by the view afterwards. handedOver_ and the
 * null left in animation_ keep track of that.
 */
#include "viewer/ui/play_animation.h"

#include "common/utils/string_table.h"
#include "model/core/design_view.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "viewer/ui/dialog_item.h"

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;
using mfc::CDialog;

namespace {

const mfc::DialogTemplateRegistration playAnimationTemplate(mfc::DialogTemplate{
    CPlayAnimation::kTemplateId,
    u"Animation",
    u"MS Shell Dlg",
    8,
    {119, 16},
    {{CPlayAnimation::kPauseId, mfc::ControlKind::kDefPushButton, u"&Pause", mfc::WS_TABSTOP, {2, 2, 58, 14}},
     {CPlayAnimation::kStopId, mfc::ControlKind::kPushButton, u"&Stop", mfc::WS_TABSTOP, {61, 2, 117, 14}}},
    mfc::WS_POPUP | mfc::WS_CAPTION});

constexpr const char* kPauseIcon = "dlg_slideshow_pause.svg";
constexpr const char* kPlayIcon = "dlg_slideshow_play.svg";
constexpr const char* kStopIcon = "dlg_slideshow_stop.svg";

}  // namespace

// Stop needs no entry: its id is that of IDOK, so it arrives at OnOK and from there at Finish.
MIROVA_BEGIN_MESSAGE_MAP(CPlayAnimation, CDialog)
  MIROVA_ON_COMMAND(CPlayAnimation::kPauseId, OnPause)
MIROVA_END_MESSAGE_MAP()

CPlayAnimation::CPlayAnimation(IDesignView* view, IAnimation* animation, mfc::CWnd* parent)
    : CDialog(kTemplateId, parent), view_(view), animation_(animation) {}

// Finish leaves animation_ null, so after a normal close there is nothing to release here.
CPlayAnimation::~CPlayAnimation() {
  // Never shown: the view never took it.
  if (animation_ != nullptr && !handedOver_) animation_->Release();
}

// The template's buttons must be replaced before the faces are set, because SetButtonFace skips a
// button that has no window.
bool CPlayAnimation::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const uint32_t id : {kPauseId, kStopId}) {
    GetButton(id).SetSquareImage(true);
    mirova::viewer::ReplaceDlgItemWithWindow(*this, id, GetButton(id));
  }
  SetButtonFace(kPauseId, kPauseIcon, mirova::utils::GetString("Pause"));
  SetButtonFace(kStopId, kStopIcon, mirova::utils::GetString("Stop"));
  return true;
}

void CPlayAnimation::SetButtonFace(uint32_t id, const char* icon, const mirova_ustring& tip) {
  CSVGFlatButton& button = GetButton(id);
  if (button.GetSafeHwnd() == nullptr) return;
  button.SetSvgImage(mirova_ustring(icon));
  button.SetTooltip(tip);
}

void CPlayAnimation::OnShowWindow(bool show, uint32_t status) {
  if (show) {
    // The parent's top-left corner, the screen's without one.
    mfc::CRect corner(0, 0, 0, 0);
    if (m_pParentWnd != nullptr) m_pParentWnd->GetWindowRect(&corner);
    // The zero width and height are ignored because of SWP_NOSIZE.
    SetWindowPos(nullptr, corner.left, corner.top, 0, 0, mfc::SWP_NOSIZE | mfc::SWP_NOZORDER);
  }
  CDialog::OnShowWindow(show, status);
  if (!show || animation_ == nullptr || handedOver_ || view_ == nullptr) return;
  // Set before the view is called, so that a further show cannot hand the animation over twice.
  handedOver_ = true;
  view_->SetAnimation(animation_);
  animation_->NextFrame(view_);
}

// The state is asked of the view and not kept here. Caption, icon and tip name what the next click
// will do, so they change to Play once the view is paused.
void CPlayAnimation::OnPause() {
  if (view_ == nullptr) return;
  mfc::CWnd* button = GetDlgItem(kPauseId);
  if (view_->IsAnimationPaused()) {
    view_->PauseAnimation(false);
    if (IAnimation* running = view_->GetAnimation()) running->NextFrame(view_);
    if (button != nullptr) button->SetWindowText(mirova::utils::GetString("&Pause"));
    SetButtonFace(kPauseId, kPauseIcon, mirova::utils::GetString("Pause"));
  } else {
    view_->PauseAnimation(true);
    if (button != nullptr) button->SetWindowText(mirova::utils::GetString("&Play"));
    SetButtonFace(kPauseId, kPlayIcon, mirova::utils::GetString("Play"));
  }
}

// The order is fixed: stop the animation, settle who owns it, detach it from the view, and end the
// dialog last. Ownership has to be read before SetAnimation(nullptr), since afterwards the view no
// longer holds the animation to compare with.
void CPlayAnimation::Finish(intptr_t result) {
  if (animation_ != nullptr) animation_->Stop();
  // A view already playing the animation owns it (the Play command starts
  // the slideshow before the dialog shows), and so releases it here.
  const bool viewOwns =
      handedOver_ || (view_ != nullptr && animation_ != nullptr && view_->GetAnimation() == animation_);
  if (view_ != nullptr) view_->SetAnimation(nullptr);
  if (!viewOwns && animation_ != nullptr) animation_->Release();
  // Keeps the destructor, or a second Finish, from releasing it again.
  animation_ = nullptr;
  EndDialog(result);
}
