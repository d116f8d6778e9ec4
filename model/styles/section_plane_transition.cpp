/*
 * Moves a component's section plane from one plane equation to another while a scene change runs.
 * BuildSectionPlaneTransitions pairs the current planes with the scene's by component and makes
 * transitions for the pairs that differ and for planes without a partner. The constructor fixes
 * the two end planes and a point on each, and PlaneAt blends between them without changing
 * anything. The caller runs Step with rising progress and ends with Finish, which sets the final
 * state and takes back the activation and cut display that Step changed for a leaving plane.
 */
#include "model/styles/section_plane_transition.h"

#include <algorithm>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/xyz_math.h"
#include "model/components/component.h"
#include "model/core/design_view.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_plane.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::detail::Dot;

namespace {

CComponent* ComponentOf(const CSectionPlane* plane) {
  return plane != nullptr ? dynamic_cast<CComponent*>(plane->GetParentComponent()) : nullptr;
}

CVector3d SectionPlaneTransitionAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

bool SectionPlaneTransitionIsZero(const CUnitVector3d& u) { return u.x == 0.0 && u.y == 0.0 && u.z == 0.0; }

// The plane with the given normal through the point half the component's
// diagonal behind its centre: the whole component lies on the kept side.
CPlane3d PlaneOutside(CComponent* component, const CUnitVector3d& normal, CPoint3d& centre) {
  const CBoundingBox3d bounds = component->GetBounds();
  centre = bounds.GetCenter();
  // No point of the box is further from its centre than half the diagonal, so with a diagonal of
  // 10 a plane 5 behind the centre cannot cut it.
  return CPlane3d(centre - SectionPlaneTransitionAsVector(normal) * (bounds.GetDiagonal() / 2.0), normal);
}

// This flips the display instead of setting it, so each call needs a second one to restore it;
// cutsToggled_ keeps count for Step and Finish.
void ToggleCuts(const CSectionPlane* plane) {
  CVellomarModel* model = plane->GetModel();
  if (model != nullptr && model->GetRenderingOptions() != nullptr)
    model->GetRenderingOptions()->ToggleSectionDisplay(kSectionDisplayCuts);
}

}  // namespace

std::unique_ptr<CSectionPlaneTransition> CSectionPlaneTransition::Create(CSectionPlane* from, CSectionPlane* to,
                                                                         IDesignView* view, bool cutsShown) {
  if ((from == nullptr && to == nullptr) || from == to) return nullptr;
  // The constructor uses each plane's component without a test, so planes without one are turned
  // away here.
  if ((from != nullptr && ComponentOf(from) == nullptr) || (to != nullptr && ComponentOf(to) == nullptr))
    return nullptr;
  return std::make_unique<CSectionPlaneTransition>(from, to, view, cutsShown);
}

CSectionPlaneTransition::CSectionPlaneTransition(CSectionPlane* from, CSectionPlane* to, IDesignView* view,
                                                 bool cutsShown)
    : From(from), To(to), CutsShown(cutsShown) {
  if (from != nullptr && to != nullptr) {
    StartPlane = from->GetPlane();
    EndPlane = to->GetPlane();
    StartPoint = StartPlane.ProjectPoint(ComponentOf(from)->GetBounds().GetCenter());
    EndPoint = EndPlane.ProjectPoint(ComponentOf(to)->GetBounds().GetCenter());
    const CUnitVector3d nA = StartPlane.GetNormal();
    const CUnitVector3d nB = EndPlane.GetNormal();
    // Only opposite normals need a turn: blending them directly would give a zero vector at x =
    // 0.5, which has no direction.
    if (!nA.IsParallelTo(nB) || nA == nB) return;
    // The plane turns over: it swings through the normal perpendicular to
    // its start that faces along the view.
    const CViewDefinition* definition = view != nullptr ? view->GetViewDefinition() : nullptr;
    CUnitVector3d up;
    CUnitVector3d xAxis;
    if (definition != nullptr) {
      up = definition->GetCamera().Up;
      xAxis = definition->GetXAxis();
    } else {
      CUnitVector3d::GetArbitraryAxes(nA, xAxis, up);
    }
    CUnitVector3d l(nA.Cross(up));
    // A view's up that runs along the start normal gives no cross product, so the x axis takes its
    // place.
    if (SectionPlaneTransitionIsZero(l)) l = CUnitVector3d(nA.Cross(xAxis));
    CUnitVector3d turn(l.Cross(nA));
    // The halfway normal is turn x start normal, the same product PlaneAt forms. Reversing turn
    // flips it, so that it does not point against the camera's direction.
    if (definition != nullptr &&
        Dot(CUnitVector3d(turn.Cross(nA)), definition->GetCamera().GetDirection()) < 0.0)
      turn.Reverse();
    TurnVector = SectionPlaneTransitionAsVector(turn);
    return;
  }
  CPoint3d centre;
  if (from != nullptr) {
    StartPlane = from->GetPlane();
    EndPlane = PlaneOutside(ComponentOf(from), StartPlane.GetNormal(), centre);
  } else {
    EndPlane = to->GetPlane();
    StartPlane = PlaneOutside(ComponentOf(to), EndPlane.GetNormal(), centre);
  }
  // Both points are projections of the same centre onto planes with the same normal, so the plane
  // slides straight along that normal.
  StartPoint = StartPlane.ProjectPoint(centre);
  EndPoint = EndPlane.ProjectPoint(centre);
}

