/*
 * Builds the camera tools from their ids, supplies their translated prompts and runs the popup
 * menu that switches between them. MakeCameraTool is the single place where an id becomes a tool:
 * RegisterCameraTools hands it to the design view as a factory, and the menu items call it
 * directly. The menu's functions hold no state of their own; each looks up the tool manager or the
 * active view when it runs, and does nothing when there is none.
 */
#include "viewer/tools/camera_tools.h"

#include "common/prefs/preferences.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/command.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/vellomar_menu.h"
#include "viewer/view/viewer_hooks.h"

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

// Each call allocates a new tool, which belongs to the caller until it is handed to a tool stack.
// The orbit tool is made here with its default argument, so its plain drag orbits; the variant
// over the walk tool has to be constructed directly.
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

// --- the camera menu -----------------------------------------------------------------

namespace {

// Names no tool: MakeCameraTool returns null for it. It serves only to look up the check mark of
// the Exit item.
constexpr int32_t kExitCameraToolId = 10530;

// A menu function receives only its command, so the tool's id is fixed as a template argument and
// each item gets its own instance. The manager is tested before the tool is made, since without a
// stack nothing would own the new tool.
template <int kToolId>
void PushCameraToolFromMenu(CCommand* /*command*/) {
  CToolManager* manager = GetToolManager();
  if (manager == nullptr) return;
  if (CTool* tool = MakeCameraTool(kToolId)) manager->PushTool(tool, kToolId, true);
}

// Pops only a camera tool. With another tool active, or none, the cast gives null and the stack
// stays as it is.
void ExitCameraToolFromMenu(CCommand* /*command*/) {
  CToolManager* manager = GetToolManager();
  if (manager != nullptr && dynamic_cast<CCameraTool*>(manager->GetActiveTool()) != nullptr) manager->PopTool();
}

void ZoomExtentsFromMenu(CCommand* /*command*/) {
  if (g_activeModel == nullptr) return;
  if (IDesignView* view = ViewerHooks::GetActiveView()) view->ZoomExtents(nullptr, nullptr);
}

}  // namespace

// False means that the menu is switched off, could not be created or was closed without a choice.
bool CCameraTool::ShowContextMenu(int32_t /*flags*/, WindowPoint point, IDesignView* view) {
  if (!mirova::prefs::Get().GetBool(u"Tools", u"CameraContextMenu", true)) return false;
  CVellomarMenu* menu = MenuHelper::CreatePopupMenu();
  if (menu == nullptr) return false;
  CToolManager* manager = GetToolManager();
  auto checked = [manager](int32_t id) { return manager != nullptr && manager->IsActiveTool(id) ? CCommand::kChecked : 0; };
  using mirova::utils::GetString;
  menu->AddFunctionItem(GetString("E&xit"), &ExitCameraToolFromMenu, checked(kExitCameraToolId), 0);
  menu->AddSeparator();
  menu->AddFunctionItem(GetString("&Orbit"), &PushCameraToolFromMenu<CCameraOrbitTool::kId>,
                        checked(CCameraOrbitTool::kId), 0);
  // The labels and class names cross over here: "Pan" starts the dolly tool, whose motion is kPan,
  // and "Look Around" starts the pan tool, whose motion is kTurn.
  menu->AddFunctionItem(GetString("&Pan"), &PushCameraToolFromMenu<CCameraDollyTool::kId>,
                        checked(CCameraDollyTool::kId), 0);
  menu->AddFunctionItem(GetString("&Look Around"), &PushCameraToolFromMenu<CCameraPanTool::kId>,
                        checked(CCameraPanTool::kId), 0);
  menu->AddFunctionItem(GetString("W&alk"), &PushCameraToolFromMenu<CCameraWalkTool::kId>,
                        checked(CCameraWalkTool::kId), 0);
  menu->AddFunctionItem(GetString("&Zoom"), &PushCameraToolFromMenu<CCameraZoomTool::kId>,
                        checked(CCameraZoomTool::kId), 0);
  menu->AddSeparator();
  menu->AddFunctionItem(GetString("Zoom &Window"), &PushCameraToolFromMenu<CCameraZoomWindowTool::kId>,
                        checked(CCameraZoomWindowTool::kId), 0);
  menu->AddFunctionItem(GetString("Zoom &Extents"), &ZoomExtentsFromMenu, 0, 0);
  const bool chosen = MenuHelper::TrackPopupMenu(menu, point.x, point.y, view);
  // The menu is deleted here whether or not an item was chosen. After the tracking only locals are
  // read, as the Exit item may have popped this very tool.
  delete menu;
  return chosen;
}
