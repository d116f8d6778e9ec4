/*
 * Fits the camera around a set of entities, or measures their box on the screen. Both jobs pick
 * the visible entities with the finder as the helper; TestSegment and TestPoint cut the answers by
 * the section clipper and pass them to AddPoint, where mode2D_ chooses between the frustum
 * extremes and the 2D box. A fit sets up the planes for the current camera, gathers one extreme
 * point per plane, derives a new camera and repeats while annotations take part. BeginTraversal
 * and EndTraversal have to bracket a walk as a pair, since they push and pop state on the view.
 */
#include "viewer/view/view_extents_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "model/components/component.h"
#include "model/components/design_cs.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_clipper.h"

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

namespace {

template <class A, class B>
double ExtentsDot(const A& a, const B& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Positive on the side the normal points to: outside the frustum.
double ExtentsSignedDistance(const CPlane3d& plane, const CPoint3d& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

CVector3d ExtentsVector(const CUnitVector3d& u) { return u * 1.0; }

// The line where two planes meet; false when they are parallel.
bool MeetingLine(const CPlane3d& first, const CPlane3d& second, CLine3d& line) {
  const CVector3d n1 = ExtentsVector(first.GetNormal());
  const CVector3d n2 = ExtentsVector(second.GetNormal());
  CVector3d direction = n1.Cross(n2);
  const double squared = ExtentsDot(direction, direction);
  // For unit normals this is the squared sine of the angle between the planes, the same quantity
  // as det below, so the test also keeps the divisions away from zero.
  if (squared < 1e-12) return false;
  // The point of both planes nearest the origin: a·n1 + b·n2 with
  // n1·p = -d1 and n2·p = -d2.
  const double d1 = -first.d;
  const double d2 = -second.d;
  const double c = ExtentsDot(n1, n2);
  // Planes x = 2 and y = 3 give d1 = 2, d2 = 3, c = 0 and det = 1, hence the point (2, 3, 0).
  const double det = 1.0 - c * c;
  const double a = (d1 - d2 * c) / det;
  const double b = (d2 - d1 * c) / det;
  const CPoint3d point(a * n1.x + b * n2.x, a * n1.y + b * n2.y, a * n1.z + b * n2.z);
  line = CLine3d(point, CUnitVector3d(direction.x, direction.y, direction.z));
  return true;
}

}  // namespace

CViewExtentsFinder::CViewExtentsFinder(IDesignView* view) : CPickHelper(view) {
  // Gives each slot a valid normal, because SetupFrustumPlanes leaves the planes untouched when
  // the view has no definition.
  for (CPlane3d& plane : planes_) plane = CPlane3d(0.0, 0.0, 1.0, 0.0);
  SetPickKind(4);
}

int CViewExtentsFinder::AddPoint(const CPoint3d& local) {
  IDesignView* view = GetView();
  const CPoint3d point = view != nullptr && view->HasTransform() ? view->GetTransform().TransformPoint(local) : local;
  // The 2D branch returns before the frustum data, so count_, box_ and the extremes keep the
  // values of the last fit.
  if (mode2D_) {
    const CPoint3d camera = cameraTransform_.TransformPoint(point);
    double x = camera.x;
    double y = camera.y;
    if (clipDistance_ != 0.0) {
      // Only what lies beyond the near plane projects onto it; a point on
      // it (within rounding) is refused.
      if (camera.z > -clipDistance_ * (1.0 + 1e-12)) return 0;
      // Similar triangles: with the near plane at 1, the camera point (4, 2, -2) lands at (2, 1).
      // A parallel camera has a clip distance of zero and keeps x and y as they are.
      x *= clipDistance_ / -camera.z;
      y *= clipDistance_ / -camera.z;
    }
    if (target2D_ != nullptr) target2D_->AddXY(x, y);
    return 1;
  }
  for (int index = 0; index < kPlaneCount; ++index) {
    const double distance = ExtentsSignedDistance(planes_[index], point);
    // Distances are negative for points inside the frustum, so for content wholly in view the
    // winner is the point closest to the plane. Of equally distant points the first one stays.
    if (distance > maxima_[index]) {
      maxima_[index] = distance;
      extremes_[index] = point;
    }
  }
  box_.Add(point);
  ++count_;
  return 1;
}

int CViewExtentsFinder::TestSegment(const CPoint3d& start, const CPoint3d& end) {
  CPoint3d from = start;
  CPoint3d to = end;
  const CSectionClipper* clipper = GetSectionClipper();
  // The clipper works on the copies, so the cut ends are what counts. An answer of 2 means the
  // section removed the whole segment and no point was added.
  if (clipper != nullptr && clipper->GetEntryCount() > 0 && !clipper->ClipSegment(from, to)) return 2;
  // Both ends are added before the answers are compared; a refused first end must not keep the
  // second out of the box.
  const int first = AddPoint(from);
  const int second = AddPoint(to);
  return first == 1 && second == 1 ? 1 : 0;
}

int CViewExtentsFinder::TestPoint(const CPoint3d& point) {
  const CSectionClipper* clipper = GetSectionClipper();
  if (clipper != nullptr && clipper->GetEntryCount() > 0 && !clipper->IsPointVisible(point)) return 2;
  return AddPoint(point);
}

void CViewExtentsFinder::SetupFrustumPlanes() {
  IDesignView* view = GetView();
  const CViewDefinition* definition = view != nullptr ? view->GetViewDefinitionConst() : nullptr;
  if (definition == nullptr) return;
  const CCamera& camera = definition->GetCamera();
  const CPoint3d eye = camera.Eye;
  const CUnitVector3d direction = camera.GetDirection();
  const double width = definition->GetViewportWidth();
  const double height = definition->GetViewportHeight();
  // Left-bottom, right-bottom, right-top, left-top (window y downward).
  const double xs[4] = {0.0, width, width, 0.0};
  const double ys[4] = {height, height, 0.0, 0.0};
  CPoint3d corners[4];
  for (int k = 0; k < 4; ++k) definition->ScreenToModel(CPoint3d(xs[k], ys[k], 0.0), corners[k]);
  if (camera.Perspective) {
    // Each side plane holds the eye and two adjacent corners.
    const int sides[4][2] = {{3, 0}, {1, 2}, {0, 1}, {2, 3}};
    // The rows follow the Plane enum (left, right, bottom, top), so one index serves for both the
    // row and the plane.
    for (int index = 0; index < 4; ++index) {
      const CVector3d a = corners[sides[index][0]] - eye;
      const CVector3d b = corners[sides[index][1]] - eye;
      CVector3d normal = a.Cross(b);
      normal.Normalize();
      // Out of the frustum: away from the view direction's side.
      const CPoint3d inside = eye + direction * 1.0;
      CPlane3d plane(eye, CUnitVector3d(normal.x, normal.y, normal.z));
      // The point one unit ahead of the eye is inside the frustum; a positive distance there means
      // the normal points inward and has to be turned.
      if (ExtentsSignedDistance(plane, inside) > 0.0) plane.Reverse();
      planes_[index] = plane;
    }
  } else {
    const CUnitVector3d right = definition->GetXAxis();
    const CUnitVector3d up = definition->GetYAxis();
    // Parallel sides do not pass through the eye: the left-bottom corner anchors two of the planes
    // and the right-top corner the other two.
    planes_[kLeft] = CPlane3d(corners[0], CUnitVector3d(-right.x, -right.y, -right.z));
    planes_[kBottom] = CPlane3d(corners[0], CUnitVector3d(-up.x, -up.y, -up.z));
    planes_[kRight] = CPlane3d(corners[2], right);
    planes_[kTop] = CPlane3d(corners[2], up);
  }
  planes_[kNear] = CPlane3d(eye + direction * definition->GetNearPlane(), definition->GetZAxis());
  planes_[kFar] = CPlane3d(eye + direction * definition->GetFarPlane(), direction);
}

void CViewExtentsFinder::BeginTraversal(bool drawState) {
  IDesignView* view = GetView();
  CVellomarModel* model = view != nullptr ? view->GetModel() : nullptr;
  if (model == nullptr) return;
  CComponent* root = model->GetRootComponent();
  if (drawState) view->PushDrawStateFor(model);
  CLayerManager* layers = root != nullptr ? root->GetLayerManager() : nullptr;
  // A null layer is pushed too, so that the PopLayer in EndTraversal always has its counterpart.
  view->PushLayer(layers != nullptr ? layers->GetDefaultLayer() : nullptr);
  CComponent* active = model->GetActiveComponent();
  pushedSection_ = active != nullptr ? active->GetActiveSectionPlane(view->GetRenderingOptions()) : nullptr;
  if (pushedSection_ != nullptr) PushSectionPlane(pushedSection_);
  const CViewDefinition* definition = view->GetViewDefinitionConst();
  if (definition != nullptr) {
    const CCamera& camera = definition->GetCamera();
    view->SetEye(camera.Eye, ExtentsVector(camera.GetDirection()));
  }
}

void CViewExtentsFinder::EndTraversal(bool drawState) {
  IDesignView* view = GetView();
  // The same condition under which BeginTraversal pushed nothing, which keeps the stacks balanced
  // as long as the model stays the same.
  if (view == nullptr || view->GetModel() == nullptr) return;
  // Undone in the reverse order of the pushes; pushedSection_ remembers whether there was a
  // section plane to push at all.
  if (pushedSection_ != nullptr) PopSectionPlane();
  pushedSection_ = nullptr;
  view->PopLayer();
  if (drawState) view->PopDrawStateFor();
}

void CViewExtentsFinder::CollectExtents(int& passCounter, const std::vector<CDrawingElement*>& entities) {
  IDesignView* view = GetView();
  count_ = 0;
  SetupFrustumPlanes();
  if (view != nullptr) view->PushFilter(new mirova::geometry::CGeomFilterInsideVolume(planes_));
  // Starting at minus infinity lets the first point fill all six extremes, even when it lies
  // inside every plane.
  for (double& maximum : maxima_) maximum = -std::numeric_limits<double>::infinity();
  if (extraBox_.xmin <= extraBox_.xmax) {
    for (int corner = 0; corner < 8; ++corner) TestPoint(extraBox_.GetCorner(corner));
  }
  bool annotations = false;
  if (view != nullptr && view->GetModel() != nullptr) {
    BeginTraversal(true);
    for (CDrawingElement* element : entities) {
      if (element == nullptr || !element->IsVisible(view)) continue;
      const int type = element->GetType();
      if ((type >= EntityType::kDimension && type <= EntityType::kDimensionRadial) || type == EntityType::kText)
        annotations = true;
      element->Pick(this, 4);
    }
    EndTraversal(true);
  }
  // Without annotations the extents do not depend on the camera, so the caller's loop ends after
  // this pass.
  if (!annotations) passCounter = 0;
  if (view != nullptr) view->PopFilter();
}

std::vector<CDrawingElement*> CViewExtentsFinder::ActiveEntities() {
  std::vector<CDrawingElement*> out;
  IDesignView* view = GetView();
  CVellomarModel* model = view != nullptr ? view->GetModel() : nullptr;
  CComponent* active = model != nullptr ? model->GetActiveComponent() : nullptr;
  // Copies the pointers out of the list, null ones included; the loops that use the result skip
  // those.
  if (active != nullptr) active->GetEntityList().ForEach([&](CDrawingElement* element) { out.push_back(element); });
  return out;
}

void CViewExtentsFinder::FitExtents(CDrawingElement* entity) {
  FitEntities(entity != nullptr ? std::vector<CDrawingElement*>{entity} : ActiveEntities());
}

void CViewExtentsFinder::FitEntities(const std::vector<CDrawingElement*>& entities) {
  IDesignView* view = GetView();
  CViewDefinition* definition = view != nullptr ? view->GetViewDefinition() : nullptr;
  if (definition == nullptr) return;
  passes_ = 0;
  // With annotations the counter runs 3, 2, 1, 0, which makes four passes, each measuring with the
  // camera set by the one before. When CollectExtents sets it to 0, the first pass is also the
  // last.
  int counter = 3;
  do {
    ++passes_;
    CollectExtents(counter, entities);
    const CCamera camera = definition->GetCamera();
    const CUnitVector3d direction = camera.GetDirection();
    if (count_ == 0) {
      // Nothing to fit: look at the axes' origin (or the model's) from the
      // same distance.
      CPoint3d origin(0.0, 0.0, 0.0);
      CVellomarModel* model = view->GetModel();
      const CRenderingOptions* options = view->GetRenderingOptions();
      if (model != nullptr && model->GetDesignAxes() != nullptr && options != nullptr &&
          options->GetDisplayDesignAxes())
        origin = model->GetDesignAxes()->GetOrigin();
      if (!origin.IsEqual(camera.Target, mirova::geometry::kTolerance)) {
        const double distance = camera.Eye.Distance(camera.Target);
        definition->SetCameraLookAt(origin - direction * distance, origin, camera.Up);
      }
      view->Invalidate(false);
      return;
    }
    if (camera.Perspective) {
      CPlane3d sides[4];
      // Moves each side plane, without turning it, until it touches its extreme point. The view
      // angles stay the same, so the eye must lie where the moved planes meet: left and right in
      // one line, bottom and top in another.
      for (int index = 0; index < 4; ++index) sides[index] = CPlane3d(extremes_[index], planes_[index].GetNormal());
      CLine3d across, upright;
      if (!MeetingLine(sides[kLeft], sides[kRight], upright) || !MeetingLine(sides[kBottom], sides[kTop], across))
        return;
      CPoint3d first, second;
      // The two lines usually miss each other, so the closest point on each gives one candidate
      // eye, the first fitting the width and the second the height.
      if (!mirova::geometry::ClosestPointsOfLines(upright, across, first, second)) return;
      // The eye that fits both pairs is the one farther back.
      const bool takeFirst = ExtentsDot(first - second, direction) <= 0.0;
      CPoint3d eye = takeFirst ? first : second;
      const CPoint3d& a = takeFirst ? extremes_[kLeft] : extremes_[kBottom];
      const CPoint3d& b = takeFirst ? extremes_[kRight] : extremes_[kTop];
      const CPoint3d nearest = eye.Distance(a) <= eye.Distance(b) ? a : b;
      // Keeps the eye from sitting almost on the content: a nearest point only 0.5 ahead ends up
      // 1.55263 ahead.
      if (ExtentsDot(nearest - eye, direction) < 1.0) eye = eye - direction * 1.05263;
      const CLine3d sight(eye, direction);
      CPoint3d target = sight.ProjectPoint(box_.GetCenter());
      // The negated comparison catches a box centre behind the eye or level with it; the target
      // then keeps its former distance from the eye.
      if (!(sight.GetParameter(target) > 0.0)) target = eye + direction * camera.Eye.Distance(camera.Target);
      const CPoint3d projected = sight.ProjectPoint(nearest);
      if (ExtentsDot(projected - eye, direction) > 0.0) {
        const CVector3d back = eye - projected;
        // Backs off along the sight line for the margin: a nearest point 19 units ahead becomes 20
        // units ahead, since 19 / 0.95 = 20.
        eye = projected + back * (1.0 / 0.95);
      }
      definition->SetCameraLookAt(eye, target, camera.Up);
      view->Invalidate(false);
    } else {
      const CUnitVector3d right = definition->GetXAxis();
      const CUnitVector3d up = definition->GetYAxis();
      const double width = std::fabs(ExtentsDot(extremes_[kRight] - extremes_[kLeft], right));
      double height = std::fabs(ExtentsDot(extremes_[kTop] - extremes_[kBottom], up));
      const double ratio = definition->GetViewportHeight() / definition->GetViewportWidth();
      // The view is sized by its height, so content that is relatively wider than the viewport
      // needs a larger one. With a ratio of 0.5 and extents 40 wide by 10 high, 0.5 > 0.25 raises
      // the height to 20. The width test avoids dividing by zero for a point or an upright line.
      if (width > 0.000001 && ratio > height / width) height = ratio * width;
      CPoint3d middle;
      middle.SetWeighted(0.5, extremes_[kLeft], 0.5, extremes_[kRight]);
      CPoint3d centre;
      centre.SetWeighted(0.5, extremes_[kBottom], 0.5, extremes_[kTop]);
      CLine3d line;
      // The plane halfway between left and right and the plane halfway between bottom and top meet
      // in the line of sight through the middle of the content.
      if (!MeetingLine(CPlane3d(middle, right), CPlane3d(centre, up), line)) return;
      CPoint3d depthMiddle;
      depthMiddle.SetWeighted(0.5, extremes_[kNear], 0.5, extremes_[kFar]);
      const CPoint3d target = line.ProjectPoint(depthMiddle);
      const CPoint3d front = line.ProjectPoint(extremes_[kNear]);
      height /= 0.95;
      const double tangent = std::tan(camera.FOV * 0.5 * 0.0174532925199433);
      // The eye stands where the field of view, in degrees, would span the height: 90 degrees and
      // a height of 20 give a distance of 10. A nearly zero angle would send it towards infinity,
      // so 1 is used instead.
      const double distance = std::fabs(tangent) < 0.001 ? 1.0 : height * 0.5 / tangent;
      // Measured from the foremost point, the distance is at least one unit more than the near
      // plane's, so the near plane does not cut the content.
      const CPoint3d eye = front - direction * std::max(definition->GetNearPlane() + 1.0, distance);
      definition->SetCameraLookAt(eye, target, camera.Up);
      definition->SetHeight(height);
      view->Invalidate(false);
    }
    --counter;
  } while (counter >= 0);
}

bool CViewExtentsFinder::ComputeScreenBounds(CBoundingBox2d& box, const std::vector<CDrawingElement*>* entities) {
  box = CBoundingBox2d();
  IDesignView* view = GetView();
  const CViewDefinition* definition = view != nullptr ? view->GetViewDefinitionConst() : nullptr;
  if (definition == nullptr) return false;
  definition->GetCameraTransform(cameraTransform_);
  // Zero tells AddPoint to project in parallel, without the division by depth.
  clipDistance_ = definition->GetCamera().Perspective ? definition->GetNearPlane() : 0.0;
  target2D_ = &box;
  mode2D_ = true;
  BeginTraversal(false);
  const int savedMode = view->GetDisplayMode();
  // The walk runs in display mode 0; the former mode is put back before EndTraversal.
  view->SetDisplayMode(0);
  // A null pointer means the active component's entities, whereas an empty set is walked as it is
  // and yields false.
  const std::vector<CDrawingElement*> own = entities != nullptr ? std::vector<CDrawingElement*>() : ActiveEntities();
  bool any = false;
  for (CDrawingElement* element : entities != nullptr ? *entities : own) {
    if (element == nullptr || !element->IsVisible(view)) continue;
    // Set before the pick, so the answer can be true although all points were refused and the box
    // stayed empty.
    any = true;
    element->Pick(this, 4);
  }
  view->SetDisplayMode(savedMode);
  EndTraversal(false);
  mode2D_ = false;
  // The box belongs to the caller, so the pointer to it must not outlive this call.
  target2D_ = nullptr;
  return any;
}

bool CViewExtentsFinder::FitScreenBounds(const std::vector<CDrawingElement*>* entities) {
  CBoundingBox2d box;
  // The second test catches the empty box that a true answer still allows.
  if (!ComputeScreenBounds(box, entities) || box.xmin > box.xmax) return false;
  CViewDefinition* definition = GetView()->GetViewDefinition();
  double left = 0, right = 0, bottom = 0, top = 0;
  definition->GetFrustumExtents(left, right, bottom, top, false);
  const double width = right - left;
  const double height = top - bottom;
  if (width <= 0.0 || height <= 0.0) return false;
  // The tighter direction decides: a box of 1 by 0.8 in a frustum of 2 by 1 gives ratios 0.5 and
  // 0.8, hence a zoom of 0.84.
  const double zoom = 1.05 * std::max((box.xmax - box.xmin) / width, (box.ymax - box.ymin) / height);
  const auto centre = box.GetCenter();
  // The centre is passed as a fraction of the frustum's size: x = 0.5 in a width of 2 becomes
  // 0.25.
  definition->SetImagePanZoom(true, zoom, centre.x / width, centre.y / height);
  GetView()->Invalidate(false);
  return true;
}
