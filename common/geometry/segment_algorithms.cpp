/*
 * Measures and intersects segments, lines and polygons in 2D and 3D, and builds on that to offset,
 * split and clean up loops. Most routines reduce to a parameter along a segment or line, handle
 * the too short or parallel case first, and then accept a result either by its range or by
 * nearness to an end. The 3D meeting test serves the simpler yes-or-no forms and the loop
 * splitter. The loop routines keep per-edge lists beside the points, where entry k belongs to the
 * edge from point k to the next, so points and entries must move together.
 */
#include "common/geometry/segment_algorithms.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

// 2D helpers on points used as vectors.
CPoint2d Sub2(const CPoint2d& a, const CPoint2d& b) { return {a.x - b.x, a.y - b.y}; }
double Dot2(const CPoint2d& a, const CPoint2d& b) { return a.x * b.x + a.y * b.y; }
CPoint2d Along2(const CPoint2d& a, double t, const CPoint2d& v) { return {a.x + t * v.x, a.y + t * v.y}; }
CPoint2d Mid2(const CPoint2d& a, const CPoint2d& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
bool Near2(const CPoint2d& a, const CPoint2d& b) { return a.IsWithin(b, kTolerance); }

bool Near(const CPoint3d& a, const CPoint3d& b) { return a.IsWithin(b, kTolerance); }

CPoint3d Mid(const CPoint3d& a, const CPoint3d& b) {
  CPoint3d m;
  m.SetWeighted(0.5, a, 0.5, b);
  return m;
}


}  // namespace

// Counts the edges crossed by a ray from the point towards positive x; an odd count means inside.
// For the square (0, 0), (2, 0), (2, 2), (0, 2) and the point (1, 1), the right edge lies 1 ahead
// and counts, the left lies 1 behind and does not, so the count is 1.
int CPoint2d::ClassifyInPolygon(const CPoint2d* polygon, int n) const {
  if (n <= 0) return kOutsidePolygon;
  const CPoint2d& p = *this;
  // Tested before the loop because the first edge starts at this vertex and could otherwise report
  // an edge hit for it.
  if (polygon[n - 1].IsWithin(p, kTolerance)) return kOnPolygonVertex;
  const auto side = [&p](const CPoint2d& v) {
    const double dy = v.y - p.y;
    // Vertices within the tolerance of the point's height count as level with it, which keeps the
    // division by the height difference below away from tiny values.
    if (std::fabs(dy) < kTolerance) return 0;
    return dy > 0 ? 1 : -1;
  };
  int crossings = 0;
  const CPoint2d* prev = &polygon[n - 1];
  for (int k = 0; k < n; ++k) {
    const CPoint2d& cur = polygon[k];
    if (cur.IsWithin(p, kTolerance)) return kOnPolygonVertex;
    const int sp = side(*prev);
    const int sc = side(cur);
    if (sp == sc) {
      // Both ends are level with the point or on the same side; a level edge contains it when the
      // ends lie on opposite sides in x.
      if (sp == 0 && (p.x - cur.x) * (p.x - prev->x) < 0) return kOnPolygonEdge;
    } else {
      const CPoint2d e = Sub2(cur, *prev);
      const double ee = Dot2(e, e);
      if (ee >= kToleranceSquared) {
        const double t = Dot2(Sub2(p, *prev), e) / ee;
        if (t > 0 && t < 1 && Along2(*prev, t, e).IsWithin(p, kTolerance)) return kOnPolygonEdge;
      }
      // The sides differ, so a zero sum means one end above and one below: a true crossing, with x
      // its distance ahead of the point.
      if (sp + sc == 0) {
        const double x = (p.y - prev->y) * (cur.x - prev->x) / (cur.y - prev->y) + prev->x - p.x;
        if (std::fabs(x) < kTolerance) return kOnPolygonEdge;
        if (x > 0) ++crossings;
      } else if (sp + sc == -1) {
        const CPoint2d& inBand = sp == 0 ? *prev : cur;
        if (inBand.x > p.x) ++crossings;
      }
    }
    prev = &cur;
  }
  return (crossings % 2 == 1) ? kInsidePolygon : kOutsidePolygon;
}

double SegmentParameter2d(const CPoint2d& a, const CPoint2d& b, const CPoint2d& p) {
  const CPoint2d v = Sub2(b, a);
  const double vv = Dot2(v, v);
  // Too short to give a direction; 0 makes the callers fall back on a. Otherwise a = (0, 0), b =
  // (4, 0) and p = (1, 3) give 4 / 16 = 0.25.
  if (vv < kToleranceSquared) return 0.0;
  return Dot2(Sub2(p, a), v) / vv;
}

