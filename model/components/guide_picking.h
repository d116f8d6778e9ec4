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

// Whether anything of the segment survives the pick's section planes. The
// helper answers for single points only until it hands out its planes, so a
// segment counts as cut away only when both its ends are.
bool SegmentSurvivesSections(IPickHelper* picker, const mirova::geometry::CPoint3d& start,
                             const mirova::geometry::CPoint3d& end);

}  // namespace guidepicking
