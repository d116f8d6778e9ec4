/*
 * Computes the 3x3 matrix that takes texture points to model points by composing two frames: the
 * inverse of one built on the texture side, then one built the same way on the model side. Solve
 * picks the kind of frame by pin count, SolveBest retries with fewer pins after a failure, and
 * SolveTwoPins offers the mirrored two-pin case. Solve and SolveTwoPins set out to the identity
 * first, so a failed attempt leaves no partial matrix behind.
 */
#include "model/operations/texture_pin_set.h"

#include <cmath>

#include "common/geometry/tolerance.h"
#include "common/geometry/xyz_math.h"
#include "model/topology/quad_mapping.h"

namespace mirova {

using geometry::CMatrix3x3;
using geometry::CPoint2d;

namespace {

// Rows (a, 1), (b, 1), (c, 1).
CMatrix3x3 PointRows(const CPoint2d& a, const CPoint2d& b, const CPoint2d& c) {
  CMatrix3x3 m;
  const double values[9] = {a.x, a.y, 1.0, b.x, b.y, 1.0, c.x, c.y, 1.0};
  for (int i = 0; i < 9; ++i) m.m[i] = values[i];
  return m;
}

// The unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) go to points 0, 1,
// 3 and 2, so that the points play (0, 0), (1, 0), (0, 1), (1, 1) in order.
bool SquareToPins(const CPoint2d& p0, const CPoint2d& p1, const CPoint2d& p2, const CPoint2d& p3, CMatrix3x3& out) {
  return geometry::SquareToQuad(p0.x, p0.y, p1.x, p1.y, p3.x, p3.y, p2.x, p2.y, out) != geometry::kQuadDegenerate;
}

// On failure out is not touched, so both callers set it to the identity beforehand.
bool SolveSimilarity(const TexturePin& first, const TexturePin& second, bool mirrored, CMatrix3x3& out) {
  bool textureOk = false, modelOk = false;
  const CMatrix3x3 texture = TwoPointFrame(first.texturePoint, second.texturePoint, false, textureOk);
  // Only the model frame is mirrored; mirroring both would cancel out and give the unmirrored
  // similarity again.
  const CMatrix3x3 model = TwoPointFrame(first.modelPoint, second.modelPoint, mirrored, modelOk);
  if (!textureOk || !modelOk) return false;
  out = texture.Inverse().Concatenate(model);
  return true;
}

}  // namespace

CMatrix3x3 TwoPointFrame(const CPoint2d& p0, const CPoint2d& p1, bool mirrored, bool& ok) {
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  ok = geometry::detail::SafeLengthFromSquared(dx * dx + dy * dy) >= geometry::kTolerance;
  if (!ok) return CMatrix3x3();
  // For p0 (0, 0) and p1 (2, 0) the third point is (0, 2), or (0, -2) when mirrored.
  const CPoint2d side = mirrored ? CPoint2d(p0.x + dy, p0.y - dx) : CPoint2d(p0.x - dy, p0.y + dx);
  return PointRows(p0, p1, side);
}

bool TriangleIsProper(const CPoint2d& p0, const CPoint2d& p1, const CPoint2d& p2, double tolerance) {
  if (p0.IsWithin(p1, tolerance) || p1.IsWithin(p2, tolerance) || p0.IsWithin(p2, tolerance)) return false;
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  const double baseSquared = dx * dx + dy * dy;
  // Only a tolerance of 0 or less gets here with coinciding p0 and p1.
  if (baseSquared <= geometry::kZeroLengthSquared) return false;
  // With p0 (0, 0), p1 (4, 0) and p2 (1, 3) cross is 12, and 12 / 4 gives the distance 3;
  // comparing squares avoids the root.
  const double cross = dx * (p2.y - p0.y) - dy * (p2.x - p0.x);
  // The distance of p2 from the line is |cross| / |p1 - p0|.
  return cross * cross >= tolerance * tolerance * baseSquared;
}

bool TexturePinSet::Solve(int pinCount, double tolerance, CMatrix3x3& out) const {
  out = CMatrix3x3();
  if (pinCount < 0 || pinCount > 4 || static_cast<size_t>(pinCount) > pins.size()) return false;
  const auto t = [this](int i) { return pins[i].texturePoint; };
  const auto m = [this](int i) { return pins[i].modelPoint; };
  switch (pinCount) {
    case 0:
      return true;
    case 1:
      // A texture point (1, 2) pinned to (4, 6) gives the translation (3, 4).
      out = CMatrix3x3::Translation(m(0).x - t(0).x, m(0).y - t(0).y);
      return true;
    case 2:
      // The tolerance argument plays no part here: TwoPointFrame tests against the model
      // tolerance.
      return SolveSimilarity(pins[0], pins[1], false, out);
    case 3: {
      if (!TriangleIsProper(t(0), t(1), t(2), tolerance) || !TriangleIsProper(m(0), m(1), m(2), tolerance)) {
        return false;
      }
      // Each (t_i, 1) x Q^-1 is a unit row, which P carries to (m_i, 1).
      out = PointRows(t(0), t(1), t(2)).Inverse().Concatenate(PointRows(m(0), m(1), m(2)));
      return true;
    }
    default: {
      CMatrix3x3 texture, model;
      if (!SquareToPins(t(0), t(1), t(2), t(3), texture) || !SquareToPins(m(0), m(1), m(2), m(3), model)) {
        return false;
      }
      out = texture.Inverse().Concatenate(model);
      return true;
    }
  }
}

bool TexturePinSet::SolveBest(double tolerance, CMatrix3x3& out) const {
  const int count = static_cast<int>(pins.size());
  if (count == 0) return Solve(0, tolerance, out);
  // Five pins fail Solve's range check, so four is then the first real attempt; one pin cannot be
  // degenerate, so a non-empty set gets at least a translation.
  for (int n = count; n >= 1; --n) {
    if (Solve(n, tolerance, out)) return true;
  }
  return false;
}

bool TexturePinSet::SolveTwoPins(bool mirrored, CMatrix3x3& out) const {
  out = CMatrix3x3();
  return pins.size() >= 2 && SolveSimilarity(pins[0], pins[1], mirrored, out);
}

}  // namespace mirova
