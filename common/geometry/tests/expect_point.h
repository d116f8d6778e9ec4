// Shared check of the geometry tests: a point equal to (x, y, z) within tol.
#pragma once

#include <gtest/gtest.h>

#include "common/geometry/point3d.h"

namespace mirova::geometry {

inline void ExpectPoint(const CPoint3d& p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

}  // namespace mirova::geometry
