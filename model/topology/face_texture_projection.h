// How a face side turns model points into texture coordinates: two plane
// rows, optionally followed by a homogeneous 2D matrix.
#pragma once

#include "common/geometry/matrix3x3.h"
#include "common/geometry/point3d.h"

struct FaceTextureProjection {
  // The matrix applies after the rows.
  bool hasMatrix = false;
  // The matrix is not affine: coordinates must be divided by their third
  // component after interpolation, never before.
  bool projective = false;
  mirova::geometry::CMatrix3x3 matrix;
  // u = a x + b y + c z + d.
  double rowU[4] = {0, 0, 0, 0};
  double rowV[4] = {0, 0, 0, 0};

  // Homogeneous texture coordinates (u, v, w) of a model point; no division.
  void MapPoint(const mirova::geometry::CPoint3d& point, mirova::geometry::CPoint3d& out) const {
    out = mirova::geometry::CPoint3d(rowU[0] * point.x + rowU[1] * point.y + rowU[2] * point.z + rowU[3],
                                     rowV[0] * point.x + rowV[1] * point.y + rowV[2] * point.z + rowV[3], 1.0);
    if (hasMatrix) matrix.TransformPoint(out);
  }
};
