#include "model/topology/arc3d.h"

#include <cmath>

#include "common/geometry/transform.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

// Stored angles may stray this far outside [0, 2pi].
constexpr double kAngleSlack = 1e-6;

double FoldAngle(double angle) {
  if (!IsFiniteDouble(angle)) return angle;
  // Stepping by whole turns never ends once a turn is lost in the rounding.
  if (std::fabs(angle) > 64.0 * kTwoPi) angle = std::fmod(angle, kTwoPi);
  while (angle < -kAngleSlack) angle += kTwoPi;
  while (angle > kTwoPi + kAngleSlack) angle -= kTwoPi;
  return angle;
}

CVector3d NormalOf(const CPlane3d& plane) { return {plane.a, plane.b, plane.c}; }

// The map that carries the unit circle about the origin in the xy plane onto
// the arc's ellipse; false when the ellipse is flat or an axis has no length.
bool UnitCircleFrame(const CArc3d& arc, CTransform& frame) {
  const double lx = detail::SafeLength(arc.xAxis);
  const double ly = detail::SafeLength(arc.yAxis);
  if (lx == 0.0 || ly == 0.0) return false;
  CTransform axes(arc.xAxis / lx, arc.yAxis / ly, NormalOf(arc.plane), arc.center);
  // The axes of an ellipse need not be perpendicular: no transpose for an inverse.
  axes.isRigid = false;
  frame = axes * CTransform::Scaling(lx, ly, 1.0);
  return frame.IsInvertible();
}

}  // namespace

CArc3d::CArc3d(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3) : CCircle3d(p1, p2, p3) {
  const double through = AngleOf(p2);
  const double to = AngleOf(p3);
  endAngle = to;
  if (through > to) {
    // p2 lies beyond p3: the arc has to go round the other way.
    plane.Reverse();
    yAxis = NormalOf(plane).Cross(xAxis);
    endAngle = kTwoPi - to;
  }
}

CArc3d::CArc3d(const CPoint3d& centre, const CVector3d& xAxis_, const CUnitVector3d& normal, double start,
               double end)
    : CCircle3d(centre, xAxis_, normal), startAngle(start), endAngle(end) {}

CArc3d::CArc3d(const CPoint3d& centre, const CPoint3d& startPoint, const CPoint3d& endPoint,
               const CUnitVector3d& normal)
    : CCircle3d(centre, startPoint - centre, normal) {
  endAngle = AngleOf(endPoint);
}

CArc3d::CArc3d(const CCircle3d& circle) : CCircle3d(circle) {}

void CArc3d::CopyFrom(const CArc3d& other) { static_cast<CCircle3d&>(*this) = other; }

void CArc3d::SetAll(const CPoint3d& centre, const CVector3d& xAxis_, const CVector3d& yAxis_,
                    const CPlane3d& plane_, double radius_, double start, double end) {
  center = centre;
  xAxis = xAxis_;
  yAxis = yAxis_;
  plane = plane_;
  radius = radius_;
  startAngle = start;
  endAngle = end;
}

CPoint3d CArc3d::PointAt(double angle) const {
  const double a = FoldAngle(angle);
  CPoint3d p = center;
  p += xAxis * std::cos(a);
  p += yAxis * std::sin(a);
  return p;
}

double CArc3d::AngleOf(const CPoint3d& point) const {
  CArc3d unit = *this;
  CPoint3d p = point;
  if (!IsCircular()) {
    CTransform frame;
    if (!UnitCircleFrame(*this, frame)) return 0.0;
    const CTransform inverse = frame.Inverse();
    unit.Transform(inverse);
    p = inverse.TransformPoint(p);
  }
  const CVector3d u = detail::AsVector(CUnitVector3d(unit.plane.ProjectPoint(p) - unit.center));
  const double angle =
      std::atan2(detail::Dot(unit.xAxis.Cross(u), NormalOf(unit.plane)), detail::Dot(unit.xAxis, u));
  if (!IsFiniteDouble(angle)) return 0.0;
  return FoldAngle(angle);
}

CPoint3d CArc3d::ProjectRadially(const CPoint3d& point) const {
  CTransform frame;
  if (IsCircular() || !UnitCircleFrame(*this, frame)) {
    return center.Offset(radius, detail::AsVector(CUnitVector3d(point - center)));
  }
  const CTransform inverse = frame.Inverse();
  CArc3d unit = *this;
  unit.Transform(inverse);
  const CPoint3d p = inverse.TransformPoint(point);
  return frame.TransformPoint(unit.center.Offset(unit.radius, detail::AsVector(CUnitVector3d(p - unit.center))));
}

bool CArc3d::GetUnitCircleFrame(CTransform& frame) const { return UnitCircleFrame(*this, frame); }

bool CArc3d::IsCircular() const {
  const double lx = detail::SafeLength(xAxis);
  const double ly = detail::SafeLength(yAxis);
  // Without both axes there is no circle to speak of.
  if (lx == 0.0 || ly == 0.0) return false;
  if (std::fabs(lx - ly) >= kTolerance) return false;
  const CVector3d x = xAxis / lx;
  const CVector3d y = yAxis / ly;
  if (std::fabs(detail::Dot(x, y)) >= kTolerance) return false;
  return plane.GetNormal().IsParallelTo(CUnitVector3d(x.Cross(y)));
}

void CArc3d::Transform(const CTransform& transform) {
  center = transform.TransformPoint(center);
  plane = transform.TransformPlane(plane);
  xAxis = transform.TransformVector(xAxis);
  yAxis = transform.TransformVector(yAxis);
  // A mirroring transform turns the axes the other way round the normal.
  if (detail::Dot(NormalOf(plane), xAxis.Cross(yAxis)) < 0.0) plane.Reverse();
  UpdateDerived(false);
}

bool CArc3d::IsClosed(bool allowAnyStart) const {
  if (std::fabs(startAngle) < kAngleSlack && std::fabs(endAngle) < kAngleSlack) return true;
  return allowAnyStart && std::fabs(kTwoPi - std::fabs(endAngle - startAngle)) < kAngleSlack;
}

bool CArc3d::IsDegenerate() const { return std::fabs(startAngle - endAngle) < kTolerance; }

bool CArc3d::IsValid() const {
  return IsFiniteDouble(startAngle) && IsFiniteDouble(endAngle) && CCircle3d::IsValid();
}

bool CArc3d::IsEqual(const CArc3d& other, double tol) const {
  return CCircle3d::IsEqual(other, tol) && std::fabs(startAngle - other.startAngle) <= tol &&
         std::fabs(endAngle - other.endAngle) <= tol;
}

}  // namespace mirova::geometry
