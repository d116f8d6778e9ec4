// Where the orbit tool pivots and where the centre of what the view shows
// lies: the visible entities hand their vertices to the finder, which keeps
// those that project into the viewport.
#pragma once

#include <limits>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "viewer/view/pick_helper.h"

class CViewCenterFinder : public CPickHelper {
 public:
  explicit CViewCenterFinder(IDesignView* view);

  // The orbit pivot for a press at the pixel.
  mirova::geometry::CPoint3d FindPivot(int x, int y);
  // The centre of the collected vertices' box, or of the root component's
  // bounds when nothing was collected.
  mirova::geometry::CPoint3d FindCentre();
  void Collect();
  void AddPoint(const mirova::geometry::CPoint3d& point);

  int GetCount() const { return count_; }
  // The average depth after Collect.
  double GetDepth() const { return sum_; }
  bool IsComplete() const { return complete_; }
  const mirova::geometry::CBoundingBox3d& GetBox() const { return box_; }
  void SetDepthLimit(double limit) { depthLimit_ = limit; }

  // --- the pick helper's answers: vertices go to AddPoint --------------------
  bool CollectsHits() override { return false; }
  void AddHit(CEntity* /*entity*/, bool /*force*/, bool /*useHitValue*/) override {}
  int TestSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end) override;
  int TestPoint(const mirova::geometry::CPoint3d& point) override;

 private:
  mirova::geometry::CBoundingBox3d box_;
  int count_ = 0;
  double sum_ = 0.0;
  bool complete_ = true;
  mirova::geometry::CPoint3d eye_;
  double depthLimit_ = std::numeric_limits<double>::infinity();
  mirova::geometry::CUnitVector3d centreDirection_;
  double width_ = 0.0;
  double height_ = 0.0;
};
