// One value for infinite lines, rays and segments: a line with a parameter
// interval whose ends may be unbounded.
#pragma once

#include "common/geometry/line3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {

class CBoundingBox3d;
class CPlane3d;

class CBoundedLine3d {
 public:
  // A start at or below -kUnbounded, or an end at or above it, is an open end.
  static constexpr double kUnbounded = 1e30;

  // The point at parameter t is origin + t * direction.
  CPoint3d origin;
  CUnitVector3d direction;
  double start = -kUnbounded;
  double end = kUnbounded;

  // The z axis, unbounded both ways.
  CBoundedLine3d() = default;

  // The segment from p to q (a zero direction and length when they coincide).
  static CBoundedLine3d FromPoints(const CPoint3d& p, const CPoint3d& q);
  // The line's origin and direction; each end open when its flag says so,
  // else at parameter 0 (start) or 1 (end).
  static CBoundedLine3d FromOriginDirection(const CLine3d& line, bool startUnbounded, bool endUnbounded);
  static CBoundedLine3d FromOriginDirection(const CPoint3d& origin, const CUnitVector3d& direction,
                                            bool startUnbounded, bool endUnbounded) {
    return FromOriginDirection(CLine3d(origin, direction), startUnbounded, endUnbounded);
  }

  bool IsStartBounded() const { return start > -kUnbounded; }
  bool IsEndBounded() const { return end < kUnbounded; }
  // The point at the start (end) parameter is written even for an open end;
  // false then.
  bool GetStartPoint(CPoint3d& point) const;
  bool GetEndPoint(CPoint3d& point) const;
  // A line open at one end only, as a ray from its bounded end pointing along it.
  bool GetRay(CLine3d& ray) const;

  bool IsDegenerate() const;
  bool IsValid() const;
  bool IntersectsBox(const CBoundingBox3d& box) const;
  // Keeps the part on the front side of the plane (n.p + d >= 0). False when
  // nothing, or less than the model tolerance, is left; a trimmed interval
  // stays trimmed even then.
  bool ClipToPlane(const CPlane3d& plane);
  // Moves the origin to the bounded start (or else the bounded end) so that
  // the interval keeps its points there, then takes the new direction as it is.
  void SetDirection(const CUnitVector3d& newDirection);
  bool IsEqual(const CBoundedLine3d& other, double tol) const;
  void SetStartUnbounded() { start = -kUnbounded; }
  void SetEndUnbounded() { end = kUnbounded; }

 private:
  CPoint3d PointAt(double t) const;
};

}  // namespace mirova::geometry
