/*
 * Applies the boxes' per-axis rules to a single range of numbers. Adding widens the range in
 * place, the + operators widen a copy, and the queries pass both ends straight to the shared
 * helpers, so a change there affects intervals and boxes alike.
 */
#include "common/geometry/interval.h"

#include "common/geometry/box_axis.h"

namespace mirova::geometry {

using namespace detail;

void CInterval::Add(double v) { AxisAddValue(min, max, v); }

void CInterval::Add(const CInterval& other) { AxisAddRange(min, max, other.min, other.max); }

CInterval CInterval::operator+(const CInterval& other) const {
  CInterval r = *this;
  r.Add(other);
  return r;
}

CInterval CInterval::operator+(double v) const {
  CInterval r = *this;
  r.Add(v);
  return r;
}

void CInterval::Grow(double d) { AxisGrow(min, max, d); }

bool CInterval::IsValid() const { return IsFiniteDouble(min) && IsFiniteDouble(max); }

bool CInterval::ContainsStrictly(double v) const { return AxisContainsStrictly(min, max, v); }

bool CInterval::ContainsStrictly(const CInterval& o) const {
  return AxisContainsRangeStrictly(min, max, o.min, o.max);
}

bool CInterval::Intersects(const CInterval& o) const { return AxisIntersects(min, max, o.min, o.max); }

bool CInterval::IntersectsWithin(const CInterval& o, double t) const {
  return AxisIntersectsWithin(min, max, o.min, o.max, t);
}

// Touching counts: [0, 4] and [4, 9] give [4, 4]. Without overlap the result stays empty.
CInterval CInterval::Intersection(const CInterval& o) const {
  CInterval r;
  AxisIntersection(min, max, o.min, o.max, r.min, r.max);
  return r;
}

// Rejects ranges that merely touch, yet a single value well inside passes: [0, 10] with [5, 5]
// gives [5, 5]. out is reset first, so it must not be either input.
bool CInterval::IntersectionWithin(const CInterval& o, CInterval& out) const {
  out = CInterval();
  return AxisIntersectionWithin(min, max, o.min, o.max, out.min, out.max);
}

}  // namespace mirova::geometry
