#include "model/topology/quad_mapping.h"

#include <initializer_list>

#include "common/geometry/tolerance.h"

namespace mirova::geometry {

namespace {

// Below this the opposite sides are parallel and the map needs no projective part.
constexpr double kAffineLimit = 1e-13;

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!IsFiniteDouble(v)) return false;
  }
  return true;
}

// M = [a b c; d e f; g h 1] stored column by column.
void Store(CMatrix3x3& out, double a, double b, double c, double d, double e, double f, double g, double h) {
  const double m[9] = {a, d, g, b, e, h, c, f, 1.0};
  for (int i = 0; i < 9; ++i) out.m[i] = m[i];
}

}  // namespace

int SquareToQuad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                 CMatrix3x3& out) {
  // A NaN corner would slip past the exact-zero test below and come back as
  // a projective map full of NaNs.
  if (!AllFinite({x0, y0, x1, y1, x2, y2, x3, y3})) return kQuadDegenerate;
  const double sx = x0 - x1 + x2 - x3;
  const double sy = y0 - y1 + y2 - y3;
  if (-kAffineLimit < sx && sx < kAffineLimit && -kAffineLimit < sy && sy < kAffineLimit) {
    Store(out, x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0.0, 0.0);
    return kQuadAffine;
  }
  const double dx1 = x1 - x2, dx2 = x3 - x2;
  const double dy1 = y1 - y2, dy2 = y3 - y2;
  const double den = dx1 * dy2 - dy1 * dx2;
  if (den == 0.0) return kQuadDegenerate;
  const double g = (sx * dy2 - dx2 * sy) / den;
  const double h = (dx1 * sy - dy1 * sx) / den;
  if (!AllFinite({g, h})) return kQuadDegenerate;
  Store(out, x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h);
  return kQuadProjective;
}

int QuadToRect(double umin, double vmin, double umax, double vmax, double x0, double y0, double x1, double y1,
               double x2, double y2, double x3, double y3, CMatrix3x3& out) {
  if (!AllFinite({umin, vmin, umax, vmax})) return kQuadDegenerate;
  const double du = umax - umin;
  const double dv = vmax - vmin;
  if (du == 0.0 || dv == 0.0) return kQuadDegenerate;
  CMatrix3x3 toQuad;
  const int kind = SquareToQuad(x0, y0, x1, y1, x2, y2, x3, y3, toQuad);
  if (kind == kQuadDegenerate) return kQuadDegenerate;
  // Put the rectangle-to-square map in front: scale the first two columns,
  // then fold the offsets into the third.
  double* m = toQuad.m;
  for (int r = 0; r < 3; ++r) {
    m[r] /= du;
    m[3 + r] /= dv;
    m[6 + r] -= m[r] * umin + m[3 + r] * vmin;
  }
  toQuad.Adjugate(out);
  return kind;
}

}  // namespace mirova::geometry