bool IsOnLine2d(const CPoint2d& a, const CPoint2d& b, const CPoint2d& p, double* t) {
  // The parameter is not limited to 0..1, so points beyond a and b are on the line too, and t is
  // written even when the answer is false.
  const double u = SegmentParameter2d(a, b, p);
  if (t) *t = u;
  return Along2(a, u, Sub2(b, a)).IsWithin(p, kTolerance);
}

namespace {

// P near an end of ab, or its foot on ab near P with the foot inside the segment.
bool NearSegment2d(const CPoint2d& a, const CPoint2d& b, const CPoint2d& p) {
  if (Near2(p, a) || Near2(p, b)) return true;
  const CPoint2d v = Sub2(b, a);
  // Divides by the squared length, so ab must not be degenerate; IntersectSegments2d rules that
  // out before each call.
  const double u = Dot2(Sub2(p, a), v) / Dot2(v, v);
  return Near2(Along2(a, u, v), p) && u >= 0 && u <= 1;
}

}  // namespace

// The point is written on every path, also when the answer is false, so it has meaning only after
// true. Degenerate segments are replaced by their midpoints.
bool IntersectSegments2d(const CPoint2d& a, const CPoint2d& b, const CPoint2d& c, const CPoint2d& d,
                         CPoint2d* point) {
  CPoint2d scratch;
  CPoint2d& out = point ? *point : scratch;
  const CPoint2d ab = Sub2(b, a);
  const CPoint2d cd = Sub2(d, c);
  if (Dot2(ab, ab) < kToleranceSquared) {
    out = Mid2(a, b);
    if (Dot2(cd, cd) < kToleranceSquared) return Near2(out, Mid2(c, d));
    return NearSegment2d(c, d, out);
  }
  if (Dot2(cd, cd) < kToleranceSquared) {
    out = Mid2(c, d);
    return NearSegment2d(a, b, out);
  }
  // The cross product of the two directions, zero when they are parallel. In that case no single
  // crossing exists and the ends of cd are tried on ab instead.
  const double k = cd.y * ab.x - cd.x * ab.y;
  if (std::fabs(k) < kZeroLength) {
    out = c;
    if (NearSegment2d(a, b, c)) return true;
    out = d;
    return NearSegment2d(a, b, d);
  }
  const CPoint2d ca = Sub2(c, a);
  // Fraction along ab, as m below is along cd. For a = (0, 0), b = (4, 0), c = (1, -1), d = (1,
  // 3), k is 16 and both r and m are 0.25, meeting at (1, 0).
  const double r = (ca.x * cd.y - ca.y * cd.x) / k;
  out = Along2(a, r, ab);
  // A fraction slightly out of range still counts when the crossing is within tolerance of an end;
  // the range alone would make the slack depend on the segment's length.
  if ((r < 0 || r > 1) && !Near2(out, a) && !Near2(out, b)) return false;
  const double m = (ab.y * ca.x - ab.x * ca.y) / k;
  if ((m < 0 || m > 1) && !Near2(out, c) && !Near2(out, d)) return false;
  return true;
}

double SegmentParameter(const CPoint3d& a, const CPoint3d& b, const CPoint3d& p) {
  const CVector3d v = b - a;
  const double vv = detail::LengthSquared(v);
  if (vv < kToleranceSquared) return 0.0;
  return detail::Dot(p - a, v) / vv;
}

bool CPoint3d::IsOnSegment(const CPoint3d& a, const CPoint3d& b, const CPoint3d& p, double tol) {
  const double t = SegmentParameter(a, b, p);
  // Beyond an end the distance to that end decides. A segment too short for a direction gives t =
  // 0 and is compared with a through the weights 1 and 0.
  if (t < 0) return p.IsWithin(a, tol);
  if (t > 1) return p.IsWithin(b, tol);
  CPoint3d q;
  q.SetWeighted(1 - t, a, t, b);
  return p.IsWithin(q, tol);
}

bool IsProjectionOnSegment(const CPoint3d& p, const CPoint3d& a, const CPoint3d& b) {
  // Between the ends the distance of p from the segment plays no part; it matters only beyond
  // them, where p must be near the end.
  const double t = SegmentParameter(a, b, p);
  if (t < 0) return Near(p, a);
  if (t > 1) return Near(p, b);
  return true;
}

