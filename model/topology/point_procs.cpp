/*
 * Folds the points of a walk, one call per point, into a running result: a box, a greatest
 * distance or two extents. Each Visit answers true, so none of these procedures ends the walk
 * early, and the results are read once it is over.
 */
#include "model/topology/point_procs.h"

#include <cmath>

#include "common/geometry/transform.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

namespace {

double PointProcsDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

bool CAccumulateExtents::Visit(const CPoint3d& point) {
  box_->Add(transform_ != nullptr ? transform_->TransformPoint(point) : point);
  return true;
}

bool CBoundsProc::Visit(const CPoint3d& point) {
  const CPoint3d p = transform_ != nullptr ? transform_->TransformPoint(point) : point;
  box_->AddXY(p.x, p.y);
  return true;
}

bool CDistanceFromLineProc::Visit(const CPoint3d& point) {
  const double distance = point.DistanceToLine(line_);
  if (distance > distance_) distance_ = distance;
  return true;
}

bool CCornersProc::Visit(const CPoint3d& point) {
  // The first point becomes the origin, so both ranges start at 0 and keep min <= 0 <= max. A
  // value can thus widen one end at most, which is why else-if is enough: 3, then -2 give -2..3, a
  // span of 5.
  if (!set_) {
    set_ = true;
    origin_ = point;
    min1_ = max1_ = min2_ = max2_ = 0.0;
    return true;
  }
  const CVector3d offset = point - origin_;
  const double d1 = PointProcsDot(offset, axis1_);
  if (d1 < min1_) {
    min1_ = d1;
  } else if (d1 > max1_) {
    max1_ = d1;
  }
  const double d2 = PointProcsDot(offset, axis2_);
  if (d2 < min2_) {
    min2_ = d2;
  } else if (d2 > max2_) {
    max2_ = d2;
  }
  return true;
}

double CCornersProc::GetSpan1() const { return std::abs(max1_ - min1_); }

double CCornersProc::GetSpan2() const { return std::abs(max2_ - min2_); }

// Lands on the corner only for axes of unit length that are perpendicular to each other.
CPoint3d CCornersProc::GetMinCorner() const { return origin_ + axis1_ * min1_ + axis2_ * min2_; }

CPoint3d CCornersProc::GetMaxCorner() const { return origin_ + axis1_ * max1_ + axis2_ * max2_; }
