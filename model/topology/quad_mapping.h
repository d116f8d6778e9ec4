// The projective maps between the unit square (or a rectangle) and a
// quadrilateral, used to place a texture from four pairs of pins.
#pragma once

#include "common/geometry/matrix3x3.h"

namespace mirova::geometry {

// Results of SquareToQuad and QuadToRect.
enum QuadMapping : int {
  kQuadDegenerate = -1,
  kQuadAffine = 0,
  kQuadProjective = 1,
};

// Writes the matrix M that takes the unit square's corners (0,0), (1,0),
// (1,1), (0,1) to the corners 0 to 3: (X, Y, W) = M * (u, v, 1) and the image
// is (X / W, Y / W). kQuadDegenerate (matrix untouched) when no such map
// exists or a corner is not a finite number.
int SquareToQuad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                 CMatrix3x3& out);

// Writes the matrix that takes a point (x, y, 1) of the quad to the
// homogeneous coordinates of the rectangle (umin, vmin)-(umax, vmax) that the
// rectangle-to-quad map would send there (the corners pair up as in
// SquareToQuad). The matrix is the adjugate of that map, so it is right only
// up to scale: divide by the third coordinate. kQuadDegenerate (matrix
// untouched) for an empty rectangle, a degenerate quad or a value that is not
// a finite number.
int QuadToRect(double umin, double vmin, double umax, double vmax, double x0, double y0, double x1, double y1,
               double x2, double y2, double x3, double y3, CMatrix3x3& out);

}  // namespace mirova::geometry