// Minimises the squared distance to the infinite line with direction u, which must be a unit
// vector; line supplies only its origin. Returns 0 for parallel, 1 for the end a, 2 for b and 3
// for a point between.
int ClosestPointOnSegment(const CPoint3d& a, const CPoint3d& b, const CLine3d& line, const CUnitVector3d& u,
                          CPoint3d& point) {
  const CPoint3d& o = line.origin;
  const CVector3d dd = b - a;
  const double du = detail::Dot(dd, u);
  // Squared length of the part of ab perpendicular to the line. When it vanishes all points of ab
  // are equally far away, so the end nearer the line's origin is taken.
  const double m = detail::LengthSquared(dd) - du * du;
  if (m < kZeroLength) {
    point = b.DistanceSquared(o) > a.DistanceSquared(o) ? a : b;
    return 0;
  }
  const CVector3d oa = o - a;
  const double s = (detail::Dot(dd, oa) - detail::Dot(u, oa) * du) / m;
  // The squared distance is a parabola in s, so a minimum outside the segment makes the nearer end
  // the best point.
  if (s < 0) {
    point = a;
    return 1;
  }
  if (s > 1) {
    point = b;
    return 2;
  }
  point.SetWeighted(1 - s, a, s, b);
  return 3;
}

bool IsWithinRadius(const CPoint3d& c, const CPoint3d& p, const CPoint3d& q, double r) {
  if (p.DistanceSquared(c) < r * r) return true;
  // Measures q against the unbounded line through c and p. The first test has already answered for
  // a p that coincides with c when r is positive, so here the direction exists.
  return q.DistanceSquaredToLine(c, CUnitVector3d(c, p)) < r * r;
}

// s and t are fractions of the two segments and are not clamped, so values outside 0..1 lie on the
// extensions. With a1 = (0, 0, 0), b1 = (2, 0, 0), a2 = (1, -1, 3), b2 = (1, 1, 3) the denominator
// is 16 and both are 0.5. False means parallel, with values still written.
bool ClosestParametersOfSegments(const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2, const CPoint3d& b2,
                                 double& s, double& t) {
  const CVector3d d1 = b1 - a1, d2 = b2 - a2, w = a1 - a2;
  const double A = detail::Dot(d1, d1), B = detail::Dot(d1, d2), C = detail::Dot(d2, d2);
  const double D = detail::Dot(d1, w), E = detail::Dot(d2, w);
  const double den = A * C - B * B;
  if (den < kZeroLength) {
    s = 0;
    // The first start projected on the second carrier, as a fraction of the second segment.
    t = C > kZeroLengthSquared ? E / C : 0.0;
    return false;
  }
  s = (B * E - C * D) / den;
  t = (A * E - B * D) / den;
  return true;
}

bool ClosestParametersOfLines(const CPoint3d& o1, const CUnitVector3d& u1, const CPoint3d& o2,
                              const CUnitVector3d& u2, double& s, double& t) {
  const CVector3d w = o1 - o2;
  const double B = detail::Dot(u1, u2), D = detail::Dot(u1, w), E = detail::Dot(u2, w);
  // For unit directions this is the squared sine of the angle between the lines, and s and t are
  // distances rather than fractions.
  const double den = 1 - B * B;
  if (den < kZeroLength) {
    // Parallel lines have no single closest pair; the first origin is kept and projected onto the
    // second line.
    s = 0;
    t = E;
    return false;
  }
  s = (B * E - D) / den;
  t = (E - B * D) / den;
  return true;
}

bool LineLineClosestPoints(const CPoint3d& o1, const CUnitVector3d& u1, const CPoint3d& o2, const CUnitVector3d& u2,
                           CPoint3d& p1, CPoint3d& p2) {
  const double b = detail::Dot(u1, u2);
  const double c = 1.0 - b * b;
  // Here too the parallel case answers false but leaves a valid pair, the first origin and its
  // foot on the second line.
  if (c < kZeroLength) {
    p1 = o1;
    p2 = o2.Offset(detail::Dot(o1 - o2, u2), detail::AsVector(u2));
    return false;
  }
  const CVector3d w = o1 - o2;
  const double e1 = detail::Dot(w, u1);
  const double e2 = detail::Dot(w, u2);
  p1 = o1.Offset((e2 * b - e1) / c, detail::AsVector(u1));
  p2 = o2.Offset((e2 - e1 * b) / c, detail::AsVector(u2));
  return true;
}

double LineLineDistance(const CPoint3d& o1, const CUnitVector3d& u1, const CPoint3d& o2, const CUnitVector3d& u2) {
  CPoint3d p1, p2;
  // The result can be ignored, since in the parallel case the two points still lie a perpendicular
  // distance apart.
  LineLineClosestPoints(o1, u1, o2, u2, p1, p2);
  return p1.Distance(p2);
}