CPlane3d CSectionPlaneTransition::PlaneAt(double x) const {
  const CPoint3d point = StartPoint + (EndPoint - StartPoint) * x;
  const CVector3d nA = SectionPlaneTransitionAsVector(StartPlane.GetNormal());
  const CVector3d nB = SectionPlaneTransitionAsVector(EndPlane.GetNormal());
  CVector3d normal;
  if (!TurnVector.IsValid()) {
    normal = nA + (nB - nA) * x;
  } else {
    const CVector3d m = SectionPlaneTransitionAsVector(CUnitVector3d(TurnVector.Cross(nA)));
    // The turn runs in two halves through m: x = 0.25 is midway from nA to m, x = 0.5 is m itself
    // and x = 0.75 is midway from m to nB.
    normal = x <= 0.5 ? nA + (m - nA) * (2.0 * x) : m + (nB - m) * (2.0 * x - 1.0);
  }
  return CPlane3d(point, CUnitVector3d(normal));
}

void CSectionPlaneTransition::Step(double x) {
  const CPlane3d plane = PlaneAt(x);
  UndoRecordingSuspender quiet;
  // Only a leaving plane needs this, and only on its first step. The flag is cleared at once so
  // that later steps do not flip the cut display again.
  if (To == nullptr && ActivatePending) {
    if (CComponent* component = ComponentOf(From)) component->SetActiveSectionPlane(From);
    ActivatePending = false;
    if (!CutsShown) {
      ToggleCuts(From);
      cutsToggled_ = true;
    }
  }
  (To != nullptr ? To : From)->SetPlaneAndNotify(plane, CutsShown);
}

void CSectionPlaneTransition::Finish() {
  UndoRecordingSuspender quiet;
  if (To != nullptr) {
    To->SetPlaneAndNotify(EndPlane, CutsShown);
    return;
  }
  // The slide was only for show: the plane goes back to where it started before it is deactivated,
  // so its own position is not lost.
  From->SetPlaneAndNotify(StartPlane, CutsShown);
  CComponent* component = ComponentOf(From);
  if (component != nullptr && component->GetActiveSectionPlane() == From) component->SetActiveSectionPlane(nullptr);
  if (cutsToggled_) {
    ToggleCuts(From);
    cutsToggled_ = false;
  }
}

std::vector<std::unique_ptr<CSectionPlaneTransition>> BuildSectionPlaneTransitions(
    std::vector<CSectionPlane*>& current, std::vector<CSectionPlane*>& scene, IDesignView* view, bool cutsShown) {
  std::vector<std::unique_ptr<CSectionPlaneTransition>> transitions;
  while (!current.empty()) {
    CSectionPlane* plane = current.back();
    current.pop_back();
    CComponent* component = ComponentOf(plane);
    CSectionPlane* partner = nullptr;
    const auto found = std::find_if(scene.begin(), scene.end(),
                                    [component](const CSectionPlane* p) { return ComponentOf(p) == component; });
    if (found != scene.end()) {
      partner = *found;
      scene.erase(found);
    }
    // A plane found in both lists needs no transition. Its partner has already been taken out of
    // scene, so it does not come in from outside either.
    if (partner == plane || component == nullptr) continue;
    if (auto transition = CSectionPlaneTransition::Create(plane, partner, view, cutsShown))
      transitions.push_back(std::move(transition));
  }
  while (!scene.empty()) {
    CSectionPlane* plane = scene.back();
    scene.pop_back();
    if (auto transition = CSectionPlaneTransition::Create(nullptr, plane, view, cutsShown))
      transitions.push_back(std::move(transition));
  }
  return transitions;
}
