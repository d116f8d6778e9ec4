/*
 * Applies the shared per-axis rules to x and y in turn to grow, combine, measure and test a flat
 * box. Growing changes the box itself, while the + operators grow a copy through Add. A yes-or-no
 * query needs both axes to agree and stops at the first that fails. The axes are otherwise
 * independent, so one can be empty while the other holds a range.
 */
#include "common/geometry/bounding_box2d.h"

#include <cmath>

#include "common/geometry/box_axis.h"

namespace mirova::geometry {

using namespace detail;

void CBoundingBox2d::AddXY(double x, double y) {
  AxisAddValue(xmin, xmax, x);
  AxisAddValue(ymin, ymax, y);
}

void CBoundingBox2d::Add(const CBoundingBox2d& o) {
  AxisAddRange(xmin, xmax, o.xmin, o.xmax);
  AxisAddRange(ymin, ymax, o.ymin, o.ymax);
}

CBoundingBox2d CBoundingBox2d::operator+(const CBoundingBox2d& other) const {
  CBoundingBox2d r = *this;
  r.Add(other);
  return r;
}

CBoundingBox2d CBoundingBox2d::operator+(const CPoint2d& p) const {
  CBoundingBox2d r = *this;
  r.Add(p);
  return r;
}

CPoint2d CBoundingBox2d::GetCorner(int bits) const {
  return {(bits & 1) ? xmax : xmin, (bits & 2) ? ymax : ymin};
}

double CBoundingBox2d::GetDiagonalSquared() const {
  const double ex = AxisExtent(xmin, xmax);
  const double ey = AxisExtent(ymin, ymax);
  return ex * ex + ey * ey;
}

// A squared length at or below kZeroLengthSquared gives exactly 0 instead of a tiny root.
double CBoundingBox2d::GetDiagonal() const {
  const double s = GetDiagonalSquared();
  return s <= kZeroLengthSquared ? 0.0 : std::sqrt(s);
}

bool CBoundingBox2d::IsValid() const {
  return IsFiniteDouble(xmin) && IsFiniteDouble(xmax) && IsFiniteDouble(ymin) && IsFiniteDouble(ymax);
}

bool CBoundingBox2d::Contains(const CPoint2d& p) const {
  return AxisContains(xmin, xmax, p.x) && AxisContains(ymin, ymax, p.y);
}

bool CBoundingBox2d::ContainsStrictly(const CPoint2d& p) const {
  return AxisContainsStrictly(xmin, xmax, p.x) && AxisContainsStrictly(ymin, ymax, p.y);
}

bool CBoundingBox2d::ContainsBox(const CBoundingBox2d& o) const {
  return AxisContainsRange(xmin, xmax, o.xmin, o.xmax) && AxisContainsRange(ymin, ymax, o.ymin, o.ymax);
}

bool CBoundingBox2d::ContainsBoxStrictly(const CBoundingBox2d& o) const {
  return AxisContainsRangeStrictly(xmin, xmax, o.xmin, o.xmax) &&
         AxisContainsRangeStrictly(ymin, ymax, o.ymin, o.ymax);
}

bool CBoundingBox2d::Intersects(const CBoundingBox2d& o) const {
  return AxisIntersects(xmin, xmax, o.xmin, o.xmax) && AxisIntersects(ymin, ymax, o.ymin, o.ymax);
}

// An axis without overlap keeps its empty default: [0, 4] x [0, 4] against [2, 6] x [5, 9] gives x
// = [2, 4] and an empty y, so test both axes before using the result.
CBoundingBox2d CBoundingBox2d::Intersection(const CBoundingBox2d& o) const {
  CBoundingBox2d r;
  AxisIntersection(xmin, xmax, o.xmin, o.xmax, r.xmin, r.xmax);
  AxisIntersection(ymin, ymax, o.ymin, o.ymax, r.ymin, r.ymax);
  return r;
}

bool CBoundingBox2d::IntersectionWithin(const CBoundingBox2d& o, CBoundingBox2d& out) const {
  // The reset comes before the bounds are read, so out must be neither this box nor o. When only y
  // fails, out keeps the x overlap.
  out = CBoundingBox2d();
  return AxisIntersectionWithin(xmin, xmax, o.xmin, o.xmax, out.xmin, out.xmax) &&
         AxisIntersectionWithin(ymin, ymax, o.ymin, o.ymax, out.ymin, out.ymax);
}

}  // namespace mirova::geometry