namespace {

// Where point m of a degenerate segment lies on the proper segment a + u d:
// the parameter and the foot, when the foot is near m and inside the segment.
bool FootOnSegment(const CPoint3d& a, const CVector3d& d, const CPoint3d& m, double& u, CPoint3d& foot) {
  // d must not be degenerate. u and foot are written even when the answer is false.
  u = detail::Dot(m - a, d) / detail::LengthSquared(d);
  foot = a.Offset(u, d);
  return Near(foot, m) && u >= 0 && u <= 1;
}

// Works through a degenerate first segment, a degenerate second one, parallel segments and then
// the general case. A meeting returns the sum of one code for the first segment and one for the
// second; 0 means none. x is written only for a meeting, while s and t may hold leftovers
// otherwise.
int MeetSegments3d(CPoint3d& x, const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2, const CPoint3d& b2,
                   double& s, double& t) {
  const CVector3d d1 = b1 - a1, d2 = b2 - a2;
  const double l1 = detail::LengthSquared(d1), l2 = detail::LengthSquared(d2);
  CPoint3d f;
  if (l1 < kToleranceSquared) {
    s = t = 0;
    const CPoint3d m = Mid(a1, b1);
    if (l2 < kToleranceSquared) {
      const CPoint3d m2 = Mid(a2, b2);
      if (!Near(m, m2)) return 0;
      x = Mid(m, m2);
      return kMeetsFirstStart + kMeetsSecondStart;
    }
    if (Near(m, a2)) {
      x = Mid(a2, m);
      return kMeetsFirstStart + kMeetsSecondStart;
    }
    // Set ahead of the test so that the return inside has the right parameter; if the test fails,
    // FootOnSegment overwrites it.
    t = 1;
    if (Near(m, b2)) {
      x = Mid(b2, m);
      return kMeetsFirstStart + kMeetsSecondEnd;
    }
    if (!FootOnSegment(a2, d2, m, t, f)) return 0;
    x = Mid(m, f);
    return kMeetsFirstStart + kMeetsSecondInside;
  }
  if (l2 < kToleranceSquared) {
    s = t = 0;
    const CPoint3d m = Mid(a2, b2);
    if (Near(a1, m)) {
      x = Mid(a1, m);
      return kMeetsFirstStart + kMeetsSecondStart;
    }
    s = 1;
    if (Near(b1, m)) {
      x = Mid(b1, m);
      return kMeetsFirstEnd + kMeetsSecondStart;
    }
    if (!FootOnSegment(a1, d1, m, s, f)) return 0;
    x = Mid(f, m);
    return kMeetsFirstInside + kMeetsSecondStart;
  }
  const CVector3d w = a2 - a1;
  const CVector3d c = d1.Cross(d2);
  // Squared sine of the angle between the segments, so the parallel test does not depend on their
  // lengths.
  if (detail::LengthSquared(c) / (l2 * l1) < kZeroLength) {
    // A zero w makes the ratio NaN, which fails the test: coincident starts count as collinear.
    if (detail::LengthSquared(d1.Cross(w)) / (detail::LengthSquared(w) * l1) > kZeroLength) return 0;
    const CPoint3d ends2[2] = {a2, b2};
    for (int k = 0; k < 2; ++k) {
      const CPoint3d& e = ends2[k];
      // Shared ends are left for the end-to-end tests further down. For 0..4 and 2..6 on one axis,
      // the second start lies inside the first segment, giving s = 0.5, t = 0 and the point 2.
      if (Near(e, a1) || Near(e, b1)) continue;
      t = k;
      if (FootOnSegment(a1, d1, e, s, f)) {
        x = Mid(f, e);
        return kMeetsFirstInside + (k == 0 ? kMeetsSecondStart : kMeetsSecondEnd);
      }
    }
    // Reached when no end of the second lies strictly inside the first, as when the second covers
    // the first.
    const CPoint3d ends1[2] = {a1, b1};
    for (int k = 0; k < 2; ++k) {
      const CPoint3d& e = ends1[k];
      if (Near(e, a2) || Near(e, b2)) continue;
      s = k;
      if (FootOnSegment(a2, d2, e, t, f)) {
        x = Mid(e, f);
        return (k == 0 ? kMeetsFirstStart : kMeetsFirstEnd) + kMeetsSecondInside;
      }
    }
    if (Near(a1, a2)) {
      s = t = 0;
      x = Mid(a1, a2);
      return kMeetsFirstStart + kMeetsSecondStart;
    }
    if (Near(a1, b2)) {
      s = 0;
      t = 1;
      x = Mid(a1, b2);
      return kMeetsFirstStart + kMeetsSecondEnd;
    }
    if (Near(b1, a2)) {
      s = 1;
      t = 0;
      x = Mid(b1, a2);
      return kMeetsFirstEnd + kMeetsSecondStart;
    }
    if (Near(b1, b2)) {
      s = t = 1;
      x = Mid(b1, b2);
      return kMeetsFirstEnd + kMeetsSecondEnd;
    }
    return 0;
  }
  // Dividing by the squared length here turns the two dot products below directly into fractions.
  // On skew lines they mark the closest points, which the last distance test then compares.
  const CVector3d n = c / detail::LengthSquared(c);
  s = detail::Dot(w.Cross(d2), n);
  t = detail::Dot(w.Cross(d1), n);
  const CPoint3d p1 = a1.Offset(s, d1);
  const CPoint3d p2 = a2.Offset(t, d2);
  int first;
  // Nearness to an end is tested before the range, so an end hit is reported as such even when s
  // lies slightly below 0 or above 1.
  if (Near(p1, a1)) {
    first = kMeetsFirstStart;
  } else if (Near(p1, b1)) {
    first = kMeetsFirstEnd;
  } else if (s > 0 && s < 1) {
    first = kMeetsFirstInside;
  } else {
    return 0;
  }
  int second;
  if (Near(p2, a2)) {
    second = kMeetsSecondStart;
  } else if (Near(p2, b2)) {
    second = kMeetsSecondEnd;
  } else if (t > 0 && t < 1) {
    second = kMeetsSecondInside;
  } else {
    return 0;
  }
  // Both points can lie on their segments while the lines pass each other at a distance.
  if (!Near(p1, p2)) return 0;
  x = Mid(p1, p2);
  return first + second;
}

}  // namespace

