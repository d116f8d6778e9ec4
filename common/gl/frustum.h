// Six planes taken from a projection (or projection times model-view)
// matrix, and the box test the renderers cull with.
#pragma once

#include <cstdint>

#include "common/geometry/bounding_box3d.h"

namespace mirova::gl {

class Frustum {
 public:
  static constexpr int kLeft = 0;
  static constexpr int kRight = 1;
  static constexpr int kBottom = 2;
  static constexpr int kTop = 3;
  static constexpr int kNear = 4;
  static constexpr int kFar = 5;

  // Planes 0 to 3 from the rows of the column-major matrix; the rest stays.
  void SetSidePlanes(const double* m);
  // Side, near and far planes.
  void SetFromMatrix(const double* m);
  // Side planes from m, the near plane from the negated row 2 of m2, and no
  // far plane.
  void SetFromMatrixInfiniteFar(const double* m, const double* m2);
  // 1 inside, 0 across (touching included), -1 outside.
  int ClassifyBox(const geometry::CBoundingBox3d& box) const;

  // (a, b, c, d), not normalised; a point is inside where the value is positive.
  double planes[6][4] = {};
  int32_t farPlaneAbsent = 0;
};

}  // namespace mirova::gl
