// Planes from many points, and the point that best satisfies many planes.
#pragma once

#include <vector>

#include "common/geometry/plane3d.h"

namespace mirova::geometry {

// The least-squares plane of n points, oriented by their winding; true only
// when every point lies within kTolerance of it (the plane is written anyway
// once it could be solved).
bool FitPlaneToPoints(CPlane3d& plane, int n, const CPoint3d* points);

// Collects points until it holds three and then gives their plane, oriented
// by the right-hand rule on the three; further points are not taken.
class PlaneFitter {
 public:
  // False once three points are held.
  bool AddPoint(const CPoint3d& point);
  int GetPointCount() const { return count_; }
  // False with fewer than three points or when they are collinear (the plane
  // is then left alone).
  bool Compute(CPlane3d& plane) const;

 private:
  CPoint3d points_[3];
  int count_ = 0;
};

// The least-squares common point of the planes; true only when it lies within
// kTolerance of every one (written whenever the system could be solved).
bool IntersectPlanesLeastSquares(CPoint3d& point, const std::vector<CPlane3d>& planes);
bool IntersectPlanesLeastSquares(CPoint3d& point, int n, const CPlane3d* planes);

// Solves [saa sab sac; sab sbb sbc; sac sbc scc] p = -(sad, sbd, scd) by
// eliminating x first; false when a pivot vanishes.
bool SolveSymmetric3x3(double saa, double sbb, double scc, double sab, double sac, double sbc, double sad,
                       double sbd, double scd, CPoint3d& p);

}  // namespace mirova::geometry
