// Homogeneous 4-component values (x, y, z, w) and their small helpers.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

struct CHomogeneous4d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;
};

// (x, y, z, 1)
CHomogeneous4d MakeHomogeneousPoint(const CPoint3d& p);
// (x, y, z, 0)
CHomogeneous4d MakeHomogeneousVector(const CVector3d& v);
// out = a - b, all four components.
void SubtractHomogeneous(const CHomogeneous4d& a, CHomogeneous4d& out, const CHomogeneous4d& b);
// out = b + t * c, all four components.
void AddScaledHomogeneous(CHomogeneous4d& out, const CHomogeneous4d& b, double t, const CHomogeneous4d& c);
// x, y, z divided by w, then w = 1; w is not tested.
void DivideByW(CHomogeneous4d& v);
// The same with |w| below 1e-10 first replaced by +1e-10.
void DivideByWGuarded(CHomogeneous4d& v);

}  // namespace mirova::geometry
