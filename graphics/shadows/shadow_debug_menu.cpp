/*
 * Keeps the global debug switches of the stencil shadows, the commands that flip them and the menu
 * that lists them. A command changes its switch first and then has the installed UI refresh all
 * views. Building the menu only reads the switches, so its check marks show the state at that
 * moment and a later change needs a new menu. One command edits the model instead: it works out
 * the camera's near-plane corners and adds them as edges, together with a ray along the sun
 * direction.
 */
#include "graphics/shadows/shadow_debug_menu.h"

#include <cmath>

#include "model/components/construction_line.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/topology/bounded_line3d.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

int zppMode = 2;
bool zppTweak = true;
bool usePolygonOffset = true;
bool stencilSnapshot = false;
int debugVolumeFlags = 0;

namespace {

ShadowDebugUI* gShadowDebugMenuUI = nullptr;

// Menu commands are plain function pointers without a context argument, so they reach the UI
// through the global. Without a UI the switch still changes but nothing is redrawn.
void ShadowDebugMenuRefresh() {
  if (gShadowDebugMenuUI != nullptr) gShadowDebugMenuUI->RefreshAllViews();
}

void ShadowDebugMenuAlways() {
  zppMode = 1;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuWhenInside() {
  zppMode = 2;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuNever() {
  zppMode = 0;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuTweak() {
  zppTweak = !zppTweak;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuOffset() {
  usePolygonOffset = !usePolygonOffset;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuSnapshot() {
  stencilSnapshot = !stencilSnapshot;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuEyeSunRay() {
  AddEyeSunRay();
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuAll() {
  // Any of the three low bits being set counts as on, so 5 goes to 0 and only a value with none of
  // them goes to 7. Higher bits are left as they are.
  debugVolumeFlags = (debugVolumeFlags & 7) != 0 ? (debugVolumeFlags & ~7) : (debugVolumeFlags | 7);
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuFront() {
  debugVolumeFlags ^= 1;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuBack() {
  debugVolumeFlags ^= 2;
  ShadowDebugMenuRefresh();
}
void ShadowDebugMenuCaps() {
  debugVolumeFlags ^= 4;
  ShadowDebugMenuRefresh();
}

uint32_t ShadowDebugMenuCheck(bool on) { return on ? kShadowMenuChecked : 0; }

}  // namespace

void SetShadowDebugUI(ShadowDebugUI* ui) { gShadowDebugMenuUI = ui; }
ShadowDebugUI* GetShadowDebugUI() { return gShadowDebugMenuUI; }

std::unique_ptr<ShadowDebugMenu> BuildShadowDebugMenu() {
  if (gShadowDebugMenuUI == nullptr) return nullptr;
  std::unique_ptr<ShadowDebugMenu> menu = gShadowDebugMenuUI->CreateMenu();
  if (menu == nullptr) return nullptr;
  // A sub-menu that cannot be made is left out and the rest of the menu is still built.
  if (ShadowDebugMenu* zpp = menu->AppendSubMenu(u"Use Zpass+")) {
    zpp->AppendItem(u"Always", &ShadowDebugMenuAlways, ShadowDebugMenuCheck(zppMode == 1));
    zpp->AppendItem(u"When Inside", &ShadowDebugMenuWhenInside, ShadowDebugMenuCheck(zppMode == 2));
    zpp->AppendItem(u"Never", &ShadowDebugMenuNever, ShadowDebugMenuCheck(zppMode == 0));
  }
  // Check and grey are separate bits that combine: with the tweak on and mode 0 the flags are 8 |
  // 1 = 9, so the item keeps its mark while greyed.
  menu->AppendItem(u"Use Zpass+ tweak", &ShadowDebugMenuTweak,
                   ShadowDebugMenuCheck(zppTweak) | (zppMode == 0 ? kShadowMenuGrayed : 0));
  menu->AppendItem(u"Use Polygon Offset", &ShadowDebugMenuOffset, ShadowDebugMenuCheck(usePolygonOffset));
  menu->AppendItem(u"Do Stencil Snapshot", &ShadowDebugMenuSnapshot, 0);
  menu->AppendItem(u"Add Eye/Sun Ray", &ShadowDebugMenuEyeSunRay, 0);
  ShadowDebugMenu* volumes = menu->AppendSubMenu(u"Draw Debug Volumes");
  if (volumes == nullptr) return menu;
  volumes->AppendItem(u"All", &ShadowDebugMenuAll, ShadowDebugMenuCheck(debugVolumeFlags == 7));
  volumes->AppendItem(u"Front Sides", &ShadowDebugMenuFront, ShadowDebugMenuCheck((debugVolumeFlags & 1) != 0));
  volumes->AppendItem(u"Back Sides", &ShadowDebugMenuBack, ShadowDebugMenuCheck((debugVolumeFlags & 2) != 0));
  volumes->AppendItem(u"ZPP Caps", &ShadowDebugMenuCaps, ShadowDebugMenuCheck((debugVolumeFlags & 4) != 0));
  return menu;
}

void AddEyeSunRay() {
  if (gShadowDebugMenuUI == nullptr) return;
  CViewDefinition* view = gShadowDebugMenuUI->GetCommandTargetViewDefinition();
  CVellomarModel* model = gShadowDebugMenuUI->GetCommandTargetModel();
  if (view == nullptr || model == nullptr || model->GetShadowInfo() == nullptr) return;
  const int w = static_cast<int>(view->GetViewportWidth());
  const int h = static_cast<int>(view->GetViewportHeight());
  // A minimised view has no near-plane rectangle to draw.
  if (w < 1 || h < 1) return;
  const CCamera& camera = view->GetCamera();
  const CPoint3d eye = camera.Eye;
  const mirova::geometry::CBoundedLine3d ray =
      mirova::geometry::CBoundedLine3d::FromOriginDirection(eye, model->GetShadowInfo()->GetSunDirection(), false, true);

  const double n = view->GetNearPlane();
  // The factor turns degrees into radians and the half angle gives half the height per unit of
  // distance: a FOV of 90 gives tan 45° = 1.
  const double t = std::tan(camera.FOV * 0.0174532925199433 * 0.5);
  const mirova::geometry::CUnitVector3d direction = camera.GetDirection();
  const CVector3d d(direction.x, direction.y, direction.z);
  const CVector3d up(camera.Up.x, camera.Up.y, camera.Up.z);
  // Cross product of view direction and up: looking along (0,1,0) with up (0,0,1) gives (1,0,0).
  // It has unit length only while the two inputs are perpendicular unit vectors.
  const CVector3d right(d.y * up.z - d.z * up.y, d.z * up.x - d.x * up.z, d.x * up.y - d.y * up.x);
  const CVector3d halfUp = up * (t * n);
  // The FOV sets the height and the viewport's aspect sets the width: with t = 1, n = 2 and a 200
  // by 100 view, half the height is 2 and half the width 200 * 2 / 100 = 4.
  const CVector3d halfRight = right * (w * t * n / h);
  const CPoint3d centre = eye + d * n;
  // The corners run round the rectangle, so neighbours in the array are neighbours on the rim; the
  // edge loop below relies on this order.
  const CPoint3d corners[4] = {centre - halfUp - halfRight, centre - halfUp + halfRight, centre + halfUp + halfRight,
                               centre + halfUp - halfRight};

  CUndoManager* undo = model->GetUndoManager();
  const bool started = undo != nullptr && undo->StartOperation(0, u"Test") != nullptr;
  model->AddEntityToActiveComponent(new CConstructionLine(ray));
  CVertex* apex = new CVertex(eye);
  // The rim vertices are made once and shared, so the eight edges meet at five common vertices,
  // the eye included.
  CVertex* rim[4];
  for (int i = 0; i < 4; ++i) rim[i] = new CVertex(corners[i]);
  auto addEdge = [model](CVertex* a, CVertex* b) {
    auto* edge = new CEdge(a, b);
    edge->SetFlagBit1(false);
    model->AddEntityToActiveComponent(edge);
  };
  // The modulo closes the loop by joining corner 3 to corner 0.
  for (int i = 0; i < 4; ++i) addEdge(rim[i], rim[(i + 1) % 4]);
  for (int i = 0; i < 4; ++i) addEdge(apex, rim[i]);
  // Commits only an operation that was opened here.
  if (started) undo->CommitOperation(3, false);
}

}  // namespace vellomar::graphics
