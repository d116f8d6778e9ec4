// One cubic Bezier segment in space: the camera path between two scenes and
// the curved pieces of glyph outlines are built, evaluated and flattened with it.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

// Receives the points of a flattened segment, in order along the curve.
class IBezier3dDraw {
 public:
  // The answer is the receiver's own business (a drawer may report a failed
  // line); flattening goes on either way.
  virtual bool AddPoint(const CPoint3d& point) = 0;
  virtual ~IBezier3dDraw() = default;
};

class CBezierSegment3d {
 public:
  // B(t) = (1-t)^3 p0 + 3 (1-t)^2 t p1 + 3 (1-t) t^2 p2 + t^3 p3, t in [0, 1].
  CPoint3d p0, p1, p2, p3;

  // The zeroed segment.
  CBezierSegment3d() = default;
  CBezierSegment3d(const CPoint3d& p0_, const CPoint3d& p1_, const CPoint3d& p2_, const CPoint3d& p3_)
      : p0(p0_), p1(p1_), p2(p2_), p3(p3_) {}
  // Leaves start along startDirection and arrives along endDirection; the
  // inner points sit a third of the end-to-end distance out. The directions
  // are taken as given (callers pass unit ones).
  CBezierSegment3d(const CPoint3d& start, const CVector3d& startDirection, const CPoint3d& end,
                   const CVector3d& endDirection);

  void SetZero() { *this = CBezierSegment3d(); }

  CPoint3d PointAt(double t) const;
  // The zero vector where the construction collapses (all points equal).
  CUnitVector3d TangentAt(double t) const;
  void PointAndTangentAt(double t, CPoint3d& point, CUnitVector3d& tangent) const;
  // The halves at t = 0.5 and the point where they meet.
  void SplitHalf(CBezierSegment3d& left, CBezierSegment3d& right, CPoint3d& middle) const;
  // Both inner points within tolerance of the chord's line; a chord shorter
  // than the tolerance counts as flat.
  bool IsFlat(double tolerance) const;
  // Hands the end point of every flat piece to draw, never p0: the caller
  // starts the polyline. A tolerance that is not a positive number, or a
  // control point that is not finite, leaves nothing to refine: p3 alone is
  // handed over.
  void Flatten(IBezier3dDraw* draw, double tolerance) const;

 private:
  void FlattenTo(IBezier3dDraw& draw, double tolerance, int depth) const;
};

}  // namespace mirova::geometry
