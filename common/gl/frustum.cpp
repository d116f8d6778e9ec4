/*
 * Derives the bounding planes of a view volume from matrix rows and tests boxes against them. A
 * clip coordinate lies between -w and w exactly when w plus it and w minus it are both
 * non-negative, hence the pairs of row 3 plus and minus another row.
 */
#include "common/gl/frustum.h"

#include "common/geometry/plane3d.h"

namespace mirova::gl {

namespace {

// Element of row r, column c of a column-major matrix.
double At(const double* m, int r, int c) { return m[4 * c + r]; }

// plane := row 3 + sign * row r.
void SetPlane(double* plane, const double* m, int r, double sign) {
  for (int c = 0; c < 4; ++c) plane[c] = At(m, 3, c) + sign * At(m, r, c);
}

}  // namespace

void Frustum::SetSidePlanes(const double* m) {
  SetPlane(planes[kLeft], m, 0, 1.0);
  SetPlane(planes[kRight], m, 0, -1.0);
  SetPlane(planes[kBottom], m, 1, 1.0);
  SetPlane(planes[kTop], m, 1, -1.0);
}

void Frustum::SetFromMatrix(const double* m) {
  SetSidePlanes(m);
  SetPlane(planes[kNear], m, 2, 1.0);
  SetPlane(planes[kFar], m, 2, -1.0);
  farPlaneAbsent = 0;
}

void Frustum::SetFromMatrixInfiniteFar(const double* m, const double* m2) {
  SetSidePlanes(m);
  for (int c = 0; c < 4; ++c) {
    planes[kNear][c] = -At(m2, 2, c);
    planes[kFar][c] = 0.0;
  }
  farPlaneAbsent = 1;
}

int Frustum::ClassifyBox(const geometry::CBoundingBox3d& box) const {
  int result = 1;
  for (int i = farPlaneAbsent != 0 ? kNear : kFar; i >= 0; --i) {
    const geometry::CPlane3d plane(planes[i][0], planes[i][1], planes[i][2], planes[i][3]);
    const int side = plane.ClassifyBox(box);
    // A 2 settles the answer at once; a 3 only lowers it to 0, as a later plane may still reject
    // the box.
    if (side == 2) return -1;
    if (side == 3) result = 0;
  }
  return result;
}

}  // namespace mirova::gl
