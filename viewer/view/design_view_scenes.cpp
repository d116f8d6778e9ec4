// The view side of the model's scenes: activation, stepping, and adding,
// removing, moving and updating scenes without undo records.
#include "common/prefs/preferences.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/components/background_image.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/page_transition.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_manager.h"
#include "viewer/view/design_view.h"
#include "viewer/view/slideshow.h"

namespace {

constexpr const char* kShowPageTabsNotification = "ShowPageTabs Notification";

void PostScenePageNotice(int32_t code, CViewPage* scene) {
  // The notice lives on this stack frame, so observers must not keep the pointer after Post
  // returns.
  PageNotification notice{code, scene, 0};
  CNotificationCenter::GetInstance().Post(kPageNotification, &notice);
}

void PostShowPageTabs(int32_t show) { CNotificationCenter::GetInstance().Post(kShowPageTabsNotification, &show); }

}  // namespace

void CDesignView::ActivateScene(CViewPage* scene) {
  if (scene == nullptr) return;
  PostScenePageNotice(7, scene);
  {
    UndoRecordingSuspender suspend;
    BeginCameraChange();
    SetAnimation(nullptr);
    ApplySceneStyle(scene);
    // The transition is created before Activate runs on the view; null means the scene appears at
    // once, without animation.
    IAnimation* transition = scene->CreateTransition(this, nullptr);
    scene->Activate(this);
    if (transition != nullptr) {
      SetAnimation(transition);
      // NextFrame runs only if SetAnimation kept this transition, and a transition with no further
      // frame is dropped right here.
      if (animation_ == transition && !transition->NextFrame(this)) SetAnimation(nullptr);
    } else {
      CCamera camera;
      scene->GetCameraForView(camera, this);
      SetCamera(camera, 0.0);
      PostPageFrameNotification(nullptr, scene, 1.0);
      Invalidate(false);
    }
    EndCameraChange(0);
    PostScenePageNotice(6, scene);
    StyleNotification style{2, nullptr};
    CNotificationCenter::GetInstance().Post(kStyleNotification, &style);
    if (CPageList* list = scene->GetPageList()) list->SetSelectedPage(scene);
  }
}

void CDesignView::NextScene() {
  CPageList* list = model_ != nullptr ? model_->GetPageList() : nullptr;
  if (list == nullptr || list->Count() == 0) return;
  CViewPage* selected = list->GetSelectedPage();
  const int index = selected != nullptr ? list->IndexOf(selected) : -1;
  // Steps wrap round to the front: of three scenes, index 2 leads to 0. With no selected scene the
  // index is -1 and the first scene is shown.
  const int target = list->Count() == 1 || index < 0 || index + 1 >= list->Count() ? 0 : index + 1;
  CViewPage* scene = list->GetPage(target);
  list->SetSelectedPage(scene);
  ActivateScene(scene);
}

void CDesignView::PreviousScene() {
  CPageList* list = model_ != nullptr ? model_->GetPageList() : nullptr;
  if (list == nullptr || list->Count() == 0) return;
  CViewPage* selected = list->GetSelectedPage();
  const int index = selected != nullptr ? list->IndexOf(selected) : -1;
  // Steps wrap round to the end: of three scenes, index 0 gives -1 and so 2. With no selected
  // scene the index is -1, the target -2, and the last scene is shown as well.
  int target = index - 1;
  if (target < 0) target = list->Count() - 1;
  if (list->Count() == 1) target = 0;
  ActivateScene(list->GetPage(target));
}

bool CDesignView::HasSeveralScenes() {
  const CPageList* list = model_ != nullptr ? model_->GetPageList() : nullptr;
  return list != nullptr && list->Count() > 1;
}

int CDesignView::CountAnimatedScenes() {
  const CPageList* list = model_ != nullptr ? model_->GetPageList() : nullptr;
  if (list == nullptr) return 0;
  int count = 0;
  // Counting stops at 2, so the result is 0, 1 or 2, where 2 stands for two or more: five such
  // scenes still give 2.
  for (int index = 0; index < list->Count() && count < 2; ++index) {
    const CViewPage* scene = list->GetPage(index);
    if (scene != nullptr && scene->IsShownInSlideshow()) ++count;
  }
  return count;
}

