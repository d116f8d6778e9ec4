// A circle in space: centre, the axis its angles start from (its length is the
// radius), its plane and the axis a quarter turn on.
#pragma once

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

class CCircle3d {
 public:
  CPoint3d center;
  // From the centre to the point at angle 0.
  CVector3d xAxis;
  // Unit normal and offset; the circle turns counter-clockwise about the normal.
  CPlane3d plane;
  // |xAxis|, kept beside it.
  double radius = 0.0;
  // normal x xAxis, not renormalised: the point at a quarter turn is centre + yAxis.
  // After a non-uniform transform it is simply the image of that axis.
  CVector3d yAxis;

  // Everything zero but the normal (0, 0, 1).
  CCircle3d() = default;
  // Through the three points, turning from p1 over p2 to p3. Points on (or
  // nearly on) one line give a circle of radius about 1e9 that stands in for
  // the straight line through them.
  CCircle3d(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3);
  CCircle3d(const CPoint3d& centre, const CVector3d& xAxis, const CUnitVector3d& normal);
  CCircle3d(const CCircle3d&) = default;
  CCircle3d& operator=(const CCircle3d&) = default;
  virtual ~CCircle3d() = default;

  void Set(const CPoint3d& centre, const CVector3d& xAxis, const CUnitVector3d& normal);
  // The circle through three points without the straight-line stand-in: false,
  // and the circle unchanged, when the points do not fix one.
  bool SetThroughPoints(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3);
  // Radius from the x axis, offset from the centre, and with the flag the y
  // axis from the normal and the x axis.
  void UpdateDerived(bool withYAxis);

  // The normal becomes v / |v| and the offset d / |v|; false and nothing
  // changed for a zero vector.
  bool SetNormal(const CVector3d& v);
  // Takes v as the normal (offset kept) only when it already has unit length.
  bool SetNormalIfUnit(const CVector3d& v);
  // Scales both axes to the new radius; false below the model tolerance.
  bool SetRadius(double radius);

  bool IsValid() const;
  bool IsEqual(const CCircle3d& other, double tol) const;
  // Same centre, plane in either orientation and radius; the axes may differ.
  bool IsSameCircle(const CCircle3d& other) const;

 private:
  void SetStraightLineStandIn(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3);
};

}  // namespace mirova::geometry
