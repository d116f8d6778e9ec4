/*
 * Walks the root component's visible entities and gathers those of their vertices that project
 * into the viewport, to tell where to orbit and where the shown content is centred. Collect picks
 * each entity with the finder itself as the helper; the answers arrive through TestSegment and
 * TestPoint in AddPoint, which fills the count, the depth sum and the box. FindPivot and
 * FindCentre set the depth limit first, run Collect, and fall back to other points when the count
 * stays zero. Eye, viewport size and centre direction are read once at construction, so a finder
 * belongs to the camera it was built with.
 */
#include "viewer/view/view_center_finder.h"

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "model/components/component.h"
#include "model/components/instance_path.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/text.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

namespace {

template <class A, class B>
double CentreDot(const A& a, const B& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

CViewCenterFinder::CViewCenterFinder(IDesignView* view) : CPickHelper(view) {
  SetPickKind(4);
  const CViewDefinition* definition = view != nullptr ? view->GetViewDefinitionConst() : nullptr;
  if (definition == nullptr) return;
  width_ = definition->GetViewportWidth();
  height_ = definition->GetViewportHeight();
  int cx = 0, cy = 0;
  definition->GetViewportCenter(cx, cy);
  // Depths are measured along this ray, and FindPivot lays its averaged result on it.
  centreDirection_ = view->GetPickRay(cx, cy).direction;
  eye_ = definition->GetCamera().Eye;
}

void CViewCenterFinder::AddPoint(const CPoint3d& local) {
  IDesignView* view = GetView();
  if (view == nullptr) return;
  const CPoint3d point = view->HasTransform() ? view->GetTransform().TransformPoint(local) : local;
  CPoint3d screen;
  if (!view->GetViewDefinitionConst()->WorldToScreen(point, screen)) return;
  if (screen.z < 0.0 || screen.z > 1.0) return;
  if (screen.x < 0.0 || screen.x > width_ || screen.y < 0.0 || screen.y > height_) return;
  const double depth = CentreDot(point - eye_, centreDirection_);
  // Points at or beyond the limit still enter the box but neither count nor sum, so the box can be
  // filled while count_ is zero. With a limit of 20, depths 8, 12 and 30 leave a count of 2 and a
  // sum of 20.
  if (depth < depthLimit_) {
    ++count_;
    sum_ += depth;
  }
  box_.Add(point);
}

int CViewCenterFinder::TestSegment(const CPoint3d& start, const CPoint3d& end) {
  AddPoint(start);
  AddPoint(end);
  return 1;
}

int CViewCenterFinder::TestPoint(const CPoint3d& point) {
  AddPoint(point);
  return 1;
}

void CViewCenterFinder::Collect() {
  // Everything but depthLimit_ starts afresh; the limit is the caller's input and carries over
  // from one run to the next.
  complete_ = true;
  count_ = 0;
  sum_ = 0.0;
  box_ = CBoundingBox3d();
  IDesignView* view = GetView();
  CVellomarModel* model = view != nullptr ? view->GetModel() : nullptr;
  if (model == nullptr || model->GetRootComponent() == nullptr) return;
  // The root's entities lie in the world: the view keeps its frame while the
  // edit context tells what the open component hides.
  view->BeginModelContext(true);
  CComponent* root = model->GetRootComponent();
  const bool open = model->GetActiveComponent() != root;
  const CRenderingOptions* options = view->GetRenderingOptions();
  const bool inactiveHidden = open && options != nullptr && options->GetInactiveHidden();
  const bool instanceHidden = open && options != nullptr && options->GetInstanceHidden();
  const CInstancePath& path = model->GetEditPath();
  // The root's entity that leads to the open component; it escapes both hiding tests below.
  CDrawingElement* activeInstance = path.GetInstanceCount() > 0 ? path.GetFirst() : nullptr;
  root->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr || !element->IsDrawingElement() || !element->IsVisible(view)) return;
    const int type = element->GetType();
    if (type == EntityType::kText && static_cast<CText*>(element)->GetLeaderType() == CText::kScreenText) return;
    if (inactiveHidden && element != activeInstance) return;
    if (instanceHidden && element != activeInstance &&
        (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage))
      return;
    if (element->Pick(this, 4) == 0) complete_ = false;
  });
  view->EndModelContext(true);
  // From here on sum_ holds the average depth, 20 / 2 = 10 in the example at AddPoint.
  if (count_ > 0) sum_ /= count_;
}

CPoint3d CViewCenterFinder::FindPivot(int x, int y) {
  IDesignView* view = GetView();
  const CViewDefinition* definition = view != nullptr ? view->GetViewDefinitionConst() : nullptr;
  if (definition == nullptr) return CPoint3d();
  const double nearDistance = definition->GetNearPlane();
  const CCamera camera = definition->GetCamera();
  const CUnitVector3d direction = camera.GetDirection();
  CPoint3d picked;
  bool hit = false;
  {
    CPickHelper pick(view, x, y, 0);
    hit = pick.PickPoint(picked);
  }
  if (!hit) {
    int cx = 0, cy = 0;
    definition->GetViewportCenter(cx, cy);
    CPickHelper pick(view, cx, cy, 0);
    hit = pick.PickPoint(picked);
  }
  const double depth = hit ? CentreDot(picked - camera.Eye, direction) : 0.0;
  // Twice the picked depth keeps a distant background from dragging the average away: a pick at
  // depth 10 counts only vertices nearer than 20. Without a usable hit the limit keeps its earlier
  // value.
  if (hit && depth > nearDistance) depthLimit_ = 2.0 * depth;
  Collect();
  if (count_ > 0) return eye_ + centreDirection_ * sum_;
  if (hit && depth > nearDistance) return picked;
  CPoint3d pivot = camera.Target;
  CVellomarModel* model = view->GetModel();
  CComponent* active = model != nullptr ? model->GetActiveComponent() : nullptr;
  if (active != nullptr && active != model->GetRootComponent()) {
    const CBoundingBox3d& box = active->GetFreshBounds();
    CPlane3d planes[6];
    definition->GetFrustumPlanes(planes[0], planes[1], planes[2], planes[3], planes[4], planes[5]);
    // An empty box has its minimum above its maximum; it counts as outside, so the camera's target
    // stays the pivot.
    bool outside = box.xmin > box.xmax;
    for (const CPlane3d& plane : planes) outside = outside || plane.ClassifyBox(box) == 1;
    if (!outside && !box.Contains(camera.Target)) pivot = active->GetBoundsCenter();
  }
  return pivot;
}

CPoint3d CViewCenterFinder::FindCentre() {
  // Without a limit each vertex that enters the box is also counted, so a zero count means an
  // empty box.
  depthLimit_ = std::numeric_limits<double>::infinity();
  Collect();
  if (count_ > 0) return box_.GetCenter();
  IDesignView* view = GetView();
  CVellomarModel* model = view != nullptr ? view->GetModel() : nullptr;
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetFreshBounds().GetCenter() : CPoint3d();
}
