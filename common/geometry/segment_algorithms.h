// Algorithms on segments, lines and point lists given as plain arrays and
// vectors: 2D and 3D segment tests, closest approach, arcs, polyline offset
// and loop repair.
#pragma once

#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {

// Where two segments meet, one code per segment, summed.
enum SegmentMeeting : int {
  kMeetsFirstStart = 1,
  kMeetsFirstEnd = 2,
  kMeetsFirstInside = 4,
  kMeetsSecondStart = 8,
  kMeetsSecondEnd = 16,
  kMeetsSecondInside = 32,
};

// Results of CPoint2d::ClassifyInPolygon.
enum PolygonClass : int {
  kInsidePolygon = 1,
  kOnPolygonEdge = 2,
  kOnPolygonVertex = 4,
  kOutsidePolygon = 8,
};

// 2D segments.
double SegmentParameter2d(const CPoint2d& a, const CPoint2d& b, const CPoint2d& p);
// p near the carrier line of ab; t (not limited to [0, 1]) written when given.
bool IsOnLine2d(const CPoint2d& a, const CPoint2d& b, const CPoint2d& p, double* t = nullptr);
bool IntersectSegments2d(const CPoint2d& a, const CPoint2d& b, const CPoint2d& c, const CPoint2d& d,
                         CPoint2d* point = nullptr);

// 3D segments and lines.
double SegmentParameter(const CPoint3d& a, const CPoint3d& b, const CPoint3d& p);
bool IsProjectionOnSegment(const CPoint3d& p, const CPoint3d& a, const CPoint3d& b);
// The point of segment ab nearest the line through line.origin along u, with
// code 0 (parallel or degenerate), 1 (start), 2 (end) or 3 (inside).
int ClosestPointOnSegment(const CPoint3d& a, const CPoint3d& b, const CLine3d& line, const CUnitVector3d& u,
                          CPoint3d& point);
// The parameter along the line (origin o, unit direction u) of its closest
// approach to segment pq; true when that approach lies on the segment (or
// within the model tolerance of an end). A segment shorter than the
// tolerance stands for its midpoint, met when the line passes within the
// tolerance of it. Parallel lines never meet.
bool RayMeetsSegment(const CPoint3d& o, const CUnitVector3d& u, const CPoint3d& p, const CPoint3d& q, double& t);
// The flatness test of curve subdivision.
bool IsWithinRadius(const CPoint3d& c, const CPoint3d& p, const CPoint3d& q, double r);
bool ClosestParametersOfSegments(const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2, const CPoint3d& b2,
                                 double& s, double& t);
bool ClosestParametersOfLines(const CPoint3d& o1, const CUnitVector3d& u1, const CPoint3d& o2,
                              const CUnitVector3d& u2, double& s, double& t);
bool LineLineClosestPoints(const CPoint3d& o1, const CUnitVector3d& u1, const CPoint3d& o2, const CUnitVector3d& u2,
                           CPoint3d& p1, CPoint3d& p2);
double LineLineDistance(const CPoint3d& o1, const CUnitVector3d& u1, const CPoint3d& o2, const CUnitVector3d& u2);
// The SegmentMeeting codes summed (0 when apart, and s = t = -1 then).
int IntersectSegments3d(CPoint3d& point, const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2,
                        const CPoint3d& b2, double* s = nullptr, double* t = nullptr);
bool DoSegmentsIntersect(CPoint3d& point, const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2,
                         const CPoint3d& b2);
bool DoSegmentsIntersectAt(const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2, const CPoint3d& b2,
                           CPoint3d* point = nullptr);

// count points from angle 0 to sweep on the circle of radius r about centre
// in the frame (X, Y). A negative count is the vector's length error.
std::vector<CPoint3d> MakeArcPoints(const CPoint3d& centre, const CVector3d& xAxis, const CVector3d& yAxis,
                                    double r, double sweep, int count);
void FillArcPoints(const CPoint3d& centre, const CVector3d& xAxis, const CVector3d& yAxis, double r,
                   double sweep, int count, CPoint3d* points);

// Offsets a polyline (or closed loop) by dist in the plane of the normal,
// appending the points and one flag per edge (set where the offset edge runs
// backwards). Returns the number of points written.
int OffsetPolyline(double dist, const CUnitVector3d& normal, bool open, const std::vector<CPoint3d>& points,
                   std::vector<CPoint3d>& outPoints, std::vector<bool>& outFlags);

// Splits the last loop of the lists at its first self-intersection, recursively,
// appending the pieces and emptying degenerate ones. values may be null.
bool SplitSelfIntersectingLoop(std::vector<std::vector<CPoint3d>>& loops, std::vector<std::vector<double>>* values,
                               std::vector<std::vector<bool>>& flags, const CUnitVector3d& normal, bool flip,
                               bool closed);

// Removes runs of flagged vertices by extending the edge that enters each run.
// data, when given, runs parallel to the points.
bool CollapseFlaggedLoopVertices(std::vector<CPoint3d>& points, std::vector<void*>* data, std::vector<bool>& flags);

}  // namespace mirova::geometry