int IntersectSegments3d(CPoint3d& point, const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2,
                        const CPoint3d& b2, double* s, double* t) {
  double ss = 0, tt = 0;
  const int result = MeetSegments3d(point, a1, b1, a2, b2, ss, tt);
  // Hides the leftover parameters of a failed test: -1 in both means no meeting.
  if (result == 0) ss = tt = -1;
  if (s) *s = ss;
  if (t) *t = tt;
  return result;
}

bool DoSegmentsIntersect(CPoint3d& point, const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2,
                         const CPoint3d& b2) {
  return IntersectSegments3d(point, a1, b1, a2, b2) != 0;
}

bool DoSegmentsIntersectAt(const CPoint3d& a1, const CPoint3d& b1, const CPoint3d& a2, const CPoint3d& b2,
                           CPoint3d* point) {
  CPoint3d scratch;
  return IntersectSegments3d(point ? *point : scratch, a1, b1, a2, b2) != 0;
}

void FillArcPoints(const CPoint3d& centre, const CVector3d& xAxis, const CVector3d& yAxis, double r,
                   double sweep, int count, CPoint3d* points) {
  double theta = 0.0;
  for (int i = 0; i < count; ++i) {
    points[i] = centre + xAxis * (r * std::cos(theta)) + yAxis * (r * std::sin(theta));
    // Divided by count - 1 so that both ends of the arc are included: a sweep of pi with 3 points
    // gives 0, pi / 2 and pi. With count 1 only the start is written and the step is not used.
    theta += sweep / (count - 1);
  }
}

std::vector<CPoint3d> MakeArcPoints(const CPoint3d& centre, const CVector3d& xAxis, const CVector3d& yAxis,
                                    double r, double sweep, int count) {
  // A negative count converts to a size beyond max_size(): std::length_error.
  std::vector<CPoint3d> points(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(count)));
  FillArcPoints(centre, xAxis, yAxis, r, sweep, count, points.data());
  return points;
}

