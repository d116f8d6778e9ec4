// The camera, display and scene commands of the View and Camera menus. The
// handlers keep no state: each reads the settings as they are when it runs,
// and without a model, a document core or a tool stack it does nothing.
#include <cstdint>

#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/shadow_info.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/document.h"
#include "viewer/app/viewer_view.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/view/base_doc.h"
#include "viewer/view/slideshow.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/viewer_hooks.h"

namespace {
// Render modes of the render-mode commands.
constexpr int32_t kWireframe = 0;
constexpr int32_t kHiddenLine = 1;
constexpr int32_t kShaded = 2;
// No command here sets this mode. The textured commands set kShaded with the texture flag on, and
// OnUpdateViewCommand counts this mode with the flag on as textured as well.
constexpr int32_t kShadedTextured = 3;
constexpr int32_t kMonochrome = 5;
// Fog distances for a model whose fog was never set up and no view to take them from.
constexpr double kFogUnset = -1.0;
constexpr double kDefaultFogStart = 0.0;
constexpr double kDefaultFogEnd = 1000.0;

// Stands in while no dialog is installed, so g_playDialog is never null and Play can call it
// without a test.
void InertPlayDialog(IDesignView* /*view*/, CSlideshow* /*slideshow*/, mirova::mfc::CWnd* /*parent*/) {}
CViewerView::PlayDialogRunner g_playDialog = &InertPlayDialog;

// These ids serve both as command ids and as tool ids. OnViewCommand and OnUpdateViewCommand both
// ask here, so an id added to the list gets the tool stack's run and check handling together.
bool IsToolCommand(uint32_t id) {
  switch (id) {
    case CCameraOrbitTool::kId:
    case CCameraDollyTool::kId:
    case CCameraZoomTool::kId:
    case CCameraFOVTool::kId:
    case CCameraZoomWindowTool::kId:
    case CCameraWalkTool::kId:
    case CCameraPanTool::kId:
      return true;
    default:
      return false;
  }
}

// Reads the globally active model rather than this view's own. The fog command and the checks of
// the section items work on these options.
CRenderingOptions* CurrentModelOptions() {
  return g_activeModel != nullptr ? g_activeModel->GetRenderingOptions() : nullptr;
}
}  // namespace

CViewerView::PlayDialogRunner CViewerView::SetPlayDialogRunner(PlayDialogRunner runner) {
  const PlayDialogRunner previous = g_playDialog;
  g_playDialog = runner != nullptr ? runner : &InertPlayDialog;
  return previous;
}

void CViewerView::RunToolCommand(int32_t id) {
  CToolManager* manager = GetToolManager();
  if (manager == nullptr || GetModel() == nullptr) return;
  // The tool is made only after the manager and the model are known to exist, because nothing here
  // would take care of a tool that is not pushed. An id that yields no tool leaves the stack as it
  // is.
  if (CTool* tool = MakeCameraTool(id)) manager->PushTool(tool, id, true);
}

// Each setting is compared before it is written, so choosing the current look again costs no
// redraw. With mode 2 and texture on, a call with (2, 0) skips the mode, clears the texture and
// redraws once; the same call again does nothing.
void CViewerView::ApplyRenderMode(int32_t mode, int texture) {
  CRenderingOptions* options = GetRenderingOptions();
  if (options == nullptr) return;
  bool changed = false;
  if (options->GetRenderMode() != mode) {
    options->SetRenderMode(mode);
    changed = true;
  }
  if (texture >= 0 && options->GetTexture() != (texture != 0)) {
    options->SetTexture(texture != 0);
    changed = true;
  }
  if (changed) Invalidate(false);
}

