#include "model/topology/triangle_lists.h"

#include <cstddef>

#include "common/geometry/tolerance.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

// n.p + d: positive in front of the plane.
double Side(const CPlane3d& plane, const CPoint3d& p) { return detail::Dot(plane.GetNormal(), p) + plane.d; }

// Where the plane meets the edge from a to b, whose ends lie on opposite
// sides (or one on the plane). Taken from the two distances rather than from
// the edge's direction, so that an edge nearly in the plane still has its
// crossing, and an end on the plane is its own crossing exactly.
CPoint3d Crossing(const CPoint3d& a, double sa, const CPoint3d& b, double sb) {
  if (sb == 0.0) return b;
  if (sa == 0.0) return a;
  const double t = sa / (sa - sb);
  CPoint3d p;
  p.SetWeighted(1.0 - t, a, t, b);
  return p;
}

// The three corner distances; false when one is not a finite number, as
// such a triangle cannot be put on either side.
bool Sides(const CPlane3d& plane, const CPoint3d* t, double (&s)[3]) {
  for (int k = 0; k < 3; ++k) {
    s[k] = Side(plane, t[k]);
    if (!IsFiniteDouble(s[k])) return false;
  }
  return true;
}

}  // namespace

int ClipTrianglesToPlane(const std::vector<CPoint3d>& triangles, const CPlane3d& plane, std::vector<CPoint3d>& out) {
  if (triangles.size() % 3 != 0) return 0;
  for (std::size_t i = 0; i < triangles.size(); i += 3) {
    const CPoint3d* t = &triangles[i];
    double s[3];
    if (!Sides(plane, t, s)) continue;
    int sign[3];
    int sum = 0, zeros = 0;
    for (int k = 0; k < 3; ++k) {
      sign[k] = s[k] > 0.0 ? 1 : (s[k] == 0.0 ? 0 : -1);
      sum += sign[k];
      zeros += sign[k] == 0 ? 1 : 0;
    }
    auto cross = [&](int from, int to) { return Crossing(t[from], s[from], t[to], s[to]); };
    if (sum >= 2 || (sum == 1 && zeros == 2)) {
      out.insert(out.end(), t, t + 3);
    } else if (zeros == 3 || sum <= -2 || (sum == -1 && zeros == 2)) {
      continue;
    } else if (sum == 1) {
      // Two corners in front: the quad left after cutting off the corner behind.
      int b = 0;
      while (sign[b] != -1) ++b;
      const int a = (b + 1) % 3, c = (b + 2) % 3;
      const CPoint3d x1 = cross(b, a);
      const CPoint3d x2 = cross(b, c);
      out.insert(out.end(), {x1, t[a], t[c], x1, t[c], x2});
    } else {
      // One corner in front; the others behind or one of them on the plane.
      int f = 0;
      while (sign[f] != 1) ++f;
      const int n = (f + 1) % 3, a = (f + 2) % 3;
      out.insert(out.end(), {t[f], cross(f, n), cross(f, a)});
    }
  }
  return static_cast<int>(out.size());
}

bool ClipPolygonToPlane(const std::vector<CPoint3d>& polygon, const CPlane3d& plane, std::vector<CPoint3d>& out) {
  std::vector<CPoint3d> kept;
  if (!polygon.empty()) {
    CPoint3d prev = polygon.back();
    double prevSide = Side(plane, prev);
    bool prevInside = prevSide > -kTolerance;
    auto crossing = [&](const CPoint3d& p, double side) {
      // Within the tolerance band an end may sit just behind the plane; the
      // crossing stays on the edge all the same.
      const double den = prevSide - side;
      double t = den != 0.0 ? prevSide / den : 0.0;
      t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
      CPoint3d x;
      x.SetWeighted(1.0 - t, prev, t, p);
      return x;
    };
    for (const CPoint3d& p : polygon) {
      if (p.IsWithin(prev, kTolerance)) continue;
      const double side = Side(plane, p);
      const bool inside = side > -kTolerance;
      if (inside) {
        if (!prevInside) kept.push_back(crossing(p, side));
        kept.push_back(p);
      } else if (prevInside) {
        kept.push_back(crossing(p, side));
      }
      prev = p;
      prevSide = side;
      prevInside = inside;
    }
  }
  out.swap(kept);
  return !out.empty();
}

