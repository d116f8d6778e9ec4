// Triangle lists and segment lists cut by a plane (section fills and cut
// lines), and the test of a point against one triangle.
#pragma once

#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/segment_algorithms.h"

namespace mirova::geometry {

// A triangle list is a flat point list, three per triangle; a segment list
// is a flat point list, two per segment.

// Appends the parts of the triangles on the front side of the plane
// (n.p + d > 0), each keeping its orientation; a triangle that only touches
// the plane from the front comes out unchanged, one lying in it is dropped, as
// is one with a corner that is not a finite number. Returns the number of
// points in out afterwards; 0, with nothing appended, when the input is not
// whole triangles.
int ClipTrianglesToPlane(const std::vector<CPoint3d>& triangles, const CPlane3d& plane, std::vector<CPoint3d>& out);

// Replaces out with the part of the closed polygon (the last point joined
// back to the first) on the side where n.p + d > -tolerance: points on the
// plane are kept, a point within the model tolerance of the one before is
// skipped, and each edge that crosses the plane adds its crossing. The
// points keep the polygon's order. False when nothing is left.
bool ClipPolygonToPlane(const std::vector<CPoint3d>& polygon, const CPlane3d& plane, std::vector<CPoint3d>& out);

// Appends one segment for each triangle that the plane crosses: the crossings
// of its edges (p0, p1), (p1, p2), (p2, p0), first found first. A triangle
// that only touches the plane gives nothing. A trailing partial triangle is
// ignored.
void SliceTrianglesByPlane(const std::vector<CPoint3d>& triangles, const CPlane3d& plane,
                           std::vector<CPoint3d>& segments);

// Joins segments that share an end (within tol, per axis and by distance) into
// one, end to end, and drops repeats. Collinearity is not tested: the list is
// expected to hold the pieces of one planar cut. The order of the remaining
// segments is not kept. A list of odd length is left as it is.
void MergeTouchingSegments(std::vector<CPoint3d>& segments, double tol);

// The codes of the 2D polygon test (PolygonClass): kOnPolygonVertex
// within the model tolerance of a corner, of an edge, else inside or outside
// by the turn of the edges around the point. A triangle without area has no
// inside.
int ClassifyPointInTriangle(const CPoint3d& x, const CPoint3d& p, const CPoint3d& q, const CPoint3d& r);

}  // namespace mirova::geometry
