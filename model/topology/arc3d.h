// A circular arc (or whole circle) between two angles on a circle; after a
// non-uniform transform its circle may have become an ellipse.
#pragma once

#include "common/geometry/circle3d.h"
#include "common/geometry/tolerance.h"

namespace mirova::geometry {

class CTransform;

class CArc3d : public CCircle3d {
 public:
  // Angles in radians from the x axis towards the y axis; the arc runs
  // counter-clockwise about the normal from start to end.
  double startAngle = 0.0;
  double endAngle = kTwoPi;

  // The zero circle with normal (0, 0, 1), as a whole circle.
  CArc3d() = default;
  // From p1 over p2 to p3; starts at angle 0 on p1.
  CArc3d(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3);
  CArc3d(const CPoint3d& centre, const CVector3d& xAxis, const CUnitVector3d& normal, double start, double end);
  // From the start point counter-clockwise about the normal to the angle of the end point.
  CArc3d(const CPoint3d& centre, const CPoint3d& startPoint, const CPoint3d& endPoint, const CUnitVector3d& normal);
  // The whole circle.
  explicit CArc3d(const CCircle3d& circle);
  CArc3d(const CArc3d&) = default;
  CArc3d& operator=(const CArc3d&) = default;
  ~CArc3d() override = default;

  // Takes the other arc's circle and keeps this arc's angles.
  void CopyFrom(const CArc3d& other);
  void SetAll(const CPoint3d& centre, const CVector3d& xAxis, const CVector3d& yAxis, const CPlane3d& plane,
              double radius, double start, double end);

  // Angles outside [-1e-6, 2pi + 1e-6] are first folded into it.
  CPoint3d PointAt(double angle) const;
  CPoint3d GetStartPoint() const { return PointAt(startAngle); }
  CPoint3d GetEndPoint() const { return PointAt(endAngle); }
  // The angle of the point seen from the centre, folded into [-1e-6, 2pi + 1e-6];
  // 0 when it cannot be told.
  double AngleOf(const CPoint3d& point) const;
  // The point on the circle (or ellipse) in the direction of the given point.
  CPoint3d ProjectRadially(const CPoint3d& point) const;
  // The map that carries the unit circle about the origin in the xy plane
  // onto the arc's ellipse; false when the ellipse is flat or an axis has no
  // length.
  bool GetUnitCircleFrame(CTransform& frame) const;
  // False once a transform has made the circle an ellipse.
  bool IsCircular() const;
  void Transform(const CTransform& transform);

  // Both angles 0, or with allowAnyStart a sweep of a whole turn.
  bool IsClosed(bool allowAnyStart) const;
  bool IsDegenerate() const;
  bool IsValid() const;
  bool IsEqual(const CArc3d& other, double tol) const;
};

}  // namespace mirova::geometry
