// What guides, control points and polylines share when a pick meets them:
// the point-on-ray test and the section seam of the pick helper.
#pragma once

namespace mirova::geometry {
class CPoint3d;
class CRay3d;
}  // namespace mirova::geometry
class IPickHelper;

namespace guidepicking {

// The point lies on the ray's line within the model tolerance, not a
// tolerance before its origin and, with a bounded end, not a tolerance
// beyond it; distance is its parameter along the ray.
bool PointMeetsRay(const mirova::geometry::CPoint3d& point, const mirova::geometry::CRay3d& ray, double& distance);

// Cuts the segment down to what the pick's section planes keep; false when
// nothing is left. The ends are left alone when the pick has no planes.
bool ClipSegmentToSections(IPickHelper* picker, mirova::geometry::CPoint3d& start, mirova::geometry::CPoint3d& end);

}  // namespace guidepicking