void CViewerView::ToggleFog() {
  CRenderingOptions* options = CurrentModelOptions();
  if (options == nullptr) return;
  options->SetDisplayFog(!options->GetDisplayFog());
  // The distances are filled in only when fog has just been turned on and both still hold the -1
  // marker. If either was set before, both are kept, so switching fog off and on does not lose the
  // user's range.
  if (options->GetDisplayFog() && options->GetFogStartDist() == kFogUnset && options->GetFogEndDist() == kFogUnset) {
    double nearDistance = kDefaultFogStart;
    double farDistance = kDefaultFogEnd;
    // The planes come from the active view, which need not be this one. Without a view or a
    // definition the range stays 0 to 1000.
    if (IDesignView* active = ViewerHooks::GetActiveView()) {
      if (const CViewDefinition* definition = active->GetViewDefinition()) {
        nearDistance = definition->GetNearPlane();
        farDistance = definition->GetFarPlane();
      }
    }
    options->SetFogStartDist(nearDistance);
    options->SetFogEndDist(farDistance);
  }
  ViewerHooks::RefreshAllViews();
}

void CViewerView::Play() {
  if (!HasSeveralScenes()) return;
  // A null answer or an animation of another class fails the cast, and then no dialog runs. This
  // view is passed twice, as the design view and as the dialog's parent window.
  if (auto* slideshow = dynamic_cast<CSlideshow*>(PlayAnimation())) g_playDialog(this, slideshow, this);
}

// The order of the tests matters: section, fog and tool commands come first because they find
// their own document, options or manager and check them. The switch further down relies on the
// view's model and options being there.
void CViewerView::OnViewCommand(uint32_t id) {
  if (id == 21347 || id == 21348 || id == 21349) {
    CBaseDoc* document = GetBaseDoc();
    if (document == nullptr) return;
    if (id == 21347) document->ToggleSectionPlanes();
    if (id == 21348) document->ToggleSectionCuts();
    if (id == 21349) document->ToggleSectionFill();
    return;
  }
  if (id == 10618) {
    ToggleFog();
    return;
  }
  if (IsToolCommand(id)) {
    RunToolCommand(static_cast<int32_t>(id));
    return;
  }
  CVellomarModel* model = GetModel();
  CRenderingOptions* options = GetRenderingOptions();
  if (model == nullptr || options == nullptr) return;
  switch (id) {
    case 10501:
    case 10502:
    case 10503:
    case 10504:
    case 10505:
    case 10506:
    case 10507:
      RunStandardViewCommand(static_cast<int>(id));
      break;
    case 10530:
      // Only a camera tool on top of the stack is popped, so this command cannot end some other
      // tool the user is working with. With no active tool the cast gives null and nothing
      // happens.
      if (CToolManager* manager = GetToolManager(); manager != nullptr &&
                                                    dynamic_cast<CCameraTool*>(manager->GetActiveTool()) != nullptr)
        manager->PopTool();
      break;
    case 10527:
      ZoomExtentsForActiveTool();
      break;
    case 10625:
      ResetImagePanZoom(false);
      break;
    case 10529:
      PreviousCamera();
      Invalidate(false);
      break;
    case 10629:
      NextCamera();
      Invalidate(false);
      break;
    case 10630:
    case 10519:
      // Both projection commands share one case so that each of them also marks the document as
      // modified.
      if (id == 10630)
        ToggleParallelProjection();
      else
        TogglePerspective();
      if (mirova::mfc::CDocument* document = GetDocument()) document->SetModifiedFlag(true);
      break;
    case 10627:
      ToggleTwoPointPerspective();
      break;
    case 10510:
    // Several actions answer to two command ids. A pair must also stay together in
    // OnUpdateViewCommand, or one of its items would lose its check mark.
    case 10597:
      ApplyRenderMode(kWireframe, -1);
      break;
    case 10511:
    case 10598:
      ApplyRenderMode(kHiddenLine, -1);
      break;
    case 10512:
    case 10599:
      // Plain and textured shading use the same mode and differ only in the texture flag, so going
      // from one to the other changes just that flag.
      ApplyRenderMode(kShaded, 0);
      break;
    case 10539:
    case 10600:
      ApplyRenderMode(kShaded, 1);
      break;
    case 10593:
    case 10601:
      ApplyRenderMode(kMonochrome, -1);
      break;
    case 10513:
    case 10596:
      options->SetModelTransparency(!options->GetModelTransparency());
      // Transparency and back edges exclude each other: whichever is turned on turns the other
      // off. With back edges on, this command gives transparency alone; run again it leaves both
      // off, since the back edges are not brought back.
      if (options->GetModelTransparency() && options->GetDrawBackEdges()) options->SetDrawBackEdges(false);
      Invalidate(false);
      break;
    case 10619:
      options->SetDrawBackEdges(!options->GetDrawBackEdges());
      if (options->GetDrawBackEdges() && options->GetModelTransparency()) options->SetModelTransparency(false);
      ViewerHooks::RefreshAllViews();
      break;
    case 10614:
      // Any mode other than 1 becomes 1, and 1 becomes 0. A mode of 2 would thus go to 1 and then
      // to 0, never back to 2.
      options->SetEdgeDisplayMode(options->GetEdgeDisplayMode() == 1 ? 0 : 1);
      ViewerHooks::RefreshAllViews();
      break;
    case 10603:
      options->SetDrawSilhouettes(!options->GetDrawSilhouettes());
      ViewerHooks::RefreshAllViews();
      break;
    case 10615:
      options->SetDrawDepthQue(!options->GetDrawDepthQue());
      ViewerHooks::RefreshAllViews();
      break;
    case 10604:
      options->SetExtendLines(!options->GetExtendLines());
      ViewerHooks::RefreshAllViews();
      break;
    case 10616:
      options->SetDrawLineEnds(!options->GetDrawLineEnds());
      ViewerHooks::RefreshAllViews();
      break;
    case 10605:
      options->SetJitterEdges(!options->GetJitterEdges());
      ViewerHooks::RefreshAllViews();
      break;
    case 59394:
      options->SetMaterialTransparency(!options->GetMaterialTransparency());
      Invalidate(false);
      break;
    case 10545:
    case 10602:
      // A model without shadow info has nothing to toggle, though the views are refreshed all the
      // same.
      if (CShadowInfo* shadows = model->GetShadowInfo()) shadows->SetDisplayShadows(!shadows->GetDisplayShadows());
      ViewerHooks::RefreshAllViews();
      break;
    case 10522:
      options->SetDisplayDesignAxes(!options->GetDisplayDesignAxes());
      ViewerHooks::RefreshAllViews();
      break;
    case 21980:
      options->SetHideConstructionGeometry(!options->GetHideConstructionGeometry());
      Invalidate(false);
      break;
    // The model view's setters drop the section slices and the hidden selection themselves.
    case 21155:
      SetDrawHiddenGeometry(!options->GetDrawHiddenGeometry());
      break;
    case 21153:
      SetDrawHiddenObjects(!options->GetDrawHiddenObjects());
      break;
    case 21154:
      SetDrawHidden(!options->GetDrawHidden());
      break;
    case 10536:
      PreviousScene();
      break;
    case 10535:
      NextScene();
      break;
    case 10552:
      Play();
      break;
    default:
      break;
  }
}

