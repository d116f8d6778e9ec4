// How a component's active section plane glides during a scene change: from
// where it is to where the scene puts it, out of the component when the scene
// drops it, and in from outside when the scene adds it.
#pragma once

#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

class CSectionPlane;
class IDesignView;

// The moves are made outside the undo log; the planes must outlive it.
class CSectionPlaneTransition {
 public:
  // Null for two nulls, for the same plane twice and for a plane without a
  // parent.
  static std::unique_ptr<CSectionPlaneTransition> Create(CSectionPlane* from, CSectionPlane* to, IDesignView* view,
                                                         bool cutsShown);
  // At least one plane; they differ. The view's camera decides which way a
  // plane turning over swings.
  CSectionPlaneTransition(CSectionPlane* from, CSectionPlane* to, IDesignView* view, bool cutsShown);

  // Moves the plane to the equation at progress x (0 to 1, not decreasing).
  void Step(double x);
  // The planes in their final state.
  void Finish();

  // The equation at progress x.
  mirova::geometry::CPlane3d PlaneAt(double x) const;

  CSectionPlane* From = nullptr;
  CSectionPlane* To = nullptr;
  mirova::geometry::CPlane3d StartPlane;
  mirova::geometry::CPlane3d EndPlane;
  mirova::geometry::CPoint3d StartPoint;
  mirova::geometry::CPoint3d EndPoint;
  // Zero, or what fixes the halfway normal of a plane turning over.
  mirova::geometry::CVector3d TurnVector{0, 0, 0};
  // A leaving plane is made active again for its slide, once.
  bool ActivatePending = true;
  // The destination shows cuts; the moves post "Section Transition" only then.
  bool CutsShown = true;

 private:
  // The model's section-cut display flips while a leaving plane slides under
  // a destination that hides cuts; Finish flips it back only when it did.
  bool cutsToggled_ = false;
};

// One transition per component whose active plane changes: the current planes
// paired from the last with the scene's plane of the same component, then the
// scene planes left over. Both lists are emptied.
std::vector<std::unique_ptr<CSectionPlaneTransition>> BuildSectionPlaneTransitions(
    std::vector<CSectionPlane*>& current, std::vector<CSectionPlane*>& scene, IDesignView* view, bool cutsShown);
