// Placing a texture on a face by pins: the 3x3 matrix that carries texture
// points onto face points, from one to four pins.
#pragma once

#include <vector>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/point2d.h"
#include "model/topology/texture_pin.h"

namespace mirova {

// The matrices act on row vectors: (x w, y w, w) = (u, v, 1) x M, the nine
// doubles kept in the order of CMatrix3x3 (so m[6], m[7] translate and
// m[2], m[5], m[8] are the projective part).
class TexturePinSet {
 public:
  std::vector<TexturePin> pins;

  // From the first pinCount pins: a translation for one, a similarity for
  // two, an affine map for three, a projective map for four; the identity
  // for none. False, with out the identity, when the pins are degenerate,
  // when pinCount is above four or when there are fewer pins than that.
  bool Solve(int pinCount, double tolerance, geometry::CMatrix3x3& out) const;
  // Solve with all pins, then one fewer, down to one: the first success.
  bool SolveBest(double tolerance, geometry::CMatrix3x3& out) const;
  // The similarity of the first two pins; mirrored flips the face side.
  bool SolveTwoPins(bool mirrored, geometry::CMatrix3x3& out) const;
};

// The frame with rows (p0, 1), (p1, 1), (p0 + e, 1), e being p1 - p0 turned a
// quarter about z (about -z when mirrored); two such frames map onto each
// other by a similarity. The identity and ok false when p0 and p1 lie within
// the model tolerance of each other.
geometry::CMatrix3x3 TwoPointFrame(const geometry::CPoint2d& p0, const geometry::CPoint2d& p1, bool mirrored,
                                   bool& ok);

// No two of the points within tolerance of each other and p2 farther than
// tolerance from the line through p0 and p1.
bool TriangleIsProper(const geometry::CPoint2d& p0, const geometry::CPoint2d& p1, const geometry::CPoint2d& p2,
                      double tolerance);

}  // namespace mirova