// Moves the points sideways by dist in the plane across normal, to the left of the direction of
// travel when seen from the side the normal points to. Results are appended to both lists, and the
// return value counts the new points only. An edge's flag is set when its offset copy runs
// backwards.
int OffsetPolyline(double dist, const CUnitVector3d& normal, bool open, const std::vector<CPoint3d>& points,
                   std::vector<CPoint3d>& outPoints, std::vector<bool>& outFlags) {
  const int m = static_cast<int>(points.size());
  // Fewer than two points have no direction to offset along.
  if (m < 2) return 0;
  const CVector3d n = detail::AsVector(normal);
  const auto unit = [](const CPoint3d& from, const CPoint3d& to) { return detail::AsVector(CUnitVector3d(from, to)); };
  const std::size_t firstOut = outPoints.size();
  // The ends of an open line have one edge each, so they move straight across it, and the loop
  // below covers just the inner points.
  if (open) outPoints.push_back(points[0] - dist * detail::AsVector(CUnitVector3d(unit(points[0], points[1]).Cross(n))));
  const int first = open ? 1 : 0;
  const int last = open ? m - 2 : m - 1;
  for (int k = first; k <= last; ++k) {
    const CPoint3d& prev = points[(k + m - 1) % m];
    const CPoint3d& cur = points[k];
    const CPoint3d& next = points[(k + 1) % m];
    const CVector3d u1 = unit(prev, cur);
    const CVector3d u2 = unit(cur, next);
    // Sine of the turn at cur, positive for a left turn.
    const double e = detail::Dot(u1.Cross(u2), n);
    // Nearly straight on, where dividing by e would blow up, so the point moves across the
    // incoming edge.
    if (std::fabs(e) < kToleranceSquared) {
      outPoints.push_back(cur - dist * detail::AsVector(CUnitVector3d(u1.Cross(n))));
    } else {
      // Meeting point of the two offset edges. Travelling along x and turning into y at (4, 0)
      // with dist 1 gives e = 1 and the point (3, 1).
      outPoints.push_back(cur + (dist / e) * (u2 - u1));
    }
  }
  if (open) {
    outPoints.push_back(points[m - 1] - dist * detail::AsVector(CUnitVector3d(unit(points[m - 2], points[m - 1]).Cross(n))));
  }
  const int edges = open ? m - 1 : m;
  for (int k = 0; k < edges; ++k) {
    const CPoint3d& o0 = outPoints[firstOut + k];
    // New points are found from firstOut because the list may have held others before the call.
    // The wrap to the start happens only for closed loops.
    const CPoint3d& o1 = outPoints[firstOut + (k + 1) % m];
    outFlags.push_back(detail::Dot(unit(o0, o1), unit(points[k], points[(k + 1) % m])) < 0);
  }
  return static_cast<int>(outPoints.size() - firstOut);
}

namespace {

template <typename T>
void RotateIfParallel(std::vector<T>& list, std::size_t count, std::size_t start) {
  // A list of another length does not match the edges one to one and is left as it is.
  if (list.size() == count && start < count) std::rotate(list.begin(), list.begin() + start, list.end());
}

// Entry k of a per-edge list, when the list has it.
template <typename T>
void AppendEdgeEntry(std::vector<T>& to, const std::vector<T>& from, int k) {
  if (k >= 0 && static_cast<std::size_t>(k) < from.size()) to.push_back(from[k]);
}

}  // namespace

