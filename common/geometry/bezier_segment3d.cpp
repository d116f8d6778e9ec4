#include "common/geometry/bezier_segment3d.h"

#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

// Each halving brings the inner points about four times closer to the chord,
// so 24 levels (16.7 million pieces at most) is far beyond any finite
// tolerance a caller asks for; it only stops a curve that cannot get flat,
// such as one whose coordinates overflow when squared.
constexpr int kMaxFlattenDepth = 24;

CPoint3d Lerp(const CPoint3d& a, const CPoint3d& b, double s, double t) {
  CPoint3d r;
  r.SetWeighted(s, a, t, b);
  return r;
}

// The levels of de Casteljau's construction at t.
struct Casteljau {
  CPoint3d q0, q1, q2, r0, r1, point;

  Casteljau(const CBezierSegment3d& b, double t) {
    const double s = 1.0 - t;
    q0 = Lerp(b.p0, b.p1, s, t);
    q1 = Lerp(b.p1, b.p2, s, t);
    q2 = Lerp(b.p2, b.p3, s, t);
    r0 = Lerp(q0, q1, s, t);
    r1 = Lerp(q1, q2, s, t);
    point = Lerp(r0, r1, s, t);
  }
};

bool IsFinitePoint(const CPoint3d& p) { return IsFiniteDouble(p.x) && IsFiniteDouble(p.y) && IsFiniteDouble(p.z); }

bool IsNearChord(const CPoint3d& c, const CPoint3d& start, const CVector3d& chord, double chordSquared,
                 double toleranceSquared) {
  if (chordSquared < toleranceSquared) return true;
  const CVector3d cross = (c - start).Cross(chord);
  return detail::LengthSquared(cross) / chordSquared < toleranceSquared;
}

}  // namespace

CBezierSegment3d::CBezierSegment3d(const CPoint3d& start, const CVector3d& startDirection, const CPoint3d& end,
                                   const CVector3d& endDirection)
    : p0(start), p3(end) {
  const double third = start.Distance(end) / 3.0;
  p1 = start.Offset(third, startDirection);
  p2 = end.Offset(-third, endDirection);
}

CPoint3d CBezierSegment3d::PointAt(double t) const { return Casteljau(*this, t).point; }

CUnitVector3d CBezierSegment3d::TangentAt(double t) const {
  const Casteljau c(*this, t);
  return CUnitVector3d(c.r1 - c.r0);
}

void CBezierSegment3d::PointAndTangentAt(double t, CPoint3d& point, CUnitVector3d& tangent) const {
  const Casteljau c(*this, t);
  point = c.point;
  tangent = c.r1 - c.r0;
}

void CBezierSegment3d::SplitHalf(CBezierSegment3d& left, CBezierSegment3d& right, CPoint3d& middle) const {
  const Casteljau c(*this, 0.5);
  // Built before either output is written: left or right may be this segment.
  const CBezierSegment3d l(p0, c.q0, c.r0, c.point);
  const CBezierSegment3d r(c.point, c.r1, c.q2, p3);
  left = l;
  right = r;
  middle = c.point;
}

bool CBezierSegment3d::IsFlat(double tolerance) const {
  const CVector3d chord = p3 - p0;
  const double chordSquared = detail::LengthSquared(chord);
  const double toleranceSquared = tolerance * tolerance;
  return IsNearChord(p1, p0, chord, chordSquared, toleranceSquared) &&
         IsNearChord(p2, p0, chord, chordSquared, toleranceSquared);
}

void CBezierSegment3d::Flatten(IBezier3dDraw* draw, double tolerance) const {
  if (draw == nullptr) return;
  // With no positive tolerance the halving would never end, and a point that
  // is not finite never lies near the chord.
  if (!(tolerance > 0.0 && IsFiniteDouble(tolerance)) || !IsFinitePoint(p0) || !IsFinitePoint(p1) ||
      !IsFinitePoint(p2) || !IsFinitePoint(p3)) {
    draw->AddPoint(p3);
    return;
  }
  FlattenTo(*draw, tolerance, 0);
}

void CBezierSegment3d::FlattenTo(IBezier3dDraw& draw, double tolerance, int depth) const {
  if (depth >= kMaxFlattenDepth || IsFlat(tolerance)) {
    draw.AddPoint(p3);
    return;
  }
  CBezierSegment3d left, right;
  CPoint3d middle;
  SplitHalf(left, right, middle);
  left.FlattenTo(draw, tolerance, depth + 1);
  right.FlattenTo(draw, tolerance, depth + 1);
}

}  // namespace mirova::geometry