// Follows the same order as OnViewCommand. An early return leaves the item in the state it came
// with, and so do commands without a case here, such as the standard views 10501 to 10507.
void CViewerView::OnUpdateViewCommand(mirova::mfc::CCmdUI* cmdUI) {
  const uint32_t id = cmdUI->m_nID;
  if (id == 21347 || id == 21348 || id == 21349) {
    const CRenderingOptions* current = CurrentModelOptions();
    if (current == nullptr) return;
    if (id == 21347) cmdUI->SetCheck(current->GetDisplaySectionPlanes() ? 1 : 0);
    if (id == 21348) cmdUI->SetCheck(current->GetDisplaySectionCuts() ? 1 : 0);
    if (id == 21349) cmdUI->SetCheck(current->GetSectionCutFilled() ? 1 : 0);
    return;
  }
  if (id == 10618) {
    if (const CRenderingOptions* current = CurrentModelOptions()) cmdUI->SetCheck(current->GetDisplayFog() ? 1 : 0);
    return;
  }
  CVellomarModel* model = GetModel();
  const CRenderingOptions* options = GetRenderingOptions();
  if (model == nullptr || options == nullptr) return;
  if (IsToolCommand(id)) {
    // These two tools are offered only in perspective. The test stands before the manager's, so
    // the items are greyed in a parallel view even when there is no tool stack.
    if (id == CCameraFOVTool::kId || id == CCameraWalkTool::kId) cmdUI->Enable(IsPerspective());
    const CToolManager* manager = GetToolManager();
    if (manager == nullptr) return;
    const auto toolId = static_cast<int32_t>(id);
    // 1 marks the tool on top, 2 one that waits lower in the stack, 0 one that is not there. With
    // pan pushed over orbit, pan shows 1 and orbit 2.
    cmdUI->SetCheck(manager->IsActiveTool(toolId) ? 1 : manager->HasTool(toolId) ? 2 : 0);
    return;
  }
  const int32_t mode = options->GetRenderMode();
  const auto check = [cmdUI](bool on) { cmdUI->SetCheck(on ? 1 : 0); };
  switch (id) {
    case 10625:
      cmdUI->Enable(IsImagePanZoomModified(false));
      break;
    case 10529:
      cmdUI->Enable(CanGoToPreviousCamera());
      break;
    case 10629:
      cmdUI->Enable(CanGoToNextCamera());
      break;
    case 10630:
      check(!IsPerspective());
      break;
    case 10519:
      // Two-point perspective has its own item, so this one gives up its check then and the two
      // are never checked together.
      check(IsPerspective() && !IsTwoPointPerspective());
      break;
    case 10627:
      cmdUI->Enable(CanSetTwoPointPerspective());
      check(IsTwoPointPerspective());
      break;
    case 10510:
    case 10597:
      check(mode == kWireframe);
      break;
    case 10511:
    case 10598:
      check(mode == kHiddenLine);
      break;
    case 10512:
    case 10599:
      check(mode == kShaded && !options->GetTexture());
      break;
    case 10539:
    case 10600:
      // Mode 3 with the texture flag off checks neither this item nor the plain shaded one.
      check((mode == kShaded || mode == kShadedTextured) && options->GetTexture());
      break;
    case 10593:
    case 10601:
      check(mode == kMonochrome);
      break;
    case 10513:
    case 10596:
      cmdUI->Enable(mode != kWireframe);
      // In wireframe the item is greyed and unchecked, but the option itself is untouched, so the
      // check returns with the next mode if transparency was on.
      check(options->GetModelTransparency() && mode != kWireframe);
      break;
    case 10619:
      // Back edges can be switched only while edges are displayed at all. The check still shows
      // the stored option when the item is greyed.
      cmdUI->Enable(options->UsesEdgeDisplay() && options->GetEdgeDisplayMode() != 0);
      check(options->GetDrawBackEdges());
      break;
    case 10614:
      check(options->GetEdgeDisplayMode() == 1);
      break;
    case 10603:
      check(options->GetDrawSilhouettes());
      break;
    case 10615:
      check(options->GetDrawDepthQue());
      break;
    case 10604:
      check(options->GetExtendLines());
      break;
    case 10616:
      check(options->GetDrawLineEnds());
      break;
    case 10605:
      check(options->GetJitterEdges());
      break;
    case 59394:
      check(options->GetMaterialTransparency());
      break;
    case 10545:
    case 10602:
      check(model->GetShadowInfo() != nullptr && model->GetShadowInfo()->GetDisplayShadows());
      break;
    case 10522:
      check(options->GetDisplayDesignAxes());
      break;
    case 21980:
      // The option says hide while the item says show, so the check is the inverse of the flag
      // that the command flips.
      check(!options->GetHideConstructionGeometry());
      break;
    case 21155:
      check(options->GetDrawHiddenGeometry());
      break;
    case 21153:
      check(options->GetDrawHiddenObjects());
      break;
    case 21154:
      check(options->GetDrawHidden());
      break;
    case 10536:
    case 10535:
    case 10552:
      cmdUI->Enable(HasSeveralScenes());
      break;
    default:
      break;
  }
}
