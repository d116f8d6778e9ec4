/*
 * Tests whether a point lies on a pick ray by projecting it onto the ray, and leaves segment
 * clipping to the pick's section clipper.
 */
#include "model/components/guide_picking.h"

#include "common/geometry/ray3d.h"
#include "common/geometry/tolerance.h"
#include "model/core/design_view.h"
#include "model/styles/section_clipper.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::kTolerance;

namespace guidepicking {

bool PointMeetsRay(const CPoint3d& point, const CRay3d& ray, double& distance) {
  if (point.DistanceSquaredToLine(ray.origin, ray.direction) >= kTolerance * kTolerance) return false;
  // With a unit direction t is a length: origin 0, direction +x and a point at x = 5 give 5. A
  // miss leaves distance unchanged.
  const double t = (point.x - ray.origin.x) * ray.direction.x + (point.y - ray.origin.y) * ray.direction.y +
                   (point.z - ray.origin.z) * ray.direction.z;
  if (t <= -kTolerance) return false;
  if (ray.IsEndBounded() && t - ray.end >= kTolerance) return false;
  distance = t;
  return true;
}

bool ClipSegmentToSections(IPickHelper* picker, CPoint3d& start, CPoint3d& end) {
  const CSectionClipper* clipper = picker->GetSectionClipper();
  return clipper == nullptr || clipper->GetEntryCount() == 0 || clipper->ClipSegment(start, end);
}

}  // namespace guidepicking
