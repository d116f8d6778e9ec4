#include "viewer/tools/camera_tools.h"

#include "common/utils/string_table.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/design_view.h"

CCameraOrbitTool::CCameraOrbitTool(bool overWalk) : CCameraTool(kOrbit) { SetTurnInsteadOfOrbit(overWalk); }

mirova::utils::mirova_ustring CCameraOrbitTool::GetPromptText() {
  return mirova::utils::GetString("Drag to orbit. Shift = Pan, Ctrl = suspend gravity.");
}
mirova::utils::mirova_ustring CCameraDollyTool::GetPromptText() {
  return mirova::utils::GetString("Drag in direction to pan");
}
mirova::utils::mirova_ustring CCameraPanTool::GetPromptText() {
  return mirova::utils::GetString("Drag in direction to turn camera");
}
mirova::utils::mirova_ustring CCameraWalkTool::GetPromptText() {
  return mirova::utils::GetString(
      "Click and drag to walk.  Ctrl = run, Shift = move vertically or sideways, Alt = disable collision detection");
}
mirova::utils::mirova_ustring CCameraZoomTool::GetPromptText() {
  return mirova::utils::GetString("Drag cursor to zoom.  Up is in, down is out. Shift to change Field of View.");
}
mirova::utils::mirova_ustring CCameraFOVTool::GetPromptText() {
  return mirova::utils::GetString("Drag mouse or enter field of view.");
}
mirova::utils::mirova_ustring CCameraZoomWindowTool::GetPromptText() {
  return mirova::utils::GetString("Drag window area to zoom to");
}

void CCameraZoomTool::ApplyFieldOfView(IDesignView* view, double degrees) {
  view->GetViewDefinition()->SetFOV(degrees);
  view->CommitCamera();
  view->Invalidate(false);
}

void CCameraFOVTool::ApplyFieldOfView(IDesignView* view, double degrees) {
  int cx = 0, cy = 0;
  view->GetViewDefinitionConst()->GetViewportCenter(cx, cy);
  PickPanReference(WindowPoint{cx, cy}, view);
  if (SetFieldOfViewKeepingFraming(view, degrees)) view->Invalidate(false);
}

CTool* MakeCameraTool(int id) {
  switch (id) {
    case CCameraOrbitTool::kId:
      return new CCameraOrbitTool;
    case CCameraDollyTool::kId:
      return new CCameraDollyTool;
    case CCameraPanTool::kId:
      return new CCameraPanTool;
    case CCameraWalkTool::kId:
      return new CCameraWalkTool;
    case CCameraZoomTool::kId:
      return new CCameraZoomTool;
    case CCameraFOVTool::kId:
      return new CCameraFOVTool;
    case CCameraZoomWindowTool::kId:
      return new CCameraZoomWindowTool;
    default:
      return nullptr;
  }
}

void RegisterCameraTools() { CDesignView::SetCameraToolFactory(&MakeCameraTool); }