// Works on the last loop in the list only. At the first crossing it appends the two pieces, splits
// each in turn and empties the original, which keeps its place so that loops, flags and values
// stay parallel. Returns true when it split; an uncrossed loop is kept or emptied by the tests at
// the end.
bool SplitSelfIntersectingLoop(std::vector<std::vector<CPoint3d>>& loops, std::vector<std::vector<double>>* values,
                               std::vector<std::vector<bool>>& flags, const CUnitVector3d& normal, bool flip,
                               bool closed) {
  if (loops.empty()) return false;
  const std::size_t index = loops.size() - 1;
  // The per-edge lists run parallel to the loops; give the loop empty ones when they are short.
  if (flags.size() <= index) flags.resize(index + 1);
  if (values && values->size() <= index) values->resize(index + 1);
  // Looks the lists up by index on each call, since the appends further down can move them and
  // leave the reference loop dangling.
  const auto emptyLoop = [&] {
    loops[index].clear();
    flags[index].clear();
    if (values) (*values)[index].clear();
  };

  std::vector<CPoint3d>& loop = loops[index];
  const int m = static_cast<int>(loop.size());
  if (closed && m > 0) {
    int longest = 0;
    double longestLength = -1;
    for (int k = 0; k < m; ++k) {
      const double l = loop[k].Distance(loop[(k + 1) % m]);
      if (l > longestLength) {
        longestLength = l;
        longest = k;
      }
    }
    std::rotate(loop.begin(), loop.begin() + longest, loop.end());
    // Turned together with the points so that entry k still belongs to edge k.
    RotateIfParallel(flags[index], m, longest);
    if (values) RotateIfParallel((*values)[index], m, longest);
  }

  const int edges = closed ? m : m - 1;
  for (int i = 0; i < edges; ++i) {
    for (int j = i + 1; j < edges; ++j) {
      // Neighbouring edges share a vertex and would always meet; in a closed loop that includes
      // the first and the last.
      if (j == i + 1 || (closed && i == 0 && j == m - 1)) continue;
      CPoint3d x;
      if (!DoSegmentsIntersect(x, loop[i], loop[(i + 1) % m], loop[j], loop[(j + 1) % m])) continue;

      // Copies: appending to the lists moves the loop's storage.
      const std::vector<CPoint3d> points = loop;
      const std::vector<bool> edgeFlags = flags[index];
      const std::vector<double> edgeValues = values ? (*values)[index] : std::vector<double>();

      // The first piece skips from x to point j + 1 and the second runs from x through i + 1 to j.
      // With four points, i = 0 and j = 2 they are p0, x, p3 with edges 0, 2, 3 and x, p1, p2 with
      // edges 0, 1, 2; both inherit the entries of the two cut edges.
      std::vector<CPoint3d> firstLoop(points.begin(), points.begin() + i + 1);
      firstLoop.push_back(x);
      firstLoop.insert(firstLoop.end(), points.begin() + j + 1, points.end());
      std::vector<int> firstEdges;
      for (int k = 0; k <= i; ++k) firstEdges.push_back(k);
      for (int k = j; k < edges; ++k) firstEdges.push_back(k);

      std::vector<CPoint3d> secondLoop{x};
      secondLoop.insert(secondLoop.end(), points.begin() + i + 1, points.begin() + j + 1);
      std::vector<int> secondEdges;
      for (int k = i; k <= j; ++k) secondEdges.push_back(k);

      const auto append = [&](std::vector<CPoint3d> piece, const std::vector<int>& pieceEdges) {
        std::vector<bool> pieceFlags;
        std::vector<double> pieceValues;
        for (int k : pieceEdges) {
          AppendEdgeEntry(pieceFlags, edgeFlags, k);
          AppendEdgeEntry(pieceValues, edgeValues, k);
        }
        const bool anyFlag = std::find(pieceFlags.begin(), pieceFlags.end(), true) != pieceFlags.end();
        loops.push_back(std::move(piece));
        flags.push_back(std::move(pieceFlags));
        if (values) values->push_back(std::move(pieceValues));
        return anyFlag;
      };
      append(std::move(firstLoop), firstEdges);
      // Must run before the second piece is appended, because the recursion takes whichever loop
      // is last.
      SplitSelfIntersectingLoop(loops, values, flags, normal, flip, closed);
      const bool anyFlag = append(std::move(secondLoop), secondEdges);
      // The second piece starts and ends at x, so it is closed even when the whole was open. With
      // flip and a set flag it is judged against the reversed normal, so the opposite winding
      // survives.
      SplitSelfIntersectingLoop(loops, values, flags, (flip && anyFlag) ? -normal : normal, flip, true);
      emptyLoop();
      return true;
    }
  }

  if (closed) {
    double area = 0.0;
    // The fan gives twice the signed area as seen along normal. Loops that are tiny or wound the
    // other way are emptied: a unit square run backwards gives -1.
    for (int k = 1; k + 1 < m; ++k) {
      area += detail::Dot((loop[k] - loop[0]).Cross(loop[k + 1] - loop[0]), normal);
    }
    if (0.5 * area < kToleranceSquared) {
      emptyLoop();
      return false;
    }
  }
  const std::vector<bool>& loopFlags = flags[index];
  // A loop survives only with at least one clear flag, so one that comes without flags is emptied
  // as well.
  if (loopFlags.empty() || std::find(loopFlags.begin(), loopFlags.end(), false) == loopFlags.end()) emptyLoop();
  return false;
}

