// The camera commands of the view: wheel and window zooms, fits, projection
// switches, standard views, the image pan/zoom mode of matched photos,
// centring and the camera history. Each user-level change is bracketed for
// the camera history and ends with the camera copied into the model.
#include <algorithm>
#include <cmath>

#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "model/components/background_image.h"
#include "model/components/design_cs.h"
#include "model/core/entity_type.h"
#include "model/core/selection_set.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/standard_view_axes.h"
#include "model/scenes/view_definition.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "viewer/view/depth_probe.h"
#include "viewer/view/pick_helper.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tool.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/view_center_finder.h"
#include "viewer/view/view_extents_finder.h"
#include "viewer/view/view_settings.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

namespace {

constexpr int kPanToolId = 10523;
constexpr int kBoundsToolId = 10631;
constexpr int kExtentsDisplayMode = 4;
constexpr const char* kChangedTo3DNotification = "Changed To 3D";

// Lives at file scope, so all views share it. While it is null, ToggleTwoPointPerspective changes
// the projection but leaves the tools alone.
CDesignView::CameraToolFactory g_cameraToolFactory = nullptr;

double CameraDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3d AsVector(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

// Where the line meets the plane through the point perpendicular to the
// normal; false when it runs along the plane.
bool MeetPlane(const CLine3d& line, const CPoint3d& point, const CVector3d& normal, CPoint3d& out) {
  const double along = CameraDot(AsVector(line.direction), normal);
  // Dividing by so small a value would be meaningless, so out is left untouched. A negative t is
  // accepted below: the point may lie behind the line's origin.
  if (std::fabs(along) < 1e-12) return false;
  const double t = CameraDot(point - line.origin, normal) / along;
  out = line.origin + AsVector(line.direction) * t;
  return true;
}

struct StandardView {
  int command;
  int direction;  // axis index 0..2, sign in the next field
  double sign;
  int up;
};
// Directions and ups in the standard-view axes: Top looks down -Z with Y up.
constexpr StandardView kStandardViews[] = {
    {10501, 2, -1.0, 1}, {10506, 2, 1.0, 1}, {10502, 1, 1.0, 2},
    {10505, 1, -1.0, 2}, {10504, 0, 1.0, 2}, {10503, 0, -1.0, 2},
};
constexpr int kIsoCommand = 10507;

CVector3d AxisOf(const CameraAxes& axes, int index) {
  const CUnitVector3d& axis = index == 0 ? axes.x : index == 1 ? axes.y : axes.z;
  return AsVector(axis);
}

}  // namespace

void CDesignView::SetCameraToolFactory(CameraToolFactory factory) { g_cameraToolFactory = factory; }
CDesignView::CameraToolFactory CDesignView::GetCameraToolFactory() { return g_cameraToolFactory; }

void CDesignView::ZoomWheel(int x, int y, float amount) {
  BeginCameraChange();
  double signedAmount = amount;
  // Wheel style 0 reverses the sign: an amount of 1 then gives a factor of -0.1, and 0.1 in other
  // styles.
  if (ViewSettings::GetWheelStyle() == 0) signedAmount = -signedAmount;
  SetRedrawDetailFlags(ViewSettings::GetRequiredCameraLOD());
  const double factor = signedAmount / 10.0;
  double distance = 1.0;
  if (IsPerspective()) {
    const CCamera& camera = GetViewDefinitionConst()->GetCamera();
    // This is the depth along the line of sight, not the straight distance from the eye. A point
    // nearer than the near plane, or behind the eye, counts as lying at the near plane's distance.
    // A parallel view keeps 1.0.
    distance = std::max(GetViewDefinitionConst()->GetNearPlane(),
                        CameraDot(PickPoint(x, y) - camera.Eye, AsVector(camera.GetDirection())));
  }
  GetViewDefinition()->ZoomAbout(x, y, distance, factor);
  Invalidate(false);
  CommitCamera();
  EndCameraChange(8);
}

// Changes only the view definition. The history bracket, the copy into the model and the redraw
// are left to the caller.
void CDesignView::ZoomAtPixel(int x, int y, double factor) {
  double distance = 1.0;
  if (IsPerspective()) {
    const CCamera& camera = GetViewDefinitionConst()->GetCamera();
    distance = std::max(GetViewDefinitionConst()->GetNearPlane(),
                        CameraDot(PickPoint(x, y) - camera.Eye, AsVector(camera.GetDirection())));
  }
  GetViewDefinition()->ZoomAbout(x, y, distance, factor);
}

// Moves the camera so that the dragged rectangle fills the viewport. The corners may come in any
// order, and a rectangle without width or height is ignored.
void CDesignView::ZoomWindow(WindowPoint first, WindowPoint second) {
  int width = std::abs(second.x - first.x);
  int height = std::abs(second.y - first.y);
  if (width == 0 || height == 0) return;
  const int cx = (first.x + second.x) / 2;
  const int cy = (first.y + second.y) / 2;
  CViewDefinition* definition = GetViewDefinition();
  const double viewWidth = definition->GetViewportWidth();
  const double viewHeight = definition->GetViewportHeight();
  const CCamera camera = definition->GetCamera();
  if (camera.Is2D) {
    // The relatively larger side of the rectangle decides.
    const double ratio = std::max(width / viewWidth, height / viewHeight);
    // A 200 by 100 rectangle in an 800 by 600 view gives ratios of 0.25 and 0.17, so 0.25 wins and
    // -0.75 is passed.
    definition->ZoomImageAbout(cx, cy, ratio - 1.0);
    CommitCamera();
    return;
  }
  double rectHeight = height;
  // A rectangle relatively wider than the viewport is grown in height so that its full width fits:
  // 400 by 100 in 800 by 600 becomes 300 high.
  if (width / viewWidth > height / viewHeight) rectHeight = width * viewHeight / viewWidth;
  const CVector3d direction = AsVector(camera.GetDirection());
  const CLine3d centreRay = GetPickRay(cx, cy);
  const CVector3d offset = camera.Target - camera.Eye;
  CPoint3d eye = camera.Eye;
  if (camera.Perspective) {
    CPoint3d target = camera.Target;
    DepthProbe probe(this);
    // The depth to aim at is the average over the covered pixels. Where nothing is drawn the old
    // target serves instead, and either point is then moved onto the centre ray.
    probe.ProbeRect(first.x, first.y, second.x, second.y);
    CPoint3d sampled;
    if (probe.GetCoveredCount() > 0 && WindowToModel(CPoint3d(cx, cy, probe.GetAverageDepth()), sampled))
      target = sampled;
    target = centreRay.ProjectPoint(target);
    // The rectangle's edge away from the viewport centre.
    const int edgeY = cy <= viewHeight / 2.0 ? static_cast<int>(std::lround(cy - rectHeight / 2.0))
                                              : static_cast<int>(std::lround(cy + rectHeight / 2.0));
    CPoint3d edge;
    if (!MeetPlane(GetPickRay(cx, edgeY), target, direction, edge)) return;
    // g is half the rectangle's height in model units at the target's depth. Dividing it by the
    // frustum's half height at distance 1 gives the distance at which the rectangle fills the
    // view: 5 over 0.5 gives 10.
    const double g = edge.Distance(target);
    double left = 0, right = 0, bottom = 0, top = 0;
    definition->GetFrustumBoundsAtDistance(1.0, left, right, bottom, top);
    const double halfTangent = (top - bottom) / 2.0;
    if (!(halfTangent > 0.0)) return;
    eye = target - direction * (g / halfTangent);
  } else {
    // In a parallel view the eye only slides in its own plane to the centre ray, and the height
    // does the zooming. A 300 pixel rectangle in a 600 pixel view halves the height.
    if (!MeetPlane(centreRay, camera.Eye, direction, eye)) return;
    definition->SetHeight(definition->GetOrthoHeight() * rectHeight / viewHeight);
  }
  // Adding the old offset keeps the direction and the distance from eye to target, so the new
  // target need not be the sampled point.
  definition->SetCameraLookAt(eye, eye + offset, camera.Up);
  CommitCamera();
}

void CDesignView::ZoomExtents(CEntity* entity, const mirova::geometry::CBoundingBox3d* bounds) {
  std::vector<CDrawingElement*> only;
  if (auto* element = dynamic_cast<CDrawingElement*>(entity)) only.push_back(element);
  // An entity that is null or not a drawing element leaves the list empty, and the null passed on
  // then asks for the whole extents.
  ZoomExtentsOf(only.empty() ? nullptr : &only, bounds);
}

void CDesignView::ZoomSelection() {
  CVellomarModel* model = GetModel();
  CSelectionSet* selection = model != nullptr ? model->GetSelectionSet() : nullptr;
  if (selection == nullptr) return;
  std::vector<CDrawingElement*> members;
  for (CEntity* entity : *selection) {
    if (auto* element = dynamic_cast<CDrawingElement*>(entity)) members.push_back(element);
  }
  // What lies outside an open component may be selected too, and hidden
  // parts would not count.
  CRenderingOptions* options = model->GetRenderingOptions();
  const bool inactiveHidden = options != nullptr && options->GetInactiveHidden();
  if (inactiveHidden) options->SetInactiveHidden(false);
  ZoomExtentsOf(&members, nullptr);
  if (inactiveHidden) options->SetInactiveHidden(true);
}

void CDesignView::ZoomExtentsOf(const std::vector<CDrawingElement*>* entities,
                                const mirova::geometry::CBoundingBox3d* bounds) {
  BeginCameraChange();
  const int savedMode = GetDisplayMode();
  // The mode is swapped only while the finder fits. The saved one is back before the camera is
  // committed and the view redrawn.
  SetDisplayMode(kExtentsDisplayMode);
  CViewExtentsFinder finder(this);
  if (bounds != nullptr) finder.SetExtraBounds(*bounds);
  if (GetViewDefinitionConst()->GetCamera().Is2D) {
    finder.FitScreenBounds(entities);
  } else if (entities != nullptr) {
    finder.FitEntities(*entities);
  } else {
    finder.FitExtents(nullptr);
  }
  SetDisplayMode(savedMode);
  CommitCamera();
  EndCameraChange(0);
  Invalidate(false);
}

void CDesignView::SetPerspective(bool perspective) {
  CViewDefinition* definition = GetViewDefinition();
  // An unchanged projection is still let through in image pan/zoom mode, because the call must
  // then leave that mode.
  if (definition->GetCamera().Perspective == perspective && !definition->GetCamera().Is2D) return;
  BeginCameraChange();
  LeaveImagePanZoom(-1, -1);
  const CCamera& camera = definition->GetCamera();
  if (camera.Perspective && !perspective) {
    // The parallel view keeps the scale at the centre point.
    CViewCenterFinder finder(this);
    const CPoint3d centre = finder.FindCentre();
    const double distance = camera.Eye.Distance(centre);
    // The eye and direction stay, and only the target moves to the centre point's distance. If the
    // eye sits on that point, the old target is kept.
    if (distance > mirova::geometry::kTolerance)
      definition->SetCameraLookAt(camera.Eye, camera.Eye + AsVector(camera.GetDirection()) * distance, camera.Up);
  }
  definition->SetPerspective(perspective);
  CommitCamera();
  EndCameraChange(0);
}

void CDesignView::ToggleParallelProjection() {
  // Two-point perspective goes to parallel here, while TogglePerspective takes it to plain
  // perspective. From the other two states both commands do the same.
  SetPerspective(!IsTwoPointPerspective() && !IsPerspective());
  CommitCamera();
  Invalidate(false);
}

void CDesignView::TogglePerspective() {
  SetPerspective(IsTwoPointPerspective() || !IsPerspective());
  CommitCamera();
  Invalidate(false);
}

void CDesignView::ToggleTwoPointPerspective() {
  if (IsTwoPointPerspective()) {
    SetPerspective(true);
    return;
  }
  SetTwoPointPerspective();
  CToolManager* manager = GetToolManager();
  if (manager == nullptr || g_cameraToolFactory == nullptr) return;
  CTool* active = manager->GetActiveTool();
  // An active pan tool is replaced by a fresh one. One lower in the stack is reached by popping
  // the tools above it, and otherwise a new one is selected.
  if (active != nullptr && active->GetId() == kPanToolId) {
    manager->PopTool();
    if (CTool* tool = g_cameraToolFactory(kPanToolId)) manager->SelectTool(tool, kPanToolId);
  } else if (manager->HasTool(kPanToolId)) {
    manager->PopToolsUntil(kPanToolId);
  } else if (CTool* tool = g_cameraToolFactory(kPanToolId)) {
    manager->SelectTool(tool, kPanToolId);
  }
}

void CDesignView::SetTwoPointPerspective() {
  if (!CanSetTwoPointPerspective()) return;
  BeginCameraChange();
  CViewDefinition* definition = GetViewDefinition();
  definition->SetPerspective(true);
  const CCamera camera = definition->GetCamera();
  const CVector3d direction = AsVector(camera.GetDirection());
  // Dropping z levels the line of sight, which keeps upright edges parallel on screen. Direction
  // (0.6, 0, -0.8) becomes (1, 0, 0) once normalised, and the target keeps its distance from the
  // eye.
  const CVector3d level(direction.x, direction.y, 0.0);
  const double distance = camera.Eye.Distance(camera.Target);
  CVector3d unit = level;
  unit.Normalize();
  definition->SetCameraLookAt(camera.Eye, camera.Eye + unit * distance, camera.Up);
  definition->SetImagePanZoom(true, 1.0, 0.0, 0.0);
  CommitCamera();
  EndCameraChange(0);
  Invalidate(false);
}

// Turns the camera about the point FindCentre returns and keeps the eye's distance from it, so
// that point ends up in the middle of the view. The direction must be a unit vector, since it is
// compared with the camera's own and scaled by the distance.
void CDesignView::SetStandardView(const CVector3d& direction, const CVector3d& up) {
  CViewDefinition* definition = GetViewDefinition();
  {
    const CCamera& camera = definition->GetCamera();
    const CUnitVector3d current = camera.GetDirection();
    const double tol = mirova::geometry::kTolerance;
    if (std::fabs(current.x - direction.x) < tol && std::fabs(current.y - direction.y) < tol &&
        std::fabs(current.z - direction.z) < tol && std::fabs(camera.Up.x - up.x) < tol &&
        std::fabs(camera.Up.y - up.y) < tol && std::fabs(camera.Up.z - up.z) < tol)
      return;
  }
  LeaveImagePanZoom(-1, -1);
  BeginCameraChange();
  CViewCenterFinder finder(this);
  const CPoint3d centre = finder.FindCentre();
  const double distance = definition->GetCamera().Eye.Distance(centre);
  definition->SetCameraLookAt(centre - direction * distance, centre, CUnitVector3d(up.x, up.y, up.z));
  EndCameraChange(0);
  CommitCamera();
  Invalidate(false);
}

// Returns false for a command that is not a standard view. For 10502 the table gives axis 1, sign
// 1 and up 2, so the view looks along the axes' +y with z up.
bool CDesignView::RunStandardViewCommand(int command) {
  const CameraAxes axes = GetStandardViewAxes(model_);
  if (command == kIsoCommand) {
    SetIsoView(ChooseIsoDirection(AsVector(GetViewDefinitionConst()->GetCamera().GetDirection())));
    return true;
  }
  for (const StandardView& view : kStandardViews) {
    if (view.command != command) continue;
    SetStandardView(AxisOf(axes, view.direction) * view.sign, AxisOf(axes, view.up));
    return true;
  }
  return false;
}

// Picks the cube diagonal nearest to the given direction. The result is in the axes' frame and not
// normalised, which is the form SetIsoView takes.
CVector3d CDesignView::ChooseIsoDirection(const CVector3d& direction) {
  const CameraAxes axes = GetStandardViewAxes(model_);
  // The direction in the axes' frame.
  CVector3d local(CameraDot(direction, AsVector(axes.x)), CameraDot(direction, AsVector(axes.y)),
                  CameraDot(direction, AsVector(axes.z)));
  local.Normalize();
  CVector3d best;
  double bestAngle = 10.0;
  for (const double x : {-1.0, 1.0}) {
    for (const double y : {1.0, -1.0}) {
      for (const double z : {-1.0, 1.0}) {
        const double angle = std::acos(std::clamp(CameraDot(local, CVector3d(x, y, z)) / std::sqrt(3.0), -1.0, 1.0));
        // Ties keep the first diagonal tried, so rounding cannot decide. Looking straight down,
        // (0, 0, -1) is about 54.7 degrees from all four downward diagonals, and (-1, 1, -1) wins.
        if (angle < bestAngle - mirova::geometry::kTolerance) {
          bestAngle = angle;
          best = CVector3d(x, y, z);
        }
      }
    }
  }
  return best;
}

void CDesignView::SetIsoView(const CVector3d& diagonal) {
  const CameraAxes axes = GetStandardViewAxes(model_);
  CVector3d local = diagonal;
  if (IsPerspective()) {
    // Perspective gets a flatter view: (1, 1, -1) becomes (2, 2, -1), which lowers the downward
    // angle from about 35 to 19.5 degrees.
    local.x *= 2.0;
    local.y *= 2.0;
  }
  local.Normalize();
  CVector3d direction = AsVector(axes.x) * local.x + AsVector(axes.y) * local.y + AsVector(axes.z) * local.z;
  direction.Normalize();
  SetStandardView(direction, AsVector(axes.z));
}

// Turns the image-mode camera into an ordinary one aimed at the model point picked at the pixel;
// -1, -1 stands for the viewport centre. Outside that mode it returns false and changes nothing.
// It neither opens a history bracket nor commits the camera itself.
bool CDesignView::LeaveImagePanZoom(int x, int y) {
  CViewDefinition* definition = GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  if (!camera.Is2D) return false;
  int cx = 0, cy = 0;
  definition->GetViewportCenter(cx, cy);
  if (x == -1 && y == -1) {
    x = cx;
    y = cy;
  }
  const CPoint3d picked = PickPoint(x, y);
  const CPoint3d window = ProjectToScreen(picked);
  // The pixel as a share of half the viewport, y up.
  const double halfWidth = definition->GetViewportWidth() / 2.0;
  const double halfHeight = definition->GetViewportHeight() / 2.0;
  const double sx = halfWidth > 0 ? (window.x - cx) / halfWidth : 0.0;
  const double sy = halfHeight > 0 ? (cy - window.y) / halfHeight : 0.0;
  double left = 0, right = 0, bottom = 0, top = 0;
  definition->GetFrustumExtents(left, right, bottom, top, false);
  const double nearPlane = definition->GetNearPlane();
  // The offset on the near plane against that plane's distance gives the turn: share 1, half width
  // 0.5 and near plane 1 give about 26.6 degrees. The vertical angle is measured from the line
  // already turned sideways, hence the hypot.
  const double horizontal = std::atan2(sx * (right - left) / 2.0, nearPlane);
  const double vertical = std::atan2(sy * (top - bottom) / 2.0, std::hypot(sx * (right - left) / 2.0, nearPlane));
  const CVector3d rightAxis = AsVector(definition->GetXAxis());
  const CVector3d upAxis = AsVector(definition->GetYAxis());
  CVector3d direction = AsVector(camera.GetDirection());
  // The tilt comes first, while the direction is still square to the right axis, and the turn
  // about the up axis then carries it round. In the other order the result would miss a pixel that
  // is off centre both ways.
  direction = mirova::geometry::CTransform::Rotation(CPoint3d(), rightAxis, vertical).TransformVector(direction);
  direction = mirova::geometry::CTransform::Rotation(CPoint3d(), upAxis, -horizontal).TransformVector(direction);
  direction.Normalize();
  // The picked point stays on the new centre line at the distance the zoom
  // implies.
  const double distance = picked.Distance(camera.Eye) / std::max(camera.Scale2D, 1e-9);
  const CPoint3d eye = picked - direction * distance;
  const CPoint3d target = picked;
  definition->SetCameraLookAt(eye, target, camera.Up);
  definition->SetImagePanZoom(false, 1.0, 0.0, 0.0);
  if (model_ != nullptr && model_->GetBackgroundImage() != nullptr) {
    UndoRecordingSuspender suspend;
    model_->SetBackgroundImage(nullptr);
    CNotificationCenter::GetInstance().Post(kChangedTo3DNotification, model_);
  }
  Invalidate(false);
  return true;
}

// Does nothing without a background image. Plain means scale 1 with no shift; otherwise the photo
// supplies both for the current aspect.
void CDesignView::ResetImagePanZoom(bool plain) {
  const CBackgroundImage* photo = model_ != nullptr ? model_->GetBackgroundImage() : nullptr;
  if (photo == nullptr) return;
  BeginCameraChange();
  CViewDefinition* definition = GetViewDefinition();
  if (plain) {
    definition->SetImagePanZoom(true, 1.0, 0.0, 0.0);
  } else {
    double scale = 1.0, x = 0.0, y = 0.0;
    photo->GetViewExtents(definition->GetAspect(), scale, x, y);
    definition->SetImagePanZoom(true, scale, x, y);
  }
  CommitCamera();
  EndCameraChange(0);
  Invalidate(false);
}

// Slides the eye and target together so that the point under the pixel moves to the viewport
// centre; direction and up stay.
void CDesignView::CentreOnPixel(int x, int y) {
  BeginCameraChange();
  CViewDefinition* definition = GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  const CLine3d ray = GetPickRay(x, y);
  CPoint3d point;
  bool found = false;
  {
    // Three sources are tried in turn: picked geometry, the drawn depth at the pixel, and last the
    // old target projected onto the pixel's ray.
    CPickHelper helper(this, x, y, 0);
    found = helper.PickPoint(point);
  }
  if (!found) {
    DepthProbe probe(this);
    probe.ProbeRect(x, y, x + 1, y + 1);
    CPoint3d sampled;
    if (probe.GetCoveredCount() > 0 && WindowToModel(CPoint3d(x, y, probe.GetAverageDepth()), sampled)) {
      point = sampled;
      found = true;
    }
  }
  if (!found) point = ray.ProjectPoint(camera.Target);
  const CVector3d direction = AsVector(camera.GetDirection());
  if (CameraDot(point - camera.Eye, direction) < 0.0) point = camera.Target;
  int cx = 0, cy = 0;
  definition->GetViewportCenter(cx, cy);
  CPoint3d atPixel, atCentre;
  // Both points lie in one plane square to the line of sight, so the move has no part along it. If
  // either ray runs along the plane, the camera stays where it is.
  if (MeetPlane(ray, point, direction, atPixel) && MeetPlane(GetPickRay(cx, cy), point, direction, atCentre)) {
    const CVector3d move = atPixel - atCentre;
    definition->SetCameraLookAt(camera.Eye + move, camera.Target + move, camera.Up);
  }
  EndCameraChange(0);
  Invalidate(false);
}

void CDesignView::NextCamera() { GetDelegate()->Next(); }
void CDesignView::PreviousCamera() { GetDelegate()->Previous(); }

bool CDesignView::CanGoToNextCamera() {
  const CDesignViewDelegate* delegate = GetDelegate();
  const int count = static_cast<int>(delegate->GetHistory().size());
  if (delegate->GetSteppingMode() == CDesignViewDelegate::kCyclicStepping) return count > 0;
  // The signed count matters for an empty history, where count - 1 is -1 instead of wrapping
  // round. With three entries, cursor 1 can go on and cursor 2 cannot.
  return delegate->GetCursor() < count - 1;
}

bool CDesignView::CanGoToPreviousCamera() {
  const CDesignViewDelegate* delegate = GetDelegate();
  if (delegate->GetSteppingMode() == CDesignViewDelegate::kCyclicStepping) return !delegate->GetHistory().empty();
  return delegate->GetCursor() >= 0;
}

void CDesignView::SetImageOnlyCameraRestore(bool on) { GetDelegate()->SetImageOnlyRestore(on); }

void CDesignView::OnSize(int width, int height) {
  // An empty size is ignored and the last viewport kept, since ZoomWindow divides by its width and
  // height.
  if (width > 0 && height > 0) GetViewDefinition()->SetViewport(0, 0, width, height);
}

void CDesignView::LookAtAxesOrigin() {
  CViewDefinition* definition = GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  const double distance = camera.Eye.Distance(camera.Target);
  const CameraAxes axes = GetStandardViewAxes(model_);
  CPoint3d origin;
  if (model_ != nullptr && model_->GetDesignAxes() != nullptr) origin = model_->GetDesignAxes()->GetOrigin();
  // Looking down the axes' viewing axis (z) with their y up.
  definition->SetCameraLookAt(origin + AsVector(axes.z) * distance, origin, axes.y);
  CommitCamera();
  Invalidate(false);
}

// What is drawn at the centre pixel wins. FindCentre is asked only if nothing covers it or its
// depth cannot be turned into a model point.
CPoint3d CDesignView::GetCentrePoint() {
  const CViewDefinition* definition = GetViewDefinitionConst();
  int cx = 0, cy = 0;
  definition->GetViewportCenter(cx, cy);
  DepthProbe probe(this);
  probe.ProbeRect(cx, cy, cx + 1, cy + 1);
  CPoint3d point;
  if (probe.GetCoveredCount() > 0 && WindowToModel(CPoint3d(cx, cy, probe.GetAverageDepth()), point)) return point;
  CViewCenterFinder finder(this);
  point = finder.FindCentre();
  return point;
}

void CDesignView::ZoomExtentsForActiveTool() {
  CToolManager* manager = GetToolManager();
  CTool* tool = manager != nullptr ? manager->GetActiveTool() : nullptr;
  if (tool != nullptr && tool->GetId() == kBoundsToolId) {
    const mirova::geometry::CBoundingBox3d bounds = tool->GetBounds();
    ZoomExtents(nullptr, &bounds);
    return;
  }
  ZoomExtents(nullptr, nullptr);
}

// Looks squarely at the face and fits its outer loop into the view. Up comes from
// GetArbitraryAxes, so the roll does not follow the previous camera.
void CDesignView::AlignViewToFace(CFace* face) {
  if (face == nullptr || face->GetOuterLoop() == nullptr) return;
  CViewDefinition* definition = GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  const CVector3d direction = AsVector(camera.GetDirection());
  CVector3d normal = AsVector(face->GetPlane().GetNormal());
  // Looking along the normal: it points away from the eye.
  if (CameraDot(normal, direction) < 0.0) normal = normal * -1.0;
  CUnitVector3d xAxis, yAxis;
  CUnitVector3d::GetArbitraryAxes(CUnitVector3d(normal.x, normal.y, normal.z), xAxis, yAxis);
  const CLoop* loop = face->GetOuterLoop();
  std::vector<CPoint3d> points(loop->GetEdgeUseCount());
  if (points.empty()) return;
  loop->CopyVertexPositions(points.data());
  const CPoint3d first = points.front();
  // Positions are measured from the first vertex, which itself sits at 0, 0, so zero is a valid
  // start for all four limits.
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const CPoint3d& point : points) {
    const double x = CameraDot(point - first, AsVector(xAxis));
    const double y = CameraDot(point - first, AsVector(yAxis));
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  const CPoint3d centre = first + AsVector(xAxis) * ((minX + maxX) / 2.0) + AsVector(yAxis) * ((minY + maxY) / 2.0);
  const double width = maxX - minX;
  const double height = maxY - minY;
  const double aspect = definition->GetViewportHeight() > 0 ? definition->GetViewportWidth() / definition->GetViewportHeight() : 1.0;
  double distance = camera.Eye.Distance(camera.Target);
  if (camera.Perspective) {
    double left = 0, right = 0, bottom = 0, top = 0;
    definition->GetFrustumBoundsAtDistance(1.0, left, right, bottom, top);
    const double halfWidth = (right - left) / 2.0;
    const double halfHeight = (top - bottom) / 2.0;
    // The side that needs more room decides. A face 8 by 3 with half extents of 0.5 and 0.4 at
    // distance 1 needs 8 and 3.75, so 8 is used.
    if (halfWidth > 0.0 && halfHeight > 0.0) distance = std::max(width / 2.0 / halfWidth, height / 2.0 / halfHeight);
  } else {
    // With an aspect of 2, a face 8 by 3 needs a height of 4 to show its full width.
    definition->SetHeight(std::max(height, width / aspect));
  }
  // A face without extent, or an eye lying on its target, would otherwise leave eye and centre at
  // the same point.
  if (!(distance > mirova::geometry::kTolerance)) distance = 1.0;
  definition->SetCameraLookAt(centre - normal * distance, centre, yAxis);
  CommitCamera();
  Invalidate(false);
}

void CDesignView::AlignViewToSelectedFace() {
  if (!IsSingleFaceSelected()) return;
  // The cast and the use of model_ both rest on the IsSingleFaceSelected check above.
  AlignViewToFace(static_cast<CFace*>(model_->GetSelectionSet()->GetFirst()));
}