void SliceTrianglesByPlane(const std::vector<CPoint3d>& triangles, const CPlane3d& plane,
                           std::vector<CPoint3d>& segments) {
  for (std::size_t i = 0; i + 3 <= triangles.size(); i += 3) {
    const CPoint3d* t = &triangles[i];
    double s[3];
    if (!Sides(plane, t, s)) continue;
    if ((s[0] > 0.0 && s[1] > 0.0 && s[2] > 0.0) || (s[0] <= 0.0 && s[1] <= 0.0 && s[2] <= 0.0)) continue;
    CPoint3d found[2];
    int count = 0;
    for (int k = 0; k < 3 && count < 2; ++k) {
      const int j = (k + 1) % 3;
      if (s[k] < 0.0 && s[j] >= 0.0) {
        found[count++] = Crossing(t[k], s[k], t[j], s[j]);
      } else if (s[j] < 0.0 && s[k] >= 0.0) {
        found[count++] = Crossing(t[j], s[j], t[k], s[k]);
      }
    }
    if (count == 2) segments.insert(segments.end(), {found[0], found[1]});
  }
}

void MergeTouchingSegments(std::vector<CPoint3d>& segments, double tol) {
  if (segments.size() % 2 != 0) return;
  auto match = [tol](const CPoint3d& a, const CPoint3d& b) { return a.IsWithin(b, tol); };
  for (std::size_t i = 0; i < segments.size(); i += 2) {
    CPoint3d& s0 = segments[i];
    CPoint3d& s1 = segments[i + 1];
    std::size_t j = i + 2;
    while (j < segments.size()) {
      const CPoint3d t0 = segments[j];
      const CPoint3d t1 = segments[j + 1];
      if ((match(s0, t0) && match(s1, t1)) || (match(s0, t1) && match(s1, t0))) {
        // A repeat: S stays as it is.
      } else if (match(s0, t0)) {
        s0 = t1;
      } else if (match(s0, t1)) {
        s0 = t0;
      } else if (match(s1, t0)) {
        s1 = t1;
      } else if (match(s1, t1)) {
        s1 = t0;
      } else {
        j += 2;
        continue;
      }
      // T is absorbed: the last segment takes its place and is examined next.
      const std::size_t last = segments.size() - 2;
      if (j != last) {
        segments[j] = segments[last];
        segments[j + 1] = segments[last + 1];
      }
      segments.resize(last);
    }
  }
}

int ClassifyPointInTriangle(const CPoint3d& x, const CPoint3d& p, const CPoint3d& q, const CPoint3d& r) {
  if (x.IsWithin(p, kTolerance) || x.IsWithin(q, kTolerance) || x.IsWithin(r, kTolerance)) {
    return kOnPolygonVertex;
  }
  if (CPoint3d::IsOnSegment(p, q, x, kTolerance) || CPoint3d::IsOnSegment(q, r, x, kTolerance) ||
      CPoint3d::IsOnSegment(r, p, x, kTolerance)) {
    return kOnPolygonEdge;
  }
  // Without area every cross product below vanishes and every point would
  // count as inside; its only points are its corners and edges, tested above.
  const CVector3d normal = (q - p).Cross(r - p);
  if (!(detail::LengthSquared(normal) >= kZeroLengthSquared)) return kOutsidePolygon;
  const CVector3d c1 = (q - p).Cross(x - p);
  const CVector3d c2 = (r - q).Cross(x - q);
  const CVector3d c3 = (p - r).Cross(x - r);
  const double d12 = detail::Dot(c1, c2), d32 = detail::Dot(c3, c2), d31 = detail::Dot(c3, c1);
  if ((d12 >= 0.0 && d32 >= 0.0 && d31 >= 0.0) || (d12 < 0.0 && d32 < 0.0 && d31 < 0.0)) return kInsidePolygon;
  return kOutsidePolygon;
}

}  // namespace mirova::geometry