CViewPage* CDesignView::AddScene(int index, int flags, const mirova::utils::mirova_ustring& name,
                                 const mirova::utils::mirova_ustring& description, int transitionFlag,
                                 int /*value*/) {
  CPageList* list = model_ != nullptr ? model_->GetPageList() : nullptr;
  if (list == nullptr) return nullptr;
  // Counted before the insertion, because the tabs below are brought up just for the first scene
  // of an empty list.
  const int before = list->Count();
  mirova::utils::mirova_ustring unique = name;
  // An empty name, or one the list already has, gives way to a unique one made from "Scene #".
  if (name.empty() || list->FindPageByName(name) != nullptr)
    unique = list->MakeUniqueName(mirova::utils::GetString("Scene #"));
  CViewPage* scene = nullptr;
  {
    UndoRecordingSuspender suspend;
    scene = new CViewPage(unique, description, flags);
    scene->SetModel(model_);
    scene->UpdateFromView(this, PAGE_USE_ALL, true);
    // A scene with a background image stays out of the slideshow whatever transitionFlag says. The
    // test follows UpdateFromView, so it sees the image the scene holds by then.
    scene->SetShowInSlideshow(scene->GetBackgroundImage() == nullptr && transitionFlag != 0);
    // The new scene goes in after index: 2 puts it at position 3, while a negative index puts it
    // at 0, the front.
    list->InsertPage(scene, index < 0 ? 0 : index + 1);
    list->SetSelectedPage(scene);
    scene->ApplyLayerVisibility();
  }
  if (before == 0 && mirova::prefs::Get().GetInt(u"Preferences", u"DisplayTabs", 1) == 1) PostShowPageTabs(1);
  return scene;
}

void CDesignView::DeleteScene(CViewPage* scene) {
  if (scene == nullptr) return;
  // Read now, as the list is needed again after the scene has been erased.
  CPageList* list = scene->GetPageList();
  {
    UndoRecordingSuspender suspend;
    // The running animation may be a transition to this scene, so it stops before the scene goes.
    SetAnimation(nullptr);
    if (CBackgroundImage* photo = scene->GetBackgroundImage()) {
      if (model_ != nullptr && model_->GetBackgroundImage() == photo) {
        LeaveImagePanZoom(-1, -1);
        Invalidate(false);
      }
      // The history must not bring back a photo that goes with the scene.
      GetDelegate()->ForgetImage(photo);
    }
    if (list != nullptr) list->RemovePage(scene);
    scene->Erase();
  }
  if (list != nullptr && list->Count() == 0) PostShowPageTabs(0);
}

void CDesignView::MoveSceneLeft(CViewPage* scene) {
  CPageList* list = scene != nullptr ? scene->GetPageList() : nullptr;
  if (list == nullptr) return;
  const int index = list->IndexOf(scene);
  // Covers a scene the list does not hold, whose index is negative, as well as the first one,
  // which has nothing to its left.
  if (index <= 0) return;
  UndoRecordingSuspender suspend;
  list->MovePage(scene, index - 1);
}

void CDesignView::MoveSceneRight(CViewPage* scene) {
  CPageList* list = scene != nullptr ? scene->GetPageList() : nullptr;
  if (list == nullptr) return;
  const int index = list->IndexOf(scene);
  if (index < 0 || index + 1 >= list->Count()) return;
  UndoRecordingSuspender suspend;
  list->MovePage(scene, index + 1);
}

void CDesignView::MoveSceneTo(CViewPage* scene, int index) {
  CPageList* list = scene != nullptr ? scene->GetPageList() : nullptr;
  if (list == nullptr) return;
  UndoRecordingSuspender suspend;
  // The index goes to MovePage as given, whereas the moves to the left and right check the ends of
  // the list first.
  list->MovePage(scene, index);
}

void CDesignView::UpdateScene(CViewPage* scene, int flags, bool checkPhoto) {
  if (scene == nullptr) return;
  if (checkPhoto) {
    // PAGE_USE_CAMERA is cleared for a scene with a photo, and PAGE_USE_DESIGNCS too if the photo
    // has grip points; the other bits pass through unchanged. With checkPhoto false the caller's
    // flags apply as they are.
    if (const CBackgroundImage* photo = scene->GetBackgroundImage())
      flags &= photo->GetGripPoints().empty() ? ~PAGE_USE_CAMERA : ~(PAGE_USE_CAMERA | PAGE_USE_DESIGNCS);
  }
  UndoRecordingSuspender suspend;
  scene->UpdateFromView(this, flags, false);
  PostScenePageNotice(9, scene);
}