// Removes runs of flagged edges from a closed loop by extending the edge before a run until it
// meets a later edge, one run per pass. False comes either with everything emptied or, when no
// later edge meets the extension, with the loop as it stands.
bool CollapseFlaggedLoopVertices(std::vector<CPoint3d>& points, std::vector<void*>* data, std::vector<bool>& flags) {
  const std::size_t givenFlags = flags.size();
  const auto eraseAt = [&](std::size_t k) {
    points.erase(points.begin() + k);
    flags.erase(flags.begin() + k);
    // The optional data list may be shorter than the points; entries it lacks are skipped.
    if (data && k < data->size()) data->erase(data->begin() + k);
  };
  const auto emptyAll = [&] {
    points.clear();
    flags.clear();
    if (data) data->clear();
  };
  // Each pass removes at least one point, so the passes are bounded.
  for (std::size_t pass = 0; pass <= givenFlags + 1; ++pass) {
    // Cannot run in the first pass, where flags.size() still equals givenFlags. Later it drops
    // flagged points at the end of the shortened loop.
    while (points.size() != givenFlags && !flags.empty() && flags.back() && flags.size() == points.size()) {
      eraseAt(points.size() - 1);
    }
    const int n = static_cast<int>(std::min(points.size(), flags.size()));
    if (n == 0) return true;
    const auto firstClear = std::find(flags.begin(), flags.begin() + n, false);
    const bool anySet = std::find(flags.begin(), flags.begin() + n, true) != flags.begin() + n;
    // Nothing to collapse when the flags are all clear, and no clear edge to extend when they are
    // all set.
    if (firstClear == flags.begin() + n || !anySet) return true;

    // The run of set flags that follows the first clear one, cyclically.
    const int clear = static_cast<int>(firstClear - flags.begin());
    int runStart = (clear + 1) % n;
    while (!flags[runStart]) runStart = (runStart + 1) % n;
    int runLength = 0;
    while (runLength < n && flags[(runStart + runLength) % n]) ++runLength;
    const int anchor = (runStart + n - 1) % n;
    // At most the anchor edge is left unflagged, which cannot bound a loop.
    if (runLength + 1 >= n) {
      emptyAll();
      return false;
    }
    if (n < 3) {
      emptyAll();
      return false;
    }
    const CUnitVector3d u(points[anchor], points[runStart]);
    const CLine3d entering(points[anchor], u);

    // Walk the edges after the run until one's line meets the entering edge's line.
    const int walkStart = (runStart + runLength) % n;
    int stop = -1;
    CPoint3d meeting;
    // The step limit leaves out the run and the anchor edge itself: with 6 points and a run of 2,
    // three edges are tried.
    for (int step = 0, k = walkStart; step < n - runLength - 1; ++step, k = (k + 1) % n) {
      const CLine3d edge(points[k], points[(k + 1) % n]);
      if (entering.Intersect(edge, meeting)) {
        stop = k;
        break;
      }
    }
    // No edge to extend to: leave the loop as it is.
    if (stop < 0) return false;

    const int next = (stop + 1) % n;
    // A meeting point behind the anchor reverses the shortened edge, so its flag is toggled and a
    // later pass can treat it. The same goes for the edge at stop, which must be compared before
    // its start is overwritten.
    if (detail::Dot(u, CUnitVector3d(points[anchor], meeting)) < 0) flags[anchor] = !flags[anchor];
    if (detail::Dot(points[next] - meeting, points[next] - points[stop]) < 0) flags[stop] = !flags[stop];
    points[stop] = meeting;

    std::vector<int> removed;
    for (int k = 0; k < runLength; ++k) removed.push_back((runStart + k) % n);
    for (int k = walkStart; k != stop; k = (k + 1) % n) removed.push_back(k);
    if (removed.empty()) return true;
    // Erasing from the highest index down keeps the remaining indexes valid.
    std::sort(removed.begin(), removed.end(), std::greater<int>());
    for (int k : removed) eraseAt(k);
  }
  return true;
}

// Finds the parameter t where the ray's line comes closest to the segment's line, and tells
// whether the matching point lies between p and q or within tolerance of either.
bool RayMeetsSegment(const CPoint3d& o, const CUnitVector3d& u, const CPoint3d& p, const CPoint3d& q, double& t) {
  const CVector3d d(u.x, u.y, u.z);
  const CVector3d s = q - p;
  const double length = detail::SafeLength(s);
  // Too short for a direction, so the segment is treated as its midpoint, which has to lie within
  // tolerance of the line.
  if (length < kTolerance) {
    const CPoint3d mid(0.5 * (p.x + q.x), 0.5 * (p.y + q.y), 0.5 * (p.z + q.z));
    t = detail::Dot(mid - o, d);
    const CPoint3d foot = o + d * t;
    return foot.DistanceSquared(mid) < kTolerance * kTolerance;
  }
  const CVector3d w = o - p;
  const double a = detail::Dot(d, d);
  const double b = detail::Dot(d, s);
  const double c = detail::Dot(s, s);
  const double e = detail::Dot(d, w);
  const double f = detail::Dot(s, w);
  const double denominator = a * c - b * b;
  // Relative to |s|^2 so that the test does not depend on the segment's length.
  if (denominator <= 1e-10 * c) return false;
  t = (b * f - c * e) / denominator;
  const double along = (a * f - b * e) / denominator;
  if (along >= 0.0 && along <= 1.0) return true;
  // along is a fraction, so it is multiplied by the length to compare a real distance with the
  // tolerance.
  return std::fabs(along) * length < kTolerance || std::fabs(along - 1.0) * length < kTolerance;
}

}  // namespace mirova::geometry
